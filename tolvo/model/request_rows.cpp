/*
 * Turns the rows of a request, its params, headers, form fields and url-encoded fields, into JSON
 * objects and back, and makes their ids. Each fromMap checks that it was given an object before it
 * reads a key, then fills the id through rowId, so a stored row without an id still gets one. A
 * toMap and its fromMap share their key names, so a renamed key must change in both.
 */
#include "model/request_rows.h"

#include <chrono>
#include <random>

namespace tolvo {

std::string generateRowId() {
    // One engine per thread, seeded on that thread's first call, so concurrent calls need no lock.
    thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<std::uint32_t> random(0, 0x7FFFFFFF);
    auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Gives texts such as 1700000000000000_42. The random part, 0 to 2147483647, tells apart ids
    // made within the same microsecond.
    return std::to_string(micros) + "_" + std::to_string(random(engine));
}

// A row stored without an id gets a new one at each read, so reading the same text twice gives
// rows that differ in id.
std::string json_read::rowId(const Json& map) {
    auto id = optionalText(map, "id");
    return id ? *id : generateRowId();
}

Json Param::toMap() const {
    Json map{{"id", id}, {"key", key}, {"value", value}, {"active", active}, {"order", order}};
    // Left out when false, which is what fromMap assumes for a missing key.
    if (isFlag) map["isFlag"] = true;
    return map;
}

Param Param::fromMap(const Json& map) {
    json_read::requireObject(map, "param");
    Param param{.id = json_read::rowId(map)};
    param.key = json_read::requiredText(map, "key");
    param.value = json_read::requiredText(map, "value");
    param.active = json_read::requiredFlag(map, "active");
    param.order = json_read::real(map, "order", 0);
    param.isFlag = json_read::flag(map, "isFlag", false);
    return param;
}

Json Header::toMap() const {
    Json map{{"id", id}, {"key", key}, {"value", value}, {"active", active}, {"isAuto", isAuto}};
    map["autoType"] = autoType ? Json(*autoType) : Json(nullptr);
    map["order"] = order;
    return map;
}

namespace {

// The active key wins over isEnabled: {"active": false, "isEnabled": true} reads as false. With
// neither key the header is active.
bool headerActive(const Json& map) {
    if (json_read::hasKey(map, "active")) return json_read::flag(map, "active", true);
    if (json_read::hasKey(map, "isEnabled")) return json_read::isTrueOrOne(map.at("isEnabled"));
    return true;
}

}  // namespace

Header Header::fromMap(const Json& map) {
    json_read::requireObject(map, "header");
    Header header{.id = json_read::rowId(map)};
    header.key = json_read::text(map, "key");
    header.value = json_read::text(map, "value");
    header.active = headerActive(map);
    header.isAuto = json_read::flag(map, "isAuto", false);
    header.autoType = json_read::optionalText(map, "autoType");
    header.order = json_read::real(map, "order", 0);
    return header;
}

// The fields not named here, id, active and order, take the member defaults of Header.
Header Header::makeAuto(std::string autoType, std::string key, std::string value) {
    return Header{.key = std::move(key), .value = std::move(value), .isAuto = true, .autoType = std::move(autoType)};
}

Json BodyFormData::toMap() const {
    Json map{{"id", id}, {"key", key}, {"type", type}, {"value", value}, {"active", active}};
    // Written only when set: a row without it is stored as before.
    if (!contentType.empty()) map["contentType"] = contentType;
    return map;
}

BodyFormData BodyFormData::fromMap(const Json& map) {
    json_read::requireObject(map, "form row");
    BodyFormData row{.id = json_read::rowId(map)};
    row.key = json_read::requiredText(map, "key");
    row.type = json_read::requiredText(map, "type");
    row.value = json_read::requiredText(map, "value");
    row.active = json_read::requiredFlag(map, "active");
    row.contentType = json_read::text(map, "contentType");
    return row;
}

Json URLEncoded::toMap() const {
    return Json{{"id", id}, {"key", key}, {"value", value}, {"active", active}};
}

URLEncoded URLEncoded::fromMap(const Json& map) {
    json_read::requireObject(map, "url-encoded row");
    URLEncoded row{.id = json_read::rowId(map)};
    row.key = json_read::requiredText(map, "key");
    row.value = json_read::requiredText(map, "value");
    row.active = json_read::requiredFlag(map, "active");
    return row;
}

}  // namespace tolvo
