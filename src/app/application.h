#pragma once

#include <QApplication>

namespace lumora {

// The Qt application of the desktop program. An exception escaping an event handler is logged
// by the platform-level hook and treated as handled, so the program goes on.
class Application final : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace lumora
