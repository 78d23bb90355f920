#pragma once

namespace lumora {

// Routes errors nothing else catches into the start-up log: exceptions escaping started tasks
// and std::terminate ("ZONE uncaught"), and Qt's and QML's warnings (then printed as usual).
void installErrorHooks();

} // namespace lumora
