#include "features/voucher/presentation/voucher_code_formatter.h"

#include <algorithm>

namespace lumora {

VoucherCodeFormatter::Edit VoucherCodeFormatter::format(const QString& text, int cursor)
{
    const QString upper = text.toUpper();
    QString kept;
    kept.reserve(upper.size());
    for (const QChar c : upper) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-')
            kept.append(c);
    }
    // The cursor moves left by as many characters as the edit lost.
    int position = std::clamp(int(kept.size()) + cursor - int(text.size()), 0, int(kept.size()));
    if (kept.size() > maxLength) {
        kept.truncate(maxLength);
        position = std::min(position, int(maxLength));
    }
    return Edit{kept, position};
}

} // namespace lumora
