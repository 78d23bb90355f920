#pragma once

#include <nlohmann/json.hpp>

#include <QStringList>

#include <optional>

namespace lumora {

// The program's command line. A verb ("--status", "--connect", …) is answered by the program
// already running for this user, over the link socket; the process that asked prints the answer
// and ends with an exit status scripts can test. Anything else starts the program.
class CommandLine {
public:
    enum ExitCode { success = 0, failed = 1, usage = 2, notRunning = 3, notSignedIn = 4 };

    struct Request {
        QString verb; // "status", "connect", "disconnect", "show", "quit"; empty to start the program
        bool json = false;
        bool help = false;
        QString usageError;
        QStringList passOn; // for a program this start launches
    };

    static Request parse(const QStringList& arguments);
    // Answers a verb or the help and returns the exit status; none when the program should start.
    static std::optional<int> run(int argc, char** argv);
    // The window stays hidden in the tray ("--hidden").
    static bool startsHidden(const QStringList& arguments);

    static QString helpText();
    // One line for people: the connection in a status or connect answer.
    static QString describe(const nlohmann::json& answer);
};

} // namespace lumora
