#pragma once

#include <QString>

namespace lumora {

// Masks what must never reach a log: bearer and web tokens, WireGuard keys, passwords, tokens and
// keys written as "name: value" or as JSON members, voucher codes and redeem links, VLESS-style
// ids, and tunnel configuration texts (cut from where they start).
class LogRedactor {
public:
    static QString redact(const QString& message);
};

} // namespace lumora
