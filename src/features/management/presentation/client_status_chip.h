#pragma once

#include <QColor>
#include <QString>

namespace lumora {

// Text and colour of a client's status chip; only the exact backend values have their own label.
struct ClientStatusChip {
    QString text;
    QColor color;

    static ClientStatusChip of(const QString& status);
    bool operator==(const ClientStatusChip&) const = default;
};

} // namespace lumora
