#pragma once

namespace lumora {

// Window events the desktop integration answers.
class WindowListener {
public:
    virtual ~WindowListener() = default;
    // The user asked to close the window; only delivered while closing is prevented.
    virtual void onWindowClose() = 0;
    virtual void onWindowMinimize() = 0;
};

} // namespace lumora
