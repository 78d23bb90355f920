#include "features/manual_payment/presentation/manual_payment_controller.h"

#include "core/di/service_container.h"
#include "core/l10n/language_change_listener.h"
#include "core/utils/decimal_text.h"
#include "features/manual_payment/domain/manual_payment_repository.h"
#include "features/manual_payment/domain/payment_status.h"

#include <algorithm>

namespace lumora {

namespace {
// The order must match the labels in methods(), which are paired with these by index.
const char* const methodOptions[] = {"bank_transfer", "crypto_manual", "cash", "other"};

QVariantMap row(const QString& label, const QString& value)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}
} // namespace

ManualPaymentController::ManualPaymentController(QObject* parent) : QObject(parent)
{
    // The labels are translated when read, so a language change only has to make the view read
    // them again. The listener is a child of this object and is deleted with it.
    new LanguageChangeListener([this] { emit changed(); }, this);
}

void ManualPaymentController::setServices(ServiceContainer* services)
{
    if (!services || services == _services)
        return;
    _services = services;
    // The repository is in place before the signal, so a handler can start a status check at once.
    setRepository(&services->manualPaymentRepositoryProvider());
    emit dependenciesChanged();
}

QVariantList ManualPaymentController::methods() const
{
    const QString labels[] = {tr("Bank transfer (Zelle)"), tr("Cryptocurrency"), tr("Cash"), tr("Other method")};
    QVariantList list;
    for (int i = 0; i < 4; ++i) {
        list << QVariantMap{{QStringLiteral("option"), QString::fromLatin1(methodOptions[i])},
                            {QStringLiteral("label"), labels[i]}};
    }
    return list;
}

void ManualPaymentController::selectMethod(const QString& option)
{
    // Unknown options are ignored without a signal. That includes "check", which methodApiValue
    // knows but this screen does not offer.
    if (option == _selectedMethod || std::none_of(std::begin(methodOptions), std::end(methodOptions),
                                                  [&](const char* known) { return option == QLatin1String(known); }))
        return;
    _selectedMethod = option;
    emit changed();
}

QStringList ManualPaymentController::statusLines() const
{
    if (!_status)
        return {};
    const QString none = QStringLiteral("—");
    // A missing plan or amount shows as a dash, so these three lines are there even when the
    // timeline is empty.
    QStringList lines{
        QStringLiteral("Plan: ") + _status->planName.value_or(none),
        tr("Amount") + QStringLiteral(": ") + (_status->amount ? u'$' + decimalText(*_status->amount) : none),
        tr("Status") + QStringLiteral(": ") + PaymentStatus::label(_status->status),
    };
    for (const PaymentTimelineEvent& event : _status->timeline)
        lines << event.event + QStringLiteral(": ") + event.at;
    return lines;
}

QVariantList ManualPaymentController::instructionRows() const
{
    if (!_request)
        return {};
    const PaymentInstructions& how = _request->paymentInstructions;
    QVariantList rows;
    if (how.bankName)
        rows << row(tr("Bank"), *how.bankName);
    if (how.accountNumber)
        rows << row(tr("Account"), *how.accountNumber);
    // The reference comes from the response's referenceCode, not from the optional reference
    // inside the instructions.
    rows << row(tr("Amount"), decimalText(how.amount) + u' ' + how.currency)
         << row(tr("Reference"), _request->referenceCode) << row(tr("Expires"), _request->expiresAt);
    return rows;
}

void ManualPaymentController::checkExistingPayment()
{
    if (!_repository || _loading)
        return;
    _loading = true;
    emit changed();
    _tasks.start(fetchStatus(this, _repository));
}

QCoro::Task<> ManualPaymentController::fetchStatus(QPointer<ManualPaymentController> self,
                                                   ManualPaymentRepository* repository)
{
    const std::optional<Result<PaymentStatusResponse>> resultAnswer = co_await self->_tasks.guard(repository->getStatus());
    if (!resultAnswer)
        co_return;
    const auto& result = *resultAnswer;
    self->_loading = false;
    // No request yet, an error or an unreadable reply: the method choice is all there is to show.
    const bool underWay = result.isSuccess() && PaymentStatus::isUnderWay(result.data().status);
    if (underWay)
        self->_status = result.data();
    emit self->changed();
    if (underWay)
        emit self->statusDialogRequested();
}

void ManualPaymentController::requestPayment()
{
    // A keyboard press reaches the button under the overlay too.
    if (!_repository || _loading)
        return;
    _loading = true;
    emit changed();
    _tasks.start(sendRequest(this, _repository, _selectedMethod));
}

QCoro::Task<> ManualPaymentController::sendRequest(QPointer<ManualPaymentController> self,
                                                   ManualPaymentRepository* repository, QString method)
{
    // The cycle "monthly" goes out as "Monthly", and the initial choice "bank_transfer" as
    // "BankTransfer".
    const Result<PaymentRequestResponse> result =
        co_await repository->requestPayment(QString::fromLatin1(billingCycle), QString::fromLatin1(planId), method);
    if (!self)
        co_return;
    self->_loading = false;
    // A failure leaves _request as it was, so instructions from an earlier success stay on show
    // beside the error.
    if (result.isSuccess())
        self->_request = result.data();
    emit self->changed();
    if (result.isFailure())
        emit self->errorOccurred(result.error().message);
}

void ManualPaymentController::uploadProof()
{
    emit messageShown(tr("Select a payment proof"));
}

} // namespace lumora
