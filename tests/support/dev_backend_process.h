#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace lumora::test {

// Runs lumora-devbackend as a real child process on a free loopback port with its own temporary
// data directory (and so its own development CA). The process ends with this object.
class DevBackendProcess {
public:
    DevBackendProcess() = default;
    ~DevBackendProcess();
    DevBackendProcess(const DevBackendProcess&) = delete;
    DevBackendProcess& operator=(const DevBackendProcess&) = delete;

    // Starts the server and waits (at most 30 s) until it listens. False with `errorText()` set
    // when it did not come up.
    bool start(const QStringList& extraArguments = {});

    // "https://127.0.0.1:PORT", without the "/v1" of the API.
    QUrl baseUrl() const { return _baseUrl; }
    // The development CA certificate (PEM file), for ApiClientConfig or LUMORA_API_CA.
    QString caPath() const;
    QString dataDir() const { return _dataDir.path(); }
    QString errorText() const { return _errorText; }
    QProcess& process() { return _process; }

private:
    QTemporaryDir _dataDir;
    QProcess _process;
    QUrl _baseUrl;
    QString _errorText;
};

} // namespace lumora::test
