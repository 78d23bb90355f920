#pragma once

#include "core/di/service_container.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumora {

class ServiceContainer;

// The invitation sheet: a ready-made message for a client, with the voucher code when there is
// one, to copy or to share.
class ShareAccessController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumora::ServiceContainer* services READ services WRITE setServices NOTIFY changed)
    // Each of the three is optional: null or undefined when not given.
    Q_PROPERTY(QVariant planName MEMBER _planName NOTIFY changed)
    Q_PROPERTY(QVariant voucherCode MEMBER _voucherCode NOTIFY changed)
    Q_PROPERTY(QVariant durationDays MEMBER _durationDays NOTIFY changed)
    Q_PROPERTY(bool shown MEMBER _shown NOTIFY changed)
    Q_PROPERTY(QString invitation READ invitation NOTIFY changed)
    Q_PROPERTY(bool hasCode READ hasCode NOTIFY changed)
public:
    static QString buildInvitation(const std::optional<QString>& voucherCode, const std::optional<QString>& planName,
                                   std::optional<qint64> durationDays, const QString& downloadPage);

    explicit ShareAccessController(QObject* parent = nullptr) : QObject(parent) {}

    ServiceContainer* services() const { return _services; }
    void setServices(ServiceContainer* services)
    {
        _services = services;
        emit changed();
    }
    void setShown(bool shown) { _shown = shown; }
    void setInputs(const QVariant& planName, const QVariant& voucherCode, const QVariant& durationDays);
    QString invitation() const;
    bool hasCode() const { return code().has_value(); }

    // The code chip: the code alone to the clipboard.
    Q_INVOKABLE void copyCode();
    // "Copiar": the whole invitation to the clipboard.
    Q_INVOKABLE void copyInvitation();
    // "Compartir": the whole invitation to the platform's share action; when none takes it, it
    // goes to the clipboard instead.
    Q_INVOKABLE void share();

signals:
    void changed();
    void successMessage(const QString& message);

private:
    std::optional<QString> code() const;

    QPointer<ServiceContainer> _services;
    QVariant _planName;
    QVariant _voucherCode;
    QVariant _durationDays;
    bool _shown = false;
};

} // namespace lumora
