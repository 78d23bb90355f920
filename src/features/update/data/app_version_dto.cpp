/*
 * Builds a version answer from JSON, starting from the struct's defaults so that an absent or null
 * key keeps them; a missing "mandatory" therefore reads as true.
 */
#include "features/update/data/app_version_dto.h"

namespace lumora {

AppVersionDto AppVersionDto::fromJson(const Json& json)
{
    AppVersionDto dto;
    dto.latestVersion = json::optionalString(json, "latest_version").value_or(dto.latestVersion);
    dto.minSupported = json::optionalString(json, "min_supported").value_or(dto.minSupported);
    dto.mandatory = json::optionalBool(json, "mandatory").value_or(dto.mandatory);
    dto.url = json::optionalString(json, "url").value_or(dto.url);
    dto.notes = json::optionalString(json, "notes").value_or(dto.notes);
    return dto;
}

} // namespace lumora
