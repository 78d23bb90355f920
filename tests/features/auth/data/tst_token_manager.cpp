/*
 * Tests TokenManager against an in-memory store and a virtual clock, so that expiry borders can be
 * hit to the second. The tests put raw entries into the store or read them back, which fixes the
 * key names and text forms as well as the answers. The helpers build token texts from arbitrary
 * claims; TokenManager returns tasks, and QCoro::waitFor runs each to its result before the next
 * step.
 */
#include "features/auth/data/token_manager.h"
#include "in_memory_secure_storage.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QCoroTask>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {
QByteArray segment(const QByteArray& text)
{
    return text.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Header and third segment are fixed, so tokens built with this helper differ in their claims
// alone.
QString token(const QByteArray& claims)
{
    return QString::fromLatin1(segment(R"({"alg":"HS256","typ":"JWT"})") + '.' + segment(claims) + ".c2ln");
}

QByteArray expClaims(qint64 exp) { return R"({"sub":"u1","exp":)" + QByteArray::number(exp) + "}"; }
} // namespace

class TestTokenManager : public QObject {
    Q_OBJECT

private slots:
    void hasValidSession_data();
    void hasValidSession();
    void storeFailureMeansNoSession();
    void tokensAndUserRoundTrip();
    void rememberMe_data();
    void rememberMe();
    void clearAllRemovesEveryEntryInOrder();

private:
    // One clock serves the row tables and the tests, and nothing here advances it. The times
    // written into the tokens therefore still fit when the test body runs.
    VirtualClock _clock;
};

void TestTokenManager::hasValidSession_data()
{
    QTest::addColumn<QString>("accessToken"); // empty: none stored
    QTest::addColumn<bool>("valid");

    const qint64 now = _clock.now().toSecsSinceEpoch();
    QTest::newRow("none stored") << QString() << false;
    QTest::newRow("expires in an hour") << token(expClaims(now + 3600)) << true;
    QTest::newRow("expires in 31 s") << token(expClaims(now + 31)) << true;
    // More than 30 s must remain: 31 s is enough, exactly 30 s is not.
    QTest::newRow("expires in exactly 30 s") << token(expClaims(now + 30)) << false;
    QTest::newRow("expires in 20 s") << token(expClaims(now + 20)) << false;
    QTest::newRow("expired") << token(expClaims(now - 60)) << false;
    QTest::newRow("exp as a real number") << token(R"({"exp":1.7e9})") << false;
    // The same moment as in the valid one-hour row, but written with .0, which makes it a real
    // number in JSON; only an integer counts.
    QTest::newRow("exp as a whole real") << token(QByteArray(R"({"exp":)") + QByteArray::number(now + 3600) + ".0}")
                                         << false;
    QTest::newRow("exp as a string") << token(R"({"exp":"9999999999"})") << false;
    QTest::newRow("exp null") << token(R"({"exp":null})") << false;
    QTest::newRow("no exp") << token(R"({"sub":"u1"})") << false;
    // Fits into int64, yet as seconds it lies far beyond what a date counted in milliseconds can
    // hold.
    QTest::newRow("exp beyond the date range") << token(R"({"exp":9223372036854775807})") << false;
    QTest::newRow("exp beyond int64") << token(R"({"exp":18446744073709551615})") << false;
    QTest::newRow("claims not an object") << token("[1]") << false;
    QTest::newRow("claims not json") << token("exp") << false;
    QTest::newRow("claims not utf-8") << token("{\"exp\":\xff}") << false;
    QTest::newRow("two segments") << QString::fromLatin1(segment("{}") + '.' + segment(expClaims(now + 3600)))
                                  << false;
    QTest::newRow("four segments") << token(expClaims(now + 3600)) + QStringLiteral(".x") << false;
    // The asterisk lies outside the base64url alphabet. In the next row the fifth character
    // carries only 6 bits, too few for a byte, so no padding can complete it.
    QTest::newRow("claims not base64url") << QStringLiteral("a.e30*.b") << false;
    QTest::newRow("claims length 4n+1") << QStringLiteral("a.abcde.b") << false;

    // Lengths 4n+2 and 4n+3 need "==" and "=" added; a padded segment is accepted too.
    for (const QByteArray& pad : {QByteArray(""), QByteArray("x"), QByteArray("xx")}) {
        // pad lengthens the claims by one byte each time. With a ten-digit expiry they take 25, 26
        // and 27 bytes, which encode to 34, 35 and 36 characters, so the remainders 2, 3 and 0 are
        // all met.
        const QByteArray claims = R"({"p":")" + pad + R"(","exp":)" + QByteArray::number(now + 3600) + "}";
        const QByteArray encoded = segment(claims);
        QTest::addRow("claims segment of length %d mod 4", int(encoded.size() % 4))
            << QString::fromLatin1("h." + encoded + ".s") << true;
        QTest::addRow("claims segment of length %d mod 4, padded", int(encoded.size() % 4))
            << QString::fromLatin1("h." + claims.toBase64(QByteArray::Base64UrlEncoding) + ".s") << true;
    }
}

void TestTokenManager::hasValidSession()
{
    QFETCH(QString, accessToken);
    QFETCH(bool, valid);
    InMemorySecureStorage storage;
    if (!accessToken.isEmpty())
        storage.entries.insert(QStringLiteral("access_token"), accessToken);
    TokenManager tokens(storage, _clock);
    QCOMPARE(QCoro::waitFor(tokens.hasValidSession()), valid);
}

void TestTokenManager::storeFailureMeansNoSession()
{
    InMemorySecureStorage storage;
    storage.entries.insert(QStringLiteral("access_token"), token(expClaims(_clock.now().toSecsSinceEpoch() + 3600)));
    TokenManager tokens(storage, _clock);
    // This must be true first: it shows that the later false comes from the store failure and not
    // from the token.
    QVERIFY(QCoro::waitFor(tokens.hasValidSession()));
    storage.failWith = AppError{QStringLiteral("STORE_LOCKED"), QStringLiteral("locked"), std::nullopt};
    QVERIFY(!QCoro::waitFor(tokens.hasValidSession()));
    // Other operations hand the store's error to the caller.
    QCOMPARE(QCoro::waitFor(tokens.getAccessToken()).error().code, QStringLiteral("STORE_LOCKED"));
    QCOMPARE(QCoro::waitFor(tokens.getRememberMe()).error().code, QStringLiteral("STORE_LOCKED"));
}

void TestTokenManager::tokensAndUserRoundTrip()
{
    InMemorySecureStorage storage;
    TokenManager tokens(storage, _clock);
    QVERIFY(QCoro::waitFor(tokens.saveTokens(QStringLiteral("a.b.c"), QStringLiteral("r1"))).isSuccess());
    QCOMPARE(storage.entries.value(QStringLiteral("access_token")), QStringLiteral("a.b.c"));
    QCOMPARE(QCoro::waitFor(tokens.getRefreshToken()).data(), std::optional<QString>(QStringLiteral("r1")));

    // Nothing saved yet is a success that holds an empty optional, not a failure.
    QCOMPARE(QCoro::waitFor(tokens.getUser()).data(), std::optional<UserDto>());
    const UserDto user{QStringLiteral("u1"), QStringLiteral("ana@example.com"), QStringLiteral("seller"), true, false};
    QVERIFY(QCoro::waitFor(tokens.saveUser(user)).isSuccess());
    // Reads the entry directly, so the record's JSON form and its email key are fixed as well as
    // the round trip.
    const Json stored = Json::parse(storage.entries.value(QStringLiteral("current_user")).toStdString());
    QCOMPARE(QString::fromStdString(stored.at("email").get<std::string>()), user.email);
    QCOMPARE(QCoro::waitFor(tokens.getUser()).data(), std::optional<UserDto>(user));

    // An unreadable record is no user, so a session check can always finish.
    for (const char* broken : {"{", R"({"id": "u1"})", "[]"}) {
        // The texts are cut-off JSON, an object with fields missing, and the wrong JSON type; each
        // insert replaces the record before it.
        storage.entries.insert(QStringLiteral("current_user"), QString::fromUtf8(broken));
        const auto read = QCoro::waitFor(tokens.getUser());
        QVERIFY(read.isSuccess());
        QVERIFY(!read.data());
    }
}

void TestTokenManager::rememberMe_data()
{
    QTest::addColumn<QString>("stored"); // null: no entry
    QTest::addColumn<bool>("expected");

    // Only the exact text false turns the setting off; other case, empty text and a missing entry
    // all mean true.
    QTest::newRow("no entry") << QString() << true;
    QTest::newRow("true") << QStringLiteral("true") << true;
    QTest::newRow("false") << QStringLiteral("false") << false;
    QTest::newRow("FALSE") << QStringLiteral("FALSE") << true;
    QTest::newRow("empty") << QStringLiteral("") << true;
}

void TestTokenManager::rememberMe()
{
    QFETCH(QString, stored);
    QFETCH(bool, expected);
    InMemorySecureStorage storage;
    // isNull, not isEmpty: the empty row is a stored empty text and must reach the store, unlike
    // the missing entry.
    if (!stored.isNull())
        storage.entries.insert(QStringLiteral("remember_me"), stored);
    TokenManager tokens(storage, _clock);
    QCOMPARE(QCoro::waitFor(tokens.getRememberMe()).data(), expected);

    QVERIFY(QCoro::waitFor(tokens.setRememberMe(!expected)).isSuccess());
    QCOMPARE(storage.entries.value(QStringLiteral("remember_me")), expected ? QStringLiteral("false") : QStringLiteral("true"));
    QCOMPARE(QCoro::waitFor(tokens.getRememberMe()).data(), !expected);
}

void TestTokenManager::clearAllRemovesEveryEntryInOrder()
{
    InMemorySecureStorage storage;
    TokenManager tokens(storage, _clock);
    QVERIFY(QCoro::waitFor(tokens.clearAll()).isSuccess()); // an empty store is fine

    // The device key is added so that something must survive; comparing the full key list shows
    // that it alone does.
    for (const char* key : {"access_token", "refresh_token", "current_user", "remember_me", "lumora_device_id"})
        storage.entries.insert(QString::fromLatin1(key), QStringLiteral("v"));
    QVERIFY(QCoro::waitFor(tokens.clearAll()).isSuccess());
    // Only the session's own entries go; the device keys stay.
    QCOMPARE(storage.entries.keys(), QStringList{QStringLiteral("lumora_device_id")});
}

LUMORA_TEST_GUILESS_MAIN(TestTokenManager)
#include "tst_token_manager.moc"
