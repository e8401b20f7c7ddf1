#pragma once
// One running copy per user (per data folder): the first start holds a lock file and
// listens on a local socket beside it; a later start hands the running copy what it was
// started with and exits. A lock left by a killed copy names a process that no longer
// runs, and is taken over.

#include "app/command_line.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <filesystem>
#include <memory>

namespace qv::app {

class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    enum class Start {
        First,      // this process runs the program
        HandedOver, // the running copy took the request
        Failed,     // a copy holds the lock but did not answer in time
    };

    // The lock and the socket are `folder`/`name`.lock and .socket.
    SingleInstance(const QString& folder, const QString& name);
    ~SingleInstance() override;

    // Takes the lock, or hands `request` to the copy that holds it. A copy that is still
    // starting (locked, not yet listening) is waited for up to `patience`.
    Start claim(const StartRequest& request, std::chrono::milliseconds patience);
    // The first copy takes requests from here on (once its window can act on them).
    bool listen();

    QString socketPath() const { return socketPath_; }

signals:
    // A later start's request, after it has been told that it was taken.
    void requested(const qv::app::StartRequest& request);

private:
    enum class Handover { Taken, NoServer, Refused };
    Handover handOver(const StartRequest& request, std::chrono::milliseconds patience) const;
    void serve(class QLocalSocket* socket);

    QString socketPath_;
    QLockFile lock_;
    QLocalServer server_;
};

// Where this user's lock and socket live: the runtime folder (private to the user).
QString instance_folder();
// "quorvix-<hash>": one name per data folder and settings file, so that a copy started
// with another QUORVIX_DATA_DIR (a test, a second profile) is a copy of its own.
QString instance_name();
// The same for the locations of another run.
QString instance_name(const std::filesystem::path& dataDir, const std::filesystem::path& settingsFile);

} // namespace qv::app
