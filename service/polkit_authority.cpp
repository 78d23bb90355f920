/*
 * Puts the question of whether a bus caller may go ahead to polkit as one asynchronous call and
 * reduces the reply to a bool. The constructor registers the argument types with Qt's D-Bus layer,
 * which has to happen before authorize() marshals them. Without a well-formed reply that says yes,
 * the result is false.
 */
#include "polkit_authority.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QLoggingCategory>

namespace lumora {

Q_LOGGING_CATEGORY(lcPolkit, "lumora.tunneld.polkit")

namespace {
// polkit's subject: a kind and its details, (sa{sv}).
struct PolkitSubject {
    QString kind;
    QVariantMap details;
};

// The order of the fields makes the wire signature: swapping them would send (a{sv}s), which is
// not polkit's subject.
QDBusArgument& operator<<(QDBusArgument& arg, const PolkitSubject& s)
{
    arg.beginStructure();
    arg << s.kind << s.details;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, PolkitSubject& s)
{
    arg.beginStructure();
    arg >> s.kind >> s.details;
    arg.endStructure();
    return arg;
}

constexpr uint allowUserInteraction = 1;
// A password prompt waits for a person.
constexpr int answerLimitMs = 5 * 60 * 1000;
} // namespace

} // namespace lumora

Q_DECLARE_METATYPE(lumora::PolkitSubject)

namespace lumora {

PolkitAuthority::PolkitAuthority(QDBusConnection bus) : _bus(std::move(bus))
{
    qDBusRegisterMetaType<PolkitSubject>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

QCoro::Task<bool> PolkitAuthority::authorize(QString busName)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.PolicyKit1"), QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
        QStringLiteral("org.freedesktop.PolicyKit1.Authority"), QStringLiteral("CheckAuthorization"));
    const PolkitSubject subject{QStringLiteral("system-bus-name"),
                                {{QStringLiteral("name"), QVariant::fromValue(busName)}}};
    // The empty map needs its own registered type: it goes out as a{ss}, where a QVariantMap would
    // go out as a{sv}.
    call << QVariant::fromValue(subject) << QString::fromLatin1(actionId)
         << QVariant::fromValue(QMap<QString, QString>{}) << allowUserInteraction << QString();
    const QDBusMessage reply = co_await _bus.asyncCall(call, answerLimitMs);
    // Running past the time limit ends up here too, as an error message.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCWarning(lcPolkit) << "no answer from polkit, refused:" << reply.errorMessage();
        co_return false;
    }
    const QDBusArgument result = reply.arguments().first().value<QDBusArgument>();
    if (result.currentSignature() != QLatin1String("(bba{ss})")) {
        qCWarning(lcPolkit) << "unexpected answer from polkit, refused:" << result.currentSignature();
        co_return false;
    }
    bool authorized = false;
    bool challenge = false;
    QMap<QString, QString> details;
    result.beginStructure();
    result >> authorized >> challenge >> details;
    result.endStructure();
    // `challenge` is read just to keep step with the signature: a reply of false and true is still
    // a refusal.
    co_return authorized;
}

} // namespace lumora
