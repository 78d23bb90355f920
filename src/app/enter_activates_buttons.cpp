#include "app/enter_activates_buttons.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

namespace lumora {

namespace {
bool isEnter(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers others = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && others == Qt::NoModifier;
}
} // namespace

bool EnterActivatesButtons::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* button = qobject_cast<QQuickItem*>(watched);
    if (!button || !button->hasActiveFocus() || !button->inherits("QQuickAbstractButton") || !button->isEnabled())
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (!isEnter(key))
        return false;
    // The button's own Space handling presses on the key's press and clicks on its release.
    if (!key.isAutoRepeat()) {
        QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(button, &space);
    }
    return true;
}

} // namespace lumora
