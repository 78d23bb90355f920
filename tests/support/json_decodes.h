#pragma once

#include "core/utils/json_reader.h"

#include <functional>

namespace lumora::test {
// Whether the strict readers accept what `read` reads.
inline bool decodes(const std::function<void()>& read)
{
    try {
        read();
        return true;
    } catch (const JsonDecodeError&) {
        return false;
    } catch (const Json::exception&) {
        return false;
    }
}
} // namespace lumora::test
