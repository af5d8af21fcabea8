/*
 * Points the application's API client and a fresh session store at a reference server for the life
 * of an ApiSession. The constructor sets the server config, installs its own store over memory
 * preferences and saves the current HTTP deadlines, and the destructor restores those deadlines.
 * signIn takes tokens straight from the server and writes them through storeValue, which, like
 * stored, waits in run with 20000 passed as its limit.
 */
#include "support/api_session.h"
#include "core/services/api_service.h"
#include "support/task_runner.h"

namespace vl::test {

bool startForApi(ReferenceServer& server) {
    if (!server.start()) return false;
    ApiService::setServerConfig(server.baseUrl(), server.caCertificates());
    return true;
}

// _store is built from _preferences.get(), which works only because _preferences is declared, and
// so initialized, first.
ApiSession::ApiSession(ReferenceServer& server)
    : _server(server), _preferences(std::make_unique<MemoryPreferences>()),
      _store(std::make_unique<SessionStore>(nullptr, _preferences.get())),
      _savedDeadlines(HttpTransport::instance()->deadlines()) {
    ApiService::setServerConfig(server.baseUrl(), server.caCertificates());
    SessionStore::setInstance(_store.get());
}

ApiSession::~ApiSession() {
    HttpTransport::instance()->setDeadlines(_savedDeadlines);
    // A different store installed since then is left in place.
    if (SessionStore::instance() == _store.get()) SessionStore::setInstance(nullptr);
}

ReferenceServer::Session ApiSession::signIn(const QString& deviceId, const QString& email, const QString& password) {
    ReferenceServer::Session s = _server.signIn(deviceId, email, password);
    storeValue(session_keys::token, s.accessToken);
    storeValue(session_keys::refreshToken, s.refreshToken);
    storeValue(session_keys::deviceId, deviceId);
    // With no email given, the account key comes from the server's own email.
    storeValue(session_keys::account, accountKey(email.isEmpty() ? _server.email() : email));
    return s;
}

std::optional<QString> ApiSession::stored(const QString& key) {
    auto read = run(_store->getString(key), 20000);
    // A run that yields no value and a missing key both give nullopt.
    return read.value ? *read.value : std::nullopt;
}

void ApiSession::storeValue(const QString& key, const QString& value) { run(_store->setString(key, value), 20000); }

void ApiSession::setDeadlines(Deadlines deadlines) { HttpTransport::instance()->setDeadlines(deadlines); }

QCoro::Task<> listDocuments() {
    auto task = ApiService::getDocuments();
    co_await task;
}

QCoro::Task<> detailsOf12() {
    auto task = ApiService::getDocumentDetails(QStringLiteral("12"));
    co_await task;
}

} // namespace vl::test
