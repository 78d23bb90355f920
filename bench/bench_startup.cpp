// Starts the desktop program offscreen N times, each run paired with a run of the smallest Qt Quick
// program, and prints for both the median time to the first rendered frame, the median ratio of
// the pairs and the peak resident memory of a run.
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

// Runs `program` in a fresh home until it prints "first frame" and ends; none when it does not.
std::optional<Run> startOnce(const char* program)
{
    QTemporaryDir home;
    const std::string homePath = home.path().toStdString();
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
    char* argv[] = {const_cast<char*>(program), nullptr};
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
    const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    std::vector<double> appMs, bareMs, ratios, appMiB, bareMiB;
    startOnce(LUMORA_HOST_BINARY); // warm the file cache for both
    startOnce(BARE_QUICK_WINDOW_BINARY);
    for (int i = 0; i < pairs; ++i) {
        // Alternating, so drift in the machine's speed reaches both alike.
        const std::optional<Run> app = startOnce(LUMORA_HOST_BINARY);
        const std::optional<Run> bare = startOnce(BARE_QUICK_WINDOW_BINARY);
        if (!app || !bare) {
            std::fprintf(stderr, "pair %d: %s showed no first frame\n", i, app ? "the bare window" : "the program");
            return 1;
        }
        appMs.push_back(app->firstFrameMs);
        bareMs.push_back(bare->firstFrameMs);
        ratios.push_back(app->firstFrameMs / bare->firstFrameMs);
        appMiB.push_back(app->peakMiB);
        bareMiB.push_back(bare->peakMiB);
    }
    std::printf("pairs: %d (offscreen, sign-in screen)\n", pairs);
    std::printf("%-22s %8s %8s %8s %10s\n", "time to first frame", "median", "min", "max", "peak RSS");
    auto row = [](const char* name, const std::vector<double>& ms, const std::vector<double>& mib) {
        std::printf("%-22s %5.0f ms %5.0f ms %5.0f ms %6.1f MiB\n", name, median(ms), *std::min_element(ms.begin(), ms.end()),
                    *std::max_element(ms.begin(), ms.end()), *std::max_element(mib.begin(), mib.end()));
    };
    row("lumoravpn", appMs, appMiB);
    row("bare Qt Quick window", bareMs, bareMiB);
    std::printf("ratio of the pairs: median %.2f (min %.2f, max %.2f)\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
