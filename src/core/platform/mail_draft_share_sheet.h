#pragma once

#include "core/platform/share_sheet.h"

#include <QUrl>

#include <functional>

namespace lumora {

// Linux has no share sheet: the text becomes the body of a new draft in the desktop's mail
// program ("mailto:" through the default handler), addressed to nobody yet.
class MailDraftShareSheet final : public ShareSheet {
public:
    using Open = std::function<bool(const QUrl&)>;
    explicit MailDraftShareSheet(Open open = {});

    bool shareText(const QString& text) override;
    static QUrl draftFor(const QString& text);

private:
    Open _open;
};

} // namespace lumora
