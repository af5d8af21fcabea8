#pragma once
#include <QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

namespace vl {

// The operating system's protected per-user storage for secrets. The real one
// (QtKeychain: Secret Service, Credential Manager, Keychain) lives in
// platform/; core only sees this interface.
//
// Every operation either succeeds or throws SecretStoreError. "Not found" is
// not an error: read gives nullopt and remove succeeds.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The secret store cannot be used (no D-Bus session, no keyring, locked,
// access refused). The text is for diagnostics and never holds a secret.
class SecretStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vl
