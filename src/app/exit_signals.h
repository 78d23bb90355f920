#pragma once

#include "core/utils/task_scope.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace lumora {

// Ends the program on SIGTERM, SIGINT and SIGHUP the way "Salir" does: `beforeQuit` (the
// connection goes down) runs on the event loop, then the loop quits. Later signals change
// nothing. One object per process.
class ExitSignals final : public QObject {
    Q_OBJECT
public:
    explicit ExitSignals(std::function<QCoro::Task<>()> beforeQuit, QObject* parent = nullptr);
    ~ExitSignals() override;

    // False when the handlers could not be installed (the default actions stay).
    bool isActive() const { return _notifier != nullptr; }

private:
    void readPending();
    QCoro::Task<> end(int signalNumber);

    std::function<QCoro::Task<>()> _beforeQuit;
    QSocketNotifier* _notifier = nullptr;
    bool _ending = false;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
