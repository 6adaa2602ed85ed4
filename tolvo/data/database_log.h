#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvo {

using LogMetadata = std::vector<std::pair<std::string, std::string>>;

// What the database layer logs: encryption actions and failures (the encryption logger's
// "Encryption action" and "Encryption operation failed" lines) and the database manager's
// lines (category "data", component "Database"). The application points this at its logging
// facade; until then the default drops every line.
class DatabaseLog {
public:
    virtual ~DatabaseLog() = default;
    virtual void encryptionAction(std::string_view action, const LogMetadata& metadata) = 0;
    virtual void encryptionOperationError(std::string_view operation, std::string_view error) = 0;
    virtual void debug(std::string_view function, std::string_view message) = 0;
    virtual void info(std::string_view function, std::string_view message) = 0;
    virtual void warning(std::string_view function, std::string_view message) = 0;

    // The process-wide sink (a silent one until `setShared` installs another).
    static DatabaseLog& shared();
    static void setShared(DatabaseLog* log);
};

}  // namespace tolvo
