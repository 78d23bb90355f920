#pragma once

#include "core/platform/share_sheet.h"

#include <QStringList>

namespace lumora::test {

// Records the texts handed to it; `accepts` decides whether a handler "took" them.
class FakeShareSheet final : public ShareSheet {
public:
    QStringList shared;
    bool accepts = true;

    bool shareText(const QString& text) override
    {
        shared << text;
        return accepts;
    }
};

} // namespace lumora::test
