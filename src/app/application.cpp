/*
 * Gives the program its name and version at construction, and wraps event delivery so that an
 * exception thrown by a handler is logged with its description and a stack.
 */
#include "app/application.h"

#include "app/startup_log.h"
#include "build_info.h"
#include "core/utils/uncaught.h"

namespace lumora {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral(LUMORA_ORGANIZATION));
    setApplicationName(QStringLiteral(LUMORA_APP_NAME));
    setApplicationVersion(QStringLiteral(LUMORA_VERSION));
    setQuitOnLastWindowClosed(true);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        startupLog(QStringLiteral("QApplication error: ") + describeException(std::current_exception())
                   + QLatin1Char('\n') + currentStack());
        // The exception ends here, since Qt's event loop does not support exceptions passing
        // through it.
        return false;
    }
}

} // namespace lumora
