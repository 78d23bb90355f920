/*
 * Reads and writes the desktop clipboard as plain text; when Qt offers no clipboard object,
 * writing does nothing and reading gives a null string.
 */
#include "core/platform/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace lumora {

void QtClipboard::setText(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

QString QtClipboard::text() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

} // namespace lumora
