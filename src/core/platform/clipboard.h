#pragma once

#include <QString>

namespace lumora {

// The system clipboard, for plain text.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
    virtual QString text() const = 0;
};

} // namespace lumora
