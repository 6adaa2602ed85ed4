#include "data/database_log.h"

#include <atomic>

namespace tolvo {

namespace {

class SilentLog final : public DatabaseLog {
public:
    void encryptionAction(std::string_view, const LogMetadata&) override {}
    void encryptionOperationError(std::string_view, std::string_view) override {}
    void debug(std::string_view, std::string_view) override {}
    void info(std::string_view, std::string_view) override {}
    void warning(std::string_view, std::string_view) override {}
};

SilentLog silent;
std::atomic<DatabaseLog*> current{&silent};

}  // namespace

DatabaseLog& DatabaseLog::shared() { return *current.load(); }

void DatabaseLog::setShared(DatabaseLog* log) { current.store(log != nullptr ? log : &silent); }

}  // namespace tolvo
