/*
 * Percent-encodes the text's UTF-8 bytes; the ASCII result passes through fromLatin1 unchanged.
 */
#include "core/utils/path_segment.h"

#include <QUrl>

namespace lumora {

QString pathSegment(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

} // namespace lumora
