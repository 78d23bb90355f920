#pragma once

#include "core/platform/process_runner.h"
#include "core/tunnel/desktop/system_proxy.h"

#include <QStringList>

namespace lumora {

// The macOS system proxy: the SOCKS proxy of every enabled network service, through networksetup.
class NetworkSetupSystemProxy final : public SystemProxy {
public:
    explicit NetworkSetupSystemProxy(ProcessRunner& runner);

    QCoro::Task<bool> enable() override;
    QCoro::Task<> disable() override;

    QCoro::Task<QStringList> enabledServices();

private:
    QCoro::Task<bool> set(QString host, int port, bool on);

    ProcessRunner& _runner;
};

} // namespace lumora
