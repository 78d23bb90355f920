#pragma once

#include "core/utils/app_error.h"

#include <QTest>

#include <nlohmann/json.hpp>

// QCOMPARE for AppError (code, message and details) and for JSON values, printing both sides.
#define LUMORA_COMPARE_ERROR(actual, expected)                                                           \
    do {                                                                                                 \
        const ::lumora::AppError lumoraActual_ = (actual);                                               \
        const ::lumora::AppError lumoraExpected_ = (expected);                                           \
        QCOMPARE(lumoraActual_.toString(), lumoraExpected_.toString());                                  \
        QCOMPARE(QString::fromStdString(lumoraActual_.details.value_or(nullptr).dump()),                 \
                 QString::fromStdString(lumoraExpected_.details.value_or(nullptr).dump()));              \
    } while (false)

#define LUMORA_COMPARE_JSON(actual, expected)                                                            \
    QCOMPARE(QString::fromStdString(nlohmann::json(actual).dump()),                                      \
             QString::fromStdString(nlohmann::json(expected).dump()))

#include "core/utils/result.h"

namespace lumora::test {
// For QVERIFY2, which evaluates its message even when the check passes.
template <typename T>
QByteArray failureText(const Result<T>& result)
{
    return result.isFailure() ? result.error().toString().toUtf8() : QByteArray();
}
} // namespace lumora::test

#include "core/tunnel/tunnel_status.h"
#include "core/tunnel/vpn_protocol.h"

// QCOMPARE prints the connection enums by their names.
namespace lumora {
inline char* toString(TunnelStatus status) { return qstrdup(qPrintable(tunnelStatusText(status))); }
inline char* toString(VpnProtocol protocol) { return qstrdup(qPrintable(vpnProtocolText(protocol))); }
} // namespace lumora
