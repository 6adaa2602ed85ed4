/*
 * Watches answers for 403 and 410, passes them on unchanged, and announces a suspended account or
 * a lost organization on the event buses. Responses and errors both go through inspect, as a
 * request's statusRule decides on which side a status arrives. A 403 that names a suspended
 * account comes first. Other 403s lead to an event just in an organization context, outside
 * workspace endpoints and when the code or message speaks of membership. A 410 counts as a deleted
 * organization unless it means an expired cursor.
 */
#include "network/backend/org_access_interceptor.h"

#include <QUrl>

#include <charconv>
#include <regex>

#include "common/text/ascii_case.h"
#include "model/text_case.h"

namespace tolvo {

namespace {

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// A missing or null member gives empty text, and a value that is no string gives its JSON form, so
// the number 42 becomes "42".
std::string memberText(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string pathOfRequest(const BackendRequest& request) {
    const QUrl url(QString::fromStdString(request.path));
    if (!url.isValid()) return request.path;
    return url.path().toStdString();
}

}  // namespace

OrgAccessInterceptor::OrgAccessInterceptor(OrgAccessEventBus& bus, AccountSuspensionEventBus& suspension,
                                           std::string supportEmail)
    : logger_(AppLogger::shared().scoped("security", "Network")),
      bus_(bus),
      suspension_(suspension),
      supportEmail_(std::move(supportEmail)) {}

BackendResult OrgAccessInterceptor::onResponse(BackendResponse response) {
    inspect(response);
    return response;
}

BackendResult OrgAccessInterceptor::onError(BackendError error) {
    // Time-outs and connection failures carry no response, so they say nothing about access.
    if (error.response) inspect(*error.response);
    return std::unexpected(std::move(error));
}

void OrgAccessInterceptor::inspect(const BackendResponse& response) {
    if (response.statusCode == 403) {
        const auto parsed = parseErrorResponse(response);
        if (parsed && parsed->code == "ACCOUNT_SUSPENDED") {
            handleAccountSuspended(*parsed);
            // Suspension is announced outside an organization context too. Going on would risk a
            // second event, since a message with "suspended" also matches isMemberAccessError.
            return;
        }
        handleForbiddenResponse(response);
    } else if (response.statusCode == 410) {
        handleGoneResponse(response.request);
    }
}

std::optional<OrgAccessInterceptor::ParsedError> OrgAccessInterceptor::parseErrorResponse(
    const BackendResponse& response) const {
    // An empty body is ordinary and passes without a log line, unlike a body of the wrong form.
    if (response.data.is_null()) return std::nullopt;
    if (!response.data.is_object()) {
        logger_.warning("Failed to parse error response",
                        {.function = "_parseErrorResponse", .error = LogError("the body is no JSON object")});
        return std::nullopt;
    }
    ParsedError parsed;
    parsed.code = memberText(response.data, "code");
    parsed.message = memberText(response.data, "error");
    // The "error" member wins; "message" is read when "error" is missing, null or empty.
    if (parsed.message.empty()) parsed.message = memberText(response.data, "message");
    return parsed;
}

void OrgAccessInterceptor::handleAccountSuspended(const ParsedError& parsed) {
    const std::string message = !parsed.message.empty()
                                    ? parsed.message
                                    : "Your account has been suspended. Please contact support at " + supportEmail_;
    logger_.warning("ACCOUNT_SUSPENDED detected", {.function = "_handleAccountSuspended"});
    suspension_.emitEvent(AccountSuspendedEvent{message});
}

// A refusal for one workspace does not mean that the user has lost the organization, so
// handleForbiddenResponse drops these requests.
bool OrgAccessInterceptor::isWorkspaceScopedRequest(const BackendRequest& request) {
    const auto path = common::asciiLower(pathOfRequest(request));
    if (contains(path, "/sync/") || contains(path, "/collections/hierarchy") ||
        contains(path, "/environment/workspaces/") || contains(path, "/encryption-status"))
        return true;
    // Needs its own test because pathOfRequest cut the query off.
    if (request.hasQueryParameter("workspace_id")) return true;
    // Lower case is enough as the path was lowered above. "/workspaces/12/members" matches, while
    // "/workspaces/mine" does not.
    static const std::regex workspacePath("/workspaces/[0-9]+");
    return std::regex_search(path, workspacePath);
}

bool OrgAccessInterceptor::isMemberAccessError(const std::string& code, const std::string& message) {
    // A known code settles the matter before the message is looked at, so the wording tests below
    // cannot overrule it.
    for (const char* known : {"MEMBER_DISABLED", "MEMBER_REMOVED", "NOT_A_MEMBER", "ACCESS_DENIED"})
        if (common::equalsIgnoringAsciiCase(code, known)) return true;
    const auto m = common::asciiLower(message);
    // Has to come before the phrases: "Workspace access disabled" contains "disabled" but is about
    // a workspace, so the answer is false.
    if (contains(m, "workspace") || contains(m, "do not have permission")) return false;
    for (const char* phrase : {"disabled", "suspended", "removed from", "not a member", "access has been revoked",
                               "access to this organization"})
        if (contains(m, phrase)) return true;
    return false;
}

std::optional<std::int64_t> OrgAccessInterceptor::extractOrgIdFromRequest(const BackendRequest& request) {
    static const std::regex organizations("/organizations/([0-9]+)");
    static const std::regex orgs("/orgs/([0-9]+)");
    std::smatch m;
    // The longer form is tried first; "/organizations/42/members" gives 42 and "/orgs/7" gives 7.
    for (const auto* pattern : {&organizations, &orgs}) {
        if (!std::regex_search(request.path, m, *pattern)) continue;
        const auto digits = m[1].str();
        std::int64_t id = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        // Digits too large for 64 bits, such as "99999999999999999999", give no id, and the caller
        // falls back to the current organization.
        if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        return id;
    }
    return std::nullopt;
}

void OrgAccessInterceptor::handleForbiddenResponse(const BackendResponse& response) {
    // The cheap tests come first, so the body is not parsed again for a 403 that cannot concern an
    // organization.
    if (!bus_.isInOrganizationContext()) {
        logger_.debug("403 received but not in org context - ignoring", {.function = "_handleForbiddenResponse"});
        return;
    }
    if (isWorkspaceScopedRequest(response.request)) {
        logger_.debug("403 on workspace-scoped endpoint - not an org access issue",
                      {.function = "_handleForbiddenResponse"});
        return;
    }
    // An unreadable body becomes an empty code and message, which isMemberAccessError turns down,
    // so no event follows.
    const auto parsed = parseErrorResponse(response).value_or(ParsedError{});
    logger_.warning("403 Forbidden - code: " + parsed.code, {.function = "_handleForbiddenResponse"});
    if (!isMemberAccessError(parsed.code, parsed.message)) return;
    const auto current = bus_.currentOrgId();
    if (!current) {
        logger_.warning("No current org ID - cannot emit event", {.function = "_handleForbiddenResponse"});
        return;
    }
    // The id in the request path wins over the current one, so a refusal for another organization
    // is not reported under the current id.
    const auto orgId = extractOrgIdFromRequest(response.request).value_or(*current);
    const auto event = OrgAccessRevokedEvent::fromErrorCode(parsed.code, parsed.message, orgId);
    logger_.warning("Emitting access revoked event", {.function = "_handleForbiddenResponse"});
    bus_.emitIfCurrentOrg(event);
}

// The query is gone before the ending is compared, so a cursor passed there does not hide the
// match.
bool OrgAccessInterceptor::isExpiredCursorAnswer(const BackendRequest& request) {
    // The runner preset pull answers 410 when its cursor can no longer be served; the caller pulls again
    // from the start. That says nothing about the organization.
    return common::asciiLower(pathOfRequest(request)).ends_with("/runner-presets/batch-pull");
}

void OrgAccessInterceptor::handleGoneResponse(const BackendRequest& request) {
    if (isExpiredCursorAnswer(request)) {
        logger_.debug("410 on the runner preset pull - expired cursor, not an org deletion",
                      {.function = "_handleGoneResponse"});
        return;
    }
    if (!bus_.isInOrganizationContext()) {
        logger_.debug("410 received but not in org context - ignoring", {.function = "_handleGoneResponse"});
        return;
    }
    // Unlike the 403 case, the request path is not searched for an id; the event names the current
    // organization.
    const auto current = bus_.currentOrgId();
    if (!current) return;
    logger_.warning("Emitting org deleted event", {.function = "_handleGoneResponse"});
    bus_.emitIfCurrentOrg(OrgAccessRevokedEvent(*current, OrgAccessRevokedReason::deleted));
}

}  // namespace tolvo
