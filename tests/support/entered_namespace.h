#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace lumora::test {

// Puts this process into a network namespace until it goes; child processes (nft, ip) follow it.
class EnteredNamespace {
public:
    explicit EnteredNamespace(const QString& name) : _home(::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        const int target = ::open(QFile::encodeName("/run/netns/" + name).constData(), O_RDONLY | O_CLOEXEC);
        _entered = target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        if (target >= 0)
            ::close(target);
    }
    ~EnteredNamespace()
    {
        if (_entered)
            ::setns(_home, CLONE_NEWNET);
        ::close(_home);
    }
    EnteredNamespace(const EnteredNamespace&) = delete;
    EnteredNamespace& operator=(const EnteredNamespace&) = delete;
    bool entered() const { return _entered; }

private:
    int _home;
    bool _entered = false;
};

} // namespace lumora::test
