#include "core/services/session_store.h"
#include "core/common/console.h"
#include "core/common/preferences.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCryptographicHash>
#include <QPromise>
#include <QUuid>
#include <memory>

namespace vl {

namespace {
const QString& kToken = session_keys::token;
const QString& kRefreshToken = session_keys::refreshToken;
const QString& kDeviceId = session_keys::deviceId;
// Secret keys whose removal the secret store refused, comma-separated.
const QString kPendingRemovals = QStringLiteral("secrets_to_remove");

SessionStore*& current() {
    static SessionStore* s = nullptr;
    return s;
}
SessionStore::Notifier& notifier() {
    static SessionStore::Notifier n;
    return n;
}
} // namespace

QString accountKey(const QString& email) {
    const QByteArray normal = email.trimmed().toLower().toUtf8();
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayLiteral("vellmora-account:") + normal, QCryptographicHash::Sha256)
            .toHex()
            .left(32));
}

SessionStore::SessionStore(SecretStore* secrets, Preferences* preferences)
    : _secrets(secrets), _preferences(preferences), _memoryOnly(secrets == nullptr) {}

SessionStore::~SessionStore() {
    if (current() == this) current() = nullptr;
}

SessionStore* SessionStore::instance() {
    if (!current()) {
        // Nothing installed (a tool or a test that did not care): memory only.
        static SessionStore fallback(nullptr, Preferences::instance());
        current() = &fallback;
    }
    return current();
}

void SessionStore::setInstance(SessionStore* store) { current() = store; }

void SessionStore::setUnavailableNotifier(Notifier n) { notifier() = std::move(n); }

QString SessionStore::unavailableMessage() {
    return QCoreApplication::translate(
        "vl::SessionStore", "This computer has no secure password store available, so your sign-in will not be "
                            "remembered: you will need to sign in again the next time you start the application.");
}

bool SessionStore::isSecretKey(const QString& key) { return key == kToken || key == kRefreshToken; }

void SessionStore::_fallBackToMemory(const char* why) {
    if (_memoryOnly) return;
    _memoryOnly = true;
    // The reason comes from the secret store's error text, never from a value.
    consoleLine(QStringLiteral("[Session] secret store unavailable (%1): the sign-in is kept for this run only")
                    .arg(QString::fromUtf8(why)));
}

bool SessionStore::_removalPending(const QString& key) const {
    return _preferences->value(kPendingRemovals).toString().split(QLatin1Char(','), Qt::SkipEmptyParts).contains(key);
}

void SessionStore::_setRemovalPending(const QString& key, bool pending) {
    QStringList keys = _preferences->value(kPendingRemovals).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (keys.contains(key) == pending) return;
    if (pending) keys.append(key);
    else keys.removeAll(key);
    if (keys.isEmpty()) _preferences->remove(kPendingRemovals);
    else _preferences->setValue(kPendingRemovals, keys.join(QLatin1Char(',')));
}

QCoro::Task<> SessionStore::_awaitTurn(QFuture<void> previous) {
    if (!previous.isFinished()) co_await previous;
}

// Every secret-store operation takes a turn: it starts when the one asked for
// before it has finished, so a write followed by a removal reaches the store
// in that order. The turn ends when the Turn object goes out of scope.
SessionStore::Turn SessionStore::_enqueue() {
    Turn t;
    t.promise = std::make_shared<QPromise<void>>();
    t.promise->start();
    t.previous = std::exchange(_tail, t.promise->future());
    return t;
}

SessionStore::Turn::~Turn() {
    if (promise) promise->finish();
}

QCoro::Task<std::optional<QString>> SessionStore::getString(QString key) {
    if (!isSecretKey(key)) {
        const QVariant v = _preferences->value(key);
        if (!v.isValid() || v.isNull()) co_return std::nullopt;
        co_return v.toString();
    }
    if (auto it = _cache.constFind(key); it != _cache.constEnd()) co_return it->value;
    if (_memoryOnly) co_return std::nullopt;

    Turn turn = _enqueue();
    co_await _awaitTurn(turn.previous);
    // A write or removal asked for while this read waited wins.
    if (auto it = _cache.constFind(key); it != _cache.constEnd()) co_return it->value;
    if (_removalPending(key)) {
        // Removed in an earlier run but refused by the store: whatever it still
        // holds is not a session. Try again; the value is absent either way.
        _cache.insert(key, Cached{std::nullopt});
        if (_secrets) {
            try {
                co_await _secrets->remove(key);
                _setRemovalPending(key, false);
            } catch (const SecretStoreError& e) {
                consoleLine(QStringLiteral("[Session] removing an old sign-in from the secret store failed again (%1)")
                                .arg(QString::fromUtf8(e.what())));
            }
        }
        co_return std::nullopt;
    }
    if (_memoryOnly) co_return std::nullopt;
    std::optional<QString> value;
    try {
        value = co_await _secrets->read(key);
    } catch (const SecretStoreError& e) {
        _fallBackToMemory(e.what());
        co_return std::nullopt;
    }
    if (auto it = _cache.constFind(key); it != _cache.constEnd()) co_return it->value;
    _cache.insert(key, Cached{value});
    co_return value;
}

QCoro::Task<> SessionStore::setString(QString key, QString value) {
    if (!isSecretKey(key)) {
        _preferences->setValue(key, value);
        co_return;
    }
    _cache.insert(key, Cached{value});
    if (!_memoryOnly) {
        Turn turn = _enqueue();
    co_await _awaitTurn(turn.previous);
        if (!_memoryOnly) {
            try {
                co_await _secrets->write(key, value);
                _setRemovalPending(key, false); // the stored value is current again
            } catch (const SecretStoreError& e) {
                _fallBackToMemory(e.what());
            }
        }
    }
    if (_memoryOnly && !_notified) {
        _notified = true;
        if (notifier()) notifier()(unavailableMessage());
    }
}

QCoro::Task<std::optional<qint64>> SessionStore::getInt(QString key) {
    const std::optional<QString> text = co_await getString(key);
    if (!text) co_return std::nullopt;
    bool ok = false;
    const qint64 v = text->toLongLong(&ok);
    if (!ok) co_return std::nullopt;
    co_return v;
}

QCoro::Task<> SessionStore::setInt(QString key, qint64 value) {
    if (!isSecretKey(key)) {
        _preferences->setValue(key, value);
        co_return;
    }
    auto stored = setString(key, QString::number(value));
    co_await stored;
}

QCoro::Task<bool> SessionStore::remove(QString key) {
    if (!isSecretKey(key)) {
        _preferences->remove(key);
        co_return true;
    }
    _cache.insert(key, Cached{std::nullopt});
    if (!_secrets) co_return true; // nothing was ever written anywhere
    // Tried even when the store failed earlier in this run: it may hold the
    // value from an earlier run, and a removal must not be skipped silently.
    Turn turn = _enqueue();
    co_await _awaitTurn(turn.previous);
    try {
        co_await _secrets->remove(key);
    } catch (const SecretStoreError& e) {
        _fallBackToMemory(e.what());
        _setRemovalPending(key, true);
        consoleLine(QStringLiteral("[Session] removing \"%1\" from the secret store failed (%2): tried again at the "
                                   "next start")
                        .arg(key, QString::fromUtf8(e.what())));
        co_return false;
    }
    _setRemovalPending(key, false);
    co_return true;
}

QCoro::Task<QString> SessionStore::_getOrCreateDeviceId() {
    const QVariant stored = _preferences->value(kDeviceId);
    if (stored.isValid() && !stored.isNull()) co_return stored.toString();
    // QUuid::createUuid draws from the system's secure generator (version 4).
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    _preferences->setValue(kDeviceId, id);
    co_return id;
}

} // namespace vl
