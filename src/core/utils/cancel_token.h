#pragma once

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>

namespace lumora {

// The stop signal of one piece of asynchronous work. Copies share it: whoever started the work
// keeps a copy and cancels it; the work checks it after each wait, and whatever it waits on can
// register to be woken at once when it is cancelled.
class CancelToken {
    struct State;

public:
    // Keeps a callback registered for as long as it lives.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() { reset(); }
        void reset();

    private:
        friend class CancelToken;
        Registration(std::weak_ptr<State> state, quint64 id) : _state(std::move(state)), _id(id) {}
        std::weak_ptr<State> _state;
        quint64 _id = 0;
    };

    CancelToken() : _state(std::make_shared<State>()) {}

    // A token that is cancelled with `parent` (and may be cancelled on its own before).
    static CancelToken childOf(const CancelToken& parent);

    void cancel() const;
    bool isCancelled() const { return _state->cancelled; }

    // Calls `callback` when the token is cancelled (at once when it already is).
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

private:
    static void cancelState(const std::shared_ptr<State>& state);

    struct State {
        bool cancelled = false;
        quint64 nextId = 1;
        std::map<quint64, std::function<void()>> callbacks;
        // A child's link to its parent.
        Registration parent;
    };
    std::shared_ptr<State> _state;
};

inline CancelToken::Registration::Registration(Registration&& other) noexcept
    : _state(std::move(other._state)), _id(std::exchange(other._id, 0))
{
}

inline CancelToken::Registration& CancelToken::Registration::operator=(Registration&& other) noexcept
{
    if (this != &other) {
        reset();
        _state = std::move(other._state);
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

inline void CancelToken::Registration::reset()
{
    if (auto state = _state.lock())
        state->callbacks.erase(_id);
    _state.reset();
    _id = 0;
}

inline CancelToken CancelToken::childOf(const CancelToken& parent)
{
    CancelToken child;
    std::weak_ptr<State> weak = child._state;
    child._state->parent = parent.onCancel([weak] {
        if (auto state = weak.lock())
            CancelToken::cancelState(state);
    });
    return child;
}

inline void CancelToken::cancelState(const std::shared_ptr<State>& state)
{
    if (state->cancelled)
        return;
    state->cancelled = true;
    // One at a time from the live list: a callback may end work whose registration then goes.
    const std::shared_ptr<State> alive = state;
    while (!alive->callbacks.empty()) {
        auto node = alive->callbacks.extract(alive->callbacks.begin());
        node.mapped()();
    }
}

inline void CancelToken::cancel() const { cancelState(_state); }

inline CancelToken::Registration CancelToken::onCancel(std::function<void()> callback) const
{
    if (_state->cancelled) {
        callback();
        return {};
    }
    const quint64 id = _state->nextId++;
    _state->callbacks.emplace(id, std::move(callback));
    return Registration(_state, id);
}

} // namespace lumora
