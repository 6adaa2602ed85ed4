#pragma once

#include "repository/cookies/i_cookie_repository.h"
#include "services/cookies/cookie_validation_service.h"

#include "presentation/bloc/bloc.h"

#include <QDateTime>

#include <chrono>
#include <memory>
#include <variant>
#include <vector>

namespace tolvo {

struct LoadCookies {
    std::int64_t workspaceId = 0;
};
struct AddCookie {
    HttpCookieModel cookie;
    std::int64_t workspaceId = 0;
};
struct UpdateCookie {
    HttpCookieModel cookie;
    std::int64_t workspaceId = 0;
};
struct DeleteCookie {
    std::int64_t cookieId = 0;
    std::int64_t workspaceId = 0;
};
struct BulkDeleteCookies {
    std::vector<std::int64_t> cookieIds;
    std::int64_t workspaceId = 0;
};
struct ToggleCookieEnabled {
    std::int64_t cookieId = 0;
    bool enabled = false;
    std::int64_t workspaceId = 0;
};
using CookieManagementEvent =
    std::variant<LoadCookies, AddCookie, UpdateCookie, DeleteCookie, BulkDeleteCookies, ToggleCookieEnabled>;

enum class CookieSortOrder { nameAscending };

struct CookieManagementInitial {
    bool operator==(const CookieManagementInitial&) const = default;
};
struct CookieManagementLoading {
    std::string message = "Loading cookies";
    bool operator==(const CookieManagementLoading&) const = default;
};
struct CookieManagementLoaded {
    std::vector<HttpCookieModel> cookies;
    std::int64_t workspaceId = 0;
    CookieSortOrder sortOrder = CookieSortOrder::nameAscending;
    QDateTime lastUpdated = QDateTime::currentDateTime();

    // lastUpdated takes no part.
    bool operator==(const CookieManagementLoaded& o) const {
        return cookies == o.cookies && workspaceId == o.workspaceId && sortOrder == o.sortOrder;
    }
    CookieManagementLoaded copyWith(std::vector<HttpCookieModel> newCookies) const {
        CookieManagementLoaded copy = *this;
        copy.cookies = std::move(newCookies);
        return copy;
    }
};
struct CookieBulkOperationInProgress {
    std::string operation;
    std::int64_t workspaceId = 0;
    double progress = 0.0;
    int processedCount = 0;
    int totalCount = 0;
    bool operator==(const CookieBulkOperationInProgress&) const = default;
};
struct CookieBulkOperationCompleted {
    std::string operation;
    std::int64_t workspaceId = 0;
    int successCount = 0;
    std::chrono::milliseconds duration{100};
    std::vector<std::string> errors;
    bool operator==(const CookieBulkOperationCompleted&) const = default;
};
struct CookieManagementError {
    std::string message;
    std::string operation;
    bool operator==(const CookieManagementError&) const = default;
};
using CookieManagementState =
    std::variant<CookieManagementInitial, CookieManagementLoading, CookieManagementLoaded,
                 CookieBulkOperationInProgress, CookieBulkOperationCompleted, CookieManagementError>;

// The cookie list of the cookie manager, for one workspace at a time.
class CookieManagementBloc : public Bloc<CookieManagementBloc, CookieManagementEvent, CookieManagementState> {
public:
    CookieManagementBloc(std::shared_ptr<ICookieRepository> repository, CookieValidationService validator,
                         QObject* parent = nullptr);

    // Names compared by UTF-16 code units: upper case before lower case.
    static std::vector<HttpCookieModel> sortedByName(std::vector<HttpCookieModel> cookies);

private:
    friend Bloc;
    void on(const LoadCookies& e);
    void on(const AddCookie& e);
    void on(const UpdateCookie& e);
    void on(const DeleteCookie& e);
    void on(const BulkDeleteCookies& e);
    void on(const ToggleCookieEnabled& e);
    bool rejectInvalid(const HttpCookieModel& cookie, const char* operation);
    void reload(std::int64_t workspaceId) { add(LoadCookies{workspaceId}); }
    // The error state of a failed repository call.
    auto failedAs(std::string prefix, std::string operation) {
        return [this, prefix = std::move(prefix), operation = std::move(operation)](std::exception_ptr failure) {
            emitState(CookieManagementError{prefix + errorDetail(failure), operation});
        };
    }

    std::shared_ptr<ICookieRepository> repository_;
    CookieValidationService validator_;
    CookieSortOrder sortOrder_ = CookieSortOrder::nameAscending;
};

}  // namespace tolvo
