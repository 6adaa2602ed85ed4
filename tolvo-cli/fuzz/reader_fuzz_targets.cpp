/*
 * Feeds the same bytes to a quick reader and to a library reader, and throws std::logic_error as
 * soon as the two disagree. A refusal by the quick reader is a normal outcome, since only text it
 * accepts is held against the library. Records are compared with ==, YAML trees through the
 * strings that placedShape builds.
 */
#include "fuzz/reader_fuzz_targets.h"

#include <stdexcept>
#include <string_view>

#include "common/json/bounded_json.h"
#include "internal/config/json_decode.h"
#include "internal/config/request_text.h"
#include "internal/lumo/state_text.h"

namespace tolvo::cli::fuzz {

namespace {

std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    // The view borrows the fuzzer's buffer, so nothing taken from it may outlive the call; the
    // explicit size keeps zero bytes inside the text.
    return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] void differs(const char* what) {
    throw std::logic_error(what);
}

}  // namespace

int payloadRequestTarget(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    const auto direct = config::readRequestText(text);
    if (!direct) return 0;
    // The text the quick reader took is JSON the library takes, with no error to tell.
    const auto parsed = common::parseJson<nlohmann::json>(text, false);
    if (parsed.is_discarded()) differs("a request read straight from text the JSON library refuses");
    config::Request byLibrary;
    try {
        // An exception from the decoder is itself a difference here, because the quick reader has
        // already accepted the text; it is caught and rethrown as one.
        byLibrary = config::jsondecode::readRequest(config::jsondecode::objectOf(parsed, "requests"));
    } catch (const std::exception&) {
        differs("a request read straight from text whose decoding fails");
    }
    if (!(byLibrary == *direct)) differs("a request read straight differs from the decoder's");
    return 0;
}

int takenStateTarget(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    // The runtime checks the depth first.
    if (common::isJsonTooDeep(text)) return 0;
    // Both kinds are tried on the same bytes, and a refusal for one goes on to the other instead
    // of ending the target.
    for (const bool post : {false, true}) {
        const auto direct = lumo::readTakenStateDirectly(text, post);
        if (!direct) continue;
        const auto byEvents = lumo::readStateMembersByEvents(text, post);
        if (!byEvents) differs("a state read straight from text the event parser refuses");
        if (!(lumo::takenFromTree(*byEvents, post) == *direct))
            differs("a state read straight differs from the event parser's");
    }
    // The result is dropped: this call checks that the reader ends normally, also on text that
    // both direct reads refused.
    lumo::readTakenState(text, true);
    return 0;
}

int writtenYamlTarget(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    const auto written = convert::ReadWrittenYaml(text);
    if (!written) {
        // Text the quick reader refuses still exercises the general parser, whose result is not
        // compared with anything.
        convert::ParseYamlTree(text);
        return 0;
    }
    const auto byLibyaml = convert::ParseYamlTreeWithLibyaml(text);
    if (!byLibyaml) differs("a file read as the writer's that libyaml refuses");
    if (placedShape(written->root()) != placedShape(byLibyaml->root()))
        differs("a file read as the writer's differs from libyaml's reading");
    return 0;
}

// Recurses through keys, values and items, so one moved node changes the whole string. With tag
// "?", a map at 0:0 holding key a at 0:0 and value 1 at 0:3 gives "{@0:0?<a>@0:0:?<1>@0:3,}".
// Entries are written in iteration order, so their order counts too.
std::string placedShape(const convert::YamlRef& n) {
    const std::string at = "@" + std::to_string(n.Mark().line) + ":" + std::to_string(n.Mark().column);
    switch (n.Type()) {
        case YAML::NodeType::Null:
            return "null" + at;
        case YAML::NodeType::Scalar:
            return n.Tag() + "<" + n.Scalar() + ">" + at;
        case YAML::NodeType::Map: {
            std::string out = "{" + at;
            for (const auto& kv : n) out += placedShape(kv.first) + ":" + placedShape(kv.second) + ",";
            return out + "}";
        }
        case YAML::NodeType::Sequence: {
            std::string out = "[" + at;
            for (const auto& item : n) out += placedShape(item) + ",";
            return out + "]";
        }
        default:
            return "undefined";
    }
}

}  // namespace tolvo::cli::fuzz
