/*
 * Builds the invitation text for a new client and hands it to the clipboard or the platform's
 * share sheet. The inputs stay as variants and are converted to optionals on each read, so a
 * missing value drops its part of the text. Copying needs only the services, while the
 * confirmation message also needs the sheet to be shown.
 */
#include "features/management/presentation/share_access_controller.h"

#include "core/di/service_container.h"
#include "core/platform/clipboard.h"
#include "core/platform/share_sheet.h"

#include <QStringList>

namespace lumora {

namespace {
std::optional<QString> textOf(const QVariant& value)
{
    // Only null counts as missing; an empty string that is not null is still returned as a value.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> numberOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // Text that is not a number, such as "abc", would convert to 0; the flag turns it into a
    // missing value, so no "0 días" appears.
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}
} // namespace

QString ShareAccessController::buildInvitation(const std::optional<QString>& voucherCode,
                                               const std::optional<QString>& planName,
                                               std::optional<qint64> durationDays, const QString& downloadPage)
{
    QStringList lines{
        QStringLiteral("¡Hola! Ya tienes acceso a LumoraVPN. \U0001F6E1\uFE0F"),
        QString(),
        QStringLiteral("1) Descarga la app:"),
        QStringLiteral("   Android: ") + downloadPage,
        QStringLiteral("   iPhone: ") + downloadPage,
        QString(),
    };
    // Without a code the plan is left out too, even when it is known, and the client is told to
    // sign in instead.
    if (!voucherCode) {
        lines << QStringLiteral("2) Inicia sesión con los datos que te compartimos.");
    } else {
        lines << QStringLiteral("2) Abre la app y canjea tu código:") << QStringLiteral("   ") + *voucherCode;
        // The duration appears only beside a plan name: "Premium" with 30 gives "Plan: Premium ·
        // 30 días", and a duration alone gives no line.
        if (planName) {
            const QString duration =
                durationDays ? QStringLiteral(" · ") + QString::number(*durationDays) + QStringLiteral(" días") : QString();
            lines << QStringLiteral("   Plan: ") + *planName + duration;
        }
        lines << QString() << QStringLiteral("   O toca este enlace desde tu teléfono:")
              << QStringLiteral("   lumoravpn://redeem/") + *voucherCode;
    }
    lines << QString() << QStringLiteral("Cualquier duda, escríbenos por WhatsApp.");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void ShareAccessController::setInputs(const QVariant& planName, const QVariant& voucherCode,
                                      const QVariant& durationDays)
{
    _planName = planName;
    _voucherCode = voucherCode;
    _durationDays = durationDays;
    // Emitted once after all three are stored, so a reader never sees an invitation mixing old and
    // new inputs.
    emit changed();
}

std::optional<QString> ShareAccessController::code() const
{
    return textOf(_voucherCode);
}

QString ShareAccessController::invitation() const
{
    const QString page = _services ? _services->downloadPageProvider() : QString();
    return buildInvitation(code(), textOf(_planName), numberOf(_durationDays), page);
}

void ShareAccessController::copyCode()
{
    // Checking the code here is what allows the dereference below.
    if (!_services || !code())
        return;
    _services->clipboard().setText(*code());
    if (_shown)
        emit successMessage(QStringLiteral("Código copiado"));
}

void ShareAccessController::copyInvitation()
{
    if (!_services)
        return;
    _services->clipboard().setText(invitation());
    if (_shown)
        emit successMessage(QStringLiteral("Invitación copiada al portapapeles"));
}

void ShareAccessController::share()
{
    if (!_services)
        return;
    // When the share sheet reports failure, the text goes to the clipboard instead, and the user
    // sees the copy message.
    if (!_services->shareSheet().shareText(invitation()))
        copyInvitation();
}

} // namespace lumora
