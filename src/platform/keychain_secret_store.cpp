#include "platform/keychain_secret_store.h"

#include <QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace vl {

namespace {


// Starts the job and waits for it to finish. QtKeychain may report some
// failures from inside start(), so the finish is watched before starting.
QCoro::Task<> runJob(QKeychain::Job* job) {
    job->setAutoDelete(false);
    // A plain-text fallback file would defeat the point of the store.
    job->setInsecureFallback(false);
    bool done = false;
    const auto watch = QObject::connect(job, &QKeychain::Job::finished, job, [&done] { done = true; });
    job->start();
    if (!done) co_await qCoro(job, &QKeychain::Job::finished);
    QObject::disconnect(watch);
}

[[noreturn]] void fail(const char* what, QKeychain::Job* job) {
    // errorString() describes the backend, never the secret itself.
    throw SecretStoreError(std::string(what) + ": " + job->errorString().toStdString());
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : _service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    std::unique_ptr<QKeychain::ReadPasswordJob> keep(job);
    co_await runJob(job);
    switch (job->error()) {
    case QKeychain::NoError: co_return job->textData();
    case QKeychain::EntryNotFound: co_return std::nullopt;
    default: fail("reading from the secret store failed", job);
    }
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value) {
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setTextData(value);
    std::unique_ptr<QKeychain::WritePasswordJob> keep(job);
    co_await runJob(job);
    if (job->error() != QKeychain::NoError) fail("writing to the secret store failed", job);
}

QCoro::Task<> KeychainSecretStore::remove(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    std::unique_ptr<QKeychain::DeletePasswordJob> keep(job);
    co_await runJob(job);
    const QKeychain::Error e = job->error();
    if (e != QKeychain::NoError && e != QKeychain::EntryNotFound) fail("removing from the secret store failed", job);
}

} // namespace vl
