#pragma once

#include <QObject>

namespace lumora {

// Enter and Return press the focused button, as Space does: the keyboard user's usual key for
// "do it" works on every button of every screen and dialog. Installed on the application.
class EnterActivatesButtons final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace lumora
