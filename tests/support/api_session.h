#pragma once
// ApiSession: the application's API client pointed at a reference server, with
// a session store of its own (memory preferences, no keyring), installed for the
// life of the object. The set-up every API test repeats:
//
//   vl::test::ReferenceServer server;   QVERIFY(server.start());
//   vl::test::ApiSession api(server);   // ApiService -> server, SessionStore installed
//   api.signIn();                       // tokens, device id and account stored as the sign-in screen does
//   QCOMPARE(api.stored("refresh_token"), ...);
//
// Deadlines given to setDeadlines() are restored when the object goes.
#include "core/common/preferences.h"
#include "core/services/http_transport.h"
#include "core/services/session_store.h"
#include "support/reference_server.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace vl::test {

// Starts `server` and points the application's API client at it (its address
// and CA); false when it did not start (server.errorText() says why).
bool startForApi(ReferenceServer& server);

inline const QString kTestDevice = QStringLiteral("5d0c3f9e-2b1a-4c7d-9e8f-0a1b2c3d4e5f");

class ApiSession {
public:
    explicit ApiSession(ReferenceServer& server);
    ~ApiSession();
    ApiSession(const ApiSession&) = delete;
    ApiSession& operator=(const ApiSession&) = delete;

    SessionStore& store() { return *_store; }
    MemoryPreferences& preferences() { return *_preferences; }

    // Signs in on the server (no application code involved) and stores the session.
    ReferenceServer::Session signIn(const QString& deviceId = kTestDevice, const QString& email = {},
                                    const QString& password = {});
    // The stored value of a session key (runs the event loop until it is read).
    std::optional<QString> stored(const QString& key);
    void storeValue(const QString& key, const QString& value);

    // Shorter deadlines for this test (the default values are restored afterwards).
    void setDeadlines(Deadlines deadlines);

private:
    ReferenceServer& _server;
    std::unique_ptr<MemoryPreferences> _preferences;
    std::unique_ptr<SessionStore> _store;
    Deadlines _savedDeadlines;
};

// The document list and the details of document "12", as tasks that fail as
// the calls do (for test::run), their answers left aside.
QCoro::Task<> listDocuments();
QCoro::Task<> detailsOf12();

} // namespace vl::test
