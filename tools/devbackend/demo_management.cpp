/*
 * Holds the resellers' clients and applies one access rule throughout: a manager reaches the
 * clients they created, an administrator reaches all. Reads turn the stored records into JSON with
 * usage figures worked out on the spot, and changes are made in place in the same list. Creating a
 * client also hands out a voucher code. Client numbers come from one counter shared by the seeded
 * and the created clients.
 */
#include "demo_management.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>

#include <cmath>

namespace lumora::dev {

namespace {
// A gigabyte is binary here, 1,073,741,824 bytes, both when seeding and when reporting.
constexpr double bytesPerGb = 1024.0 * 1024.0 * 1024.0;

// The fraction of a byte is cut off: 12.4 GB is stored as 13,314,398,617 bytes.
qint64 gb(double value) { return qint64(value * bytesPerGb); }

QJsonValue textOrNull(const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); }

// An empty result marks an unknown slug, and creation refuses on it. "Estándar" appears in the
// seeded data but has no slug here, so new clients cannot get it.
QString planNameOf(const QString& slug)
{
    if (slug == QLatin1String("basic"))
        return QStringLiteral("Básico");
    if (slug == QLatin1String("premium"))
        return QStringLiteral("Premium");
    if (slug == QLatin1String("unlimited"))
        return QStringLiteral("Ilimitado");
    return {};
}

// "LUM-XXXX-XXXX" from letters and digits that cannot be confused when read aloud.
QString newVoucherCode()
{
    // I, L, O, 0 and 1 are left out, which leaves 31 characters.
    static const QString alphabet = QStringLiteral("ABCDEFGHJKMNPQRSTUVWXYZ23456789");
    QString code = QStringLiteral("LUM-");
    for (int i = 0; i < 8; ++i) {
        if (i == 4)
            code += QLatin1Char('-');
        // The upper bound is exclusive, so the index stays inside the alphabet.
        code += alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size())));
    }
    return code;
}
} // namespace

QJsonObject DemoClient::toJson() const
{
    const double used = double(bytesUsed) / bytesPerGb;
    // Without a cap the percentage is 0 however much was used.
    const double percentage = dataCapGb ? used / *dataCapGb * 100.0 : 0.0;
    // Throttling is decided on the exact percentage, not the rounded one: 99.96 % is shown as
    // 100.0 but is not throttled. With 51.5 GB of 50 the result is 103.0 and throttled.
    QJsonObject usage{{"bytes_used", bytesUsed},
                      {"gb_used", std::round(used * 100.0) / 100.0},
                      {"data_cap_gb", dataCapGb ? QJsonValue(*dataCapGb) : QJsonValue()},
                      {"percentage_used", std::round(percentage * 10.0) / 10.0},
                      {"is_throttled", dataCapGb.has_value() && percentage >= 100.0}};
    return {{"id", id},
            {"display_name", displayName},
            {"status", status},
            {"is_online", isOnline},
            {"last_active_at", textOrNull(lastActiveAt)},
            {"peak_devices", peakDevices ? QJsonValue(*peakDevices) : QJsonValue()},
            {"peak_devices_at", textOrNull(peakDevicesAt)},
            {"usage", usage},
            {"plan_name", textOrNull(planName)},
            {"active_until", textOrNull(activeUntil)}};
}

DemoManagement::DemoManagement()
{
    // Demo data of the local test server only: the seller's clients, and another reseller's that
    // only administrators see.
    const QString seller = QStringLiteral("usr-seller");
    // No seeded account has this id, so signing in as a seller from the demo data never shows
    // these clients.
    const QString other = QStringLiteral("usr-reseller-norte");
    // Ids follow the order of the calls, from cli-001 to cli-010; inserting a client in the middle
    // renumbers those after it.
    const auto add = [this](const QString& manager, const char* name, const char* status, bool online,
                            const char* lastActive, std::optional<int> peak, double usedGb, std::optional<int> cap,
                            const char* plan, const char* until) {
        // Names and plans are read as UTF-8 because they contain accents. The peak time is set
        // only when there is a peak count, so the two are null together. Ids are padded to three
        // digits and simply grow longer after 999.
        _clients.append(DemoClient{QStringLiteral("cli-%1").arg(_nextId++, 3, 10, QLatin1Char('0')), manager,
                                   QString::fromUtf8(name), QString::fromLatin1(status), online,
                                   QString::fromLatin1(lastActive), peak,
                                   peak ? QStringLiteral("2026-12-02T20:15:00Z") : QString(), gb(usedGb), cap,
                                   QString::fromUtf8(plan), QString::fromLatin1(until)});
    };
    add(seller, "Ana María Rojas", "active", true, "2026-12-15T09:41:00Z", 2, 12.4, 30, "Estándar",
        "2027-01-10T23:59:59Z");
    add(seller, "Juliana Pérez", "active", false, "2026-12-14T21:03:00Z", 3, 26.0, 30, "Estándar",
        "2027-01-02T23:59:59Z");
    // Over the cap, so this client is reported as throttled.
    add(seller, "Carlos Méndez", "active", true, "2026-12-15T10:02:00Z", 1, 51.5, 50, "Premium",
        "2027-02-01T23:59:59Z");
    add(seller, "Lía Montero", "expired", false, "2026-11-20T18:30:00Z", 1, 4.2, 20, "Básico",
        "2026-11-30T23:59:59Z");
    // Has no activity, peak, cap, plan or end date, so the matching JSON fields are null.
    add(seller, "Diego Alvarado", "suspended", false, "", std::nullopt, 0.0, std::nullopt, "", "");
    add(seller, "Mariana López", "active", false, "2026-12-13T08:12:00Z", 4, 310.0, std::nullopt, "Ilimitado",
        "2027-03-15T23:59:59Z");
    add(seller, "Tomás Herrera", "active", true, "2026-12-15T07:55:00Z", 2, 88.0, 100, "Premium",
        "2027-01-20T23:59:59Z");
    add(other, "Rosa Castillo", "active", false, "2026-12-12T16:20:00Z", 1, 9.9, 20, "Básico",
        "2027-01-05T23:59:59Z");
    add(other, "Julián Ortega", "active", true, "2026-12-15T11:11:00Z", 2, 17.0, 30, "Estándar",
        "2027-01-28T23:59:59Z");
    add(other, "Sofía Ramírez", "pending", false, "", std::nullopt, 0.0, 50, "Premium", "");
}

// The totals count only the clients this manager may see. For the seeded seller that is 7 clients,
// 5 active, 3 online and 492.1 GB.
QJsonObject DemoManagement::overview(const QString& managerId, bool admin) const
{
    QJsonArray clients;
    int online = 0;
    int active = 0;
    qint64 bytes = 0;
    for (const DemoClient& client : _clients) {
        if (!admin && client.managerId != managerId)
            continue;
        clients.append(client.toJson());
        online += client.isOnline ? 1 : 0;
        active += client.status == QLatin1String("active") ? 1 : 0;
        bytes += client.bytesUsed;
    }
    // The total is rounded once from the summed bytes, so the rounding of the single clients does
    // not add up in it.
    const QJsonObject summary{{"total_clients", clients.size()},
                              {"active_clients", active},
                              {"online_now", online},
                              {"total_gb_used", std::round(double(bytes) / bytesPerGb * 10.0) / 10.0}};
    const QString scope = admin ? QStringLiteral("Todos los revendedores") : QStringLiteral("Tus clientes");
    return {{"scope_label", scope}, {"summary", summary}, {"clients", clients}};
}

// Null means either no such client or one this manager may not see. The pointer goes into the list
// and is valid only until a client is added or removed.
DemoClient* DemoManagement::find(const QString& managerId, bool admin, const QString& clientId)
{
    for (DemoClient& client : _clients) {
        if (client.id == clientId && (admin || client.managerId == managerId))
            return &client;
    }
    return nullptr;
}

std::optional<DemoClient> DemoManagement::client(const QString& managerId, bool admin, const QString& clientId) const
{
    // The search is non-const because the editing methods need a writable result. The cast is
    // acceptable here since the client is only read and copied.
    const DemoClient* found = const_cast<DemoManagement*>(this)->find(managerId, admin, clientId);
    return found ? std::optional(*found) : std::nullopt;
}

std::optional<QJsonObject> DemoManagement::create(const QString& managerId, const QString& name,
                                                  const QString& planSlug, int dataCapGb)
{
    // The plan is checked before a number is taken, so a refused request uses up no id.
    const QString plan = planNameOf(planSlug);
    if (plan.isEmpty())
        return std::nullopt;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A new client is active at once but offline, with no usage, no peak and no last activity. The
    // 30 days here must agree with the duration in the reply below.
    DemoClient client{QStringLiteral("cli-%1").arg(_nextId++, 3, 10, QLatin1Char('0')), managerId, name,
                      QStringLiteral("active"), false, QString(), std::nullopt, QString(), 0, dataCapGb, plan,
                      now.addDays(30).toString(Qt::ISODate)};
    _clients.append(client);
    // The voucher code appears only in this reply; the client record does not keep it.
    return QJsonObject{{"client_id", client.id},
                       {"display_name", client.displayName},
                       {"code", newVoucherCode()},
                       {"plan_name", plan},
                       {"duration_days", 30}};
}

std::optional<DemoClient> DemoManagement::rename(const QString& managerId, bool admin, const QString& clientId,
                                                 const QString& name)
{
    DemoClient* client = find(managerId, admin, clientId);
    if (!client)
        return std::nullopt;
    // The pointer leads to the stored client, so the change is kept; the caller gets a copy of the
    // result.
    client->displayName = name;
    return *client;
}

std::optional<DemoClient> DemoManagement::setDataLimit(const QString& managerId, bool admin, const QString& clientId,
                                                       std::optional<int> dataCapGb)
{
    DemoClient* client = find(managerId, admin, clientId);
    if (!client)
        return std::nullopt;
    // Passing no value removes the cap, after which the client is no longer throttled.
    client->dataCapGb = dataCapGb;
    return *client;
}

bool DemoManagement::revoke(const QString& managerId, bool admin, const QString& clientId)
{
    // The access rule is written out again here because removal works on a condition, not a
    // pointer. It must stay the same as in the search above.
    return _clients.removeIf([&](const DemoClient& client) {
        return client.id == clientId && (admin || client.managerId == managerId);
    }) > 0;
}

} // namespace lumora::dev
