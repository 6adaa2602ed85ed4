/*
 * Defines three plain value types that own all their data and link to each other by id alone,
 * never by pointer. An optional member keeps "not sent" apart from a real value such as false, 0
 * or an empty list, and toJson writes it back as null. Members without optional fall back to a
 * default when their key is missing, except id, which must be there. A new member also needs a row
 * in the matching field table of the source file.
 */
#pragma once

// The wire records of collections, folders and requests in the batch pull of
// the sync protocol. Keys are snake_case, as everywhere towards the backend.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/json_read.h"

namespace tolvo {

struct BatchCollectionDTO {
    std::int64_t id{};
    std::string name{};
    std::optional<std::string> authType{};
    std::optional<std::string> authConfig{};  // JSON text, also when sent as an object
    bool isHidden = false;
    // A floating-point number, so an order value between two neighbours, such as 1.5 between 1 and
    // 2, can be held.
    double sortOrder = 0;
    std::optional<std::string> prescript{};
    std::optional<std::string> postscript{};
    std::optional<std::string> variablesData{};  // JSON text, also when sent as a list
    std::int64_t updatedAt{};
    std::int64_t createdAt{};

    // Compares member by member. authConfig and variablesData are compared as text, so two
    // spellings of the same JSON count as different.
    bool operator==(const BatchCollectionDTO&) const = default;
    static BatchCollectionDTO fromJson(const Json& map);
    Json toJson() const;
    std::string toString() const;
};

struct BatchFolderDTO {
    std::int64_t id{};
    std::string name{};
    // Nothing here checks that a parent is set, or that only one of the two is; code that builds
    // the tree must handle each combination.
    std::optional<std::int64_t> parentCollectionId{};
    std::optional<std::int64_t> parentFolderId{};
    double sortOrder = 0;
    std::optional<std::string> authType{};
    std::optional<std::string> authConfig{};
    // Three states: true, false and not stated. Use value_or or test it first, since testing the
    // optional itself only asks whether a value was sent.
    std::optional<bool> isAuthOverridden{};
    std::optional<std::string> prescript{};
    std::optional<std::string> postscript{};
    std::optional<std::string> variablesData{};
    std::int64_t updatedAt{};
    std::int64_t createdAt{};

    bool operator==(const BatchFolderDTO&) const = default;
    static BatchFolderDTO fromJson(const Json& map);
    Json toJson() const;
    std::string toString() const;
};

struct BatchRequestDTO {
    std::int64_t id{};
    std::string name{};
    std::optional<std::string> url{};
    std::optional<std::string> method{};
    std::optional<std::int64_t> parentCollectionId{};
    std::optional<std::int64_t> parentFolderId{};
    double sortOrder = 0;
    std::optional<std::string> requestType{};
    std::optional<std::vector<Json>> parameters{};  // elements as the backend sent them
    std::optional<std::vector<Json>> headers{};
    std::optional<std::string> bodyType{};
    std::optional<std::string> bodyContentType{};
    // Plain text, not converted from an object as authConfig is.
    std::optional<std::string> bodyData{};
    std::optional<std::string> authType{};
    std::optional<std::string> authConfig{};
    std::optional<bool> isAuthOverridden{};
    std::optional<std::string> prescript{};
    std::optional<std::string> postscript{};
    std::optional<bool> skipParentScripts{};
    std::optional<std::string> variablesData{};
    std::optional<std::string> description{};
    std::int64_t updatedAt{};
    std::int64_t createdAt{};

    bool operator==(const BatchRequestDTO&) const = default;
    static BatchRequestDTO fromJson(const Json& map);
    Json toJson() const;
    std::string toString() const;
};

}  // namespace tolvo
