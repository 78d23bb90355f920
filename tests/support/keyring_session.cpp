/*
 * Restarts the test program under a private D-Bus session through a shell script that creates
 * temporary folders, unlocks a keyring, runs the program and removes the folders. The variable
 * exported there marks the inner run, which keeps it from starting yet another session.
 */
#include "keyring_session.h"

#include <QProcess>
#include <QStandardPaths>

namespace lumora::test {

bool insideKeyringSession() { return qEnvironmentVariableIsSet("LUMORA_KEYRING_SESSION"); }

std::optional<int> rerunInsideKeyringSession(int argc, char** argv)
{
    if (insideKeyringSession() || QStandardPaths::findExecutable("dbus-run-session").isEmpty()
        || QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
        return std::nullopt;
    // Bash takes the argument after the script as $0, here the program's path, and the rest as
    // "$@".
    QStringList args{"--", "bash", "-c",
                     "export XDG_RUNTIME_DIR=$(mktemp -d) HOME=$(mktemp -d) LUMORA_KEYRING_SESSION=1; "
                     "eval \"$(echo '' | gnome-keyring-daemon --unlock --components=secrets)\"; "
                     "\"$0\" \"$@\"; rc=$?; rm -rf \"$XDG_RUNTIME_DIR\" \"$HOME\"; exit $rc",
                     QString::fromLocal8Bit(argv[0])};
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QProcess inner;
    inner.setProcessChannelMode(QProcess::ForwardedChannels);
    inner.start("dbus-run-session", args);
    // Allows 280 seconds; a run that exceeds them is killed and counts as failed with status 1.
    if (!inner.waitForFinished(280000)) {
        inner.kill();
        inner.waitForFinished(5000);
        return 1;
    }
    return inner.exitCode();
}

} // namespace lumora::test
