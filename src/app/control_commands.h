#pragma once

#include "core/utils/clock.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QCoroTask>

namespace lumora {

class ServiceContainer;
struct ConnectionState;

// Answers the command line's verbs in the running program: "status", "connect", "disconnect",
// "show" and "quit". Each answer is one JSON object: "result" ("ok", "not_signed_in", "failed",
// "unknown_verb"), a "message" for people, and for status and connect the connection itself.
class ControlCommands {
public:
    // How long a verb waits for the stored-session check of a program that has just started.
    static constexpr milliseconds sessionCheckLimit{20'000};
    // How long "connect" follows a connection that is already on its way.
    static constexpr milliseconds settleLimit{180'000};

    explicit ControlCommands(ServiceContainer& services);

    QCoro::Task<QByteArray> answer(QString verb);

    // "status", "protocol", "server", "since" (UTC, ISO 8601) and "bytes" of a connection;
    // absent parts are null.
    static nlohmann::ordered_json describe(const ConnectionState& state);

private:
    QCoro::Task<bool> signedIn();
    QCoro::Task<QByteArray> status();
    QCoro::Task<QByteArray> connect();
    QCoro::Task<QByteArray> disconnect();
    QByteArray show();
    QCoro::Task<QByteArray> quit();
    QByteArray stateAnswer(const char* result, const QString& message, bool signedIn);

    ServiceContainer& _services;
};

} // namespace lumora
