#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvo {

using DatabaseLogFields = std::vector<std::pair<std::string, std::string>>;

// What the database layer logs: encryption actions and failures (the encryption logger's
// "Encryption action" and "Encryption operation failed" lines) and the database manager's
// lines (category "data", component "Database"). The shared one writes through `AppLogger`;
// tests install a recording one.
class DatabaseLog {
public:
    virtual ~DatabaseLog() = default;
    virtual void encryptionAction(std::string_view action, const DatabaseLogFields& fields) = 0;
    virtual void encryptionOperationError(std::string_view operation, std::string_view error) = 0;
    virtual void debug(std::string_view function, std::string_view message) = 0;
    virtual void info(std::string_view function, std::string_view message) = 0;
    virtual void warning(std::string_view function, std::string_view message) = 0;

    // The process-wide log (the `AppLogger` one unless `setShared` installs another).
    static DatabaseLog& shared();
    static void setShared(DatabaseLog* log);
};

}  // namespace tolvo
