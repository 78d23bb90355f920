#pragma once

#include "core/utils/result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumora {

// The tunnel's private folder (/run/lumoravpn for the service): 0700, owned by the process, and
// every file in it opened without following links, so nobody can plant or redirect one.
class RunDirectory {
public:
    explicit RunDirectory(QString path);

    const QString& path() const { return _path; }
    QString filePath(const QString& name) const;

    // Creates the folder when absent and checks it.
    Result<void> ensure() const;
    // Replaces the file as a whole (a new 0600 file renamed over it): a reader sees the old
    // content or the new one, never half of it.
    Result<void> write(const QString& name, const QByteArray& data) const;
    std::optional<QByteArray> read(const QString& name) const;
    void remove(const QString& name) const;

private:
    QString _path;
};

// A name for this network namespace, so services in different namespaces keep their own files.
QString networkNamespaceTag();

} // namespace lumora
