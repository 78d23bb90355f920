// Starts the desktop program offscreen N times and prints the median time to its first rendered
// frame and the peak resident memory of the runs.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    std::vector<qint64> times;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home.path());
        env.insert("TMPDIR", home.path());
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        env.insert("LUMORA_EXIT_AFTER_FIRST_FRAME", "1");
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        process.start(LUMORA_HOST_BINARY, {});
        while (process.state() != QProcess::NotRunning && !process.canReadLine() && timer.elapsed() < 30000)
            process.waitForReadyRead(100);
        const qint64 elapsed = timer.elapsed();
        const bool sawFrame = process.readLine().startsWith("first frame");
        process.waitForFinished(10000);
        if (!sawFrame) {
            fprintf(stderr, "run %d: no first frame (%s)\n", i, process.readAllStandardError().constData());
            return 1;
        }
        times.push_back(elapsed);
    }
    std::sort(times.begin(), times.end());
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    printf("runs: %d\nmedian time to first frame: %lld ms (min %lld, max %lld)\npeak RSS of a run: %.1f MiB\n",
           runs, static_cast<long long>(times[times.size() / 2]), static_cast<long long>(times.front()),
           static_cast<long long>(times.back()), usage.ru_maxrss / 1024.0);
    return 0;
}
