#pragma once

#include <QString>

#include "core/credential_store.h"

namespace tolvo {

// Secrets in the system keychain through qtkeychain (the Secret Service on
// Linux, the Credential Manager on Windows), under one service name.
class KeychainCredentialStore : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("Tolvo"));

    Future<Result<std::optional<std::string>>> read(const std::string& key) override;
    Future<Result<void>> write(const std::string& key, const std::string& value) override;
    Future<Result<void>> remove(const std::string& key) override;

private:
    QString service_;
};

}  // namespace tolvo
