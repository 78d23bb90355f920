// What a screen reader hears: the real program under Xvfb with its accessibility tree on a
// private AT-SPI bus, walked by tests/app/accessibility_tree.py against the development backend,
// on a 1024 × 640 display, on the sign-in screens and, signed in as an administrator, on the
// connect screen (every tab on the display and pressed), the protocol
// selector (connected through the simulated tunnel), servers, settings, the account tab, devices,
// data usage, manual payment, plans, management, a client's detail and the share sheet.
#include "dev_backend_process.h"
#include "test_program.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {
// What is announced for a field: its name, or its description when the toolkit dropped the name.
QStringList announced(const QJsonValue& fields)
{
    QStringList out;
    for (const QJsonValue& field : fields.toArray()) {
        const QJsonObject f = field.toObject();
        out << (f["name"].toString().isEmpty() ? f["description"].toString() : f["name"].toString());
    }
    return out;
}

// The controls of a walked screen whose name a screen reader would not announce.
QStringList unnamed(const QJsonArray& controls)
{
    QStringList out;
    for (const QJsonValue& value : controls) {
        const QJsonObject c = value.toObject();
        if (c["name"].toString().trimmed().isEmpty() && c["description"].toString().trimmed().isEmpty())
            out << c["role"].toString();
    }
    return out;
}

// The controls of a walked screen that act on a press but cannot be reached with the keyboard.
QStringList unreachable(const QJsonArray& controls)
{
    QStringList out;
    for (const QJsonValue& value : controls) {
        const QJsonObject c = value.toObject();
        if (!c["actions"].toArray().isEmpty() && !c["states"].toArray().contains(QJsonValue("focusable")))
            out << c["role"].toString() + " '" + c["name"].toString() + "'";
    }
    return out;
}

QList<QJsonObject> withRole(const QJsonArray& controls, const QString& role)
{
    QList<QJsonObject> out;
    for (const QJsonValue& value : controls) {
        if (value.toObject()["role"].toString() == role)
            out << value.toObject();
    }
    return out;
}

// One line per control: role, name and states; short enough for a failure message.
QString summary(const QJsonArray& controls)
{
    QStringList lines;
    for (const QJsonValue& value : controls) {
        const QJsonObject c = value.toObject();
        QStringList states;
        for (const QJsonValue& state : c["states"].toArray())
            states << state.toString();
        lines << QString("%1 '%2' [%3]").arg(c["role"].toString(), c["name"].toString(), states.join(","));
    }
    return lines.join("; ");
}

QStringList namesStartingWith(const QJsonArray& controls, const QString& prefix)
{
    QStringList out;
    for (const QJsonValue& value : controls) {
        if (value.toObject()["name"].toString().startsWith(prefix))
            out << value.toObject()["name"].toString();
    }
    return out;
}

QString missingTool()
{
    for (const char* tool : {"Xvfb", "dbus-run-session"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QString("%1 is not installed").arg(tool);
    }
    QProcess probe;
    probe.start("/usr/bin/python3", {"-c", "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"});
    if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return "the AT-SPI bindings for /usr/bin/python3 (gir1.2-atspi-2.0, python3-gi) are missing";
    return {};
}
} // namespace

class TestAccessibilityTree : public QObject {
    Q_OBJECT
private slots:
    void signInFieldsAreAnnounced()
    {
        if (const QString missing = missingTool(); !missing.isEmpty())
            LUMORA_SKIP_MISSING(missing);
        lumora::test::DevBackendProcess backend;
        QVERIFY2(backend.start(), qPrintable(backend.errorText()));

        QProcess xvfb;
        // No reset when the last client leaves: the accessibility bus launcher connects and leaves
        // first, and a program connecting during the reset finds no display.
        // A small laptop's display: every tab must still be on it.
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x640x24", "-nolisten", "tcp", "-noreset"});
        if (!xvfb.waitForStarted(5000) || !xvfb.waitForReadyRead(15000))
            LUMORA_SKIP_MISSING("Xvfb did not start a display");
        const QByteArray display = xvfb.readLine().trimmed();

        QTemporaryDir home;
        QDir(home.path()).mkpath("runtime");
        QFile::setPermissions(home.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", ":" + display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
        env.remove("XDG_DATA_HOME");
        env.remove("XDG_CONFIG_HOME");
        env.remove("DBUS_SESSION_BUS_ADDRESS"); // dbus-run-session gives the walk its own bus
        env.insert("LUMORA_API_BASE", backend.baseUrl().toString());
        env.insert("LUMORA_API_CA", backend.caPath());
        env.insert("LUMORA_SIMULATE_TUNNEL", "1");
        env.insert("WALK_SCREEN", "1024x640");
        QProcess walk;
        walk.setProcessEnvironment(env);
        walk.start("dbus-run-session", {"--", "/usr/bin/python3", LUMORA_SOURCE_DIR "/tests/app/accessibility_tree.py",
                                        LUMORA_HOST_BINARY});
        const bool finished = walk.waitForFinished(240000);
        if (!finished)
            walk.kill();
        xvfb.terminate();
        xvfb.waitForFinished(5000);
        QVERIFY2(finished, "the accessibility walk did not end");
        const QByteArray output = walk.readAllStandardOutput();
        const QJsonObject report = QJsonDocument::fromJson(output.trimmed().split('\n').last()).object();
        if (report.contains("skip"))
            LUMORA_SKIP_MISSING(report["skip"].toString());
        QVERIFY2(!report.isEmpty() && !report.contains("error"),
                 qPrintable(output + "\n" + walk.readAllStandardError()));

        QCOMPARE(announced(report["login"]), QStringList({"Correo electrónico", "Contraseña"}));
        QCOMPARE(announced(report["two-factor"]), QStringList({"Verificación en dos pasos"}));
        QCOMPARE(announced(report["forgot-password"]), QStringList({"Correo electrónico"}));
        QCOMPARE(announced(report["register"]),
                 QStringList({"Correo electrónico", "Contraseña", "Confirmar contraseña", "Código de referido (opcional)"}));
        // The hidden fields are the ones that lost their name; they must still be password fields.
        QCOMPARE(report["login"].toArray()[1].toObject()["role"].toString(), "password text");

        // Every control of every signed-in screen has a name.
        for (const char* screen : {"connect", "servers", "settings", "account", "devices", "usage", "manual-payment", "plans",
                                   "management", "client"}) {
            QVERIFY2(report[screen].isArray() && !report[screen].toArray().isEmpty(),
                 qPrintable(QString("%1: %2").arg(screen, QString::fromUtf8(QJsonDocument(report).toJson()))));
            QVERIFY2(unnamed(report[screen].toArray()).isEmpty(),
                     qPrintable(QString("%1: unnamed %2").arg(screen, unnamed(report[screen].toArray()).join(", "))));
            QVERIFY2(unreachable(report[screen].toArray()).isEmpty(),
                     qPrintable(QString("%1: not reachable by keyboard %2").arg(screen, unreachable(report[screen].toArray()).join(", "))));
        }
        // Every tab lies on the display and answers a press (the walk ends on the first one).
        const QJsonObject tabs = report["tabs"].toObject();
        QCOMPARE(tabs.size(), 5);
        for (auto tab = tabs.begin(); tab != tabs.end(); ++tab)
            QVERIFY2(tab.value().toBool(), qPrintable(tab.key() + " is off the display"));
        QVERIFY(report["back home"].toBool());
        // The connect button says what a press does; the status is its description.
        const QStringList connect = namesStartingWith(report["connect"].toArray(), "Conectar");
        QVERIFY2(!connect.isEmpty(), qPrintable(QJsonDocument(report["connect"].toArray()).toJson()));
        // Servers tell their load in words, not by colour alone.
        const QList<QJsonObject> servers = withRole(report["servers"].toArray(), "list item");
        QVERIFY2(!servers.isEmpty(), qPrintable(QString::fromUtf8(QJsonDocument(report["servers"].toArray()).toJson())));
        QVERIFY2(std::any_of(servers.begin(), servers.end(),
                             [](const QJsonObject& s) { return s["name"].toString().contains(", carga "); }),
                 qPrintable(QJsonDocument(report["servers"].toArray()).toJson()));
        // The protocol selector is named, and its tiles say which one is in use.
        const QJsonObject protocols = report["protocols"].toObject();
        const QString protocolsText = QString::fromUtf8(QJsonDocument(protocols).toJson());
        QVERIFY2(protocols["groups"].toArray().contains(QJsonValue("Protocolo de conexión")), qPrintable(protocolsText));
        QVERIFY2(unnamed(protocols["controls"].toArray()).isEmpty(), qPrintable(protocolsText));
        QVERIFY2(unreachable(protocols["controls"].toArray()).isEmpty(), qPrintable(unreachable(protocols["controls"].toArray()).join(", ")));
        QStringList tiles, checked;
        for (const QJsonValue& value : protocols["controls"].toArray()) {
            const QJsonObject c = value.toObject();
            const QJsonArray states = c["states"].toArray();
            if (c["role"].toString() != "check box")
                continue; // the pin switch is a row that says its state in words
            tiles << c["name"].toString();
            if (states.contains(QJsonValue("checked")))
                checked << c["name"].toString();
        }
        QVERIFY2(tiles.size() >= 2 && checked.size() == 1, qPrintable(summary(protocols["controls"].toArray())));
        const QJsonArray protocolControls = protocols["controls"].toArray();
        const auto pin = std::find_if(protocolControls.begin(), protocolControls.end(), [](const QJsonValue& c) {
            return c.toObject()["name"].toString() == "Fijar este protocolo";
        });
        QVERIFY2(pin != protocolControls.end()
                     && QRegularExpression("^(Activado|Desactivado)\\. ").match(pin->toObject()["description"].toString()).hasMatch(),
                 qPrintable(summary(protocolControls)));
        // Device cards are named by their device and its state.
        const QList<QJsonObject> devices = withRole(report["devices"].toArray(), "list item");
        QVERIFY2(!devices.isEmpty() && std::all_of(devices.begin(), devices.end(), [](const QJsonObject& d) {
                     return d["name"].toString().count(", ") >= 2;
                 }),
                 qPrintable(QString::fromUtf8(QJsonDocument(report["devices"].toArray()).toJson())));
        // The usage gauge is a progress bar that says its value (Qt 6.4 offers progress bars no
        // value interface) and the amount used.
        const QList<QJsonObject> gauges = withRole(report["usage"].toArray(), "progress bar");
        QVERIFY2(gauges.size() == 1
                     && QRegularExpression("^\\d+(\\.\\d+)?% usado$").match(gauges.first()["name"].toString()).hasMatch()
                     && gauges.first()["description"].toString().contains("GB"),
                 qPrintable(gauges.isEmpty() ? summary(report["usage"].toArray())
                                             : QString::fromUtf8(QJsonDocument(gauges.first()).toJson(QJsonDocument::Compact))));
        // Settings' switches carry their state.
        const QJsonArray settings = report["settings"].toArray();
        const auto killSwitch = std::find_if(settings.begin(), settings.end(), [](const QJsonValue& c) {
            return c.toObject()["name"].toString() == "Kill Switch";
        });
        QVERIFY2(killSwitch != settings.end(), qPrintable(QString::fromUtf8(QJsonDocument(settings).toJson())));
        QVERIFY2(killSwitch->toObject()["description"].toString().startsWith("Desactivado. "),
                 qPrintable(QString::fromUtf8(QJsonDocument(killSwitch->toObject()).toJson())));
        // Each plan's button names its plan.
        const QStringList plans = namesStartingWith(report["plans"].toArray(), "Seleccionar ");
        QVERIFY2(plans.size() >= 2, qPrintable(QJsonDocument(report["plans"].toArray()).toJson()));
        QCOMPARE(QSet<QString>(plans.begin(), plans.end()).size(), plans.size());
        QVERIFY(!plans.contains("Seleccionar "));
        // A client card is named by its client and status; its buttons, where the tree shows
        // them, say which client (the views test checks them in the program itself).
        const QList<QJsonObject> cards = withRole(report["management"].toArray(), "list item");
        QVERIFY2(!cards.isEmpty() && cards.first()["name"].toString().contains(", Activo"),
                 qPrintable(QString::fromUtf8(QJsonDocument(report["management"].toArray()).toJson())));
        const QStringList shares = namesStartingWith(report["management"].toArray(), "Compartir");
        const QStringList more = namesStartingWith(report["management"].toArray(), "Más");
        QVERIFY(!shares.contains("Compartir") && !more.contains("Más"));
        // The invitation reaches the reader line by line.
        const QJsonArray shared = report["share"].toObject()["texts"].toArray();
        QVERIFY2(std::any_of(shared.begin(), shared.end(),
                             [](const QJsonValue& t) { return t.toString().contains("lumoravpn://redeem/"); }),
                 qPrintable(QJsonDocument(report["share"].toObject()).toJson()));
        QVERIFY(std::any_of(shared.begin(), shared.end(), [](const QJsonValue& t) { return t.toString().startsWith("¡Hola!"); }));
        QVERIFY2(unnamed(report["share"].toObject()["controls"].toArray()).isEmpty(),
                 qPrintable(QJsonDocument(report["share"].toObject()).toJson()));
    }
};

LUMORA_TEST_GUILESS_MAIN(TestAccessibilityTree)
#include "tst_accessibility_tree.moc"
