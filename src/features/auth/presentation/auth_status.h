#pragma once

#include <QMetaType>

namespace lumora {

// Where the sign-in stands, as views see it.
enum class AuthStatus { initial, loading, authenticated, unauthenticated };

} // namespace lumora

Q_DECLARE_METATYPE(lumora::AuthStatus)
