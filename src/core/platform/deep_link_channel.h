#pragma once

#include <QObject>
#include <QStringList>

#include <optional>

class QLocalServer;

namespace lumora {

// Delivers "lumoravpn://redeem/{code}" links as the route "/redeem/{code}": from the program's own
// arguments, or handed over a local socket by a second start of the program to the running one.
// Only redeem links are taken; anything else is ignored.
class DeepLinkChannel final : public QObject {
    Q_OBJECT
public:
    explicit DeepLinkChannel(QObject* parent = nullptr);
    ~DeepLinkChannel() override;

    // "/redeem/{code}" for a redeem link, none for anything else.
    static std::optional<QString> routeOf(const QString& link);
    static std::optional<QString> routeFromArguments(const QStringList& arguments);

    // Hands a route to a running program of the same user and data directory; false when none
    // took it.
    static bool handOff(const QString& route);
    // Starts accepting routes from later starts.
    bool listen();

signals:
    void routeReceived(const QString& route);

private:
    static QString serverName();
    void accept();

    QLocalServer* _server = nullptr;
};

} // namespace lumora
