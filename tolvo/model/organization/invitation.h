#pragma once

// Invitations into organizations and the answer of joining with a code.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/api/api_fields.h"
#include "model/date_time.h"
#include "model/organization/organization.h"

namespace tolvo {

// An invitation an organization has sent (also the one a create call returns).
struct SentInvitation {
    std::int64_t id = 0;
    std::string code;
    std::string invitedEmail;
    std::string role;
    std::int64_t createdBy = 0;
    std::string expiresAt;  // ISO-8601
    bool isUsed = false;
    std::string createdAt;  // ISO-8601

    static SentInvitation fromJson(const api::Json& json);
    api::Json toJson() const;

    // Absent when the text is not an ISO-8601 time.
    std::optional<TimePoint> createdAtDateTime() const { return parseIsoTimestamp(createdAt); }
    std::optional<TimePoint> expiresAtDateTime() const { return parseIsoTimestamp(expiresAt); }
    // Not used and not past its expiry; an expiry that does not read counts as past.
    bool isPending(TimePoint now = std::chrono::system_clock::now()) const;
    bool isExpired(TimePoint now = std::chrono::system_clock::now()) const;

    std::string toString() const;
    bool operator==(const SentInvitation&) const = default;
};

struct CreatedInvitation : SentInvitation {
    static CreatedInvitation fromJson(const api::Json& json) { return {SentInvitation::fromJson(json)}; }
    std::string toString() const;
    bool operator==(const CreatedInvitation&) const = default;
};

struct InvitationOrg {
    std::int64_t id = 0;
    std::string name;
    std::string toString() const { return "InvitationOrg(id: " + std::to_string(id) + ", name: " + name + ")"; }
    bool operator==(const InvitationOrg&) const = default;
};

struct InvitationInviter {
    std::int64_t userId = 0;
    std::string fullName;
    std::string email;
    std::string toString() const {
        return "InvitationInviter(userId: " + std::to_string(userId) + ", fullName: " + fullName + ", email: " + email +
               ")";
    }
    bool operator==(const InvitationInviter&) const = default;
};

// An invitation addressed to the signed-in user.
struct PendingInvitation {
    std::int64_t id = 0;
    std::optional<std::string> code;
    std::string invitedEmail;
    std::string role;
    std::int64_t createdBy = 0;
    std::string expiresAt;
    bool isUsed = false;
    std::string createdAt;
    InvitationOrg org;
    InvitationInviter inviter;

    static PendingInvitation fromJson(const api::Json& json);
    api::Json toJson() const;
    std::optional<TimePoint> createdAtDateTime() const { return parseIsoTimestamp(createdAt); }
    std::optional<TimePoint> expiresAtDateTime() const { return parseIsoTimestamp(expiresAt); }
    std::string toString() const;
    bool operator==(const PendingInvitation&) const = default;
};

struct CreateInvitationRequest {
    std::string email;
    std::string role;
    api::Json toJson() const { return {{"email", email}, {"role", role}}; }
};

struct CreateInvitationResponse {
    bool success = false;
    CreatedInvitation data;
    std::string message;
    static CreateInvitationResponse fromJson(const api::Json& json);
    api::Json toJson() const { return {{"success", success}, {"data", data.toJson()}, {"message", message}}; }
};

template <class Invitation>
struct InvitationList {
    std::vector<Invitation> invitations;
    std::int64_t total = 0;

    static InvitationList fromJson(const api::Json& json) {
        InvitationList list;
        for (const auto& i : api::requiredArray(json, "invitations"))
            list.invitations.push_back(Invitation::fromJson(i));
        list.total = api::requiredInt(json, "total");
        return list;
    }
    api::Json toJson() const {
        api::Json items = api::Json::array();
        for (const auto& i : invitations) items.push_back(i.toJson());
        return {{"invitations", items}, {"total", total}};
    }
};
using GetOrgInvitationsData = InvitationList<SentInvitation>;
using GetPendingInvitationsData = InvitationList<PendingInvitation>;

struct RejectInvitationData {
    std::string message;
    static RejectInvitationData fromJson(const api::Json& json) { return {api::requiredText(json, "message")}; }
    api::Json toJson() const { return {{"message", message}}; }
};

struct BulkInvitationEntry {
    std::string email;
    std::string role;
    api::Json toJson() const { return {{"email", email}, {"role", role}}; }
};

struct BulkCreateInvitationsRequest {
    std::vector<BulkInvitationEntry> invitations;
    api::Json toJson() const;
};

struct BulkInvitationSuccess {
    std::string email;
    std::int64_t id = 0;
    std::string code;
    bool operator==(const BulkInvitationSuccess&) const = default;
};

struct BulkInvitationFailure {
    std::string email;
    std::string reason;  // in words

    // "already_member" -> "Already a member", ...; another code stays as it is.
    static std::string mapFailureReason(const std::string& code);
    bool operator==(const BulkInvitationFailure&) const = default;
};

struct BulkCreateInvitationsResponse {
    std::vector<BulkInvitationSuccess> successes;
    std::vector<BulkInvitationFailure> failures;
    std::string message;

    // From the body, or from its "data" object when there is one.
    static BulkCreateInvitationsResponse fromJson(const api::Json& body);
    bool operator==(const BulkCreateInvitationsResponse&) const = default;
};

// The organization just joined with a code.
struct JoinedOrganizationInfo {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> domain;
    std::optional<std::string> myRole;
    std::optional<std::int64_t> memberCount;
    std::optional<std::string> type;
    std::optional<bool> isActive;
    std::optional<std::int64_t> ownerId;
    std::optional<std::string> createdAt;
    std::optional<std::string> updatedAt;

    static JoinedOrganizationInfo fromJson(const api::Json& json);
    api::Json toJson() const;
    bool operator==(const JoinedOrganizationInfo&) const = default;
};

struct JoinOrganizationData {
    JoinedOrganizationInfo organization;
    std::optional<std::string> message;
    static JoinOrganizationData fromJson(const api::Json& json);
    api::Json toJson() const { return {{"organization", organization.toJson()}, {"message", api::orNull(message)}}; }
    bool operator==(const JoinOrganizationData&) const = default;
};

using GetOrgInvitationsResponse = DataEnvelope<GetOrgInvitationsData>;
using GetPendingInvitationsResponse = DataEnvelope<GetPendingInvitationsData>;
using RejectInvitationResponse = DataEnvelope<RejectInvitationData>;
using JoinOrganizationResponse = DataEnvelope<JoinOrganizationData>;

}  // namespace tolvo
