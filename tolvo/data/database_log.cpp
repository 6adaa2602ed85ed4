#include "data/database_log.h"

#include <atomic>

#include "core/logging/app_logger.h"

namespace tolvo {

namespace {

LogMetadata toMetadata(std::string_view firstKey, std::string_view firstValue, const DatabaseLogFields& fields) {
    LogMetadata metadata = LogMetadata::object();
    metadata[std::string(firstKey)] = std::string(firstValue);
    for (const auto& [key, value] : fields) metadata[key] = value;
    return metadata;
}

// Encryption lines in the encryption logger's shape (category "encryption", component
// "EncryptionHealth"); the manager's lines under "data" / "Database".
class AppDatabaseLog final : public DatabaseLog {
public:
    void encryptionAction(std::string_view action, const DatabaseLogFields& fields) override {
        encryption_.info("Encryption action",
                         {.function = "logEncryptionAction", .metadata = toMetadata("action", action, fields)});
    }
    void encryptionOperationError(std::string_view operation, std::string_view error) override {
        encryption_.error("Encryption operation failed", {.function = "logOperationError",
                                                          .error = LogError(std::string(error)),
                                                          .metadata = toMetadata("operation", operation, {})});
    }
    void debug(std::string_view function, std::string_view message) override {
        data_.debug(std::string(message), {.function = std::string(function)});
    }
    void info(std::string_view function, std::string_view message) override {
        data_.info(std::string(message), {.function = std::string(function)});
    }
    void warning(std::string_view function, std::string_view message) override {
        data_.warning(std::string(message), {.function = std::string(function)});
    }

private:
    AppLogger encryption_ = AppLogger::shared().scoped("encryption", "EncryptionHealth");
    AppLogger data_ = AppLogger::shared().scoped("data", "Database");
};

AppDatabaseLog appLog;
std::atomic<DatabaseLog*> current{&appLog};

}  // namespace

DatabaseLog& DatabaseLog::shared() {
    return *current.load();
}

void DatabaseLog::setShared(DatabaseLog* log) {
    current.store(log != nullptr ? log : &appLog);
}

}  // namespace tolvo
