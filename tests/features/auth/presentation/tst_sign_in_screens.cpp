/*
 * Drives the sign-in, two-step, registration and recovery controllers, plus the field rules behind
 * them, without any QML. A call on a controller goes through one shared AuthNotifier to a scripted
 * repository, which records the call, sleeps 100 ms on a virtual clock and then returns the queued
 * answer. Tests therefore check the busy state first, advance the clock, and then check signals,
 * messages and the router's location. Answers must be queued before the call that uses them. The
 * router's guard reads the repository's own authenticated flag, so a successful sign-in is what
 * opens the home route.
 */
#include "core/router/app_router.h"
#include "core/router/navigation_guard.h"
#include "features/auth/domain/auth_repository.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/auth/presentation/auth_validators.h"
#include "features/auth/presentation/forgot_password_controller.h"
#include "features/auth/presentation/login_form_controller.h"
#include "features/auth/presentation/login_screen_controller.h"
#include "features/auth/presentation/register_controller.h"
#include "features/auth/presentation/two_factor_controller.h"
#include "test_program.h"

#include "virtual_clock.h"

#include <QSignalSpy>
#include <QTest>

#include <deque>

using namespace lumora;
using namespace lumora::test;
using namespace std::chrono_literals;

namespace {
// The empty third member holds an error's details; the two-step test builds its AppError by hand
// because it needs a temp_token there.
AppError error(const char* code, const char* message) { return AppError{code, message, {}}; }

// The last two flags are false here, and the role defaults to the plain user that the fixture's
// router is built for.
UserDto user(const QString& role = "user") { return UserDto{"u1", "ana@lumora.test", role, false, false}; }

// The answer to an accepted two-step code; password sign-ins take theirs from the logins queue
// instead.
AuthResponse signedIn() { return AuthResponse{"access", "refresh", "Bearer", 3600, user()}; }

// A backend stand-in whose answers the test scripts; each answer arrives 100 ms (virtual) later,
// so the screens' "still shown" checks can be exercised.
class ScriptedAuthRepository final : public AuthRepository {
public:
    // Keeps a reference, so the clock has to outlive the repository and every answer still waiting
    // on it.
    explicit ScriptedAuthRepository(VirtualClock& clock) : _clock(clock) {}

    // Each login takes one answer from the front. front() on an empty deque is undefined
    // behaviour, so a test must queue at least as many answers as it lets calls through. The same
    // holds for the two queues below.
    std::deque<Result<AuthResponse>> logins;
    std::deque<Result<RegisterResponse>> registrations;
    std::deque<Result<ForgotPasswordResponse>> recoveries;
    // Written before the wait, so a call shows up here as soon as it is made, even if its answer
    // never finds a listener.
    QStringList calls;
    // Stands for the stored session: the fixture's navigation guard reads it through
    // isAuthenticated().
    bool authenticated = false;

    QCoro::Task<Result<AuthResponse>> login(QString email, QString password, bool rememberMe) override
    {
        calls << QString("login %1 %2 %3").arg(email, password).arg(rememberMe);
        co_await _clock.sleep(100ms);
        auto next = logins.front();
        logins.pop_front();
        // Set before the result is returned, so whoever reacts to the result by navigating already
        // meets a guard that sees the new session. A failed answer also clears the flag.
        authenticated = next.isSuccess();
        co_return next;
    }
    QCoro::Task<Result<AuthResponse>> verify2fa(QString code, QString tempToken) override
    {
        // Takes no scripted answer: whatever code arrives is accepted after the delay. Tests check
        // the recorded code and token instead.
        calls << QString("verify2fa %1 %2").arg(code, tempToken);
        co_await _clock.sleep(100ms);
        authenticated = true;
        co_return Success(signedIn());
    }
    QCoro::Task<Result<RegisterResponse>> registerAccount(QString email, QString password,
                                                          std::optional<QString> referralCode) override
    {
        calls << QString("register [%1] %2 %3").arg(email, password, referralCode.value_or("<none>"));
        co_await _clock.sleep(100ms);
        auto next = registrations.front();
        registrations.pop_front();
        co_return next;
    }
    QCoro::Task<Result<ForgotPasswordResponse>> forgotPassword(QString email) override
    {
        calls << QString("forgot [%1]").arg(email);
        co_await _clock.sleep(100ms);
        auto next = recoveries.front();
        recoveries.pop_front();
        co_return next;
    }
    QCoro::Task<Result<AuthResponse>> refreshToken() override { co_return Failure{error("UNAUTHORIZED", "x")}; }
    // Answers without touching the clock, so start-up can finish with no session and no call to
    // advance().
    QCoro::Task<bool> restoreSession() override { co_return false; }
    QCoro::Task<Result<void>> clearSession() override { co_return Success(); }
    QCoro::Task<Result<void>> logout() override { co_return Success(); }
    bool isAuthenticated() const override { return authenticated; }
    std::optional<UserDto> currentUser() const override { return std::nullopt; }

private:
    VirtualClock& _clock;
};

// Members are built in this order and destroyed in reverse. The repository refers to the clock,
// the notifier to the repository, and the router's callback to the repository, so moving a member
// can leave a reference to something not yet built or already gone.
struct Fixture {
    VirtualClock clock;
    ScriptedAuthRepository repository{clock};
    AuthNotifier auth{repository, nullptr};
    // A new guard is made for every redirect and asks the repository for the session at that
    // moment, so no earlier answer is remembered.
    AppRouter router{[this](const QString& location) {
                         return NavigationGuard([this] { return repository.isAuthenticated(); }, UserRole::user)
                             .redirect(location);
                     },
                     UserRole::user};
    // The notifier settles its start-up state through the event loop, which this macro keeps
    // running. Without the wait, a test's first login could overlap with the session restore.
    Fixture() { QTRY_COMPARE(auth.currentState().status, AuthStatus::unauthenticated); }
};
} // namespace

// Tables come first for the pure rules and the login listener, then whole flows with one Fixture
// per run, so no queue, call list or route carries over between tests or rows.
class TestSignInScreens : public QObject {
    Q_OBJECT
private slots:
    // The trimmed column is handed to the validator as its second argument: sign-in trims the
    // address, registration does not. An empty message means the address is accepted.
    void emailRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("trimmed");
        QTest::addColumn<QString>("message");
        QTest::newRow("plain") << "ana@lumora.com" << true << "";
        QTest::newRow("dots, dashes and subdomains") << "ana.m-r_1@mail.lumora-vpn.co" << false << "";
        // This row and the two after it fix the limits of the last domain part: 4 letters pass, 5
        // and 1 fail. The shorter accepted lengths appear above as "com" and "co".
        QTest::newRow("last part of 4") << "ana@lumora.info" << false << "";
        QTest::newRow("last part of 5") << "ana@lumora.store" << false << "Invalid email";
        QTest::newRow("last part of 1") << "ana@lumora.c" << false << "Invalid email";
        QTest::newRow("no dot in domain") << "ana@lumora" << false << "Invalid email";
        QTest::newRow("no name") << "@lumora.com" << false << "Invalid email";
        QTest::newRow("plus is not allowed") << "ana+x@lumora.com" << false << "Invalid email";
        QTest::newRow("non-ASCII letter") << "añá@lumora.com" << false << "Invalid email";
        QTest::newRow("empty") << "" << true << "Enter your email";
        // Trimming comes before the emptiness test, so three spaces count as nothing typed and not
        // as a malformed address.
        QTest::newRow("spaces only, trimmed") << "   " << true << "Enter your email";
        QTest::newRow("spaces around, sign-in trims") << "  ana@lumora.com " << true << "";
        QTest::newRow("spaces around, registration does not") << "  ana@lumora.com " << false << "Invalid email";
    }
    void emailRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, trimmed);
        QFETCH(QString, message);
        QCOMPARE(AuthValidators::email(text, trimmed), message);
    }

    // The field column names the validator to call; each pair of rows around a limit, such as 7
    // and 8 characters, guards against an off-by-one change.
    void otherRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("recovery empty") << "recovery" << "" << "Enter your email";
        // Recovery only asks for some text, so an address that sign-in would reject passes here.
        QTest::newRow("recovery has no form test") << "recovery" << "not-an-address" << "";
        QTest::newRow("sign-in password empty") << "signIn" << "" << "Enter your password";
        // Sign-in has no length rule; the minimum of 8 belongs to new passwords.
        QTest::newRow("sign-in password short is fine") << "signIn" << "x" << "";
        QTest::newRow("new password empty") << "new" << "" << "Enter a password";
        QTest::newRow("new password of 7") << "new" << "1234567" << "Minimum 8 characters";
        QTest::newRow("new password of 8") << "new" << "12345678" << "";
        QTest::newRow("code of 5") << "code" << "12345" << "Enter the 6 digits";
        QTest::newRow("code of 6") << "code" << "123456" << "";
        QTest::newRow("confirmation differs") << "confirm" << "secret-2" << "Passwords don't match";
        QTest::newRow("confirmation equal") << "confirm" << "secret-1" << "";
    }
    void otherRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // Any name not matched here falls through to the confirmation rule, so a new kind of row
        // needs its own branch. Confirmations are compared with the fixed password "secret-1".
        const QString actual = field == "recovery" ? AuthValidators::recoveryEmail(text)
                               : field == "signIn" ? AuthValidators::signInPassword(text)
                               : field == "new"    ? AuthValidators::newPassword(text)
                               : field == "code"   ? AuthValidators::twoFactorCode(text)
                                                   : AuthValidators::confirmation(text, "secret-1");
        QCOMPARE(actual, message);
    }

    // A refused submit reports both fields at once and emits nothing, which is why the later
    // successful submit is found at index 0 of the spy.
    void loginFormHandsOverTrimmedAddress()
    {
        LoginFormController form;
        QSignalSpy submitted(&form, &LoginFormController::submitted);
        QVERIFY(!form.submit());
        QCOMPARE(form.emailError(), "Enter your email");
        QCOMPARE(form.passwordError(), "Enter your password");
        form.setProperty("email", " ana@lumora.com ");
        form.setProperty("password", " pass ");
        // One toggle leads to false in the emitted arguments, so the box starts out ticked.
        form.toggleRememberMe();
        QVERIFY(form.submit());
        QCOMPARE(form.emailError(), "");
        // The address loses its outer spaces, but the password keeps them, since a space can be
        // part of a password.
        QCOMPARE(submitted.value(0), QVariantList({"ana@lumora.com", " pass ", false}));
    }

    // Each row is one step from a previous state to the next one, with the reaction expected from
    // it. An empty optional means that no earlier state is known.
    void listenerReacts_data()
    {
        QTest::addColumn<std::optional<AuthState>>("previous");
        QTest::addColumn<AuthState>("next");
        QTest::addColumn<bool>("goHome");
        QTest::addColumn<bool>("openTwoFactor");
        QTest::addColumn<QString>("snack");

        const AuthState loading{.status = AuthStatus::loading};
        const AuthState failed{.status = AuthStatus::unauthenticated, .error = error("E", "Credenciales inválidas")};
        const AuthState otherError{.status = AuthStatus::unauthenticated, .error = error("E2", "Otro error")};
        const AuthState codeAsked{.status = AuthStatus::unauthenticated, .requires2fa = true, .tempToken = "t"};
        // Derived from codeAsked, so it is a rejected code following a pending request. The dialog
        // is to open on the step into that request and not again while it lasts.
        const AuthState codeRejected = codeAsked.copyWith({.status = AuthStatus::unauthenticated, .error = error("E", "Código incorrecto")});
        const AuthState home{.status = AuthStatus::authenticated, .user = user()};

        QTest::newRow("signed in") << std::optional(loading) << home << true << false << "";
        QTest::newRow("restored at start") << std::optional(AuthState{}) << home << true << false << "";
        QTest::newRow("code asked") << std::optional(loading) << codeAsked << false << true << "";
        QTest::newRow("code asked, no previous") << std::optional<AuthState>() << codeAsked << false << true << "";
        QTest::newRow("code still pending, no new dialog") << std::optional(codeAsked) << codeRejected << false << false << "Código incorrecto";
        QTest::newRow("error after loading") << std::optional(loading) << failed << false << false << "Credenciales inválidas";
        // react() compares the error with the previous state's error, so repeating the same state
        // stays silent. A new attempt passes through loading first, which is how the same message
        // can be shown again.
        QTest::newRow("same error again, no snack") << std::optional(failed) << failed << false << false << "";
        QTest::newRow("another error") << std::optional(failed) << otherError << false << false << "Otro error";
        QTest::newRow("loading") << std::optional(failed) << loading << false << false << "";
    }
    void listenerReacts()
    {
        QFETCH(std::optional<AuthState>, previous);
        QFETCH(AuthState, next);
        QFETCH(bool, goHome);
        QFETCH(bool, openTwoFactor);
        QFETCH(QString, snack);
        // react() works from its two arguments alone, so the whole table runs without a notifier,
        // router or repository.
        QCOMPARE(LoginScreenController::react(previous, next),
                 (LoginScreenController::Reaction{goHome, openTwoFactor, snack}));
    }

    // Complements the "same error again" row: here a loading state lies between the two equal
    // failures, so each one is reported.
    void sameErrorTwiceShowsTwoSnackBars()
    {
        Fixture f;
        f.repository.logins = {Failure{error("INVALID_CREDENTIALS", "Credenciales inválidas")},
                               Failure{error("INVALID_CREDENTIALS", "Credenciales inválidas")}};
        LoginScreenController screen;
        screen.setAuth(&f.auth);
        screen.setRouter(&f.router);
        QSignalSpy errors(&screen, &LoginScreenController::errorOccurred);
        QSignalSpy loading(&screen, &LoginScreenController::loadingChanged);
        for (int attempt = 0; attempt < 2; ++attempt) {
            screen.login("ana@lumora.com", "bad", true);
            QVERIFY(screen.loading());
            // Exactly the repository's delay; the answer is due now, and loading must have ended
            // by the time advance() returns.
            f.clock.advance(100ms);
            QVERIFY(!screen.loading());
        }
        QCOMPARE(errors.count(), 2);
        QCOMPARE(errors.value(1).value(0).toString(), "Credenciales inválidas");
        QCOMPARE(f.router.location(), "/auth/login");
    }

    // One scripted answer is enough because the second login must be dropped before it reaches the
    // repository. Comparing the complete call list would expose a second entry.
    void secondSignInWhileOneRunsIsIgnored()
    {
        Fixture f;
        f.repository.logins = {Failure{error("INVALID_CREDENTIALS", "Credenciales inválidas")}};
        LoginScreenController screen;
        screen.setAuth(&f.auth);
        screen.setRouter(&f.router);
        screen.login("ana@lumora.com", "bad", true);
        screen.login("ana@lumora.com", "bad", true); // Enter again under the overlay
        f.clock.advance(100ms);
        QCOMPARE(f.repository.calls, QStringList({"login ana@lumora.com bad 1"}));
        QVERIFY(!screen.loading());
    }

    void twoFactorFlowLandsHome()
    {
        Fixture f;
        // The token travels in the error's details: the notifier has to keep "tmp-9" from this
        // failure and pass it on with the code, as the recorded verify2fa call shows further down.
        Failure needsCode{AppError{"REQUIRES_2FA", "2FA requerido", Json{{"temp_token", "tmp-9"}}}};
        f.repository.logins = {needsCode};
        LoginScreenController screen;
        screen.setAuth(&f.auth);
        screen.setRouter(&f.router);
        QSignalSpy dialog(&screen, &LoginScreenController::twoFactorRequested);
        QSignalSpy errors(&screen, &LoginScreenController::errorOccurred);
        screen.login("ana@lumora.com", "pass", true);
        f.clock.advance(100ms);
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(errors.count(), 0); // asking for a code is not an error

        // Shares nothing with the login controller but the notifier, so the two follow each
        // other's progress through its state alone.
        TwoFactorController code;
        code.setAuth(&f.auth);
        QSignalSpy closed(&code, &TwoFactorController::closeRequested);
        code.setCode("12a");
        QCOMPARE(code.code(), ""); // letters are not accepted
        code.setCode("12345");
        code.verify();
        QCOMPARE(code.codeError(), "Enter the 6 digits");
        QCOMPARE(closed.count(), 0);
        // Input that is too long is refused whole and not cut: "1234567" would shorten to
        // "123456", yet the code stays at "12345".
        code.setCode("1234567");
        QCOMPARE(code.code(), "12345"); // at most 6
        code.setCode("123456");
        code.verify();
        code.verify(); // Enter again while the code is checked
        QVERIFY(code.verifying());
        QCOMPARE(closed.count(), 0); // open until the code is accepted
        // Checking the code puts the shared notifier into loading, so the login screen behind the
        // dialog is busy as well.
        QVERIFY(screen.loading());
        f.clock.advance(100ms);
        // Filtered because the list also holds the earlier login. A single entry proves that the
        // second verify() was ignored.
        QCOMPARE(f.repository.calls.filter("verify2fa"), QStringList({"verify2fa 123456 tmp-9"}));
        QCOMPARE(closed.count(), 1);
        // The code's controller was given no router; it is the login controller that sees the
        // signed-in state and goes home, past a guard that now finds a session.
        QCOMPARE(f.router.location(), "/");
    }

    // The call column is what must reach the repository: " REF1 " arrives as REF1, and an empty
    // field arrives as no referral at all.
    void registration_data()
    {
        QTest::addColumn<QString>("referral");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("call");
        QTest::newRow("with referral, trimmed") << " REF1 " << true << "register [ana@lumora.com] password1 REF1";
        QTest::newRow("empty referral left out") << "" << true << "register [ana@lumora.com] password1 <none>";
        QTest::newRow("backend refuses") << "" << false << "register [ana@lumora.com] password1 <none>";
    }
    void registration()
    {
        QFETCH(QString, referral);
        QFETCH(bool, succeeds);
        QFETCH(QString, call);
        Fixture f;
        // Puts the registration screen on top of the sign-in route, so closing it after a success
        // lands on /auth/login.
        f.router.push("/auth/register");
        if (succeeds)
            f.repository.registrations = {Success(RegisterResponse{"u2", "ana@lumora.com", false, "ok"})};
        else
            f.repository.registrations = {Failure{error("EMAIL_TAKEN", "El correo ya está registrado")}};
        RegisterController screen;
        screen.setAuth(&f.auth);
        screen.setRouter(&f.router);
        QSignalSpy succeeded(&screen, &RegisterController::succeeded);
        QSignalSpy failed(&screen, &RegisterController::failed);
        screen.setProperty("email", "ana@lumora.com");
        screen.setProperty("password", "password1");
        screen.setProperty("confirmation", "password1");
        screen.setProperty("referralCode", referral);
        screen.submit();
        QVERIFY(screen.busy());
        f.clock.advance(100ms);
        QVERIFY(!screen.busy());
        QCOMPARE(f.repository.calls.last(), call);
        QCOMPARE(succeeded.count(), succeeds ? 1 : 0);
        QCOMPARE(failed.count(), succeeds ? 0 : 1);
        // Success returns to sign-in, while a refusal leaves the user on the form to correct it.
        QCOMPARE(f.router.location(), succeeds ? "/auth/login" : "/auth/register");
        QCOMPARE(f.auth.currentState().status, AuthStatus::unauthenticated); // not signed in
    }

    // All three errors appear from a single submit. The leading space alone makes the address
    // invalid, the password is one character short, and "x" differs from it.
    void registrationStopsOnInvalidFields()
    {
        Fixture f;
        RegisterController screen;
        screen.setAuth(&f.auth);
        screen.setProperty("email", " ana@lumora.com");
        screen.setProperty("password", "1234567");
        screen.setProperty("confirmation", "x");
        screen.submit();
        QVERIFY(!screen.busy());
        QCOMPARE(screen.emailError(), "Invalid email");
        QCOMPARE(screen.passwordError(), "Minimum 8 characters");
        QCOMPARE(screen.confirmationError(), "Passwords don't match");
        QVERIFY(f.repository.calls.isEmpty());
    }

    void registrationClosedMeanwhileReportsNothing()
    {
        Fixture f;
        f.router.push("/auth/register");
        f.repository.registrations = {Success(RegisterResponse{"u2", "ana@lumora.com", false, "ok"})};
        // On the heap so that it can be destroyed while its request is still waiting on the clock.
        auto* screen = new RegisterController;
        screen->setAuth(&f.auth);
        screen->setRouter(&f.router);
        screen->setProperty("email", "ana@lumora.com");
        screen->setProperty("password", "password1");
        screen->setProperty("confirmation", "password1");
        screen->submit();
        delete screen; // the user left the screen
        // Lets the orphaned answer arrive. The coroutine must not touch the deleted controller,
        // and a pop would show as /auth/login below.
        f.clock.advance(100ms);
        QCOMPARE(f.router.location(), "/auth/register"); // no pop on behalf of a closed screen
    }

    // Both an accepted request and a network failure must end with sent() true, so the two rows
    // share every check.
    void recoveryEndsOnSentViewEitherWay_data()
    {
        QTest::addColumn<bool>("backendAccepts");
        QTest::newRow("accepted") << true;
        QTest::newRow("offline") << false;
    }
    void recoveryEndsOnSentViewEitherWay()
    {
        QFETCH(bool, backendAccepts);
        Fixture f;
        if (backendAccepts)
            f.repository.recoveries = {Success(ForgotPasswordResponse{"ok"})};
        else
            f.repository.recoveries = {Failure{error("NETWORK_ERROR", "Sin conexión")}};
        ForgotPasswordController screen;
        screen.setAuth(&f.auth);
        screen.submit();
        QCOMPARE(screen.emailError(), "Enter your email");
        QVERIFY(!screen.sending());
        screen.setProperty("email", " ana@lumora.com ");
        screen.submit();
        QVERIFY(screen.sending());
        f.clock.advance(100ms);
        QVERIFY(!screen.sending());
        QVERIFY(screen.sent());
        // The empty submit left no entry, and the address was trimmed before it was sent.
        QCOMPARE(f.repository.calls, QStringList({"forgot [ana@lumora.com]"}));
    }
};

LUMORA_TEST_GUILESS_MAIN(TestSignInScreens)
#include "tst_sign_in_screens.moc"
