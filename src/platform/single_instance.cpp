#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

namespace vl {
namespace {
// A start passes a few paths; anything longer is not ours.
constexpr qint64 kMaxMessage = 64 * 1024;
const QByteArray kAccepted = QByteArrayLiteral("ok\n");
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent) : QObject(parent), _socketPath(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    if (_server) _server->close();
}

QString SingleInstance::defaultSocketPath(const QString& documentsFolder) {
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) runtime = QDir::tempPath();
    const QByteArray key = QCryptographicHash::hash(QFileInfo(documentsFolder).absoluteFilePath().toUtf8(),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(16);
    return runtime + QStringLiteral("/vellmora-lumaret-") + QString::fromLatin1(key) + QStringLiteral(".socket");
}

SingleInstance::Outcome SingleInstance::start(const QStringList& arguments, int timeoutMs) {
    // Two starts at the same moment: the lock lets one decide at a time. A lock left by a crash is stale
    // (its process is gone) and QLockFile takes it over.
    QLockFile lock(_socketPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.tryLock(timeoutMs);

    QLocalSocket socket;
    socket.connectToServer(_socketPath);
    if (socket.waitForConnected(std::min(timeoutMs, 1000))) {
        socket.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
        socket.flush();
        QByteArray answer;
        QDeadlineTimer deadline(timeoutMs);
        while (!answer.endsWith('\n') && !deadline.hasExpired() && socket.state() == QLocalSocket::ConnectedState) {
            if (socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) answer += socket.readAll();
        }
        answer += socket.readAll();
        return answer == kAccepted ? Outcome::HandedOver : Outcome::Unanswered;
    }

    // Nobody answers on the socket: a crash left it behind (or there never was one).
    QLocalServer::removeServer(_socketPath);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(_socketPath)) {
        // Still the only instance that could be found; run without the hand-over rather than not at all.
        delete _server;
        _server = nullptr;
        return Outcome::Primary;
    }
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return Outcome::Primary;
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        QPointer<QLocalSocket> guarded(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, guarded] {
            if (!guarded) return;
            QLocalSocket* s = guarded.data();
            if (s->bytesAvailable() > kMaxMessage) {
                s->abort();
                return;
            }
            if (!s->canReadLine()) return;
            const QJsonDocument message = QJsonDocument::fromJson(s->readLine(kMaxMessage));
            if (!message.isArray()) {
                s->abort();
                return;
            }
            QStringList arguments;
            for (const QJsonValue& v : message.array())
                if (v.isString()) arguments << v.toString();
            s->write(kAccepted);
            s->flush();
            s->disconnectFromServer();
            Q_EMIT activated(arguments);
        });
    }
}

} // namespace vl
