// Reading the backend's account records strictly, the role rule, and the copy rule of AuthState.
#include "features/auth/data/auth_response.h"
#include "features/auth/data/forgot_password_response.h"
#include "features/auth/data/register_response.h"
#include "features/auth/presentation/auth_state.h"
#include "test_program.h"

#include "json_decodes.h"
#include "test_compare.h"

#include <QtTest>

using namespace lumora;
using test::decodes;

// Feeds JSON literals to the fromJson readers and compares what comes out with records written by
// hand, without network or storage. The table functions fill rows that the test of the same name
// fetches by column, so a column name and type must match in both. Refusals are observed through
// decodes, which turns a failed read into false; successful reads are mostly sent through toJson,
// text and fromJson again. The sign-in payloads embed the same user record that the user tests
// read, so a change to that literal reaches several tests at once. The last test leaves JSON
// behind and checks which fields survive a copy of AuthState.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
const char* userRecord = R"({"id": "u1", "email": "ana@example.com", "role": "user",
                           "two_factor_enabled": true, "email_verified": false})";

// The argument is pasted in as raw JSON, so the caller picks its type as well as its value: 3600
// becomes a number, "3600" with its quotes a string, null a null. It has to be one complete JSON
// value, or the parse fails here before the reader under test is reached.
Json authJson(const char* expiresIn)
{
    return Json::parse(std::string(R"({"access_token": "a.b.c", "refresh_token": "r1", "token_type": "Bearer",
                                       "expires_in": )") + expiresIn + R"(, "user": )" + userRecord + "}");
}

} // namespace

class TestAuthRecords : public QObject {
    Q_OBJECT
private slots:
    // Case and surrounding spaces do not matter, and whatever is not recognised falls back to the
    // user role instead of failing. An absent role and an empty one are separate rows because the
    // optional tells them apart, though both give the same role.
    void roleFromString_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<UserRole>("role");
        QTest::newRow("admin") << std::optional<QString>("admin") << UserRole::admin;
        QTest::newRow("admin in capitals with spaces") << std::optional<QString>("  ADMIN ") << UserRole::admin;
        QTest::newRow("seller mixed case") << std::optional<QString>("Seller") << UserRole::seller;
        QTest::newRow("user") << std::optional<QString>("user") << UserRole::user;
        QTest::newRow("unknown role") << std::optional<QString>("superuser") << UserRole::user;
        QTest::newRow("empty") << std::optional<QString>("") << UserRole::user;
        QTest::newRow("absent") << std::optional<QString>() << UserRole::user;
    }
    void roleFromString()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(UserRole, role);
        QCOMPARE(userRoleFromString(text), role);
    }

    // An absent or null flag reads as false, but a flag of the wrong type refuses the whole
    // record, and a numeric id is not converted to text. In the unreadable rows the two flag
    // columns are filler: the test returns before comparing them.
    void userDecoding_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("twoFactorEnabled");
        QTest::addColumn<bool>("emailVerified");
        QTest::newRow("full") << QString(userRecord) << true << true << false;
        QTest::newRow("flags absent read false") << R"({"id": "u", "email": "e", "role": "admin"})" << true << false << false;
        // Role "x" is readable: the record wants the role to be present but does not check it
        // against the known ones. That mapping belongs to userRoleFromString.
        QTest::newRow("flags null read false")
            << R"({"id": "u", "email": "e", "role": "x", "two_factor_enabled": null, "email_verified": null})" << true
            << false << false;
        QTest::newRow("id missing") << R"({"email": "e", "role": "user"})" << false << false << false;
        QTest::newRow("role missing") << R"({"id": "u", "email": "e"})" << false << false << false;
        QTest::newRow("id a number") << R"({"id": 7, "email": "e", "role": "user"})" << false << false << false;
        QTest::newRow("flag a string")
            << R"({"id": "u", "email": "e", "role": "user", "email_verified": "true"})" << false << false << false;
        QTest::newRow("not an object") << R"(["u"])" << false << false << false;
    }
    void userDecoding()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        const Json parsed = Json::parse(json.toStdString());
        // The first read only answers whether the record is readable. The second, below the early
        // return, is outside decodes and would fail the test on a refused record.
        QCOMPARE(decodes([&] { UserDto::fromJson(parsed); }), readable);
        if (!readable)
            return;
        const UserDto user = UserDto::fromJson(parsed);
        QTEST(user.twoFactorEnabled, "twoFactorEnabled");
        QTEST(user.emailVerified, "emailVerified");
        // Going through dump and parse checks the written text too, not just the Json object in
        // memory. For the rows with absent or null flags it also shows that false survives being
        // written out.
        QCOMPARE(UserDto::fromJson(Json::parse(user.toJson().dump())), user);
    }

    void userTextForm()
    {
        const UserDto user = UserDto::fromJson(Json::parse(userRecord));
        QCOMPARE(user.toString(),
                 QString("UserDto(id: u1, email: ana@example.com, role: user, twoFactorEnabled: true, emailVerified: false)"));
    }

    void authResponseExpiry_data()
    {
        QTest::addColumn<QString>("expiresIn");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("integer") << "3600" << true << qint64(3600);
        // The fraction is cut off, not rounded: 899.9 gives 899, where rounding would give 900.
        QTest::newRow("real is truncated") << "899.9" << true << qint64(899);
        QTest::newRow("text") << "\"3600\"" << false << qint64(0);
        QTest::newRow("null") << "null" << false << qint64(0);
        // This is a valid JSON number, yet converting a double that far out of range to an integer
        // is undefined in C++. The range has to be tested before the conversion.
        QTest::newRow("beyond any integer") << "1e300" << false << qint64(0);
        // This is 2^64 - 1. A plain conversion to a signed 64-bit integer would turn it into -1, a
        // lifetime already over, so it must be refused.
        QTest::newRow("unsigned beyond int64") << "18446744073709551615" << false << qint64(0);
    }
    void authResponseExpiry()
    {
        QFETCH(QString, expiresIn);
        QFETCH(bool, readable);
        // The byte array is a temporary that lives until the end of this statement, which is long
        // enough because authJson copies the text into its own string.
        const Json json = authJson(expiresIn.toUtf8().constData());
        QCOMPARE(decodes([&] { AuthResponse::fromJson(json); }), readable);
        if (readable)
            QTEST(AuthResponse::fromJson(json).expiresIn, "seconds");
    }

    // An incomplete user refuses the whole response just as a missing one does, so a caller cannot
    // end up with tokens that belong to nobody.
    void authResponseNeedsItsUser()
    {
        Json json = authJson("60");
        json.erase("user");
        QVERIFY(!decodes([&] { AuthResponse::fromJson(json); }));
        json["user"] = Json::parse(R"({"id": "u"})");
        QVERIFY(!decodes([&] { AuthResponse::fromJson(json); }));
    }

    void authResponseRoundTripAndSecretFreeText()
    {
        const AuthResponse response = AuthResponse::fromJson(authJson("60"));
        QCOMPARE(AuthResponse::fromJson(Json::parse(response.toJson().dump())), response);
        // These checks look for the token values anywhere in the text, so the fixture values must
        // not occur in the user record. A user id such as "r12" would fail the next line without
        // any token being printed.
        QVERIFY(!response.toString().contains("a.b.c"));
        QVERIFY(!response.toString().contains("r1"));
        QVERIFY(response.toString().contains("UserDto(id: u1"));
    }

    void registerAndRecoveryResponses()
    {
        const Json full = Json::parse(R"({"user_id": "u9", "email": "e@x.io", "email_verified": false, "message": "ok"})");
        const RegisterResponse registered = RegisterResponse::fromJson(full);
        // The extra parentheses keep the preprocessor from splitting the braced record at its
        // commas into several macro arguments.
        QCOMPARE(registered, (RegisterResponse{"u9", "e@x.io", false, "ok"}));
        QCOMPARE(RegisterResponse::fromJson(Json::parse(registered.toJson().dump())), registered);
        Json withoutFlag = full;
        withoutFlag.erase("email_verified");
        // Here email_verified is required, unlike in the user record, where a missing flag reads
        // as false.
        QVERIFY(!decodes([&] { RegisterResponse::fromJson(withoutFlag); }));

        QCOMPARE(ForgotPasswordResponse::fromJson(Json::parse(R"({"message": "sent"})")).message, QString("sent"));
        QVERIFY(!decodes([] { ForgotPasswordResponse::fromJson(Json::object()); }));
    }

    // Fields left out of the copyWith argument keep their old value, except error, which is
    // dropped unless it is given again. That way a new attempt does not carry the previous message
    // along.
    void copyWithClearsTheErrorAndKeepsTheRest()
    {
        const UserDto user = UserDto::fromJson(Json::parse(userRecord));
        const AppError error{"INVALID_CREDENTIALS", "Credenciales inválidas", {}};
        const AuthState pending{AuthStatus::unauthenticated, user, error, true, QString("tmp-1")};

        const AuthState loading = pending.copyWith({.status = AuthStatus::loading});
        QCOMPARE(loading, (AuthState{AuthStatus::loading, user, std::nullopt, true, QString("tmp-1")}));

        // The error has to be passed explicitly to appear. The temporary token is not mentioned,
        // so the "tmp-1" set two states earlier is still there.
        const AuthState failed = loading.copyWith({.status = AuthStatus::unauthenticated, .error = error});
        QCOMPARE(failed.error, std::optional<AppError>(error));
        QCOMPARE(failed.tempToken, std::optional<QString>("tmp-1"));

        // An explicit false must be told apart from a field left out: requires2fa was true until
        // now and has to change, while user, which is not named, stays.
        const AuthState renewed = failed.copyWith({.status = AuthStatus::loading, .requires2fa = false,
                                                   .tempToken = QString("tmp-2")});
        QCOMPARE(renewed, (AuthState{AuthStatus::loading, user, std::nullopt, false, QString("tmp-2")}));
    }
};

LUMORA_TEST_GUILESS_MAIN(TestAuthRecords)
#include "tst_auth_records.moc"
