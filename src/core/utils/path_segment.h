#pragma once

#include <QString>

namespace lumora {

// `value` percent-encoded as one path segment: everything but letters, digits and "-._~" is
// escaped, so a backend id such as "../x", "a/b", "?q" or "#" stays inside its segment
// ("/devices/" + pathSegment(id)). ApiClient refuses the ids that cannot be a segment at all
// ("", ".", "..").
QString pathSegment(const QString& value);

} // namespace lumora
