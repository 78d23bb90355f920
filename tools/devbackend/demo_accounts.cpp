/*
 * Holds the accounts in memory and runs the two-step sign-in. The password step finds an account;
 * if that account has a code, the caller starts a pending sign-in and later trades its token and
 * the code for the account id. Lookups return pointers into the account list, so they must not be
 * kept across a registration, which can move the list.
 */
#include "demo_accounts.h"

#include <QUuid>

namespace lumora::dev {

namespace {
QString newId(const char* prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

// The password and the code itself stay out of the record; only whether a code exists is told.
QJsonObject DemoAccount::toJson() const
{
    return {{"id", id},
            {"email", email},
            {"role", role},
            {"two_factor_enabled", twoFactorCode.has_value()},
            {"email_verified", emailVerified}};
}

DemoAccounts::DemoAccounts()
{
    // Demo data of the local test server only.
    const QString password = QStringLiteral("demo1234");
    _accounts = {
        {"usr-demo", "demo@lumoravpn.com", password, "user", std::nullopt, true},
        {"usr-2fa", "2fa@lumoravpn.com", password, "user", QStringLiteral("123456"), true},
        {"usr-throttled", "throttled@lumoravpn.com", password, "user", std::nullopt, true},
        {"usr-seller", "seller@lumoravpn.com", password, "seller", std::nullopt, true},
        {"usr-admin", "admin@lumoravpn.com", password, "admin", std::nullopt, true},
    };
}

// Null covers both an unknown address and a wrong password. A match does not finish the sign-in
// when the account has a two-factor code; the caller has to check for that.
const DemoAccount* DemoAccounts::signIn(const QString& email, const QString& password) const
{
    const DemoAccount* account = byEmail(email);
    return account && account->password == password ? account : nullptr;
}

const DemoAccount* DemoAccounts::byId(const QString& id) const
{
    for (const DemoAccount& account : _accounts) {
        if (account.id == id)
            return &account;
    }
    return nullptr;
}

const DemoAccount* DemoAccounts::byEmail(const QString& email) const
{
    for (const DemoAccount& account : _accounts) {
        if (account.email.compare(email.trimmed(), Qt::CaseInsensitive) == 0)
            return &account;
    }
    return nullptr;
}

std::optional<DemoAccount> DemoAccounts::add(const QString& email, const QString& password)
{
    if (byEmail(email))
        return std::nullopt;
    // Unlike the seeded accounts, a registered one starts with its email unverified.
    _accounts.append(DemoAccount{newId("usr-"), email.trimmed(), password, "user", std::nullopt, false});
    return _accounts.last();
}

QString DemoAccounts::startTwoFactor(const QString& accountId)
{
    const QString token = newId("tmp-");
    _pending.insert(token, {accountId, QDateTime::currentDateTimeUtc().addSecs(pendingSignInMinutes * 60)});
    return token;
}

DemoAccounts::CodeCheck DemoAccounts::checkTwoFactor(const QString& tempToken, const QString& code, QString* accountId)
{
    const auto pending = _pending.find(tempToken);
    // An expired token is answered like one that never existed, and the exact moment of expiry
    // already counts as expired.
    if (pending == _pending.end() || pending->expires <= QDateTime::currentDateTimeUtc())
        return CodeCheck::unknownToken;
    const DemoAccount* account = byId(pending->accountId);
    // An account without a code compares unequal to any text, so it can never be accepted here.
    if (!account || account->twoFactorCode != code)
        return CodeCheck::wrongCode;
    *accountId = account->id;
    _pending.erase(pending);
    return CodeCheck::accepted;
}

} // namespace lumora::dev
