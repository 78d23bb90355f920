#pragma once

#include "core/platform/connectivity.h"

namespace lumora::test {

// Connectivity changes the test reports by hand.
class FakeConnectivity final : public Connectivity {
    Q_OBJECT
public:
    void report(const QStringList& kinds) { emit changed(kinds); }
    void wake() { emit resumed(); }
    void changePath() { emit pathChanged(); }
};

} // namespace lumora::test
