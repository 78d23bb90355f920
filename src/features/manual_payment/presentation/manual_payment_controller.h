#pragma once

#include "features/manual_payment/data/payment_request_response.h"
#include "features/manual_payment/data/payment_status_response.h"
#include "core/utils/task_scope.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

Q_MOC_INCLUDE("core/di/service_container.h")

namespace lumora {

class ManualPaymentRepository;
class ServiceContainer;

// The manual payment screen: on opening, the status of a request already under way; then the
// choice of a method, and the instructions the backend gives for it.
class ManualPaymentController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The registry the screen takes its entries from.
    Q_PROPERTY(lumora::ServiceContainer* registry READ services WRITE setServices NOTIFY dependenciesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QVariantList methods READ methods NOTIFY changed)
    Q_PROPERTY(QString selectedMethod READ selectedMethod WRITE selectMethod NOTIFY changed)
    Q_PROPERTY(QStringList statusLines READ statusLines NOTIFY changed)
    Q_PROPERTY(bool hasInstructions READ hasInstructions NOTIFY changed)
    Q_PROPERTY(QVariantList instructionRows READ instructionRows NOTIFY changed)
public:
    // The request is always for this plan, billed monthly.
    static constexpr const char* planId = "basic";
    static constexpr const char* billingCycle = "monthly";

    explicit ManualPaymentController(QObject* parent = nullptr);

    ServiceContainer* services() const { return _services; }
    void setServices(ServiceContainer* services);
    void setRepository(ManualPaymentRepository* repository) { _repository = repository; }

    bool loading() const { return _loading; }
    // Options {option, label} in the order offered.
    QVariantList methods() const;
    QString selectedMethod() const { return _selectedMethod; }
    void selectMethod(const QString& option);
    // The status dialog's lines: plan, amount and status, then one per timeline event.
    QStringList statusLines() const;
    bool hasInstructions() const { return _request.has_value(); }
    // Rows {label, value}: bank and account where given, amount, reference, expiry.
    QVariantList instructionRows() const;

    // Looks for a request already under way; asks for the status dialog when there is one.
    Q_INVOKABLE void checkExistingPayment();
    Q_INVOKABLE void requestPayment();
    // Proof upload has no endpoint yet: it only tells the user what to pick.
    Q_INVOKABLE void uploadProof();

signals:
    void dependenciesChanged();
    void changed();
    void statusDialogRequested();
    void errorOccurred(const QString& message);
    void messageShown(const QString& message);

private:
    static QCoro::Task<> fetchStatus(QPointer<ManualPaymentController> self, ManualPaymentRepository* repository);
    static QCoro::Task<> sendRequest(QPointer<ManualPaymentController> self, ManualPaymentRepository* repository,
                                     QString method);

    ServiceContainer* _services = nullptr;
    ManualPaymentRepository* _repository = nullptr;
    bool _loading = false;
    QString _selectedMethod = QStringLiteral("bank_transfer");
    std::optional<PaymentStatusResponse> _status;
    std::optional<PaymentRequestResponse> _request;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
