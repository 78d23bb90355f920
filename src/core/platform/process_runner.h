#pragma once

#include "core/utils/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

class QProcess;

namespace lumora {

struct ProcessOutput {
    bool started = false; // false when the program could not be run at all
    int exitCode = -1;    // -1 after a crash
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs a program with an argument list (never through a shell) and collects its output. A
// program still running when its time limit passes is killed and counts as crashed.
class ProcessRunner {
public:
    static constexpr milliseconds defaultLimit{30'000};

    virtual ~ProcessRunner() = default;
    virtual QCoro::Task<ProcessOutput> run(QString program, QStringList arguments, milliseconds limit = defaultLimit);
    // The same, with `input` as the program's standard input.
    virtual QCoro::Task<ProcessOutput> runWithInput(QString program, QStringList arguments, QByteArray input,
                                                    milliseconds limit = defaultLimit);

private:
    static QCoro::Task<ProcessOutput> execute(QString program, QStringList arguments, std::optional<QByteArray> input,
                                              milliseconds limit);
};

// Waits until the process has ended or `limit` has passed; true when it ended.
QCoro::Task<bool> waitForExit(QProcess* process, Clock& clock, milliseconds limit);

} // namespace lumora
