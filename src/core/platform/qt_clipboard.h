#pragma once

#include "core/platform/clipboard.h"

namespace lumora {

// The desktop clipboard through Qt.
class QtClipboard final : public Clipboard {
public:
    void setText(const QString& text) override;
    QString text() const override;
};

} // namespace lumora
