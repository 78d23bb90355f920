/*
 * Turns a record into compact JSON and back, so that a later run can read what an earlier one
 * stored. Both directions spell out the same keys and share one name table, so a key renamed on
 * one side only would silently read back as a default. Reading is lenient: a missing or mistyped
 * value becomes false, zero or empty, and only text that is no JSON object yields nothing.
 */
#include "core/platform/linux/tunnel_record.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace lumora {

namespace {
// Indexed by the numeric value of Dns, so the order must follow the enumerators: Dns::resolvconf
// is 2 and picks the third name.
const char* const dnsNames[] = {"none", "resolved", "resolvconf", "file"};
}

QByteArray TunnelRecord::toJson() const
{
    // The two file contents are raw bytes, which JSON text can't carry as they stand; Base64 is
    // plain ASCII, so the Latin-1 conversions lose nothing.
    const QJsonObject object{
        {QStringLiteral("interface"), interfaceName},
        {QStringLiteral("userspace"), userspace},
        {QStringLiteral("ipv4Routing"), ipv4Routing},
        {QStringLiteral("ipv6Routing"), ipv6Routing},
        {QStringLiteral("srcValidMarkBefore"), srcValidMarkBefore},
        {QStringLiteral("arpGuard"), arpGuard},
        {QStringLiteral("dns"), QString::fromLatin1(dnsNames[int(dns)])},
        {QStringLiteral("interfaceIndex"), interfaceIndex},
        {QStringLiteral("resolvConfBefore"), QString::fromLatin1(resolvConfBefore.toBase64())},
        {QStringLiteral("resolvConfWritten"), QString::fromLatin1(resolvConfWritten.toBase64())},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<TunnelRecord> TunnelRecord::fromJson(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // A parse error gives a null document, which fails this test too.
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    TunnelRecord r;
    r.interfaceName = o.value(QStringLiteral("interface")).toString();
    r.userspace = o.value(QStringLiteral("userspace")).toBool();
    r.ipv4Routing = o.value(QStringLiteral("ipv4Routing")).toBool();
    r.ipv6Routing = o.value(QStringLiteral("ipv6Routing")).toBool();
    r.srcValidMarkBefore = o.value(QStringLiteral("srcValidMarkBefore")).toString();
    r.arpGuard = o.value(QStringLiteral("arpGuard")).toBool();
    const QString dns = o.value(QStringLiteral("dns")).toString();
    // A name that matches no entry leaves Dns::none. The bound must grow with the table.
    for (int i = 0; i < 4; ++i) {
        if (dns == QLatin1String(dnsNames[i]))
            r.dns = Dns(i);
    }
    r.interfaceIndex = o.value(QStringLiteral("interfaceIndex")).toInt();
    r.resolvConfBefore = QByteArray::fromBase64(o.value(QStringLiteral("resolvConfBefore")).toString().toLatin1());
    r.resolvConfWritten = QByteArray::fromBase64(o.value(QStringLiteral("resolvConfWritten")).toString().toLatin1());
    return r;
}

} // namespace lumora
