#pragma once

#include <QString>

namespace lumora {

// A real number as plain decimal text, always with a fraction: 10 reads "10.0", 25.5 "25.5",
// 19.99 "19.99" (the shortest digits that read back as the same number).
QString decimalText(double value);

} // namespace lumora
