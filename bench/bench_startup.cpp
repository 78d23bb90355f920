// Starts the desktop program offscreen N times in a new home (its first start, which creates the
// stores) and again in that home (every later start), each round with a run of the smallest Qt
// Quick program and of the smallest Qt Quick Controls program in the client's style, and prints
// the median time to the first rendered frame of each, the median ratio to the bare Qt Quick
// window within each round, and the peak resident memory of a run.
//
//   bench_startup [pairs]   (default 10)
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {
struct Run {
    double firstFrameMs;
    double peakMiB;
};

// Runs `program` in `home` until it prints "first frame" and ends; none when it does not.
std::optional<Run> startOnce(const char* program, const QString& home, const char* argument = nullptr)
{
    const std::string homePath = home.toStdString();
    std::vector<std::string> variables = {"QT_QPA_PLATFORM=offscreen", "HOME=" + homePath, "TMPDIR=" + homePath,
                                          "XDG_DATA_HOME=" + homePath + "/data", "XDG_CONFIG_HOME=" + homePath + "/config",
                                          "DBUS_SESSION_BUS_ADDRESS=disabled:", "LUMORA_EXIT_AFTER_FIRST_FRAME=1"};
    const char* keep[] = {"PATH=", "LANG=", "LC_ALL=", "XDG_RUNTIME_DIR="};
    for (char** entry = environ; *entry; ++entry)
        for (const char* prefix : keep)
            if (std::strncmp(*entry, prefix, std::strlen(prefix)) == 0)
                variables.emplace_back(*entry);
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::string printed;
    double firstFrameMs = -1;
    pollfd waiting{out[0], POLLIN, 0};
    while (firstFrameMs < 0 && timer.elapsed() < 30000 && poll(&waiting, 1, 1000) >= 0) {
        char buffer[256];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        printed.append(buffer, size_t(got));
        if (printed.find("first frame\n") != std::string::npos)
            firstFrameMs = double(timer.nsecsElapsed()) / 1e6;
    }
    close(out[0]);
    if (firstFrameMs < 0)
        kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (firstFrameMs < 0)
        return std::nullopt;
    return Run{firstFrameMs, usage.ru_maxrss / 1024.0};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    struct Series {
        const char* name;
        std::vector<double> ms, mib, ratios;
    };
    Series first{"lumoravpn, first start"}, later{"lumoravpn, later start"}, bare{"bare Qt Quick window"},
        controls{"bare Controls window"};
    {
        QTemporaryDir warmUp; // the file cache, for both programs
        startOnce(LUMORA_HOST_BINARY, warmUp.path());
        startOnce(BARE_QUICK_WINDOW_BINARY, warmUp.path());
        startOnce(BARE_QUICK_WINDOW_BINARY, warmUp.path(), "controls");
    }
    for (int i = 0; i < rounds; ++i) {
        // In turn, so drift in the machine's speed reaches all alike.
        QTemporaryDir home;
        const std::optional<Run> runs[] = {startOnce(LUMORA_HOST_BINARY, home.path()),
                                           startOnce(LUMORA_HOST_BINARY, home.path()),
                                           startOnce(BARE_QUICK_WINDOW_BINARY, home.path()),
                                           startOnce(BARE_QUICK_WINDOW_BINARY, home.path(), "controls")};
        if (!runs[0] || !runs[1] || !runs[2] || !runs[3]) {
            std::fprintf(stderr, "round %d: a run showed no first frame\n", i);
            return 1;
        }
        Series* series[] = {&first, &later, &bare, &controls};
        for (int s = 0; s < 4; ++s) {
            series[s]->ms.push_back(runs[s]->firstFrameMs);
            series[s]->mib.push_back(runs[s]->peakMiB);
            series[s]->ratios.push_back(runs[s]->firstFrameMs / runs[2]->firstFrameMs);
        }
    }
    std::printf("rounds: %d (offscreen, sign-in screen)\n", rounds);
    std::printf("%-24s %8s %8s %8s %10s %14s\n", "time to first frame", "median", "min", "max", "peak RSS",
                "ratio to bare");
    for (const Series* s : {&first, &later, &bare, &controls}) {
        std::printf("%-24s %5.0f ms %5.0f ms %5.0f ms %6.1f MiB %9.2f\n", s->name, median(s->ms),
                    *std::min_element(s->ms.begin(), s->ms.end()), *std::max_element(s->ms.begin(), s->ms.end()),
                    *std::max_element(s->mib.begin(), s->mib.end()), median(s->ratios));
    }
    return 0;
}
