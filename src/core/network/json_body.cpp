/*
 * Decodes a body to JSON in two passes: a flat scan that measures bracket depth without recursion,
 * then the real parser, which runs only on text within the limit.
 */
#include "core/network/json_body.h"

namespace lumora {

namespace {
// Brackets outside strings; a malformed text may miscount, which only the parser then rejects.
bool nestedWithinLimit(const QByteArray& text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // A character after a backslash is skipped, so the quote in "a\"[" does not end the
            // string and its bracket is not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The 128th open bracket passes, the 129th refuses the text.
            if (++depth > maxJsonBodyDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}
} // namespace

std::optional<Json> parseJsonBody(const QByteArray& body)
{
    if (body.isEmpty() || !nestedWithinLimit(body))
        return std::nullopt;
    // The last argument turns exceptions off; bad input comes back as a discarded value.
    Json parsed = Json::parse(body.begin(), body.end(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

} // namespace lumora
