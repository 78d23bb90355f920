#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

namespace lumora::test {

// A fake command-line program on PATH: a bash script that records each call (its arguments
// joined by "|") and then runs the given body. Restores PATH when destroyed.
class FakeCommand {
public:
    FakeCommand(const QString& name, const QString& body);
    ~FakeCommand();

    QString dir() const { return _dir.path(); }
    QStringList calls() const;

private:
    QTemporaryDir _dir;
    QByteArray _savedPath;
};

} // namespace lumora::test
