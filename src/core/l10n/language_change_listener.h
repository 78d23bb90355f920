#pragma once

#include <QObject>

#include <functional>

namespace lumora {

// Calls `onChange` whenever the application's translators change, so that texts a controller
// builds in C++ with tr() are read again by the views bound to them.
class LanguageChangeListener final : public QObject {
    Q_OBJECT
public:
    LanguageChangeListener(std::function<void()> onChange, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> _onChange;
};

} // namespace lumora
