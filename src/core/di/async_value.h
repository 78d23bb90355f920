#pragma once

#include "core/utils/app_error.h"
#include "core/utils/clock.h"
#include "core/utils/result.h"
#include "core/utils/task_scope.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace lumora {

// A registry entry whose value comes from an asynchronous build: loading, a value, or an error.
// It builds when first observed, keeps its last outcome while rebuilding, and (auto-disposed
// entries) forgets everything when the last observer leaves, so the next observer fetches again.
class AsyncValue final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registry entries come from services")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QVariant value READ value NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
public:
    enum Status { Loading, Data, Error };
    Q_ENUM(Status)
    enum class Lifetime { keepAlive, autoDispose };

    using Build = std::function<QCoro::Task<Result<QVariant>>()>;

    AsyncValue(Build build, Lifetime lifetime, QObject* parent = nullptr);
    ~AsyncValue() override;

    // Rebuilds `interval` after each build starts; the timer goes with the outcome on disposal.
    void rebuildEvery(Clock& clock, milliseconds interval);

    // A view starts / stops looking at the entry.
    Q_INVOKABLE void observe();
    Q_INVOKABLE void release();
    // Builds again: at once while observed or kept alive (the last outcome stays until the new
    // one arrives); an unobserved auto-disposed entry is dropped and builds on its next observation.
    Q_INVOKABLE void invalidate();

    Status status() const { return _status; }
    QVariant value() const { return _value; }
    const std::optional<AppError>& error() const { return _error; }
    QString errorMessage() const { return _error ? _error->message : QString(); }
    bool refreshing() const { return _building && _status != Loading; }
    // What a screen shows: an error being retried shows as loading, not as the old error.
    Status shownStatus() const { return _status == Error && _building ? Loading : _status; }
    int observers() const { return _observers; }

signals:
    void changed();

private:
    static QCoro::Task<Result<QVariant>> guardedBuild(Build build);
    QCoro::Task<> run(Build build);
    void build();
    void dispose();
    void settle(Result<QVariant> outcome);

    Build _build;
    Lifetime _lifetime;
    Clock* _clock = nullptr;
    milliseconds _interval{0};
    ScopedTimer _timer;
    int _observers = 0;
    bool _built = false;
    bool _building = false;
    Status _status = Loading;
    QVariant _value;
    std::optional<AppError> _error;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

// Keeps an entry observed for as long as the view that holds it exists.
class AsyncValueObserver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumora::AsyncValue* source READ source WRITE setSource NOTIFY sourceChanged)
public:
    explicit AsyncValueObserver(QObject* parent = nullptr) : QObject(parent) {}
    ~AsyncValueObserver() override;

    AsyncValue* source() const { return _source; }
    void setSource(AsyncValue* source);

signals:
    void sourceChanged();

private:
    QPointer<AsyncValue> _source;
};

} // namespace lumora
