/*
 * Shares text by building a "mailto:" URL and passing it to an opener, by default the desktop's
 * own.
 */
#include "core/platform/mail_draft_share_sheet.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace lumora {

MailDraftShareSheet::MailDraftShareSheet(Open open) : _open(std::move(open))
{
    if (!_open)
        _open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QUrl MailDraftShareSheet::draftFor(const QString& text)
{
    // Line breaks as CRLF, as mail programs expect in a "mailto:" body.
    QString body = text;
    // Existing CRLF pairs become LF first; otherwise their LF would be expanded again into CR CR
    // LF.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QUrl url(QStringLiteral("mailto:"));
    url.setQuery(QStringLiteral("body=") + QString::fromLatin1(QUrl::toPercentEncoding(body)), QUrl::StrictMode);
    return url;
}

bool MailDraftShareSheet::shareText(const QString& text)
{
    return _open(draftFor(text));
}

} // namespace lumora
