/*
 * Keeps one running copy per name. claim tries the lock file, and if another process holds it,
 * sends the request over the local socket, retrying while that copy is not yet listening. The copy
 * that won the lock calls listen later, and serve checks each incoming frame, answers "ok\n" and
 * then emits requested through the event queue. frame and kHeader set the wire format that both
 * sides share.
 */
#include "app/single_instance.h"

#include "common/paths.h"
#include "common/settings.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace qv::app {

using namespace Qt::StringLiterals;

namespace {

// A request on the wire: "quorvix-request <bytes>\n", then encode_request's text; the
// running copy answers "ok\n" once it has read it whole.
constexpr char kHeader[] = "quorvix-request ";
// Leaves out the terminating NUL of kHeader.
constexpr qsizetype kHeaderSize = sizeof kHeader - 1;
constexpr char kTaken[] = "ok\n";
// Limits both the server's header line and the client's reply.
constexpr int kMaxHeaderBytes = 64;
// A client that stops sending mid-request is dropped after this.
constexpr int kClientTimeoutMs = 5000;
constexpr unsigned long kRetryPauseMs = 30;

// Example: the body "a\tx\n" is 4 bytes, which gives "quorvix-request 4\n" followed by the body.
QByteArray frame(const StartRequest& request)
{
    const std::string body = encode_request(request);
    return QByteArray(kHeader) + QByteArray::number(static_cast<qulonglong>(body.size())) + '\n' +
           QByteArray(body.data(), static_cast<qsizetype>(body.size()));
}

} // namespace

QString instance_folder()
{
    // When there is no runtime location, the lock and socket go into the data folder instead.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QString::fromStdU16String(data_dir().u16string());
    }
    return folder;
}

QString instance_name()
{
    return instance_name(data_dir(), settings_file());
}

QString instance_name(const std::filesystem::path& dataDir, const std::filesystem::path& settingsFile)
{
    const std::u8string data = dataDir.u8string();
    const std::u8string config = settingsFile.u8string();
    // The newline between the two paths keeps them apart in the hash. The name keeps 16 hex
    // characters of the digest, and the same pair of paths always gives the same name.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(
        QByteArrayView(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())));
    hash.addData("\n");
    hash.addData(
        QByteArrayView(reinterpret_cast<const char*>(config.data()), static_cast<qsizetype>(config.size())));
    return u"quorvix-"_s + QString::fromLatin1(hash.result().toHex().left(16));
}

SingleInstance::SingleInstance(const QString& folder, const QString& name)
    : socketPath_(folder + u'/' + name + u".socket"_s), lock_(folder + u'/' + name + u".lock"_s)
{
    // A running copy keeps its lock for as long as it runs: only a lock whose process is
    // gone is stale, never an old one.
    lock_.setStaleLockTime(0);
    // Only the same user may connect.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(64);
    // Takes all pending connections, not just one per signal.
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            serve(socket);
        }
    });
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Start SingleInstance::claim(const StartRequest& request, std::chrono::milliseconds patience)
{
    // The lock file can only be made in a folder that exists.
    QDir().mkpath(QFileInfo(socketPath_).absolutePath());
    const QDeadlineTimer deadline(patience);
    for (;;) {
        if (lock_.tryLock(0)) {
            return Start::First;
        }
        // The time left is clamped at zero, and handOver raises it to at least one second.
        const auto left = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
        switch (handOver(request, left)) {
        case Handover::Taken:
            return Start::HandedOver;
        case Handover::Refused:
            return Start::Failed;
        case Handover::NoServer:
            // NoServer is retried every kRetryPauseMs until the deadline runs out; Refused fails
            // at once.
            break; // starting, or gone since the lock was looked at
        }
        if (deadline.hasExpired()) {
            return Start::Failed;
        }
        QThread::msleep(kRetryPauseMs);
    }
}

SingleInstance::Handover SingleInstance::handOver(const StartRequest& request,
                                                  std::chrono::milliseconds patience) const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    const QDeadlineTimer deadline(std::max(patience, std::chrono::milliseconds(1000)));
    // Waits at most one second for the connection on each try.
    if (!socket.waitForConnected(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)))) {
        return Handover::NoServer;
    }
    socket.write(frame(request));
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (socket.bytesToWrite() > 0) {
            socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
        }
        if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) {
            return Handover::Refused;
        }
        answer += socket.readAll();
        if (answer.size() > kMaxHeaderBytes) {
            return Handover::Refused;
        }
    }
    // Only the exact reply "ok\n" counts; "ok\nx" is refused.
    return answer == QByteArray(kTaken) ? Handover::Taken : Handover::Refused;
}

bool SingleInstance::listen()
{
    // The lock is ours: a socket file still there was left by a copy that was killed.
    QLocalServer::removeServer(socketPath_);
    return server_.listen(socketPath_);
}

void SingleInstance::serve(QLocalSocket* socket)
{
    // The socket is a child of this object, and the timer a child of the socket, so each is
    // destroyed with its owner.
    socket->setParent(this);
    auto* timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    // The 5 s limit counts from the moment of accepting the connection, not from the last byte
    // received.
    connect(timeout, &QTimer::timeout, socket, &QLocalSocket::abort);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    timeout->start(kClientTimeoutMs);
    // The buffer is shared through a pointer so that the state lasts across readyRead calls.
    auto buffer = std::make_shared<QByteArray>();
    const auto readSome = [this, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype newline = buffer->indexOf('\n');
        if (newline < 0) {
            if (buffer->size() > kMaxHeaderBytes) {
                socket->abort();
            }
            return;
        }
        if (!buffer->startsWith(kHeader) || newline > kMaxHeaderBytes) {
            socket->abort();
            return;
        }
        bool number = false;
        // In "quorvix-request 12\n" the digits between the header and the newline are read, giving
        // 12.
        const qulonglong size = buffer->mid(kHeaderSize, newline - kHeaderSize).toULongLong(&number);
        if (!number || size > kMaxRequestBytes) {
            socket->abort();
            return;
        }
        // Waits for the full body; any bytes past the declared size are ignored.
        if (static_cast<qulonglong>(buffer->size() - newline - 1) < size) {
            return; // more to come
        }
        const QByteArray body = buffer->mid(newline + 1, static_cast<qsizetype>(size));
        std::optional<StartRequest> request = decode_request(std::string_view(body.data(), body.size()));
        if (!request) {
            socket->abort();
            return;
        }
        buffer->clear();
        socket->write(kTaken);
        socket->flush();
        socket->disconnectFromServer();
        // After the answer is on its way: the second start need not wait for the window.
        QMetaObject::invokeMethod(
            this, [this, r = std::move(*request)] { emit requested(r); }, Qt::QueuedConnection);
    };
    connect(socket, &QLocalSocket::readyRead, this, readSome);
    // Data that arrived before the connect would not fire readyRead again, so it is read now.
    if (socket->bytesAvailable() > 0) {
        readSome();
    }
}

} // namespace qv::app
