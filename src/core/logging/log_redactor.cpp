/*
 * Passes a message through an ordered list of regular expressions, each replacing its matches with
 * a fixed marker. A later rule works on the text the earlier ones left. The rules for
 * configuration texts come first and consume everything up to the end of the message, so the
 * narrower rules only have to deal with what stands before the cut.
 */
#include "core/logging/log_redactor.h"

#include <QRegularExpression>

#include <vector>

namespace lumora {

namespace {
struct Rule {
    QRegularExpression pattern;
    QString replacement;
};

const std::vector<Rule>& rules()
{
    // Built once, on the first call; initialisation of a local static is thread-safe, so
    // concurrent first messages cannot build it twice.
    static const std::vector<Rule> list = [] {
        const auto rule = [](const char* pattern, const char* replacement) {
            return Rule{QRegularExpression(QString::fromLatin1(pattern)), QString::fromLatin1(replacement)};
        };
        // Where \1 appears, the name and separator survive: "password=abc" becomes
        // "password=<redacted>". The "<key>" rule fits 32 bytes in Base64: 42 full characters,
        // then one carrying only 4 bits, hence its 16 possible letters, then "=".
        return std::vector<Rule>{
            // A configuration text carries keys and ids throughout: nothing after its start is kept.
            rule(R"re((?s)\[(?:Interface|Peer)\].*)re", "<configuration text>"),
            rule(R"re((?s)\{.*"(?:outbounds|inbounds)".*)re", "<configuration text>"),
            rule(R"re((?i)\bbearer\s+[^\s"',;]+)re", "Bearer <redacted>"),
            rule(R"re(\beyJ[A-Za-z0-9_-]*\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)re", "<token>"),
            rule(R"re((?i)("(?:[a-z_]*token|[a-z_]*password|private_?key|preshared_?key|[a-z_]*secret|code|voucher[a-z_]*)"\s*:\s*)"[^"]*")re",
                 R"re(\1"<redacted>")re"),
            rule(R"re((?i)\b((?:[a-z_]*token|password|passwd|private_?key|preshared_?key|secret|voucher(?:_code)?)\s*[=:]\s*)[^\s,;]+)re",
                 R"re(\1<redacted>)re"),
            rule(R"re((?<![A-Za-z0-9+/])[A-Za-z0-9+/]{42}[AEIMQUYcgkosw048]=(?![A-Za-z0-9+/=]))re", "<key>"),
            rule(R"re(\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\b)re", "<id>"),
            rule(R"re((?i)(/redeem/)[^\s"'?#]+)re", R"re(\1<code>)re"),
            rule(R"re(\b[A-Z0-9]{4,}(?:-[A-Z0-9]{4,}){2,}\b)re", "<code>"),
        };
    }();
    return list;
}
} // namespace

QString LogRedactor::redact(const QString& message)
{
    QString text = message;
    for (const Rule& rule : rules())
        text.replace(rule.pattern, rule.replacement);
    return text;
}

} // namespace lumora
