/*
 * Expands function placeholders such as {{$md5(hello)}} inside a text. process first replaces the
 * forms with parentheses, whose arguments may name variables, and then the bare forms such as
 * {{$uuid}} in what results. evaluateFunction picks the function by its lowercased name and passes
 * the work to the encoding, hashing and generator methods. Text without a placeholder comes back
 * unchanged. The random engine is shared state and is used under a mutex.
 */
#include "features/scripts/domain/services/built_in_functions_service.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include "common/text/ascii_case.h"
#include "common/text/percent.h"
#include "common/text/utf8.h"
#include "core/installed_instance.h"
#include "features/scripts/data/models/iso_time.h"
#include "model/text_case.h"
#include "model/uuid.h"

namespace tolvo {
namespace {

const RE2& functionPattern() {
    // Compiled once, on first use. The arguments end at the first closing parenthesis, so an
    // argument cannot contain one. For {{$randomInt(1, 100)}} the groups are randomInt and "1,
    // 100".
    static const RE2 re("(?i)\\{\\{\\$([a-zA-Z0-9]+)\\(([^)]*)\\)\\}\\}");
    return re;
}

std::vector<std::string> parseArguments(const std::string& text, const OrderedTextMap& variables) {
    std::vector<std::string> out;
    // Blank parentheses mean no arguments at all, not one empty argument; evaluateFunction relies
    // on this difference.
    if (trimAsciiWhitespace(text).empty()) return out;
    std::size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        std::string piece = trimAsciiWhitespace(
            std::string_view(text).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // Quotes mark a literal: they are removed and no variable is looked up. With name=Ann, the
        // argument name becomes Ann but "name" stays name. An unquoted piece that is no variable
        // is used as written.
        if (piece.size() >= 2 && piece.front() == '"' && piece.back() == '"') {
            piece = piece.substr(1, piece.size() - 2);
        } else if (piece.size() >= 2 && piece.front() == '\'' && piece.back() == '\'') {
            piece = piece.substr(1, piece.size() - 2);
        } else if (auto v = variables.get(piece)) {
            piece = *v;
        }
        out.push_back(std::move(piece));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

std::optional<std::int64_t> readInteger(const std::string& text) {
    try {
        std::size_t used = 0;
        const auto v = std::stoll(text, &used);
        // The whole text must be a number: for 12abc std::stoll stops after 2 of 5 characters,
        // which gives no value. Empty or out-of-range text makes it throw, with the same outcome.
        if (used != text.size()) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::int64_t epochMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Finds `needle` in `haystack` from `from` on, without regard to ASCII case.
std::size_t findIgnoringCase(const std::string& haystack, const std::string& needle) {
    // Lowering ASCII letters keeps the length, so a position found in the lowered copy also fits
    // the original text.
    const std::string lower = common::asciiLower(haystack);
    return lower.find(common::asciiLower(needle));
}

}  // namespace

BuiltInFunctionsService& BuiltInFunctionsService::instance() {
    // An installed object takes precedence on each call; the built-in service is only constructed
    // when one is first needed.
    if (auto* installed = InstalledInstance<BuiltInFunctionsService>::installed()) return *installed;
    static BuiltInFunctionsService service(CryptoService::instance());
    return service;
}

void BuiltInFunctionsService::install(BuiltInFunctionsService* object) {
    InstalledInstance<BuiltInFunctionsService>::install(object);
}

BuiltInFunctionsService::BuiltInFunctionsService(const CryptoService& crypto) : crypto_(crypto) {}

// A description for display: a new entry does nothing until evaluateFunction or
// processSimpleFunctions handles its name. The last field tells whether the function takes
// arguments.
std::vector<BuiltInFunctionInfo> BuiltInFunctionsService::supportedFunctions() {
    return {
        {"uuid", "Generate a UUID v4", "{{$uuid}}", false},
        {"timestamp", "Unix timestamp in seconds", "{{$timestamp}}", false},
        {"timestampMs", "Unix timestamp in milliseconds", "{{$timestampMs}}", false},
        {"isoDate", "ISO 8601 date string", "{{$isoDate}}", false},
        {"randomInt", "Random integer (0-1000 or custom range)", "{{$randomInt}} or {{$randomInt(1, 100)}}", true},
        {"base64", "Base64 encode text", "{{$base64(hello)}}", true},
        {"base64Decode", "Base64 decode text", "{{$base64Decode(aGVsbG8=)}}", true},
        {"urlEncode", "URL encode text", "{{$urlEncode(hello world)}}", true},
        {"urlDecode", "URL decode text", "{{$urlDecode(hello%20world)}}", true},
        {"md5", "MD5 hash of text", "{{$md5(hello)}}", true},
        {"sha1", "SHA1 hash of text", "{{$sha1(hello)}}", true},
        {"sha256", "SHA256 hash of text", "{{$sha256(hello)}}", true},
        {"sha512", "SHA512 hash of text", "{{$sha512(hello)}}", true},
        {"hmacSha256", "HMAC-SHA256 signature", "{{$hmacSha256(message, key)}}", true},
        {"hmacSha512", "HMAC-SHA512 signature", "{{$hmacSha512(message, key)}}", true},
    };
}

std::string BuiltInFunctionsService::process(const std::string& text, const OrderedTextMap& variables) {
    if (text.empty() || !containsBuiltInFunctions(text)) return text;
    return processSimpleFunctions(processFunctionsWithArgs(text, variables));
}

std::string BuiltInFunctionsService::processFunctionsWithArgs(const std::string& text,
                                                              const OrderedTextMap& variables) {
    struct Match {
        std::size_t begin, end;
        std::string name, args;
    };
    std::vector<Match> matches;
    re2::StringPiece input(text);
    re2::StringPiece groups[3];
    std::size_t at = 0;
    while (at <= text.size() && functionPattern().Match(input, at, text.size(), RE2::UNANCHORED, groups, 3)) {
        // The groups point into text, so subtracting its start gives an offset. Offsets stay valid
        // because text itself is not changed, only the copy below.
        const auto begin = static_cast<std::size_t>(groups[0].data() - text.data());
        matches.push_back({begin, begin + groups[0].size(), std::string(groups[1]), std::string(groups[2])});
        at = begin + std::max<std::size_t>(groups[0].size(), 1);
    }
    std::string out = text;
    // Replacing from the last match to the first keeps the earlier offsets right. Turning the 17
    // characters of {{$urlEncode(a)}} into a single one would otherwise shift later matches by 16.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        out.replace(it->begin, it->end - it->begin, evaluateFunction(it->name, parseArguments(it->args, variables)));
    return out;
}

std::string BuiltInFunctionsService::processSimpleFunctions(std::string text) {
    const std::pair<const char*, std::function<std::string()>> forms[] = {
        {"{{$uuid}}", [this] { return generateUUID(); }},
        {"{{$timestamp}}", [this] { return generateTimestamp(); }},
        {"{{$timestampMs}}", [this] { return generateTimestampMs(); }},
        {"{{$isoDate}}", [this] { return generateISODate(); }},
        {"{{$randomInt}}", [this] { return generateRandomInt(0, 1000); }},
    };
    for (const auto& [form, generate] : forms) {
        const std::string needle = form;
        // The generator runs once per occurrence, so two {{$uuid}} in one text get different
        // values. The search restarts at the beginning and ends because generated values contain
        // no placeholder.
        for (auto pos = findIgnoringCase(text, needle); pos != std::string::npos; pos = findIgnoringCase(text, needle))
            text.replace(pos, needle.size(), generate());
    }
    return text;
}

std::string BuiltInFunctionsService::evaluateFunction(const std::string& name, const std::vector<std::string>& args) {
    const std::string lower = common::asciiLower(name);
    const auto first = [&]() -> const std::string* { return args.empty() ? nullptr : &args[0]; };
    if (lower == "randomint") {
        std::int64_t low = 0, high = 1000;
        // A single argument is ignored and leaves 0 to 1000. With two, an unreadable bound falls
        // back to its own default, so (x, 5) means 0 to 5.
        if (args.size() >= 2) {
            low = readInteger(args[0]).value_or(0);
            high = readInteger(args[1]).value_or(1000);
        }
        return generateRandomInt(low, high);
    }
    using Unary = std::function<std::string(const std::string&)>;
    const std::pair<const char*, Unary> unary[] = {
        {"base64", base64Encode},
        {"base64decode", base64Decode},
        {"urlencode", urlEncode},
        {"urldecode", urlDecode},
        {"md5", [this](const std::string& t) { return md5Hash(t); }},
        {"sha1", [this](const std::string& t) { return sha1Hash(t); }},
        {"sha256", [this](const std::string& t) { return sha256Hash(t); }},
        {"sha512", [this](const std::string& t) { return sha512Hash(t); }},
    };
    // The keys must be lowercase to match. A call without arguments gives an empty text, and
    // arguments after the first are not used.
    for (const auto& [key, fn] : unary)
        if (lower == key) return first() ? fn(*first()) : std::string();
    if (lower == "hmacsha256") return args.size() >= 2 ? hmacSha256(args[0], args[1]) : std::string();
    if (lower == "hmacsha512") return args.size() >= 2 ? hmacSha512(args[0], args[1]) : std::string();
    // An unknown name is put back as a placeholder, but with its parsed arguments: with b=2,
    // {{$foo("a", b)}} becomes {{$foo(a, 2)}}.
    std::string joined;
    for (std::size_t i = 0; i < args.size(); ++i) joined += (i ? ", " : "") + args[i];
    return "{{$" + name + "(" + joined + ")}}";
}

std::string BuiltInFunctionsService::generateUUID() const {
    return uuidV4();
}
std::string BuiltInFunctionsService::generateTimestamp() const {
    // Integer division drops the fraction: 1999999 microseconds give 1 second, and 1999 in the
    // millisecond form.
    return std::to_string(epochMicros() / 1000000);
}
std::string BuiltInFunctionsService::generateTimestampMs() const {
    return std::to_string(epochMicros() / 1000);
}
std::string BuiltInFunctionsService::generateISODate() const {
    return isoUtcTimestamp(std::chrono::system_clock::now());
}

std::string BuiltInFunctionsService::generateRandomInt(std::int64_t a, std::int64_t b) {
    // The bounds may come in either order and are both included: for 1 and 100 the span is 100,
    // the pick is 0 to 99 and the result 1 to 100.
    const std::int64_t low = std::min(a, b), high = std::max(a, b);
    if (low == high) return std::to_string(low);
    const auto span = static_cast<unsigned __int128>(high - low) + 1;
    // From 0 to 4294967295 is just allowed; one value more throws, and nothing here catches it
    // before it leaves process.
    if (span > (static_cast<unsigned __int128>(1) << 32))
        throw std::invalid_argument("randomInt range is larger than 4294967296 values");
    std::uniform_int_distribution<std::uint64_t> pick(0, static_cast<std::uint64_t>(span - 1));
    // Drawing a number changes the engine's state, so threads must take turns.
    std::lock_guard lock(randomMutex_);
    return std::to_string(low + static_cast<std::int64_t>(pick(random_)));
}

std::string BuiltInFunctionsService::base64Encode(const std::string& text) {
    return base64EncodeText(text);
}

std::string BuiltInFunctionsService::base64Decode(const std::string& text) {
    // Text that cannot be decoded is returned as it came, as in urlDecode.
    return base64DecodeToUtf8(text).value_or(text);
}

std::string BuiltInFunctionsService::urlEncode(const std::string& text) {
    return common::percentEncode(text);
}

std::string BuiltInFunctionsService::urlDecode(const std::string& text) {
    return percentDecodeUtf8(text).value_or(text);
}

std::optional<std::string> percentDecodeUtf8(std::string_view text) {
    auto out = common::percentDecode(text);
    // The decoded bytes must form valid UTF-8: %FF decodes to a byte that never occurs there, so
    // there is no value and urlDecode returns %FF unchanged.
    if (!out || !common::isValidUtf8(*out)) return std::nullopt;
    return out;
}

}  // namespace tolvo
