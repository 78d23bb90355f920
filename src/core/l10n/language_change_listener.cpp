/*
 * Filters the application object's events and runs the callback on each language change, letting
 * the event travel on.
 */
#include "core/l10n/language_change_listener.h"

#include <QCoreApplication>
#include <QEvent>

namespace lumora {

LanguageChangeListener::LanguageChangeListener(std::function<void()> onChange, QObject* parent)
    : QObject(parent), _onChange(std::move(onChange))
{
    // Installing a translator sends LanguageChange to the application object.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool LanguageChangeListener::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application object also sees events bound for other objects, hence the test
    // on watched.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange)
        _onChange();
    return QObject::eventFilter(watched, event);
}

} // namespace lumora
