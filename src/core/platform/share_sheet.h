#pragma once

#include <QString>

namespace lumora {

// Hands a text to the platform's way of sending it to someone.
class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    // False when no handler took the text.
    virtual bool shareText(const QString& text) = 0;
};

} // namespace lumora
