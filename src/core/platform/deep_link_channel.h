#pragma once

#include "core/utils/clock.h"
#include "core/utils/result.h"
#include "core/utils/task_scope.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace lumora {

// Delivers "lumoravpn://redeem/{code}" links as the route "/redeem/{code}": from the program's own
// arguments, or handed over a local socket by a second start of the program to the running one.
// A second start without a link asks the running one to show its window instead. Only redeem
// links and that request are taken; anything else is ignored. The socket lives in a folder only this
// user can open, and both ends talk only to a peer of the same user.
//
// The same socket carries the command line's verbs: a later start sends one line, either a route
// (it starts with "/", no answer) or a verb (lower-case letters, digits and "-"), which the
// running program answers with one line before it closes the connection.
class DeepLinkChannel final : public QObject {
    Q_OBJECT
public:
    // A connection that has not sent its line by then is closed.
    static constexpr milliseconds idleLimit{3000};
    // The line a second start without a link sends.
    static constexpr QLatin1StringView showRequest{"show"};

    // Answers one verb with one line (without its line feed).
    using CommandHandler = std::function<QCoro::Task<QByteArray>(QString verb)>;

    explicit DeepLinkChannel(Clock& clock, QObject* parent = nullptr);
    ~DeepLinkChannel() override;

    // "/redeem/{code}" for a redeem link, none for anything else.
    static std::optional<QString> routeOf(const QString& link);
    static std::optional<QString> routeFromArguments(const QStringList& arguments);

    // Hands a route, or `showRequest`, to a running program of the same user and data directory;
    // false when none took it.
    static bool handOff(const QString& route);
    // Starts accepting routes from later starts.
    bool listen();
    // Verbs are answered by `handler`; without one, a verb's connection is closed unanswered.
    void setCommandHandler(CommandHandler handler) { _commands = std::move(handler); }

    // Sends a verb to the running program of this user and data directory and waits up to
    // `limit` for its answer. Fails with "NOT_RUNNING" when no program of this user listens and
    // "NO_ANSWER" when it did not answer in time.
    static Result<QByteArray> ask(const QString& verb, milliseconds limit);
    static bool isVerb(const QString& line);

    // "{runtime folder}/lumoravpn-links-{hash}": XDG_RUNTIME_DIR when it is this user's private
    // folder, else this user's own folder in the temporary directory. Empty when neither is usable.
    static QString socketPath();

signals:
    void routeReceived(const QString& route);
    void showRequested();

private:
    void accept();
    void take(QLocalSocket* socket);
    QCoro::Task<> answer(QPointer<QLocalSocket> socket, QString verb);

    Clock& _clock;
    QLocalServer* _server = nullptr;
    CommandHandler _commands;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
