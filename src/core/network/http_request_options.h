#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrlQuery>
#include <QVariantMap>

#include <optional>

namespace lumora {

// One request as the interceptors see it. Re-sending the same options runs the whole chain again.
struct HttpRequestOptions {
    QByteArray method;
    // Relative to the base URL, starting with "/", path segments already percent-encoded.
    QString path;
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers;
    std::optional<QByteArray> body;
    // Per-request values that survive re-sending ("retryCount").
    QVariantMap extra;
};

} // namespace lumora
