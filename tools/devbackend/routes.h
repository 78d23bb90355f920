#pragma once

class QHttpServer;

namespace lumora::dev {

struct DemoState;

// One registration function per area of the API; main.cpp calls each of them.
void registerVersionRoutes(QHttpServer& server, DemoState& state);
void registerAuthRoutes(QHttpServer& server, DemoState& state);
void registerDeviceRoutes(QHttpServer& server, DemoState& state);
void registerServerRoutes(QHttpServer& server, DemoState& state);
void registerBandwidthRoutes(QHttpServer& server, DemoState& state);
void registerConnectionRoutes(QHttpServer& server, DemoState& state);

} // namespace lumora::dev
