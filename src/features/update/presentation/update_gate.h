#pragma once

#include "features/update/domain/update_info.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumora {

class AsyncValue;
class UrlOpener;

// The forced-update gate around every page: closed while the latest outcome of the update check
// says an update is required; open in every other case (no outcome yet, a failed check, no update,
// an optional update). Also carries the forced-update screen's one action.
class UpdateGate final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the root view")
    Q_PROPERTY(bool required READ required NOTIFY changed)
    Q_PROPERTY(lumora::UpdateInfo info READ info NOTIFY changed)
public:
    // Open until started; from then on follows `updates` (values: an UpdateInfo, or nothing) for
    // the gate's whole life.
    UpdateGate(AsyncValue& updates, UrlOpener& urlOpener, QObject* parent = nullptr);
    ~UpdateGate() override;

    // Observes the updates, which starts their check.
    void start();

    bool required() const { return _info && _info->required; }
    UpdateInfo info() const { return _info.value_or(UpdateInfo{}); }

    // "Actualizar ahora": opens the download address when it is a web address; else nothing.
    Q_INVOKABLE void openDownload();

signals:
    void changed();

private:
    void follow();

    QPointer<AsyncValue> _updates;
    UrlOpener& _urlOpener;
    std::optional<UpdateInfo> _info;
    bool _started = false;
};

} // namespace lumora
