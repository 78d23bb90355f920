#pragma once

#include <QString>
#include <QStringList>

namespace lumora {

// The program's own log: every message of its logging categories that is enabled, redacted, goes
// to a rotating file in the user's state folder and then, still redacted, to the handler that
// was installed before (the start-up log and the console).
class ProgramLog {
public:
    static void install(const QString& folder);
    // The folder and the files of the installed log, oldest first; empty before install.
    static QString folder();
    static QStringList files();
};

} // namespace lumora
