#pragma once

#include "core/utils/result.h"
#include "core/utils/task_scope.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("core/di/service_container.h")

namespace lumora {

class AppRouter;
class AuthNotifier;
class BoolState;
class PackageInfoSource;
class ServiceContainer;
class StringListState;

// The settings screen's switches and its sign-out.
class SettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumora::ServiceContainer* services READ services WRITE setServices NOTIFY changed)
    Q_PROPERTY(bool killSwitch READ killSwitch WRITE setKillSwitch NOTIFY changed)
    Q_PROPERTY(bool allowLocalNetwork READ allowLocalNetwork WRITE setAllowLocalNetwork NOTIFY changed)
    Q_PROPERTY(bool autoConnect READ autoConnect WRITE setAutoConnect NOTIFY changed)
    Q_PROPERTY(int splitTunnelCount READ splitTunnelCount NOTIFY changed)
    Q_PROPERTY(bool autoUpgradeTransport READ autoUpgradeTransport WRITE setAutoUpgradeTransport NOTIFY changed)
    Q_PROPERTY(bool showTransportDetails READ showTransportDetails WRITE setShowTransportDetails NOTIFY changed)
public:
    struct Dependencies {
        BoolState* killSwitch = nullptr;
        BoolState* autoConnect = nullptr;
        StringListState* splitTunnelApps = nullptr;
        BoolState* autoUpgradeTransport = nullptr;
        BoolState* showTransportDetails = nullptr;
        BoolState* allowLocalNetwork = nullptr;
        AuthNotifier* auth = nullptr;
        AppRouter* router = nullptr;
        PackageInfoSource* packageInfo = nullptr;
    };

    // "English" for "en", "Español" for every other code.
    Q_INVOKABLE static QString languageLabel(const QString& languageCode);

    explicit SettingsController(QObject* parent = nullptr) : QObject(parent) {}

    ServiceContainer* services() const;
    void setServices(ServiceContainer* services);
    void setDependencies(Dependencies dependencies);

    bool killSwitch() const;
    // Stores it, hands it to the manager and to the guard of the platform's block (which blocks
    // at once when a connection is wanted).
    void setKillSwitch(bool enabled);
    bool allowLocalNetwork() const;
    void setAllowLocalNetwork(bool allowed);
    bool autoConnect() const;
    void setAutoConnect(bool enabled);
    int splitTunnelCount() const;
    bool autoUpgradeTransport() const;
    void setAutoUpgradeTransport(bool enabled);
    bool showTransportDetails() const;
    void setShowTransportDetails(bool enabled);

    // After the user confirmed: signs out, then back to sign-in if the screen is still shown.
    Q_INVOKABLE void logout();
    QCoro::Task<> runLogout();

    // "Export logs": where the save dialog starts, a dated file in the home folder.
    Q_INVOKABLE static QUrl suggestedLogExport();
    // Saves the system summary and the program's logs to the file the user picked;
    // logsExported follows.
    Q_INVOKABLE void exportLogs(const QUrl& target);
    QCoro::Task<Result<void>> runExportLogs(QString path);

signals:
    void changed();
    // `detail` is the file's path once saved, else why it could not be.
    void logsExported(bool saved, const QString& detail);

private:
    QPointer<ServiceContainer> _services;
    Dependencies _deps;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
