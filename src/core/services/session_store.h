#pragma once
#include "core/services/secret_store.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QPromise>
#include <functional>
#include <memory>
#include <optional>

namespace vl {

class Preferences;

// The names under which the session is kept, in one place.
namespace session_keys {
inline const QString token = QStringLiteral("token");
inline const QString refreshToken = QStringLiteral("refresh_token");
inline const QString expiresIn = QStringLiteral("expires_in");
inline const QString deviceId = QStringLiteral("deviceId");
// Which account signed in (accountKey of its e-mail): activity records belong to it.
inline const QString account = QStringLiteral("account");
} // namespace session_keys

// The identity of an account that is kept with its activity records: derived
// from the sign-in e-mail (a digest, so the address is not written out), never
// from a token, the same for every sign-in of that account.
QString accountKey(const QString& email);

// The session of the signed-in user, by key:
//   "token", "refresh_token"   the two secrets: only in the OS secret store
//   "expires_in"               integer, in the preferences store
//   "deviceId"                 text, in the preferences store
//   "account"                  text, in the preferences store (accountKey of the signed-in e-mail)
// One instance per process (main installs it; tests install their own):
//
//   SessionStore& s = *SessionStore::instance();
//   std::optional<QString> token = co_await s.getString("token");
//   co_await s.setString("token", accessToken);
//   bool gone = co_await s.remove("refresh_token");
//   QString deviceId = co_await s._getOrCreateDeviceId();
//
// A value written is what every later read of this run sees, even before the
// secret store has finished saving it. Nothing blocks: secret-store work is
// awaited, and done one operation at a time in the order asked.
//
// Without a usable secret store (no D-Bus session, no or a locked keyring) the
// two tokens are kept in memory for this run only, never written anywhere in
// plain text, and the unavailable-notifier is called once so the user can be
// told that the sign-in will not be remembered.
class SessionStore {
public:
    // secrets may be null: tokens then live in memory only (and the notifier
    // is called on first use of a token key).
    SessionStore(SecretStore* secrets, Preferences* preferences);
    ~SessionStore();
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    // The process-wide store. When none was installed, one is made with no
    // secret store (memory only) and Preferences::instance().
    static SessionStore* instance();
    static void setInstance(SessionStore* store);

    // Text value of a key; nullopt when absent. For "expires_in" the integer as text.
    QCoro::Task<std::optional<QString>> getString(QString key);
    QCoro::Task<> setString(QString key, QString value);
    // Integer value ("expires_in"); nullopt when absent or not an integer.
    QCoro::Task<std::optional<qint64>> getInt(QString key);
    QCoro::Task<> setInt(QString key, qint64 value);
    // Removes the key. For the two secrets, true once the secret store holds
    // it no longer; false when the store refused: the value is gone for this
    // run, and the removal is noted in the preferences and tried again before
    // the key is next read (the next start), so it never comes back.
    QCoro::Task<bool> remove(QString key);

    // The installation's device identifier: the stored "deviceId", or a new
    // random version-4 UUID (lower case, 36 characters) stored once and kept.
    QCoro::Task<QString> _getOrCreateDeviceId();

    // True once the secret store failed and tokens live in memory only.
    bool secretsInMemoryOnly() const { return _memoryOnly; }

    // Called once per store, on the UI thread, when the tokens cannot be kept
    // in the secret store. The UI shows the text to the user.
    using Notifier = std::function<void(const QString& message)>;
    static void setUnavailableNotifier(Notifier notifier);
    static QString unavailableMessage();

    static bool isSecretKey(const QString& key);

private:
    struct Cached {
        std::optional<QString> value;
    };
    struct Turn {
        std::shared_ptr<QPromise<void>> promise;
        QFuture<void> previous;
        Turn() = default;
        Turn(Turn&&) = default;
        Turn& operator=(Turn&&) = default;
        ~Turn();
    };
    Turn _enqueue();
    QCoro::Task<> _awaitTurn(QFuture<void> previous);
    void _fallBackToMemory(const char* why);
    bool _removalPending(const QString& key) const;
    void _setRemovalPending(const QString& key, bool pending);

    SecretStore* _secrets;
    Preferences* _preferences;
    QHash<QString, Cached> _cache; // secret keys whose current value is known
    QFuture<void> _tail;           // the last secret-store operation asked for
    bool _memoryOnly = false;
    bool _notified = false;
};

} // namespace vl
