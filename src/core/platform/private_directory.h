#pragma once

#include "core/utils/result.h"

#include <QString>

namespace lumora {

// Folders and files that only the current user may open. Other local users must neither read
// what the program keeps nor plant files or sockets where it looks for them.
class PrivateDirectory {
public:
    // Creates `path` (and missing parents) when absent, then checks that it is a real directory
    // owned by this user and makes it 0700. A directory owned by someone else, or a link, fails.
    static Result<void> ensure(const QString& path);

    // "{temp}/lumoravpn-{uid}": this user's own folder inside the shared temporary directory.
    static QString userTempPath();

    // Creates `path` as an empty 0600 file when absent (never through a link); an existing file
    // of this user is made 0600. A file owned by someone else fails.
    static Result<void> ensureFile(const QString& path);
};

} // namespace lumora
