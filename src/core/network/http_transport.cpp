/*
 * Performs one HTTP attempt and sorts its end into a response or a kind of error. send starts the
 * request, then sleeps until the reply finishes, while a Watch in its frame restarts a time limit
 * on each sign of progress and aborts the reply when a limit or the size cap is hit. Afterwards
 * the Watch's reason is looked at first, then Qt's error code, then the status.
 */
#include "core/network/http_transport.h"

#include "core/network/json_body.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace lumora {

namespace {
enum class Stop { none, connectLimit, idleLimit, oversized };

// The attempt's time limit and why it was stopped, if it was.
struct Watch {
    // The timer callbacks hold this object's address, so it has to stay where it was created until
    // the limit is cancelled.
    Clock& clock;
    QNetworkReply* reply;
    Stop stop = Stop::none;
    ScopedTimer limit;

    void abort(Stop reason)
    {
        // The first reason stands. It is stored before reply->abort(), because aborting emits the
        // reply's signals at once, and progressed() must by then see that the attempt is over and
        // not start a new limit.
        if (stop != Stop::none)
            return;
        stop = reason;
        limit.cancel();
        reply->abort();
    }
    // Connected, or data moved: the silence limit starts again.
    void progressed()
    {
        if (stop == Stop::none)
            limit = ScopedTimer(clock, HttpTransport::idleLimit, false, [this] { abort(Stop::idleLimit); });
    }
};

// The coroutine may be resumed from inside the reply's own finished signal, where deleting the
// reply directly would destroy an object still in use.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Qt reports an error status as a content, protocol or server error code; network (1-99) and
// proxy (101-199) codes mean the exchange itself failed, even when a status line had arrived.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    // ContentAccessDenied is 201, the first code above the proxy range. HostNotFoundError (3) is
    // therefore a transport failure, while ContentNotFoundError (203, a 404) is left to be judged
    // by its status.
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

HttpError::Kind transportKind(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return HttpError::Kind::connectionError;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpError::Kind::receiveTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpError::Kind::tlsError;
    case QNetworkReply::OperationCanceledError:
        return HttpError::Kind::cancelled;
    default:
        return HttpError::Kind::unknown;
    }
}
} // namespace

HttpTransport::HttpTransport(Clock& clock, TlsSetUp tls) : _clock(clock), _tlsSetUp(std::move(tls)) {}

HttpTransport::~HttpTransport() = default;

QCoro::Task<HttpOutcome> HttpTransport::send(QUrl url, HttpRequestOptions options)
{
    // The result is kept even when it is a failure, so the set-up is not tried again by later
    // attempts.
    if (!_tls) {
        _tls = _tlsSetUp();
        _manager = std::make_unique<QNetworkAccessManager>();
    }
    if (_tls->isFailure())
        co_return HttpError{HttpError::Kind::unknown, std::nullopt, options, _tls->error().message};
    if (!url.isValid())
        co_return HttpError{HttpError::Kind::unknown, std::nullopt, options, QStringLiteral("invalid URL")};

    QNetworkRequest request(url);
    for (auto it = options.headers.cbegin(); it != options.headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    request.setSslConfiguration(_tls->data());

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        options.body ? _manager->sendCustomRequest(request, options.method, *options.body)
                     : _manager->sendCustomRequest(request, options.method));
    QNetworkReply* raw = reply.get();

    Watch watch{_clock, raw};
    // Replaced by the idle limit at the first sign of progress below. A connection that comes up
    // after 14 seconds then has a fresh 30 seconds of allowed silence.
    watch.limit = ScopedTimer(_clock, connectLimit, false, [&watch] { watch.abort(Stop::connectLimit); });
    // Lives in this frame only, so no connection outlives the watch.
    QObject context;
    QObject::connect(raw, &QNetworkReply::encrypted, &context, [&watch] { watch.progressed(); });
    QObject::connect(raw, &QNetworkReply::requestSent, &context, [&watch] { watch.progressed(); });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &context, [&watch] { watch.progressed(); });
    QObject::connect(raw, &QNetworkReply::downloadProgress, &context, [&watch](qint64 received, qint64 total) {
        // Either number can exceed the cap first: total does so early when the server announces a
        // length, but it is -1 when the length is unknown, and then only the received count stops
        // the download.
        if (received > maxBodyBytes || total > maxBodyBytes)
            watch.abort(Stop::oversized);
        else
            watch.progressed();
    });

    // An abort by the watch also ends in finished, so this wait ends on both paths.
    co_await qCoro(raw, &QNetworkReply::finished);
    watch.limit.cancel();

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Has to come before the error code is read: an aborted reply reports OperationCanceledError,
    // which would turn a time limit into Kind::cancelled.
    switch (watch.stop) {
    case Stop::connectLimit:
        co_return HttpError{HttpError::Kind::connectTimeout, std::nullopt, options, QStringLiteral("connect limit")};
    case Stop::idleLimit:
        co_return HttpError{HttpError::Kind::receiveTimeout, std::nullopt, options, QStringLiteral("idle limit")};
    case Stop::oversized:
        // toInt() gives 0 when no status is known.
        co_return HttpError{HttpError::Kind::oversizedResponse, HttpResponse{status.toInt(), std::nullopt, options},
                            options, QStringLiteral("body too large")};
    case Stop::none:
        break;
    }

    const QNetworkReply::NetworkError error = raw->error();
    // A reply without a status is an error even if Qt reports none; transportKind then falls
    // through to unknown.
    if (isTransportFailure(error) || !status.isValid())
        co_return HttpError{transportKind(error), std::nullopt, options, raw->errorString()};

    // Parsed for error statuses as well, so error hooks can read the server's JSON explanation
    // from the response.
    HttpResponse response{status.toInt(), parseJsonBody(raw->readAll()), options};
    if (response.status >= 200 && response.status <= 299)
        co_return response;
    co_return HttpError{HttpError::Kind::badResponse, response, options, raw->errorString()};
}

} // namespace lumora
