#include "presentation/cookies/cookie_management_bloc.h"

#include "presentation/cookies/bloc_work.h"
#include "repository/cookies/cookie_log.h"

#include <QString>

#include <algorithm>

namespace tolvo {

CookieManagementBloc::CookieManagementBloc(std::shared_ptr<ICookieRepository> repository,
                                           CookieValidationService validator, QObject* parent)
    : QObject(parent), repository_(std::move(repository)), validator_(validator) {}

void CookieManagementBloc::add(CookieManagementEvent event) {
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, LoadCookies>) onLoad(e);
            if constexpr (std::is_same_v<E, AddCookie>) onAdd(e);
            if constexpr (std::is_same_v<E, UpdateCookie>) onUpdate(e);
            if constexpr (std::is_same_v<E, DeleteCookie>) onDelete(e);
            if constexpr (std::is_same_v<E, BulkDeleteCookies>) onBulkDelete(e);
            if constexpr (std::is_same_v<E, ToggleCookieEnabled>) onToggle(e);
        },
        event);
}

void CookieManagementBloc::setState(CookieManagementState state) {
    state_ = std::move(state);
    emit stateChanged(state_);
}

std::vector<HttpCookieModel> CookieManagementBloc::sortedByName(std::vector<HttpCookieModel> cookies) {
    std::stable_sort(cookies.begin(), cookies.end(), [](const HttpCookieModel& a, const HttpCookieModel& b) {
        return QString::fromStdString(a.name) < QString::fromStdString(b.name);
    });
    return cookies;
}

void CookieManagementBloc::onLoad(const LoadCookies& e) {
    setState(CookieManagementLoading{});
    runBlocWork<std::vector<HttpCookieModel>>(
        this, [repo = repository_, ws = e.workspaceId] { return repo->fetchCookies(ws); },
        [this, ws = e.workspaceId](auto cookies, std::exception_ptr failure) {
            if (failure)
                return setState(
                    CookieManagementError{"Failed to load cookies: " + errorDetail(failure), "LoadCookies"});
            setState(CookieManagementLoaded{sortedByName(std::move(*cookies)), ws, sortOrder_,
                                            QDateTime::currentDateTime()});
        });
}

bool CookieManagementBloc::rejectInvalid(const HttpCookieModel& cookie, const char* operation) {
    const auto result = validator_.validateCookie(cookie);
    if (result.isValid) return false;
    setState(CookieManagementError{"Cookie validation failed: " + joinTexts(result.errors, ", "), operation});
    return true;
}

void CookieManagementBloc::onAdd(const AddCookie& e) {
    if (rejectInvalid(e.cookie, "AddCookie")) return;
    const HttpCookieModel cookie = e.cookie.withUpdatedTimestamp();
    cookie_log::blocEvent("AddCookie", {{"cookieName", cookie.name}, {"domain", cookie.domain}});
    runBlocWork<std::int64_t>(
        this, [repo = repository_, cookie] { return repo->saveCookie(cookie); },
        [this, name = cookie.name, ws = e.workspaceId](auto, std::exception_ptr failure) {
            if (failure) {
                cookie_log::blocError(errorDetail(failure), "AddCookie", "(no stack trace)");
                return setState(CookieManagementError{"Failed to add cookie: " + errorDetail(failure), "AddCookie"});
            }
            cookie_log::blocEvent("AddCookie.completed", {{"cookieName", name}});
            reload(ws);
        });
}

void CookieManagementBloc::onUpdate(const UpdateCookie& e) {
    if (rejectInvalid(e.cookie, "UpdateCookie")) return;
    runBlocWork<int>(
        this, [repo = repository_, cookie = e.cookie.withUpdatedTimestamp()] { return repo->updateCookie(cookie); },
        [this, ws = e.workspaceId](auto, std::exception_ptr failure) {
            if (failure)
                return setState(
                    CookieManagementError{"Failed to update cookie: " + errorDetail(failure), "UpdateCookie"});
            reload(ws);
        });
}

void CookieManagementBloc::onDelete(const DeleteCookie& e) {
    runBlocWork<int>(
        this, [repo = repository_, id = e.cookieId] { return repo->deleteCookie(id); },
        [this, ws = e.workspaceId](auto, std::exception_ptr failure) {
            if (failure)
                return setState(
                    CookieManagementError{"Failed to delete cookie: " + errorDetail(failure), "DeleteCookie"});
            reload(ws);
        });
}

void CookieManagementBloc::onBulkDelete(const BulkDeleteCookies& e) {
    if (e.cookieIds.empty()) return;
    setState(
        CookieBulkOperationInProgress{"Deleting cookies", e.workspaceId, 0.0, 0, static_cast<int>(e.cookieIds.size())});
    runBlocWork<int>(
        this, [repo = repository_, ids = e.cookieIds] { return repo->batchDeleteCookies(ids); },
        [this, ws = e.workspaceId](std::optional<int> deleted, std::exception_ptr failure) {
            if (failure)
                return setState(
                    CookieManagementError{"Failed to delete cookies: " + errorDetail(failure), "BulkDeleteCookies"});
            setState(CookieBulkOperationCompleted{"Delete cookies", ws, *deleted, std::chrono::milliseconds(100), {}});
            reload(ws);
        });
}

void CookieManagementBloc::onToggle(const ToggleCookieEnabled& e) {
    cookie_log::blocEvent("ToggleCookieEnabled", {{"cookieId", e.cookieId}, {"enabled", e.enabled}});
    runBlocWork<bool>(
        this, [repo = repository_, id = e.cookieId, on = e.enabled] { return repo->updateCookieEnabledStatus(id, on); },
        [this, id = e.cookieId, on = e.enabled](std::optional<bool> changed, std::exception_ptr failure) {
            if (failure) {
                cookie_log::blocError(errorDetail(failure), "ToggleCookieEnabled", "(no stack trace)");
                return setState(CookieManagementError{"Failed to toggle cookie enabled status: " + errorDetail(failure),
                                                      "toggle_enabled"});
            }
            if (!*changed) {
                setState(CookieManagementError{"Failed to toggle cookie enabled status", "toggle_enabled"});
                cookie_log::blocError("Repository operation failed for cookie " + std::to_string(id),
                                      "ToggleCookieEnabled");
                return;
            }
            if (const auto* loaded = std::get_if<CookieManagementLoaded>(&state_)) {
                auto cookies = loaded->cookies;
                for (auto& c : cookies)
                    if (c.id == id) {
                        c.enabled = on;
                        c.updatedAt = cookieNow();
                    }
                setState(loaded->copyWith(std::move(cookies)));
            }
            cookie_log::blocEvent("ToggleCookieEnabled.completed", {{"cookieId", id}});
        });
}

}  // namespace tolvo
