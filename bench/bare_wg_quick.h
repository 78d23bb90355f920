#pragma once

// The reference the WireGuard benchmarks measure against: a bare wg-quick bring-up.
#include "core/tunnel/engines/wireguard_engine.h"
#include "wireguard_lab.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace lumora::bench {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// wg-quick up of the text, then `wg show` as fast as it can run until a handshake shows.
inline double bareUp(const test::WireGuardLab& lab, const QString& dir, const TunnelConfig& config)
{
    QString text = WireGuardEngine::buildWgQuickConfig(config);
    if (QStandardPaths::findExecutable("resolvconf").isEmpty())
        text.remove(QRegularExpression("DNS = [^\n]*\n"));
    const QString path = dir + "/lmbare0.conf";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(text.toUtf8());
    f.close();
    const QStringList ns{"ip", "netns", "exec", lab.clientNamespace()};
    QElapsedTimer t;
    t.start();
    if (test::WireGuardLab::run(ns + QStringList{"wg-quick", "up", path}) != 0)
        return -1;
    double ms = -1;
    while (t.elapsed() < 10000) {
        QByteArray out;
        test::WireGuardLab::run(ns + QStringList{"wg", "show", "lmbare0", "latest-handshakes"}, &out);
        if (out.simplified().split(' ').value(1).toLongLong() > 0) {
            ms = t.nsecsElapsed() / 1e6;
            break;
        }
    }
    test::WireGuardLab::run(ns + QStringList{"wg-quick", "down", path});
    return ms;
}

} // namespace lumora::bench
