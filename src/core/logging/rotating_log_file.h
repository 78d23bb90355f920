#pragma once

#include <QFile>
#include <QStringList>

#include <memory>

namespace lumora {

// The program's log on disk: "{folder}/lumoravpn.log" and its older generations
// "lumoravpn.log.1" … ".{olderFiles}", each at most `maxFileBytes`, so the files never hold more
// than maxFileBytes × (olderFiles + 1). The folder is 0700 and the files 0600; a record that
// cannot be written is dropped.
class RotatingLogFile {
public:
    static constexpr qint64 defaultMaxFileBytes = 512 * 1024;
    static constexpr int defaultOlderFiles = 3;

    explicit RotatingLogFile(QString folder, qint64 maxFileBytes = defaultMaxFileBytes,
                             int olderFiles = defaultOlderFiles);
    ~RotatingLogFile();

    void append(QByteArray record);

    // The files that exist, oldest first.
    QStringList files() const;
    const QString& folder() const { return _folder; }

    // "$XDG_STATE_HOME/lumoravpn", or "~/.local/state/lumoravpn" when that is unset.
    static QString defaultFolder();

private:
    QString generation(int index) const;
    bool open();
    void rotate();

    QString _folder;
    qint64 _maxFileBytes;
    int _olderFiles;
    std::unique_ptr<QFile> _file;
    qint64 _size = 0;
};

} // namespace lumora
