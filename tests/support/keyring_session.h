#pragma once

#include <optional>

namespace lumora::test {

// Runs this test program again inside its own D-Bus session with an unlocked gnome-keyring (so
// that QtKeychain, and programs the test starts, have a Secret Service), with its own HOME and
// XDG_RUNTIME_DIR. Returns the inner run's exit status; none when already inside such a session
// or when dbus-run-session or gnome-keyring-daemon is missing (then `insideKeyringSession()` is
// false and the test runs as it is).
std::optional<int> rerunInsideKeyringSession(int argc, char** argv);
bool insideKeyringSession();

} // namespace lumora::test
