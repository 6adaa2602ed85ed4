/*
 * Reads, writes and removes secrets through one-shot qtkeychain jobs, each reported through a
 * future. A call makes a promise, hands the job's set-up to the UI loop and returns the future at
 * once; the job's `finished` handler resolves it later. Keychain failures arrive as an error
 * inside the Result, not as a failed future, so a caller checks the Result and does not rely on
 * `onError`.
 */
#include "core/keychain_credential_store.h"

#include <qt6keychain/keychain.h>

#include "core/event_loop.h"

namespace tolvo {

namespace {

Error keychainError(const QKeychain::Job& job) {
    return Error{"keychain", job.errorString().toStdString()};
}

// A keychain job starts through its own thread's event loop, which a worker thread does not run:
// begun there, it would never finish and the caller waiting for it would wait for ever. So every
// job is made and started on the UI loop, whichever thread asks.
template <class Start>
void onEventLoop(Start start) {
    // On the loop thread the job starts before the caller gets its future back.
    if (onEventLoopThread()) return start();
    postToEventLoop(std::move(start));
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : service_(std::move(service)) {}

Future<Result<std::optional<std::string>>> KeychainCredentialStore::read(const std::string& key) {
    Promise<Result<std::optional<std::string>>> promise;
    // The lambda copies the service name and key and holds no `this`, so the store may be gone
    // when it runs.
    onEventLoop([service = service_, key, promise] {
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setKey(QString::fromStdString(key));
        // Connected before `start`, so that the end of the job cannot be missed. Nothing here
        // deletes the job: qtkeychain jobs delete themselves after finishing unless told
        // otherwise.
        QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* j) {
            auto* readJob = static_cast<QKeychain::ReadPasswordJob*>(j);
            if (j->error() == QKeychain::NoError) {
                promise.resolve(std::optional(readJob->textData().toStdString()));
            } else if (j->error() == QKeychain::EntryNotFound) {
                // A missing entry is a success with no value, so callers can tell "never stored"
                // from a keychain that failed.
                promise.resolve(std::optional<std::string>());
            } else {
                promise.resolve(std::unexpected(keychainError(*j)));
            }
        });
        job->start();
    });
    return promise.future();
}

Future<Result<void>> KeychainCredentialStore::write(const std::string& key, const std::string& value) {
    Promise<Result<void>> promise;
    onEventLoop([service = service_, key, value, promise] {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setKey(QString::fromStdString(key));
        job->setTextData(QString::fromStdString(value));
        QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* j) {
            if (j->error() == QKeychain::NoError) {
                promise.resolve(Result<void>());
            } else {
                promise.resolve(Result<void>(std::unexpected(keychainError(*j))));
            }
        });
        job->start();
    });
    return promise.future();
}

Future<Result<void>> KeychainCredentialStore::remove(const std::string& key) {
    Promise<Result<void>> promise;
    onEventLoop([service = service_, key, promise] {
        auto* job = new QKeychain::DeletePasswordJob(service);
        job->setKey(QString::fromStdString(key));
        QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* j) {
            // Removing an entry that is not there counts as done, so a repeated remove succeeds
            // too.
            if (j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound) {
                promise.resolve(Result<void>());
            } else {
                promise.resolve(Result<void>(std::unexpected(keychainError(*j))));
            }
        });
        job->start();
    });
    return promise.future();
}

}  // namespace tolvo
