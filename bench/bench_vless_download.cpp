// A download through the VLESS core for every program (the tunnel service redirecting the
// machine's TCP into it) against the same download through the core's SOCKS port directly, in the
// lab's namespaces with a real v2ray VLESS/WebSocket/TLS server: time to first byte and
// throughput, the median of a few rounds each. Needs root, the lab's tools, dbus-daemon and v2ray.
//
//   bench_vless_download [megabytes] [rounds]   (default 200 MB, 5 rounds)
#include "vless_lab.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumora;

namespace {
const quint16 downloadPort = 8090;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Download {
    double firstByteMs = 0;
    double megabytesPerSecond = 0;
};

// curl's own timing of one download from the client's namespace; no proxy settings unless given.
std::optional<Download> download(const test::VlessLab& v, const QStringList& proxy)
{
    QByteArray out;
    const QStringList command = QStringList{"ip", "netns", "exec", v.lab.clientNamespace(), "curl", "-s", "-o",
                                            "/dev/null", "-m", "120", "-w", "%{time_starttransfer} %{speed_download}"}
        + proxy + QStringList{QString("http://%1:%2/").arg(test::VlessLab::beyond()).arg(downloadPort)};
    if (test::WireGuardLab::run(command, &out, 130'000) != 0)
        return std::nullopt;
    const QList<QByteArray> fields = out.trimmed().split(' ');
    if (fields.size() != 2)
        return std::nullopt;
    return Download{fields[0].toDouble() * 1000, fields[1].toDouble() / 1e6};
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    if (const QString why = test::VlessLab::missingFacility(); !why.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(why));
        return 0;
    }
    test::VlessLab v;
    if (!v.setUp()) {
        std::printf("could not set up the lab, the VLESS server and the tunnel service\n");
        return 1;
    }
    // The download beyond the server: an HTTP answer of `megabytes` MB, as fast as Python sends.
    QFile script(v.filePath("download.py"));
    script.open(QIODevice::WriteOnly);
    script.write("import socket, sys, threading\n"
                 "size = int(sys.argv[3]) * 1000000\n"
                 "chunk = b'\\0' * 262144\n"
                 "def serve(c):\n"
                 "    c.recv(4096)\n"
                 "    c.sendall(b'HTTP/1.0 200 OK\\r\\nContent-Length: %d\\r\\n\\r\\n' % size)\n"
                 "    left = size\n"
                 "    while left > 0:\n"
                 "        n = min(left, len(chunk))\n"
                 "        c.sendall(chunk[:n])\n"
                 "        left -= n\n"
                 "    c.close()\n"
                 "s = socket.socket()\n"
                 "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                 "s.bind((sys.argv[1], int(sys.argv[2])))\n"
                 "s.listen()\n"
                 "while True:\n"
                 "    threading.Thread(target=serve, args=(s.accept()[0],), daemon=True).start()\n");
    script.close();
    if (!v.startInServer({"python3", v.filePath("download.py"), test::VlessLab::beyond(), QString::number(downloadPort),
                          QString::number(megabytes)})) {
        std::printf("could not start the download server\n");
        return 1;
    }
    QProcess* client = v.bus.startVlessClient(v.clientArguments());
    const QByteArray connected = client ? test::TunnelServiceBus::waitForLine(client, "connect ", 30000) : QByteArray();
    if (connected != "connect ok everything") {
        std::printf("connect through the service failed: %s\n", connected.constData());
        return 1;
    }
    const std::optional<Download> direct = download(v, {});
    (void)direct; // warms the server and the core up
    std::vector<double> wideFirst, wideRate, socksFirst, socksRate;
    for (int i = 0; i < rounds; ++i) {
        const std::optional<Download> wide = download(v, {});
        const std::optional<Download> socks = download(v, {"--socks5-hostname", "127.0.0.1:10808"});
        if (!wide || !socks) {
            std::printf("a download failed in round %d\n", i + 1);
            return 1;
        }
        std::printf("round %d: system-wide %.1f ms to first byte, %.1f MB/s; SOCKS port %.1f ms, %.1f MB/s\n", i + 1,
                    wide->firstByteMs, wide->megabytesPerSecond, socks->firstByteMs, socks->megabytesPerSecond);
        wideFirst.push_back(wide->firstByteMs);
        wideRate.push_back(wide->megabytesPerSecond);
        socksFirst.push_back(socks->firstByteMs);
        socksRate.push_back(socks->megabytesPerSecond);
    }
    const double rateShare = median(socksRate) > 0 ? 100 * median(wideRate) / median(socksRate) : 0;
    std::printf("median of %d rounds, %d MB each: system-wide %.1f ms to first byte, %.1f MB/s; SOCKS port %.1f ms, "
                "%.1f MB/s; system-wide throughput is %.0f %% of the SOCKS figure\n",
                rounds, megabytes, median(wideFirst), median(wideRate), median(socksFirst), median(socksRate), rateShare);
    client->write("quit\n");
    test::TunnelServiceBus::waitForLine(client, "stopped");
    client->waitForFinished(5000);
    return 0;
}
