#pragma once

#include "core/network/http_error.h"
#include "core/utils/clock.h"
#include "core/utils/result.h"

#include <QCoroTask>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace lumora {

// Sends one attempt over its own QNetworkAccessManager (connections are reused without re-checking
// trust, so the pinned client never shares one) with fixed TLS settings. Time limits run on the
// Clock: the connection must be up within `connectLimit`, and after that the server may not fall
// silent for `idleLimit`, so no attempt waits forever.
class HttpTransport {
public:
    static constexpr milliseconds connectLimit{15'000};
    static constexpr milliseconds idleLimit{30'000};
    static constexpr qint64 maxBodyBytes = 16 * 1024 * 1024;

    using TlsSetUp = std::function<Result<QSslConfiguration>()>;

    // `tls` runs once, before the first attempt (it loads the TLS library and reads certificates,
    // which a program that sends nothing need not pay for). A failed set-up makes every attempt
    // fail without sending anything.
    HttpTransport(Clock& clock, TlsSetUp tls);
    ~HttpTransport();

    QCoro::Task<HttpOutcome> send(QUrl url, HttpRequestOptions options);

private:
    Clock& _clock;
    TlsSetUp _tlsSetUp;
    std::optional<Result<QSslConfiguration>> _tls;
    std::unique_ptr<QNetworkAccessManager> _manager;
};

} // namespace lumora
