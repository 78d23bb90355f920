#pragma once

#include <QMetaType>
#include <QtGlobal>

#include <chrono>

namespace lumora {

// One traffic sample of a tunnel, counted since it came up.
struct ByteStats {
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;
    std::chrono::milliseconds duration{0};

    bool operator==(const ByteStats&) const = default;
};

} // namespace lumora

Q_DECLARE_METATYPE(lumora::ByteStats)
