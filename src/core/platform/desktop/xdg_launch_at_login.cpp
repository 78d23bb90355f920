/*
 * Switches launch at login on and off through a desktop entry file in the autostart directory. The
 * file is the only record of the setting: enable() writes it, disable() removes it and isEnabled()
 * reads it afresh on each call, so edits made by other programs are seen. setup() must come before
 * enable(), which refuses to write without an absolute program path.
 */
#include "core/platform/desktop/xdg_launch_at_login.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace lumora {

namespace {
AppError autostartError(const QString& message)
{
    return AppError{QStringLiteral("AUTOSTART_FAILED"), message, {}};
}

bool hasControlCharacter(const QString& text)
{
    // Covers the ASCII control range, line feed (0x0a) and tab (0x09) included, plus DEL (0x7f).
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}
} // namespace

XdgLaunchAtLogin::XdgLaunchAtLogin(QString autostartDir) : _autostartDir(std::move(autostartDir)) {}

void XdgLaunchAtLogin::setup(const QString& executablePath, const PackageInfo& package)
{
    _executablePath = executablePath;
    _appName = package.appName.isEmpty() ? QStringLiteral("LumoraVPN") : package.appName;
}

QString XdgLaunchAtLogin::entryPath() const
{
    // A directory given to the constructor replaces the user's configuration directory, and is
    // used as is, without "/autostart" added.
    const QString dir = _autostartDir.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart")
        : _autostartDir;
    return dir + QStringLiteral("/lumoravpn.desktop");
}

QString XdgLaunchAtLogin::execValue(const QString& program)
{
    // Quoted argument rules first, then the string escape of desktop entry values, which doubles
    // every backslash again; "%" would start a field code.
    QString quoted;
    // For /opt/a$b%c this loop yields /opt/a\$b%c; the two replacements below then give
    // /opt/a\\$b%%c. A backslash in the path ends up as four.
    for (QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Must follow the loop, since the backslashes added there need doubling too.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

Result<bool> XdgLaunchAtLogin::isEnabled() const
{
    QFile entry(entryPath());
    if (!entry.exists())
        return Success(false);
    if (!entry.open(QIODevice::ReadOnly))
        return Failure{autostartError(QStringLiteral("cannot read ") + entry.fileName())};
    // An entry the user switched off in the session's settings stays on disk as hidden.
    const QList<QByteArray> lines = entry.readAll().split('\n');
    // One matching line is enough to count as off; an entry with neither line counts as on.
    // Trimming lets lines with a trailing carriage return match.
    return Success(std::none_of(lines.begin(), lines.end(), [](const QByteArray& line) {
        const QByteArray trimmed = line.trimmed();
        return trimmed == "Hidden=true" || trimmed == "X-GNOME-Autostart-enabled=false";
    }));
}

Result<void> XdgLaunchAtLogin::enable()
{
    if (_executablePath.isEmpty() || !QDir::isAbsolutePath(_executablePath))
        return Failure{autostartError(QStringLiteral("no absolute program path to start"))};
    // A line break would let the path add keys of its own to the entry.
    if (hasControlCharacter(_executablePath) || hasControlCharacter(_appName))
        return Failure{autostartError(QStringLiteral("the program path cannot be written to an autostart entry"))};
    // An existing entry is replaced as a whole, which also drops a "Hidden=true" left in it.
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Failure{autostartError(QStringLiteral("cannot create ") + QFileInfo(path).absolutePath())};
    // Written to a temporary file and moved into place by commit(), so a failure leaves the
    // previous entry intact.
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly))
        return Failure{autostartError(QStringLiteral("cannot write ") + path)};
    // Both values go into a single arg() call, so a "%2" inside the name is not taken for a
    // placeholder.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "Icon=lumoravpn\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(_appName, execValue(_executablePath));
    entry.write(text.toUtf8());
    // Also reports a failed write() above, because QSaveFile remembers the error and refuses to
    // commit.
    if (!entry.commit())
        return Failure{autostartError(QStringLiteral("cannot write ") + path)};
    return Success();
}

Result<void> XdgLaunchAtLogin::disable()
{
    QFile entry(entryPath());
    // An entry that is already absent counts as success, so disabling twice is harmless.
    if (entry.exists() && !entry.remove())
        return Failure{autostartError(QStringLiteral("cannot remove ") + entry.fileName())};
    return Success();
}

} // namespace lumora
