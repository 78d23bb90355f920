#include "features/update/presentation/update_gate.h"

#include "core/di/async_value.h"
#include "core/platform/url_opener.h"

namespace lumora {

UpdateGate::UpdateGate(AsyncValue& updates, UrlOpener& urlOpener, QObject* parent)
    : QObject(parent), _updates(&updates), _urlOpener(urlOpener)
{
}

void UpdateGate::start()
{
    if (_started || !_updates)
        return;
    _started = true;
    connect(_updates, &AsyncValue::changed, this, &UpdateGate::follow);
    _updates->observe();
    follow();
}

UpdateGate::~UpdateGate()
{
    // Letting go of the source may empty it; a screen going away tells its view nothing more.
    blockSignals(true);
    if (_started && _updates)
        _updates->release();
}

void UpdateGate::follow()
{
    // A rebuild in progress keeps the previous outcome in force.
    if (_updates->status() == AsyncValue::Loading)
        return;
    const QVariant value = _updates->value();
    std::optional<UpdateInfo> info;
    if (_updates->status() == AsyncValue::Data && value.canConvert<UpdateInfo>())
        info = value.value<UpdateInfo>();
    if (info == _info)
        return;
    _info = info;
    emit changed();
}

void UpdateGate::openDownload()
{
    if (_info)
        _urlOpener.openWebAddress(_info->latest.url);
}

} // namespace lumora
