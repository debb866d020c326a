// The single-instance lock and local socket: claiming them, forwarding a later launch and releasing them.
#include "app/SingleInstance.hpp"

#include <QDir>
#include <QLocalSocket>

namespace {

constexpr int contactTimeoutMilliseconds = 2000;

} // namespace

SingleInstance::SingleInstance(const QString& directory, QObject* parent)
    : QObject(parent)
    , lockPath_(QDir(directory).filePath(QStringLiteral("obx-collector.lock")))
    , socketPath_(QDir(directory).filePath(QStringLiteral("obx-collector.socket")))
{ }

SingleInstance::Claim SingleInstance::claim()
{
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // The lock records the holder's process; one left by a collector that died is taken over.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        // Holding the lock, any socket file left here belongs to a collector that is gone.
        QLocalServer::removeServer(socketPath_);
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        connect(&server_, &QLocalServer::newConnection, this, [this] {
            while (auto* peer = server_.nextPendingConnection()) {
                connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                emit activationRequested();
                // The answer that tells the new launch its request was taken.
                peer->write("1", 1);
                peer->disconnectFromServer();
            }
        });
        server_.listen(socketPath_);
        return Claim::claimed;
    }
    if (lock_->error() != QLockFile::LockFailedError) {
        // A directory without locks must not keep the user from collecting.
        return Claim::claimed;
    }
    QLocalSocket running;
    running.connectToServer(socketPath_);
    if (running.waitForConnected(contactTimeoutMilliseconds)
        && (running.bytesAvailable() > 0 || running.waitForReadyRead(contactTimeoutMilliseconds)))
        return Claim::forwarded;
    return Claim::unanswered;
}

void SingleInstance::release()
{
    server_.close();
    if (lock_)
        lock_->unlock();
}
