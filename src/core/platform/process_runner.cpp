#include "core/platform/process_runner.h"

#include <QProcess>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace lumora {

namespace {
// Wakes on the end of the process or on a failed start; QCoro's own wait would sit out its time
// limit for a program that does not exist.
struct Ending {
    bool ended = false;
    std::coroutine_handle<> waiter;

    void end()
    {
        if (ended)
            return;
        ended = true;
        if (auto h = std::exchange(waiter, nullptr))
            h.resume();
    }

    // Owns nothing: GCC 12 destroys a co_await operand twice.
    struct Awaiter {
        Ending* ending;
        bool await_ready() const { return ending->ended; }
        void await_suspend(std::coroutine_handle<> h) { ending->waiter = h; }
        void await_resume() {}
    };
};
} // namespace

QCoro::Task<ProcessOutput> ProcessRunner::run(QString program, QStringList arguments, milliseconds limit)
{
    co_return co_await execute(std::move(program), std::move(arguments), std::nullopt, limit);
}

QCoro::Task<ProcessOutput> ProcessRunner::runWithInput(QString program, QStringList arguments, QByteArray input,
                                                       milliseconds limit)
{
    co_return co_await execute(std::move(program), std::move(arguments), std::move(input), limit);
}

QCoro::Task<ProcessOutput> ProcessRunner::execute(QString program, QStringList arguments,
                                                  std::optional<QByteArray> input, milliseconds limit)
{
    auto ending = std::make_shared<Ending>();
    auto process = std::make_unique<QProcess>();
    bool failedToStart = false;
    QObject::connect(process.get(), &QProcess::finished, process.get(), [ending] { ending->end(); });
    QObject::connect(process.get(), &QProcess::errorOccurred, process.get(),
                     [ending, &failedToStart](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             failedToStart = true;
                             ending->end();
                         }
                     });
    if (!input)
        process->setStandardInputFile(QProcess::nullDevice());
    // Children run in real time whatever clock the program's logic uses, so their limit does too.
    QTimer limiter;
    limiter.setSingleShot(true);
    QObject::connect(&limiter, &QTimer::timeout, process.get(), [raw = process.get()] { raw->kill(); });
    process->start(program, arguments);
    limiter.start(limit);
    if (input) {
        process->write(*input);
        process->closeWriteChannel();
    }
    co_await Ending::Awaiter{ending.get()};
    limiter.stop();
    ProcessOutput out;
    out.started = !failedToStart;
    if (out.started) {
        out.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        out.standardOutput = process->readAllStandardOutput();
        out.standardError = process->readAllStandardError();
    }
    process->disconnect();
    // We may be inside one of the process's own signals.
    process.release()->deleteLater();
    co_return out;
}

QCoro::Task<bool> waitForExit(QProcess* process, Clock& clock, milliseconds limit)
{
    if (process->state() == QProcess::NotRunning)
        co_return true;
    auto ending = std::make_shared<Ending>();
    const auto link = QObject::connect(process, &QProcess::finished, process, [ending] { ending->end(); });
    ScopedTimer timer(clock, limit, false, [ending] { ending->end(); });
    co_await Ending::Awaiter{ending.get()};
    QObject::disconnect(link);
    co_return process->state() == QProcess::NotRunning;
}

} // namespace lumora
