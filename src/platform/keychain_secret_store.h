#pragma once
#include "core/services/secret_store.h"

#include <QString>

namespace vl {

// The secret store of the operating system through QtKeychain: Secret Service
// (gnome-keyring, KWallet) on Linux, Credential Manager on Windows, Keychain on
// macOS. Never falls back to a plain-text file: when the store cannot be used,
// every operation throws SecretStoreError and the session store keeps the
// tokens in memory instead.
//
//   KeychainSecretStore secrets;                 // service "Vellmora Lumaret"
//   SessionStore store(&secrets, &preferences);
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Vellmora Lumaret"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    const QString& service() const { return _service; }

private:
    QString _service;
};

} // namespace vl
