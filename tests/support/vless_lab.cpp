/*
 * Adds a v2ray server and a small page server to the server namespace of the WireGuard lab, then
 * brings up the tunnel service on its bus. setUp() works in a fixed order: the base lab, whose
 * namespaces the rest runs in, then the certificate and configuration files, then the two servers,
 * and the bus and service once both servers answer. Processes started here belong to the object,
 * which kills them when it is destroyed.
 */
#include "vless_lab.h"

#include "test_certificates.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>

namespace lumora::test {

VlessLab::VlessLab() = default;

VlessLab::~VlessLab()
{
    // This body runs before the members are destroyed, so the processes end while the lab's
    // namespaces and the temporary folder still exist.
    for (QProcess* p : std::as_const(_processes)) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(3000);
        }
        delete p;
    }
    // setUp() set this for the whole test process; left in place it would name a file that goes
    // away with `_files`.
    qunsetenv("SSL_CERT_FILE");
}

QString VlessLab::missingFacility()
{
    if (QString why = WireGuardLab::missingFacility(); !why.isEmpty())
        return why;
    if (QString why = TunnelServiceBus::missingFacility(); !why.isEmpty())
        return why;
    for (const char* tool : {"v2ray", "tcpdump"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QString("%1 is not installed").arg(tool);
    }
    // The service runs a core from the system's folders only.
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/v2ray")))
        return "v2ray is not in /usr/bin";
    return {};
}

void VlessLab::write(const QString& name, const QByteArray& data)
{
    QFile f(_files.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(data);
    f.close();
    // Set explicitly, so the result does not depend on the umask of the test process.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

QProcess* VlessLab::startInServer(const QStringList& command)
{
    auto* process = new QProcess;
    // Listed before the start, so that a process that fails to launch is still deleted by the
    // destructor although the caller gets nullptr.
    _processes << process;
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start("ip", QStringList{"netns", "exec", lab.serverNamespace()} + command);
    return process->waitForStarted(5000) ? process : nullptr;
}

bool VlessLab::setUp()
{
    if (!lab.setUp() || !lab.serveOutside("203.0.113.1", 8081))
        return false;
    // Files the core's own account can read: the CA it trusts.
    QFile::setPermissions(_files.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                             | QFileDevice::ExeOther);
    const auto& cert = TestCertificates::localhostServer();
    write("cert.pem", cert.certificatePem);
    write("key.pem", cert.privateKeyPem);
    QFile ca(TestCertificates::testCaFile());
    if (!ca.open(QIODevice::ReadOnly))
        return false;
    write("ca.pem", ca.readAll());
    // Has to come before startService() below, since a process takes its environment when it
    // starts.
    qputenv("SSL_CERT_FILE", _files.filePath("ca.pem").toUtf8());
    const QString serverConfig =
        QString(R"({"log":{"loglevel":"warning"},"inbounds":[{"port":8443,"listen":"192.168.231.1","protocol":"vless",)"
                R"("settings":{"clients":[{"id":"%1"}],"decryption":"none"},)"
                R"("streamSettings":{"network":"ws","wsSettings":{"path":"/ws"},"security":"tls",)"
                R"("tlsSettings":{"certificates":[{"certificateFile":"%2","keyFile":"%3"}]}}}],)"
                R"("outbounds":[{"protocol":"freedom"}]})")
            .arg(id(), _files.filePath("cert.pem"), _files.filePath("key.pem"));
    write("server.json", serverConfig.toUtf8());
    write("page.py", "import socket, sys\n"
                     "s = socket.socket()\n"
                     "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                     "s.bind((sys.argv[1], int(sys.argv[2])))\n"
                     "s.listen()\n"
                     "while True:\n"
                     "    c, peer = s.accept()\n"
                     "    c.recv(4096)\n"
                     "    c.sendall(b'HTTP/1.0 200 OK\\r\\n\\r\\nfrom ' + peer[0].encode())\n"
                     "    c.close()\n");
    // serveOutside() has already given the client a default route via the server, so an address on
    // the server's loopback is reachable from the client as well as from v2ray.
    lab.inServer({"ip", "addr", "add", beyond() + "/32", "dev", "lo"});
    if (!startInServer({"v2ray", "-config", _files.filePath("server.json")})
        || !startInServer({"python3", _files.filePath("page.py"), beyond(), QString::number(beyondPort)}))
        return false;
    // The page is tried with a real request, v2ray with a bare TCP connection, which shows that
    // the port listens without speaking TLS.
    for (int i = 0; i < 100; ++i) {
        if (lab.inServer({"curl", "-s", "-m", "1", "-o", "/dev/null", QString("http://%1:%2/").arg(beyond()).arg(beyondPort)})
            && lab.inServer({"bash", "-c", "exec 3<>/dev/tcp/192.168.231.1/8443"}))
            return bus.startBus() && bus.startService(true);
        QTest::qWait(50);
    }
    return false;
}

QStringList VlessLab::clientArguments(const QString& userId) const
{
    // The server is dialled by address, while "localhost" is the name its certificate carries. A
    // `userId` other than id() is one the server's configuration does not list.
    return {"192.168.231.1", "8443", userId, "localhost", "/ws", WireGuardLab::tunnelDns()};
}

} // namespace lumora::test
