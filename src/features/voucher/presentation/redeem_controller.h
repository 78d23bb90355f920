#pragma once

#include "core/utils/app_error.h"
#include "core/utils/task_scope.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("core/di/service_container.h")

namespace lumora {

class AppRouter;
class ServiceContainer;
class VoucherRepository;

// The redeem screen: the code form, its filter and rule, the redemption, and the final success
// view. Redemption starts only when the user submits.
class RedeemController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The registry the screen takes its entries from.
    Q_PROPERTY(lumora::ServiceContainer* registry READ services WRITE setServices NOTIFY dependenciesChanged)
    // The code given to the screen (the redeem link's); shown upper-cased, not filtered.
    Q_PROPERTY(QString initialCode READ code WRITE setInitialCode NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(QString codeError READ codeError NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool redeemed READ redeemed NOTIFY changed)
    Q_PROPERTY(QString planName READ planName NOTIFY changed)
    Q_PROPERTY(int durationDays READ durationDays NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    Q_PROPERTY(QString activeUntil READ activeUntil NOTIFY changed)
public:
    explicit RedeemController(QObject* parent = nullptr);

    ServiceContainer* services() const { return _services; }
    void setServices(ServiceContainer* services);
    void setRepository(VoucherRepository* repository) { _repository = repository; }
    void setRouter(AppRouter* router) { _router = router; }

    void setInitialCode(const QString& code);
    QString code() const { return _code; }
    QString codeError() const { return _codeError; }
    bool loading() const { return _loading; }
    bool redeemed() const { return _redeemed; }
    QString planName() const { return _planName; }
    int durationDays() const { return int(_durationDays); }
    // "{n} days".
    QString durationText() const;
    QString activeUntil() const { return _activeUntil; }

    // One edit of the field: the text and cursor after it. Answers the filtered {text, cursor}
    // the field must show.
    Q_INVOKABLE QVariantMap edit(const QString& text, int cursor);
    // Checks the rule; when it holds, redeems the trimmed code.
    Q_INVOKABLE void submit();
    // "Start browsing": the connect screen replaces every page.
    Q_INVOKABLE void startBrowsing();
    Q_INVOKABLE void close();

signals:
    void dependenciesChanged();
    void changed();
    void errorOccurred(const QString& message);

private:
    static QCoro::Task<> redeem(QPointer<RedeemController> self, VoucherRepository* repository, QString code);
    // What the user reads when the code was not redeemed.
    QString failureText(const AppError& error) const;

    ServiceContainer* _services = nullptr;
    VoucherRepository* _repository = nullptr;
    QPointer<AppRouter> _router;
    QString _code;
    QString _codeError;
    bool _loading = false;
    bool _redeemed = false;
    QString _planName;
    qint64 _durationDays = 0;
    QString _activeUntil;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
