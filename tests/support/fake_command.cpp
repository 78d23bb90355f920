/*
 * Puts a script into a temporary directory and that directory at the front of PATH, so that
 * programs looked up by name find it first. The script appends its arguments to a file beside it,
 * which calls() reads back.
 */
#include "fake_command.h"

#include <QFile>

namespace lumora::test {

FakeCommand::FakeCommand(const QString& name, const QString& body) : _savedPath(qgetenv("PATH"))
{
    QFile script(_dir.filePath(name));
    script.open(QIODevice::WriteOnly);
    // IFS is set in a subshell, so the body still runs with the normal one.
    script.write(QStringLiteral("#!/bin/bash\n"
                                "here=$(dirname \"$0\")\n"
                                "(IFS='|'; echo \"$*\") >> \"$here/calls\"\n"
                                "%1\n")
                     .arg(body)
                     .toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    qputenv("PATH", _dir.path().toUtf8() + ":" + _savedPath);
}

FakeCommand::~FakeCommand() { qputenv("PATH", _savedPath); }

QStringList FakeCommand::calls() const
{
    QFile f(_dir.filePath(QStringLiteral("calls")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

} // namespace lumora::test
