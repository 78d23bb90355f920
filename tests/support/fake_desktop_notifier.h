/*
 * Keeps notifications in memory: each one shown is added to a list in call order, and setup stores
 * the name and succeeds.
 */
#pragma once

#include "core/platform/desktop/desktop_notifier.h"

#include <QList>
#include <QPair>

namespace lumora::test {

// Keeps the notifications (title, body) instead of showing them.
class FakeDesktopNotifier final : public DesktopNotifier {
public:
    bool available = true;
    QString appName;
    QList<QPair<QString, QString>> shown;

    Result<void> setup(const QString& name) override
    {
        appName = name;
        return Success();
    }
    bool isAvailable() const override { return available; }
    // Appends even while `available` is false, so such calls show up too.
    void show(const QString& title, const QString& body) override { shown.append({title, body}); }
};

} // namespace lumora::test
