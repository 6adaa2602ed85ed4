#include "internal/config/payload_reader.h"

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "internal/config/json_decode.h"
#include "internal/config/request_text.h"
#include "internal/output/spilled_texts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <streambuf>

namespace tolvo::cli::config {

namespace {

using nlohmann::json;
using namespace jsondecode;

// The bytes of another stream for the JSON parser, taken a block at a time: what the stream
// holds already goes at once, and a read waits only for the stream's next delivery (a pipe's
// small pieces are taken as they come), never for a whole block. At most `limit` bytes are taken,
// and what follows the document in the last block is taken from the stream and left unread.
class StreamBlocks {
public:
    using int_type = std::char_traits<char>::int_type;

    StreamBlocks(std::streambuf* src, std::size_t limit) : src_(src), left_(limit) {}
    StreamBlocks(const StreamBlocks&) = delete;
    StreamBlocks& operator=(const StreamBlocks&) = delete;

    int_type next() {
        if (next_ != end_) return std::char_traits<char>::to_int_type(*next_++);
        return refill();
    }
    // How many bytes the parser has been handed.
    std::size_t handedOut() const { return taken_ - static_cast<std::size_t>(end_ - next_); }

    // Keeps a copy of what the parser is handed, from the byte it was handed last, until
    // `endCopy` gives it.
    void beginCopy() {
        copy_.clear();
        copyFrom_ = next_ - 1;
        copying_ = true;
    }
    std::string endCopy() {
        copy_.append(copyFrom_, next_);
        copying_ = false;
        return std::move(copy_);
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;

    int_type refill() {
        using traits = std::char_traits<char>;
        if (left_ == 0 || src_ == nullptr) return traits::eof();
        std::streamsize ready = src_->in_avail();
        if (ready <= 0) {
            // Nothing held: wait for the next byte, which brings what arrived with it.
            if (traits::eq_int_type(src_->sgetc(), traits::eof())) return traits::eof();
            ready = std::max<std::streamsize>(src_->in_avail(), 1);
        }
        if (copying_) copy_.append(copyFrom_, end_);
        if (!block_) block_ = std::make_unique<char[]>(kBlock);
        const auto want = static_cast<std::streamsize>(std::min({static_cast<std::size_t>(ready), kBlock, left_}));
        const std::streamsize got = src_->sgetn(block_.get(), want);
        if (got <= 0) return traits::eof();
        const auto n = static_cast<std::size_t>(got);
        left_ -= n;
        taken_ += n;
        next_ = block_.get();
        end_ = next_ + n;
        copyFrom_ = next_;
        return traits::to_int_type(*next_++);
    }

    std::streambuf* src_;
    std::size_t left_;
    std::size_t taken_ = 0;
    std::unique_ptr<char[]> block_;
    const char* next_ = nullptr;
    const char* end_ = nullptr;
    bool copying_ = false;
    std::string copy_;
    const char* copyFrom_ = nullptr;
};

// The parser's view of StreamBlocks.
class BlockInput {
public:
    using char_type = char;
    explicit BlockInput(StreamBlocks& blocks) : blocks_(&blocks) {}
    std::char_traits<char>::int_type get_character() { return blocks_->next(); }

private:
    StreamBlocks* blocks_;
};

// Parses one JSON value from `blocks` into `sax` (what follows it is left unread); the parse
// errors are nlohmann's.
template <class Sax>
void parseBlocks(StreamBlocks& blocks, Sax& sax) {
    nlohmann::detail::parser<json, BlockInput>(BlockInput(blocks), nullptr, /*allow_exceptions=*/true,
                                               /*skip_comments=*/false)
        .sax_parse(&sax, /*strict=*/false);
}

// Counts how deep the value being read nests and fails the parse past the depth every walk of
// a parsed value may recurse to, as common::parseJson does, with its message.
class DepthLimit {
public:
    explicit DepthLimit(const StreamBlocks& blocks) : blocks_(blocks) {}
    void open() {
        if (++depth_ > common::kMaxJsonDepth)
            throw json::parse_error::create(101, blocks_.handedOut(), common::jsonTooDeepMessage(), nullptr);
    }
    void close() { --depth_; }
    std::size_t depth() const { return depth_; }

private:
    const StreamBlocks& blocks_;
    std::size_t depth_ = 0;
};

// nlohmann's DOM parser within the depth limit.
class BoundedDomSax {
public:
    BoundedDomSax(json& root, const StreamBlocks& blocks) : dom_(root, true), depth_(blocks) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& text) { return dom_.number_float(v, text); }
    bool string(json::string_t& v) { return dom_.string(v); }
    bool binary(json::binary_t& v) { return dom_.binary(v); }
    bool start_object(std::size_t n) {
        depth_.open();
        return dom_.start_object(n);
    }
    bool key(json::string_t& k) { return dom_.key(k); }
    bool end_object() {
        depth_.close();
        return dom_.end_object();
    }
    bool start_array(std::size_t n) {
        depth_.open();
        return dom_.start_array(n);
    }
    bool end_array() {
        depth_.close();
        return dom_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
        return dom_.parse_error(position, token, e);
    }

private:
    nlohmann::detail::json_sax_dom_parser<json> dom_;
    DepthLimit depth_;
};

FolderScript readFolderScript(const json& o) {
    FolderScript f;
    readText(o, "folderId", f.folderId);
    readText(o, "name", f.name);
    readText(o, "prescript", f.prescript);
    readText(o, "postscript", f.postscript);
    return f;
}

InputPayload readPayload(const json& doc) {
    InputPayload p;
    const json& o = objectOf(doc, "payload");
    readText(o, "version", p.version);
    readText(o, "mode", p.mode);
    readNumber(o, "delay", p.delay);
    readInt(o, "parallelLimit", p.parallelLimit);
    readMap(o, "variables", p.variables);
    readMap(o, "environmentVariables", p.environmentVariables);
    readText(o, "environmentName", p.environmentName);
    if (const json* folders = member(o, "folderVariables")) {
        if (!folders->is_object()) wrongType("folderVariables", *folders, "object");
        for (auto it = folders->begin(); it != folders->end(); ++it) {
            if (!it.value().is_object()) wrongType("folderVariables", it.value(), "object");
            auto& scope = p.folderVariables[it.key()];
            for (auto v = it.value().begin(); v != it.value().end(); ++v) {
                if (!v.value().is_string()) wrongType("folderVariables", v.value(), "string");
                scope[v.key()] = v.value().get<std::string>();
            }
        }
    }
    if (const json* s = member(o, "collectionScripts")) {
        ScriptPair pair;
        readText(objectOf(*s, "collectionScripts"), "prescript", pair.prescript);
        readText(*s, "postscript", pair.postscript);
        p.collectionScripts = pair;
    }
    readList(o, "folderScripts", p.folderScripts, readFolderScript);
    if (const json* list = member(o, "requests")) {
        if (!list->is_array()) wrongType("requests", *list, "array");
        p.requests.reserve(list->size());
        for (std::size_t i = 0; i < list->size(); ++i) {
            try {
                p.requests.push_back(readRequest(objectOf((*list)[i], "requests")));
            } catch (const RequestShapeError& e) {
                throw DecodeError{"request[" + std::to_string(i) + "]: " + e.text};
            }
        }
    }
    return p;
}

// One JSON value from the stream; text after it is left unread.
json decodeOne(std::istream& in, std::size_t limit) {
    StreamBlocks blocks(in.rdbuf(), limit);
    json doc;
    BoundedDomSax sax(doc, blocks);
    parseBlocks(blocks, sax);
    return doc;
}

std::string formatted(const char* format, const std::string& label, double value) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, label.c_str(), value);
    return buf;
}

const std::set<std::string>& httpMethods() {
    static const std::set<std::string> s{"GET", "POST", "PUT", "DELETE", "PATCH", "HEAD", "OPTIONS", "TRACE"};
    return s;
}
const std::set<std::string>& authTypes() {
    static const std::set<std::string> s{"none",   "bearer", "basic",  "apikey",  "jwt",
                                         "oauth2", "digest", "aws_v4", "inherit", ""};
    return s;
}
const std::set<std::string>& bodyTypes() {
    static const std::set<std::string> s{"none",     "json",    "raw",    "form", "multipart",
                                         "formdata", "graphql", "binary", ""};
    return s;
}

template <typename T>
std::optional<std::string> emptyEnabledKey(const std::vector<T>& items, const char* what) {
    for (std::size_t j = 0; j < items.size(); ++j) {
        if (items[j].enabled && items[j].key.empty())
            return std::string(what) + "[" + std::to_string(j) + "] has empty key";
    }
    return std::nullopt;
}

// Texts about a request that will run but probably not as meant.
void requestWarnings(std::size_t index, const Request& r, std::vector<std::string>& out) {
    const std::string at = "request[" + std::to_string(index) + "]";
    const std::string named = at + " '" + r.name + "': ";
    if (r.name.empty()) out.push_back(at + ": 'name' is empty — results will be harder to read");
    if (r.auth) {
        if (r.auth->type == "bearer" && r.auth->token.empty()) out.push_back(named + "bearer auth has empty token");
        if (r.auth->type == "basic" && r.auth->username.empty()) out.push_back(named + "basic auth has empty username");
        if (r.auth->type == "jwt" && r.auth->secret.empty()) out.push_back(named + "JWT auth has empty secret");
    }
    if (r.body && r.body->type == "none" && !r.body->content.empty()) {
        out.push_back(named + "body type is 'none' but content is not empty");
    }
}

// The request of a "requests" list's element from its text: read straight into the record, or
// where that reader declines, by the JSON library and the decoder, whose errors it throws.
Request requestOfText(const std::string& text) {
    if (auto r = readRequestText(text)) return std::move(*r);
    return readRequest(objectOf(common::parseJson<json>(text), "requests"));
}

// The requests of a payload from standard input, each kept as its JSON text (in a temporary
// file) and decoded again when the run reaches it: held as records, a long payload's requests
// took some three times the room, and the document they were read from as much again while it
// was read.
class JsonRequests final : public RequestSource {
public:
    explicit JsonRequests(std::unique_ptr<SpilledTexts> texts) : texts_(std::move(texts)) {}
    std::size_t size() const override { return texts_->size(); }
    std::variant<Request, std::string> load(std::size_t index) const override {
        auto text = texts_->at(index);
        if (!text) return text.error();
        try {
            Request r = requestOfText(*text);
            ApplyRequestDefaults(r, index);
            return r;
        } catch (const json::exception& e) {
            return std::string(e.what());
        } catch (const DecodeError& e) {
            return e.text;
        } catch (const RequestShapeError& e) {
            return e.text;
        }
    }

private:
    std::unique_ptr<SpilledTexts> texts_;
};

// A "requests" list of the document as its reader took it: each element decoded and checked as
// it was read, then kept as its text.
struct TakenList {
    std::unique_ptr<SpilledTexts> texts = std::make_unique<SpilledTexts>();
    std::optional<std::string> decodeError;  // the first element that would not decode, as the reader says it
    std::optional<std::string> problem;      // the first rule an element breaks, with its place
    std::vector<std::string> warnings;
    std::set<std::string> ids;  // while it is read
};

// Builds the document as the full parser does, but for the elements of its top-level "requests"
// lists (any letter case), which it takes out one by one as each is read: decoded, checked and
// kept as text. An element that is an object is not built at all: its text is read into the
// request record once the parser has checked it. Which of several such lists counts is the
// payload reader's choice, made on the document afterwards, where each stays as an empty list.
class PayloadSax {
public:
    PayloadSax(json& root, StreamBlocks& blocks) : root_(root), dom_(root, true), blocks_(blocks), depth_(blocks) {}

    bool null() { return skipping_ || value(dom_.null()); }
    bool boolean(bool v) { return skipping_ || value(dom_.boolean(v)); }
    bool number_integer(json::number_integer_t v) { return skipping_ || value(dom_.number_integer(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return skipping_ || value(dom_.number_unsigned(v)); }
    bool number_float(json::number_float_t v, const json::string_t& text) {
        return skipping_ || value(dom_.number_float(v, text));
    }
    bool string(json::string_t& v) { return skipping_ || value(dom_.string(v)); }
    bool binary(json::binary_t& v) { return skipping_ || value(dom_.binary(v)); }
    bool start_object(std::size_t n) {
        depth_.open();
        if (skipping_) return true;
        // An element of a list taken is kept as the text it came as, and read from there.
        if (list_ && depth_.depth() == 3) {
            blocks_.beginCopy();
            skipping_ = true;
            return true;
        }
        return dom_.start_object(n);
    }
    bool key(json::string_t& k) {
        if (skipping_) return true;
        if (depth_.depth() == 1) key_ = k;
        return dom_.key(k);
    }
    bool end_object() {
        if (skipping_) {
            const bool element = depth_.depth() == 3;
            depth_.close();
            if (element) {
                skipping_ = false;
                takeText();
            }
            return true;
        }
        const bool ok = dom_.end_object();
        depth_.close();
        return value(ok);
    }
    bool start_array(std::size_t n) {
        if (skipping_) {
            depth_.open();
            return true;
        }
        const bool ok = dom_.start_array(n);
        depth_.open();
        if (depth_.depth() == 2 && root_.is_object() && common::asciiLower(key_) == "requests") {
            list_ = &(lists_[key_] = TakenList{});
        }
        return ok;
    }
    bool end_array() {
        if (skipping_) {
            depth_.close();
            return true;
        }
        if (depth_.depth() == 2) list_ = nullptr;
        const bool ok = dom_.end_array();
        depth_.close();
        return value(ok);
    }
    // Lets go of what only reading needed.
    void finish() {
        for (auto& [k, taken] : lists_) {
            std::set<std::string>().swap(taken.ids);
            taken.texts->finish();
        }
    }

    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
        return dom_.parse_error(position, token, e);
    }

    // The list the payload reader chose, if it is one of those taken.
    TakenList* chosen() {
        const json* list = root_.is_object() ? member(root_, "requests") : nullptr;
        for (auto& [k, taken] : lists_) {
            const auto it = root_.find(k);
            if (list && it != root_.end() && &*it == list) return &taken;
        }
        return nullptr;
    }

private:
    bool value(bool ok) {
        if (ok && list_ && depth_.depth() == 2) take();
        return ok;
    }

    // An element that is no object, read as what it is: it fails as it did.
    void take() {
        json& list = root_[key_];
        json element = std::move(list.back());
        list.erase(list.end() - 1);
        check([&] { return readRequest(objectOf(element, "requests")); });
        list_->texts->add(element.dump(-1, ' ', false, json::error_handler_t::replace));
    }

    // An object element, from the text the parser has checked.
    void takeText() {
        const std::string text = blocks_.endCopy();
        check([&] { return requestOfText(text); });
        list_->texts->add(text);
    }

    // Decodes the element the list takes next and checks it against the rules and for warnings.
    template <class Read>
    void check(Read read) {
        TakenList& taken = *list_;
        const std::size_t index = taken.texts->size();
        const std::string label = "request[" + std::to_string(index) + "]";
        try {
            const Request r = read();
            if (!taken.problem) {
                if (auto e = RequestProblem(r))
                    taken.problem = label + ": " + *e;
                else if (!r.id.empty() && !taken.ids.insert(r.id).second)
                    taken.problem = label + ": duplicate request ID '" + r.id + "'";
            }
            requestWarnings(index, r, taken.warnings);
        } catch (const json::exception& e) {
            if (!taken.decodeError) taken.decodeError = e.what();
        } catch (const DecodeError& e) {
            if (!taken.decodeError) taken.decodeError = e.text;
        } catch (const RequestShapeError& e) {
            if (!taken.problem) taken.problem = label + ": " + e.text;
        }
    }

    json& root_;
    nlohmann::detail::json_sax_dom_parser<json> dom_;
    StreamBlocks& blocks_;
    DepthLimit depth_;
    std::string key_;  // the last key of the top-level object
    std::map<std::string, TakenList> lists_;
    TakenList* list_ = nullptr;  // the list being read
    bool skipping_ = false;      // inside an object element of the list, which is read from its text
};

}  // namespace

std::optional<std::string> AuthProblem(const std::optional<AuthConfig>& auth) {
    if (auth && !authTypes().contains(auth->type)) return "invalid auth type '" + auth->type + "'";
    return std::nullopt;
}

std::optional<std::string> RequestProblem(const Request& r) {
    if (r.method.empty()) return "'method' is required";
    if (!httpMethods().contains(common::asciiUpper(r.method))) return "invalid HTTP method '" + r.method + "'";
    if (r.url.empty()) return "'url' is required";
    if (r.timeout < 0) return formatted("%s'timeout' must be >= 0, got %f", "", r.timeout);
    if (r.receiveTimeout < 0) return formatted("%s'receiveTimeout' must be >= 0, got %f", "", r.receiveTimeout);
    if (auto e = AuthProblem(r.auth)) return e;
    if (r.body && !bodyTypes().contains(r.body->type)) return "invalid body type '" + r.body->type + "'";
    if (auto e = emptyEnabledKey(r.headers, "header")) return e;
    if (auto e = emptyEnabledKey(r.parameters, "parameter")) return e;
    return std::nullopt;
}

std::optional<std::string> Validate(InputPayload& p) {
    if (p.version.empty()) p.version = "1.0";
    if (p.version != "1.0") return "unsupported protocol version '" + p.version + "' (supported: 1.0)";
    if (p.requestCount() == 0) return "'requests' array is required and must not be empty";
    if (!p.mode.empty() && p.mode != "sequential" && p.mode != "parallel") {
        return "'mode' must be 'sequential' or 'parallel', got '" + p.mode + "'";
    }
    if (p.parallelLimit < 0) return "'parallelLimit' must be >= 0, got " + std::to_string(p.parallelLimit);
    if (p.delay < 0) return formatted("%s'delay' must be >= 0, got %f", "", p.delay);
    // A source checked its requests as it was made.
    std::set<std::string> ids;
    for (std::size_t i = 0; i < p.requests.size(); ++i) {
        const std::string label = "request[" + std::to_string(i) + "]";
        if (auto e = RequestProblem(p.requests[i])) return label + ": " + *e;
        const std::string& id = p.requests[i].id;
        if (!id.empty() && !ids.insert(id).second) return label + ": duplicate request ID '" + id + "'";
    }
    return std::nullopt;
}

std::vector<std::string> Warn(const InputPayload& p) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < p.requests.size(); ++i) requestWarnings(i, p.requests[i], out);
    return out;
}

void ApplyDefaults(InputPayload& p) {
    if (p.mode.empty()) p.mode = "sequential";
    if (p.parallelLimit == 0) p.parallelLimit = 5;
    for (std::size_t i = 0; i < p.requests.size(); ++i) ApplyRequestDefaults(p.requests[i], i);
}

void ApplyRequestDefaults(Request& r, std::size_t index) {
    if (r.timeout == 0) r.timeout = 30;
    if (r.id.empty()) r.id = "req_" + std::to_string(index);
}

std::variant<nlohmann::json, std::string> DecodeOneDocument(std::istream& in, std::size_t limit) {
    try {
        return decodeOne(in, limit);
    } catch (const json::exception& e) {
        return std::string(e.what());
    }
}

std::variant<InputPayload, std::string> ReadPayloadDocument(const nlohmann::json& doc) {
    try {
        return readPayload(doc);
    } catch (const json::exception& e) {
        return std::string(e.what());
    } catch (const DecodeError& e) {
        return e.text;
    }
}

PayloadResult ParseStdinWithLogger(std::istream& in, logger::Logger& log, std::size_t limit) {
    log.Debug("Parsing stdin");
    InputPayload payload;
    TakenList* taken = nullptr;
    json doc;
    StreamBlocks blocks(in.rdbuf(), limit);
    PayloadSax sax(doc, blocks);
    try {
        parseBlocks(blocks, sax);
        sax.finish();
        payload = readPayload(doc);
        taken = sax.chosen();
        if (taken && taken->decodeError) return "failed to parse stdin JSON: " + *taken->decodeError;
    } catch (const json::exception& e) {
        return std::string("failed to parse stdin JSON: ") + e.what();
    } catch (const DecodeError& e) {
        return "failed to parse stdin JSON: " + e.text;
    }
    doc = nullptr;
    if (taken && taken->texts->size() > 0)
        payload.requestSource = std::make_shared<JsonRequests>(std::move(taken->texts));
    if (auto problem = Validate(payload)) return *problem;
    if (taken && taken->problem) return *taken->problem;
    for (const auto& w : Warn(payload)) log.Warn(w);
    if (taken)
        for (const auto& w : taken->warnings) log.Warn(w);
    ApplyDefaults(payload);
    log.Debug("Stdin parsed", {logger::Int("requestCount", static_cast<std::int64_t>(payload.requestCount())),
                               logger::Int("variableCount", static_cast<std::int64_t>(payload.variables.size()))});
    return payload;
}

}  // namespace tolvo::cli::config
