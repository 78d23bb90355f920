/*
 * Serves GET /v1/app/version from the shared demo state, without checking a bearer token, so a
 * client can ask before signing in.
 */
#include "demo_state.h"
#include "json_replies.h"
#include "routes.h"

#include <QHttpServer>

namespace lumora::dev {

void registerVersionRoutes(QHttpServer& server, DemoState& state)
{
    server.route("/v1/app/version", QHttpServerRequest::Method::Get, [&state] {
        // Read on each request, so a change to state.version shows in the next reply.
        const AppVersionInfo& version = state.version;
        return dataReply(QJsonObject{{"latest_version", version.latestVersion},
                                     {"min_supported", version.minSupported},
                                     {"mandatory", version.mandatory},
                                     {"url", version.url},
                                     {"notes", version.notes}});
    });
}

} // namespace lumora::dev
