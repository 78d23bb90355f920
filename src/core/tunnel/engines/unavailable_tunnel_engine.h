#pragma once

#include "core/tunnel/tunnel_engine.h"

namespace lumora {

// Stands in for an engine this system cannot run: every connect fails with the reason, so
// negotiation moves on to the next transport instead of pretending to be connected.
class UnavailableTunnelEngine final : public TunnelEngine {
    Q_OBJECT
public:
    explicit UnavailableTunnelEngine(QString reason, QObject* parent = nullptr);

    QCoro::Task<Result<void>> setProtocol(VpnProtocol protocol) override;
    QCoro::Task<Result<void>> connect(TunnelConfig config) override;
    QCoro::Task<> disconnect() override;
    void dispose() override {}

    const QString& reason() const { return _reason; }

private:
    QString _reason;
};

} // namespace lumora
