/*
 * Carries out a command-line verb by asking the program already running through DeepLinkChannel
 * and turning its JSON answer into text and an exit status. run() decodes the arguments, lets
 * parse() sort them into a Request, and returns a status, or nothing when the caller should go on
 * and start the program. report() maps an answer, or the failure to get one, to output and a
 * status, and describe() words the connection. A connect that finds no program running goes
 * through launchInTray() first and then asks again.
 */
#include "app/command_line.h"

#include "build_info.h"
#include "core/platform/deep_link_channel.h"
#include "core/utils/app_format.h"
#include "development_overrides.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>

namespace lumora {

namespace {
// Kept without dashes: parse() compares what follows "--", and run() sends the same word as the
// request, so a verb added here also needs a branch in ControlCommands::answer().
const QStringList verbs{QStringLiteral("status"), QStringLiteral("connect"), QStringLiteral("disconnect"),
                        QStringLiteral("show"), QStringLiteral("quit")};
// What a start of the program takes besides a link; Qt's own options have a single dash.
QStringList startOptions()
{
#if LUMORA_DEVELOPMENT_OVERRIDES
    return {QStringLiteral("--hidden"), QStringLiteral("--simulate-tunnel")};
#else
    return {QStringLiteral("--hidden")};
#endif
}
// A connect may try every transport, each with its own time limit.
constexpr milliseconds connectLimit{180'000};
// For the verbs other than connect; even a status may have to wait for the session check.
constexpr milliseconds answerLimit{30'000};
// How long a program started by "--connect" may take to listen.
constexpr milliseconds launchLimit{30'000};

// Adds the newline itself and flushes at once, so text also leaves promptly when the stream is a
// pipe and would otherwise be buffered.
void print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    fflush(stream);
}

// A missing key, a null and a value of another type all give an empty string. Callers can then
// test isEmpty(), where a bare get<std::string>() would throw on a null such as the "server" of an
// idle connection.
QString stringOf(const nlohmann::json& answer, const char* key)
{
    const auto found = answer.find(key);
    return found != answer.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

// A name not listed here is returned unchanged, so it still shows up in the status line.
QString protocolLabel(const QString& name)
{
    if (name == QLatin1String("wireguard"))
        return QStringLiteral("WireGuard");
    if (name == QLatin1String("amneziaWg"))
        return QStringLiteral("AmneziaWG");
    if (name == QLatin1String("websocket"))
        return QStringLiteral("VLESS over WebSocket");
    return name;
}

// Other names only get a capital first letter: "connecting" becomes "Connecting". A missing status
// arrives here as an empty string and reads "Unknown".
QString statusLabel(const QString& status)
{
    if (status == QLatin1String("failed"))
        return QStringLiteral("Connection failed");
    if (status == QLatin1String("degraded"))
        return QStringLiteral("No signal — retrying…");
    return status.isEmpty() ? QStringLiteral("Unknown") : status.left(1).toUpper() + status.mid(1);
}

// Starts the program in the tray, detached from this terminal, and waits until it listens.
bool launchInTray(const QStringList& passOn)
{
    QProcess program;
    program.setProgram(QCoreApplication::applicationFilePath());
    program.setArguments(QStringList{QStringLiteral("--hidden")} + passOn);
    // A detached child would otherwise keep this terminal's streams open, and a script reading the
    // output through a pipe would wait for the child to end.
    program.setStandardInputFile(QProcess::nullDevice());
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    // Success here only means that the process was created; whether it listens is found out by the
    // loop below.
    if (!program.startDetached())
        return false;
    // Until it listens, asking fails at once; once it does, the answer waits for its session check.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < launchLimit.count()) {
        if (DeepLinkChannel::ask(QStringLiteral("status"), launchLimit).isSuccess())
            return true;
        // Without the pause, the immediate failures would make this a busy loop. With 200 ms
        // between attempts, 30,000 ms leave room for about 150 of them.
        QThread::msleep(200);
    }
    return false;
}

// Prints the outcome of one request and chooses the exit status. With --json the object goes to
// stdout, while an error's message still goes to stderr, so stdout stays parseable.
int report(const CommandLine::Request& request, const Result<QByteArray>& answered)
{
    if (answered.isFailure()) {
        // Only this code earns exit status 3; a timeout or a broken exchange means that a program
        // may well be there and counts as a plain failure.
        const bool notRunning = answered.error().code == QLatin1String("NOT_RUNNING");
        const QString message = notRunning ? QStringLiteral("LumoraVPN is not running.")
                                           : QStringLiteral("LumoraVPN did not answer.");
        if (request.json)
            print(stdout, QString::fromStdString(
                              nlohmann::ordered_json{{"result", notRunning ? "not_running" : "failed"},
                                                     {"message", message.toStdString()}}.dump()));
        print(stderr, message);
        return notRunning ? CommandLine::notRunning : CommandLine::failed;
    }
    // With exceptions switched off, malformed text gives a discarded value instead of throwing.
    // The object check matters as well, since a bare number or array is valid JSON too.
    const nlohmann::json answer = nlohmann::json::parse(answered.data().toStdString(), nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
        print(stderr, QStringLiteral("LumoraVPN gave an answer this program cannot read."));
        return CommandLine::failed;
    }
    // The answer is passed on byte for byte, so scripts also receive fields that this code doesn't
    // know.
    if (request.json)
        print(stdout, QString::fromUtf8(answered.data()));
    const QString result = stringOf(answer, "result");
    if (result == QLatin1String("ok")) {
        if (!request.json) {
            // status and connect answers carry the connection's fields and are described from
            // them; the other verbs only bring a message, which is empty for show and then prints
            // nothing.
            const bool showsState = request.verb == QLatin1String("status") || request.verb == QLatin1String("connect");
            const QString text = showsState ? CommandLine::describe(answer) : stringOf(answer, "message");
            if (!text.isEmpty())
                print(stdout, text);
        }
        return CommandLine::success;
    }
    print(stderr, stringOf(answer, "message"));
    return result == QLatin1String("not_signed_in") ? CommandLine::notSignedIn : CommandLine::failed;
}
} // namespace

// Never stops at the first problem: each later error replaces the earlier one in usageError, and
// run() must check that field before it uses any other. Handling the verbs before the unknown
// options matters, because both begin with "--".
CommandLine::Request CommandLine::parse(const QStringList& arguments)
{
    Request request;
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            request.help = true;
        } else if (argument == QLatin1String("--json")) {
            request.json = true;
        } else if (argument.startsWith(QLatin1String("--")) && verbs.contains(argument.mid(2))) {
            // A repeated verb is refused as well, even when it is the same one twice.
            if (!request.verb.isEmpty())
                request.usageError = QStringLiteral("Give one of --status, --connect, --disconnect, --show, --quit.");
            request.verb = argument.mid(2);
        } else if (argument.startsWith(QLatin1String("--")) && !startOptions().contains(argument)) {
            request.usageError = QStringLiteral("Unknown option: %1").arg(argument);
        } else {
            // Takes links, start options such as --hidden and Qt's single-dash options, none of
            // which are judged here.
            request.passOn << argument;
        }
    }
    // Help is exempt, so "--json --help" still prints the help.
    if (request.json && request.verb.isEmpty() && !request.help)
        request.usageError = QStringLiteral("--json goes with a command such as --status.");
    // A verb's start passes on nothing but the simulated tunnel, which the package build lacks.
    if (!request.verb.isEmpty()) {
        // This refuses --hidden next to a verb too: "--connect --hidden" is a usage error, as
        // launchInTray() adds that option by itself.
        for (const QString& extra : request.passOn) {
#if LUMORA_DEVELOPMENT_OVERRIDES
            if (extra == QLatin1String("--simulate-tunnel"))
                continue;
#endif
            request.usageError = QStringLiteral("Unexpected argument: %1").arg(extra);
        }
    }
    return request;
}

bool CommandLine::startsHidden(const QStringList& arguments) { return arguments.contains(QStringLiteral("--hidden")); }

// Runs before any Qt application exists, which is why the arguments are decoded from argv by hand.
// Usage errors are settled before help, and help before a verb, so neither contacts the running
// program.
std::optional<int> CommandLine::run(int argc, char** argv)
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments << QString::fromLocal8Bit(argv[index]);
    const Request request = parse(arguments);
    if (!request.usageError.isEmpty()) {
        print(stderr, request.usageError + QStringLiteral("\nTry 'lumoravpn --help'."));
        return usage;
    }
    if (request.help) {
        print(stdout, helpText());
        return success;
    }
    if (request.verb.isEmpty())
        return std::nullopt;

    // No display is needed to ask: the window system is never touched here.
    int exitCode = success;
    bool startHere = false;
    {
        // The inner block ends this object's life before the function returns. Qt allows one
        // application object at a time, and after an empty result the caller goes on to start the
        // program, which needs its own.
        QCoreApplication asker(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral(LUMORA_ORGANIZATION));
        QCoreApplication::setApplicationName(QStringLiteral(LUMORA_APP_NAME));
        const milliseconds limit = request.verb == QLatin1String("connect") ? connectLimit : answerLimit;
        Result<QByteArray> answered = DeepLinkChannel::ask(request.verb, limit);
        // Any error other than NOT_RUNNING counts as running, so a program that is merely slow to
        // answer doesn't get a second one started beside it.
        const bool running = answered.isSuccess() || answered.error().code != QLatin1String("NOT_RUNNING");
        if (!running && request.verb == QLatin1String("show")) {
            // Nothing is launched for show: this very process becomes the program, once the block
            // has been left.
            startHere = true;
        } else if (!running && request.verb == QLatin1String("connect")) {
            if (!launchInTray(request.passOn)) {
                print(stderr, QStringLiteral("LumoraVPN could not be started."));
                return failed;
            }
            // The first request reached nobody, so the verb is sent again, with its full limit and
            // not what the launch left over.
            answered = DeepLinkChannel::ask(request.verb, limit);
            exitCode = report(request, answered);
        } else {
            exitCode = report(request, answered);
        }
    }
    if (startHere)
        return std::nullopt;
    return exitCode;
}

QString CommandLine::helpText()
{
#if LUMORA_DEVELOPMENT_OVERRIDES
    const QString simulate = QStringLiteral(" [--simulate-tunnel]");
    const QString simulateLine = QStringLiteral("  --simulate-tunnel  connect through a simulated tunnel (development only)\n");
#else
    const QString simulate;
    const QString simulateLine;
#endif
    // Both placeholders are filled by a single arg() call. In a build without the development
    // overrides the two strings are empty, and the option leaves no gap or blank line.
    return QStringLiteral(
        "Usage: lumoravpn [--hidden]%1 [lumoravpn://redeem/CODE]\n"
        "       lumoravpn --status [--json] | --connect | --disconnect | --show | --quit\n"
        "\n"
        "Starts the LumoraVPN client, or controls the one this user is running.\n"
        "\n"
        "  --status           print the connection in one line\n"
        "  --json             print the running client's answer as one JSON object (result,\n"
        "                     status, protocol, server, since, scope, bytes), for scripts\n"
        "  --connect          connect and wait until the connection is up or has failed; when\n"
        "                     LumoraVPN is not running, it is started in the tray first\n"
        "  --disconnect       disconnect\n"
        "  --show             show the window (starts LumoraVPN when it is not running)\n"
        "  --quit             disconnect and end LumoraVPN\n"
        "  --hidden           start with the window hidden in the tray\n"
        "%2"
        "  -h, --help         show this help\n"
        "\n"
        "Exit status: 0 success, 1 the operation failed, 2 wrong usage, 3 LumoraVPN is not\n"
        "running, 4 no user is signed in.")
        .arg(simulate, simulateLine);
}

// Appends each part only when the answer has it. A connected status with server "Madrid" and
// protocol "wireguard" reads "Connected to Madrid over WireGuard"; with both null it stays
// "Connected".
QString CommandLine::describe(const nlohmann::json& answer)
{
    const QString status = stringOf(answer, "status");
    QString line = statusLabel(status);
    if (status == QLatin1String("connected")) {
        if (stringOf(answer, "scope") == QLatin1String("system_proxy_apps"))
            line = QStringLiteral("Connected — only apps that use the system proxy,");
        const QString server = stringOf(answer, "server");
        const QString protocol = stringOf(answer, "protocol");
        // A null "since" comes through stringOf() as an empty string and gives an invalid date,
        // which drops the part below. The time travels in UTC and is turned into local time only
        // for display.
        const QDateTime since = QDateTime::fromString(stringOf(answer, "since"), Qt::ISODate);
        if (!server.isEmpty())
            line += QStringLiteral(" to ") + server;
        if (!protocol.isEmpty())
            line += QStringLiteral(" over ") + protocolLabel(protocol);
        if (since.isValid())
            line += QStringLiteral(" since ") + since.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const auto bytes = answer.find("bytes");
        // Both counters must be integers before either is read; value() supplies a null for a
        // missing one, which fails the test instead of throwing.
        if (bytes != answer.end() && bytes->is_object() && bytes->value("received", nlohmann::json()).is_number_integer()
            && bytes->value("sent", nlohmann::json()).is_number_integer())
            line += QStringLiteral(", received %1, sent %2")
                        .arg(AppFormat::bytes((*bytes)["received"].get<qint64>()), AppFormat::bytes((*bytes)["sent"].get<qint64>()));
    }
    // Only an explicit false adds the note; an answer without the field says nothing about the
    // session.
    const auto signedIn = answer.find("signed_in");
    if (signedIn != answer.end() && signedIn->is_boolean() && !signedIn->get<bool>())
        line += QStringLiteral(" (not signed in)");
    return line;
}

} // namespace lumora
