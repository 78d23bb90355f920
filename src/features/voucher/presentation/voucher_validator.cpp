/*
 * Tests a submitted code for emptiness before length, so a blank field gets its own message.
 */
#include "features/voucher/presentation/voucher_validator.h"

namespace lumora {

QString VoucherValidator::validate(const QString& code)
{
    if (code.isEmpty())
        return tr("Enter a code");
    if (QString(code).remove(u'-').size() < minCharacters)
        return tr("Incomplete code");
    return {};
}

} // namespace lumora
