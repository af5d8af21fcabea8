#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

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

namespace {
// A folder only this user can reach: owned by the user, a real folder (not a
// link), mode 700 (nothing for group or others). The socket and its lock live
// only in such a folder, so no other local user can squat on its name.
bool isPrivateFolder(const QString& path) {
    if (path.isEmpty() || QDir::isRelativePath(path)) return false;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// A socket's address must fit sockaddr_un (108 bytes with its terminator).
constexpr qsizetype kMaxSocketPath = 107;
} // namespace

QString SingleInstance::privateSocketFolder() {
    // The runtime folder, when the session gives a private one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime)) return QDir::cleanPath(runtime);
    // Else one of our own in the state folder, made 700.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    const QString own = QDir::cleanPath(state + QStringLiteral("/vellmora-lumaret/run"));
    if (!QFileInfo::exists(own)) {
        QDir().mkpath(own);
        QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    if (isPrivateFolder(own)) return own;
    return QString();
}

QString SingleInstance::defaultSocketPath(const QString& documentsFolder) {
    const QString folder = privateSocketFolder();
    if (folder.isEmpty()) return QString();
    const QByteArray key = QCryptographicHash::hash(QFileInfo(documentsFolder).absoluteFilePath().toUtf8(),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(16);
    const QString path = folder + QStringLiteral("/vellmora-lumaret-") + QString::fromLatin1(key) + QStringLiteral(".socket");
    if (QFile::encodeName(path).size() > kMaxSocketPath) return QString();
    return path;
}

SingleInstance::Outcome SingleInstance::start(const QStringList& arguments, int timeoutMs) {
    // No private folder for the socket: run alone rather than meet a socket someone else made.
    if (_socketPath.isEmpty()) return Outcome::Primary;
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
