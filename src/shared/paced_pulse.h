#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

namespace lumora {

class ReducedMotion;

// A slow endless back-and-forth, 0 → 1 → 0 eased in and out, for movements of a pixel or two a
// second (the connect button breathing, the health dot fading). Driven at the display's rate
// such a movement redraws the whole window every frame for a twentieth of a pixel; here it steps
// a few times a second, every pulse on one shared tick so they all land in the same frame, and
// holds still while its window is covered or the desktop asks for less motion.
class PacedPulse : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(qreal value READ value NOTIFY valueChanged)
public:
    // Steps a second. The fastest of these movements crosses under three pixels a second at its
    // middle, so a step stays under a pixel, which reads as continuous. Each step repaints the
    // whole window, about 5 ms of a core with software rendering.
    static constexpr int stepsPerSecond = 4;

    explicit PacedPulse(QObject* parent = nullptr);
    ~PacedPulse() override;

    bool running() const { return _running; }
    void setRunning(bool running);
    // One way, in milliseconds; a whole cycle is twice this.
    int duration() const { return _duration; }
    void setDuration(int duration);
    QWindow* window() const { return _window; }
    void setWindow(QWindow* window);
    qreal value() const { return _value; }
    // The desktop's preference unless given; read when the pulse first runs.
    void setReducedMotion(ReducedMotion* preference) { _reducedMotion = preference; }

    // Where the pulse stands `elapsedMs` into its cycle.
    static qreal valueAt(qint64 elapsedMs, int duration);

    void step(qint64 elapsedMs);

signals:
    void runningChanged();
    void durationChanged();
    void windowChanged();
    void valueChanged();

private:
    void setValue(qreal value);
    void follow();

    ReducedMotion* _reducedMotion = nullptr;
    QMetaObject::Connection _preferenceChange;
    bool _running = false;
    int _duration = 2000;
    QPointer<QWindow> _window;
    qreal _value = 0;
};

} // namespace lumora
