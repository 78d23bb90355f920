/*
 * Turns a double into fixed-notation text, appending ".0" when no point is present; infinities and
 * NaN return early without it.
 */
#include "core/utils/decimal_text.h"

#include <QLocale>

#include <cmath>

namespace lumora {

QString decimalText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace lumora
