/*
 * Checks what the entity readers make of YAML files: the values, defaults, repairs and exact error
 * texts. Each test writes small files into a temporary directory and reads them back. The later
 * tests compare two readings instead of stating values: id lists written in block style against
 * inline, and the quick YAML tree against yaml-cpp alone. For the latter, fieldsOf flattens a
 * result or its error into one string, and bothWays flips a shared switch between two reads and
 * turns it on again.
 */
#include "internal/gitfs/entity_reader.h"

#include <gtest/gtest.h>

#include "common/json/ordered_json.h"
#include "internal/convert/yaml_tree.h"
#include "testing/temp_dir.h"

namespace tolvo::cli::gitfs {
namespace {

using testkit::TempDir;

// Works for the result of any reader. The marker turns an unexpected success into a readable
// mismatch against the expected message.
std::string errorOf(const auto& result) {
    return result ? std::string("<no error>") : result.error();
}

TEST(EntityReader, ReadsIdsAsNumbersOrTextsAndRefusesBadOnes) {
    TempDir dir;
    const auto plain = dir.write("a.yaml", "id: 3016223108072734720\nversion: 1\nname: A\n").string();
    const auto quotedId = dir.write("b.yaml", "id: \"3016223108072734720\"\nversion: 1\nname: B\n").string();
    ASSERT_TRUE(ReadCollection(plain));
    EXPECT_EQ(ReadCollection(plain)->ID, 3016223108072734720);
    // Quoted and plain forms must give the same number, since files may hold either.
    EXPECT_EQ(ReadCollection(quotedId)->ID, 3016223108072734720);

    // The line stands first in the file, in the place of the id, so a case can also leave the id
    // out.
    struct Case {
        const char* idLine;
        std::string message;
    };
    // Twenty nines are all digits but exceed the 64-bit maximum, so they get the message on size,
    // not the one on invalid numbers. An empty text counts as a bad number, not as a missing
    // field.
    const Case cases[] = {
        {"id: \"12a\"",
         "\"id\" value \"12a\" is not a valid number — IDs must be numeric (e.g. \"3016223108072734720\")"},
        {"id: \"99999999999999999999\"",
         "\"id\" value \"99999999999999999999\" is too large — IDs must be 19 digits or fewer (max "
         "9223372036854775807). "
         "Check that the ID wasn't accidentally edited"},
        {"id: true", "\"id\" has unexpected type — expected a numeric ID"},
        {"id: \"\"", "\"id\" value \"\" is not a valid number — IDs must be numeric (e.g. \"3016223108072734720\")"},
        {"name: x", "missing required field \"id\""},
    };
    for (const auto& c : cases) {
        // The same file is overwritten for each case, and its path opens each message.
        const auto path = dir.write("c.yaml", std::string(c.idLine) + "\nversion: 1\n").string();
        EXPECT_EQ(errorOf(ReadCollection(path)), path + ": " + c.message) << c.idLine;
    }
}

TEST(EntityReader, RefusesConflictsMissingVersionAndBadYamlWithItsLine) {
    TempDir dir;
    // The marker sits inside a quoted value of valid YAML, so it is found in the raw text and
    // parsing would not have complained. This message ends with the path, where the others begin
    // with it.
    const auto conflicted = dir.write("x.yaml", "id: 1\nversion: 1\nprescript: \"<<<<<<< HEAD\"\n").string();
    EXPECT_EQ(errorOf(ReadRequest(conflicted)), "git conflict markers detected in " + conflicted);
    const auto noVersion = dir.write("y.yaml", "id: 1\nname: n\n").string();
    EXPECT_EQ(errorOf(ReadFolder(noVersion)), noVersion + ": missing required field \"version\"");
    // Any version number will do as long as the field is there. A parent of "0" also counts as
    // present, while the file after this one fails for lacking the field.
    const auto seven = dir.write("f.yaml", "id: 1\nversion: 7\nparentCollectionId: \"0\"\n").string();
    EXPECT_TRUE(ReadFolder(seven));
    const auto noParent = dir.write("g.yaml", "id: 1\nversion: 1\n").string();
    EXPECT_EQ(errorOf(ReadFolder(noParent)), noParent + ": missing required field \"parentCollectionId\"");
    const auto broken = dir.write("z.yaml", "id: 1\nversion: 1\nname: [unclosed\n").string();
    const std::string error = errorOf(ReadCollection(broken));
    // Only the frame of the message and the mention of a line are fixed; the wording between them
    // is left to the parser.
    EXPECT_TRUE(error.starts_with("parse " + broken + ": ")) << error;
    EXPECT_NE(error.find("line"), std::string::npos) << error;
    // The YAML is well formed, but the value is no boolean. The error must still point at the
    // third line, where it stands.
    const auto wrongKind = dir.write("w.yaml", "id: 1\nversion: 1\nisHidden: maybe\n").string();
    EXPECT_NE(errorOf(ReadCollection(wrongKind)).find("line 3"), std::string::npos);
}

TEST(EntityReader, RequestRepairsMethodAndBodyTypeWithWarnings) {
    TempDir dir;
    // The method is present but empty, and "Raw" differs from the known type by its capital alone.
    // An empty collectionId means no collection here, whereas an empty id is an error.
    const auto path = dir.write("r.yaml",
                                "id: \"5\"\nversion: 1\nname: List\nmethod: \"\"\nbodyType: Raw\ncollectionId: \"\"\n"
                                "headers:\n    - key: A\n      value: b\n")
                          .string();
    const auto read = ReadRequest(path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->request.Method, "GET");
    EXPECT_EQ(read->request.BodyType, "none");
    EXPECT_FALSE(read->request.CollectionId);
    // Stops the test before the indexing below could run past the end. The order is fixed as well:
    // method first, then body type.
    ASSERT_EQ(read->warnings.size(), 2u);
    EXPECT_EQ(read->warnings[0], "Request \"List\" has no HTTP method — defaulting to GET.");
    EXPECT_EQ(read->warnings[1], "Request \"List\" has an unrecognized body type \"Raw\" — defaulting to none.");
    ASSERT_EQ(read->request.Headers.size(), 1u);
    // A header that does not say isEnabled is read as disabled.
    EXPECT_FALSE(read->request.Headers[0].IsEnabled);
}

TEST(EntityReader, RebuildsTheBodyJsonFromItsMapping) {
    TempDir dir;
    const auto path = dir.write("r.yaml",
                                "id: 1\nversion: 1\nmethod: POST\nbodyType: raw\nbodyContentType: XML\n"
                                "bodyData:\n    rawXML: <a/>\n")
                          .string();
    const auto read = ReadRequest(path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(
        read->request.BodyData,
        R"({"activeRawContentType":"xml","binaryContentType":"","binaryFileName":"","formDataFields":[],"graphqlQuery":"",)"
        R"("graphqlVariables":"{}","rawHTML":"","rawJSON":"","rawJavaScript":"","rawText":"","rawXML":"\u003ca/\u003e",)"
        R"("urlEncodedFields":[]})");
    // An empty mapping gives no JSON at all rather than an object of defaults, and a bare number
    // is dropped without an error.
    const auto empty = dir.write("e.yaml", "id: 1\nversion: 1\nbodyData: {}\n").string();
    EXPECT_EQ(ReadRequest(empty)->request.BodyData, "");
    const auto number = dir.write("n.yaml", "id: 1\nversion: 1\nbodyData: 123\n").string();
    EXPECT_EQ(ReadRequest(number)->request.BodyData, "");
}

TEST(EntityReader, EnvironmentAndPresetDefaults) {
    TempDir dir;
    const auto env = dir.write("environments/dev.yaml",
                               "id: \"2\"\nversion: 1\nname: dev\nvariables:\n    - id: abc\n      key: K\n")
                         .string();
    const auto e = ReadEnvironment(env);
    ASSERT_TRUE(e) << e.error();
    ASSERT_EQ(e->Variables.size(), 1u);
    // A variable id that is no number becomes 0, while the same mistake in the id of an entity
    // stops the read.
    EXPECT_EQ(e->Variables[0].ID, 0);
    EXPECT_FALSE(e->Variables[0].Enabled);

    const auto col = dir.write("c.yaml", "id: 1\nversion: 1\nvariables:\n    - key: v\n").string();
    // The default differs by owner: without an enabled field, a collection variable is on and the
    // environment variable above is off.
    EXPECT_TRUE(ReadCollection(col)->Variables.at(0).Enabled);

    const auto preset =
        dir.write("p.yaml", "id: 1\nversion: 3\nselectedRequestIds:\n    - \"4\"\n    - null\n").string();
    // The index in the message counts from zero, so the null in second place is [1].
    EXPECT_EQ(errorOf(ReadRunnerPreset(preset)),
              preset + ": \"selectedRequestIds[1]\" has unexpected type — expected a numeric ID");
    // An explicit null for the collection is accepted, and one list may mix quoted and plain ids.
    const auto good = dir.write("q.yaml", "id: 1\nversion: 3\ncollectionId: null\nrequestOrder: [\"4\", 5]\n").string();
    const auto p = ReadRunnerPreset(good);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->Version, 3);
    EXPECT_EQ(p->RequestOrder, (std::vector<std::int64_t>{4, 5}));
}

}  // namespace
}  // namespace tolvo::cli::gitfs

namespace tolvo::cli::gitfs {
namespace {

// A preset's id lists one per line, as the export writes them, read as the same lists written
// inline: the same ids in the same order, or the same error.
TEST(EntityReader, APresetsIdListsOnePerLineReadAsTheSameListsInline) {
    TempDir dir;
    // Items are raw YAML tokens with their quotes, so a case decides how each id is spelled. The
    // indent is what stands before each dash.
    struct Case {
        std::vector<std::string> selected, order;
        std::string indent = "    ";
    };
    // No expected ids are given, as the inline form is the measure; this lets failing items such
    // as "12a" or null stand beside good ones. An empty list becomes a key with nothing after it
    // in one form and [] in the other, and both must read alike.
    const Case cases[] = {
        {{"\"102\"", "\"100\"", "\"101\""}, {"\"101\""}},
        {{"4", "\"5\"", "3016223108072734720"}, {}, "  "},
        {{"\"0\"", "-2", "007"}, {"\"7\""}},
        {{"\"4\"", "\"12a\""}, {}},
        {{"\"99999999999999999999\""}, {}},
        {{"\"a b\""}, {}},
        {{"\"4\"", "null"}, {}},
        {{"'4'", "5"}, {"6"}},
        {{}, {"\"4\""}},
    };
    // Reuses one file name so that the path inside an error is the same for both forms. Ids and
    // error travel in one tuple, so a single comparison covers success and failure.
    const auto read = [&](const std::string& text) {
        const auto p = ReadRunnerPreset(dir.write("p.runner.yaml", text).string());
        if (!p) return std::make_tuple(std::vector<std::int64_t>{}, std::vector<std::int64_t>{}, p.error());
        return std::make_tuple(p->SelectedRequestIds, p->RequestOrder, std::string());
    };
    for (const auto& c : cases) {
        std::string lines, inline_;
        // Appends the same items to both texts: 4 and 5 become two dashed lines in one and [4, 5]
        // in the other.
        const auto list = [&](const char* key, const std::vector<std::string>& items) {
            lines += std::string(key) + ":\n";
            inline_ += std::string(key) + ": [";
            for (std::size_t i = 0; i < items.size(); ++i) {
                lines += c.indent + "- " + items[i] + "\n";
                inline_ += (i ? ", " : "") + items[i];
            }
            inline_ += "]\n";
        };
        const std::string head = "# Tolvo Runner Preset\n\nid: \"5\"\nversion: 1\nname: p\nexecutionMode: sequential\n";
        list("selectedRequestIds", c.selected);
        list("requestOrder", c.order);
        const auto expected = read(head + inline_ + "sortOrder: 0\n");
        // Here a further key ends the last list; in the next check the end of the file does. A
        // reader of block lists has to stop properly in both places.
        EXPECT_EQ(read(head + lines + "sortOrder: 0\n"), expected) << lines;
        EXPECT_EQ(read(head + "sortOrder: 0\n" + lines), expected) << "at the end:\n" << lines;
    }
}

// Every field of what a reader gave, or its error.
std::string fieldsOf(const Result<RequestRead>& r) {
    if (!r) return "error: " + r.error();
    // From here the fields are laid out by hand, so a field added to RequestExport is compared
    // only once it is listed here too.
    const RequestExport& q = r->request;
    tolvo::common::OrderedJson j;
    // Serves headers and parameters alike, as both are lists of HeaderExport.
    const auto pairs = [](const std::vector<HeaderExport>& list) {
        tolvo::common::OrderedJson out = tolvo::common::OrderedJson::array();
        for (const auto& h : list) out.push_back({h.ID, h.Key, h.Value, h.IsEnabled, h.IsSecret, h.Order});
        return out;
    };
    tolvo::common::OrderedJson vars = tolvo::common::OrderedJson::array();
    for (const auto& v : q.Variables) vars.push_back({v.ID, v.Key, v.Value, v.Order, v.Enabled});
    // Ids that are not set become null, which keeps them distinct from an id of 0.
    j["fields"] = {q.ID,
                   q.Name,
                   q.Method,
                   q.URL,
                   q.CollectionId ? tolvo::common::OrderedJson(*q.CollectionId) : nullptr,
                   q.FolderId ? tolvo::common::OrderedJson(*q.FolderId) : nullptr,
                   q.BodyType,
                   q.BodyContentType,
                   q.BodyData,
                   q.AuthType,
                   q.IsAuthOverridden,
                   q.AuthConfigData,
                   q.Prescript,
                   q.Postscript,
                   q.SkipParentScripts,
                   q.SortOrder,
                   q.Description};
    j["headers"] = pairs(q.Headers);
    j["parameters"] = pairs(q.Parameters);
    j["variables"] = vars;
    // The warnings belong to the comparison, so a repair made silently in one of the two ways
    // shows up as a difference.
    j["warnings"] = r->warnings;
    // The replace handler is needed for the case with a stray 0xFF byte: by default dump() throws
    // on invalid UTF-8, and the comparison would not be reached.
    return j.dump(-1, ' ', false, tolvo::common::OrderedJson::error_handler_t::replace);
}

// The id lists go in whole, so their order counts. This dump() is the strict one, so names and
// descriptions must be valid UTF-8.
std::string fieldsOf(const Result<RunnerPresetExport>& p) {
    if (!p) return "error: " + p.error();
    return tolvo::common::OrderedJson{p->ID,
                                      p->Name,
                                      p->Description,
                                      p->CollectionId ? tolvo::common::OrderedJson(*p->CollectionId) : nullptr,
                                      p->FolderId ? tolvo::common::OrderedJson(*p->FolderId) : nullptr,
                                      p->ExecutionMode,
                                      p->DelayBetweenRequests,
                                      p->ParallelLimit,
                                      p->IsDefault,
                                      p->SelectedRequestIds,
                                      p->RequestOrder,
                                      p->SortOrder,
                                      p->Version}
        .dump();
}

// Type is included because environment variables have one, unlike the request variables above.
std::string fieldsOf(const Result<EnvironmentExport>& e) {
    if (!e) return "error: " + e.error();
    tolvo::common::OrderedJson vars = tolvo::common::OrderedJson::array();
    for (const auto& v : e->Variables) vars.push_back({v.ID, v.Key, v.Value, v.Type, v.Enabled});
    return tolvo::common::OrderedJson{e->ID, e->Name, vars}.dump();
}

// Of the variables, the number alone is compared.
std::string fieldsOf(const Result<FolderExport>& f) {
    if (!f) return "error: " + f.error();
    return tolvo::common::OrderedJson{f->ID,
                                      f->ParentCollectionId,
                                      f->ParentFolderId ? tolvo::common::OrderedJson(*f->ParentFolderId) : nullptr,
                                      f->Name,
                                      f->SortOrder,
                                      f->AuthType,
                                      f->IsAuthOverridden,
                                      f->AuthConfigData,
                                      f->Prescript,
                                      f->Postscript,
                                      f->Variables.size()}
        .dump();
}

// Reads with the quick tree and with yaml-cpp alone, and gives both.
template <typename Read>
std::pair<std::string, std::string> bothWays(Read read) {
    // Relies on the quick tree being switched on at entry. The result becomes text at once, and
    // the type that read returns picks the fieldsOf overload.
    const std::string quick = fieldsOf(read());
    convert::SetQuickYamlTree(false);
    const std::string full = fieldsOf(read());
    // The switch outlives this call, so it must be on again for the next case; otherwise the first
    // read there would use yaml-cpp as well and the two would agree trivially.
    convert::SetQuickYamlTree(true);
    return {quick, full};
}

// The quick tree reads every request file as yaml-cpp did, field for field, with the same
// warnings and the same errors (lines included).
TEST(EntityReader, TheQuickTreeReadsEveryRequestFileAsYamlCppDid) {
    TempDir dir;
    const std::string head = "# Tolvo Request\n\nid: \"3016223108072734820\"\nversion: 1\n";
    // Besides ordinary requests, the bodies try what a simplified reader could get wrong: block
    // and folded texts, flow mappings, anchors, tags, repeated keys, CRLF line ends, comments and
    // invalid bytes. Others put a wrong kind of value in a field, such as 18446744073709551615,
    // which is 2^64 - 1 and too large for a signed id. Many of them may end in an error; what
    // counts is that both ways give the same one.
    for (const std::string body : {
             "name: item\nmethod: GET\nurl: http://h/x?a=1&b={{v}}\nsortOrder: 17.5\ndescription: \"\"\n"
             "collectionId: \"1\"\nfolderId: \"2\"\nparameters:\n  - id: \"p1\"\n    key: page\n    value: \"1\"\n"
             "    isEnabled: true\n    order: 0\nheaders:\n  - id: 7\n    key: Accept\n    value: application/json\n"
             "    isEnabled: true\n    isSecret: false\n    order: 1\nbodyType: raw\nbodyContentType: JSON\n"
             "bodyData:\n  rawJSON: \"{\\\"id\\\": \\\"17\\\"}\"\nauthType: bearer\nisAuthOverridden: true\n"
             "authConfigData: '{\"token\":\"t\"}'\nprescript: \"\"\npostscript: |\n  lumo.test('a', () => {});\n"
             "skipParentScripts: false\nvariables:\n  - id: v1\n    key: k\n    value: v\n    order: 0\n",
             "name: \"\"\nmethod: \"\"\nbodyType: Raw\n",
             "name: n\nbodyType: graphql\nbodyData:\n  graphqlQuery: |-\n    { a }\n  graphqlVariables: \"{}\"\n",
             "name: n\nbodyType: form_data\nbodyData:\n  formDataFields:\n    - key: a\n      value: 1\n"
             "      enabled: yes\n    - {key: b, value: \"x<y&z\"}\n",
             "name: n\nbodyData: {}\n",
             "name: n\nbodyData: 5\n",
             "name: n\nbodyData: \"5\"\n",
             "name: n\nbodyData: plain text\n",
             "name: n\nbodyData:\n  rawXML: <a/>\nbodyContentType: XML\n",
             "name: n\nsortOrder: 1e3\nheaders: []\nparameters: []\nvariables: []\n",
             "name: n\nsortOrder: .inf\n",
             "name: n\nsortOrder: \"3\"\n",
             "name: n\nsortOrder: x\n",
             "name: n\nheaders: x\n",
             "name: n\nheaders:\n  - 1\n",
             "name: n\nheaders:\n  -\n  - key: a\n",
             "name: n\nheaders:\n  - key: [a]\n",
             "name: n\nisAuthOverridden: yes\n",
             "name: n\nisAuthOverridden: \"true\"\n",
             "name: n\nfolderId: \"\"\ncollectionId: ~\n",
             "name: n\nfolderId: 12a\n",
             "name: n\nfolderId: 1.9\n",
             "name: n\nfolderId: 18446744073709551615\n",
             "name: n\nfolderId: [1]\n",
             "name: [n]\n",
             "name: n\nname: m\n",
             "name: \"tab\\tand \\u00e9\"\nurl: 'it''s'\n",
             "name: n\nprescript: >\n  folded\n  text\n\n  kept\n",
             "name: n\r\nmethod: POST\r\npostscript: |\r\n  a\r\n  b\r\n",
             "name: n\nmethod: POST # a comment\n",
             "name: \xc3\xa9\xe2\x82\xac\n",
             "name: bad \xff byte\n",
             "name: &a n\nurl: *a\n",
             "name: !!str 12\n",
             "name: n\nurl: [unclosed\n",
             "- a\n- b\n",
             "just text\n",
         }) {
        const auto path = dir.write("GET_x.yaml", head + body).string();
        // Both reads open the same path, so a path quoted in an error cannot make the two differ.
        const auto [quick, full] = bothWays([&] { return ReadRequest(path); });
        EXPECT_EQ(quick, full) << body;
    }
    // These stand without the common head, which would hide the checks on id and version: an empty
    // file, one of the two missing, or a value of the wrong kind.
    for (const char* whole : {"", "id: 1\n", "version: 1\n", "id: 1\nversion: [1]\n", "id: 1\nversion: x\n",
                              "id: true\nversion: 1\n", "id: 1\nversion: ~\n"}) {
        const auto path = dir.write("GET_y.yaml", whole).string();
        const auto [quick, full] = bothWays([&] { return ReadRequest(path); });
        EXPECT_EQ(quick, full) << whole;
    }
}

TEST(EntityReader, TheQuickTreeReadsPresetsEnvironmentsAndFoldersAsYamlCppDid) {
    TempDir dir;
    // After one complete preset come a null in an inline list, a bad id in a block list, a single
    // text where a list belongs, and limits that are a fraction or a word.
    for (const std::string text : {
             "id: \"5\"\nversion: 2\nname: p\ndescription: d\ncollectionId: \"1\"\nfolderId: null\n"
             "executionMode: parallel\ndelayBetweenRequests: 0.5\nparallelLimit: 8\nisDefault: true\n"
             "selectedRequestIds:\n    - \"3\"\n    - 4\n    - \"-2\"\nrequestOrder: []\nsortOrder: 1\n",
             "id: \"5\"\nversion: 1\nselectedRequestIds: [\"1\", null]\n",
             "id: \"5\"\nversion: 1\nselectedRequestIds:\n  - \"12a\"\n",
             "id: \"5\"\nversion: 1\nparallelLimit: 2.7\nselectedRequestIds: \"1\"\n",
             "id: \"5\"\nversion: 1\nparallelLimit: many\n",
         }) {
        const auto path = dir.write("p.runner.yaml", text).string();
        const auto [quick, full] = bothWays([&] { return ReadRunnerPreset(path); });
        EXPECT_EQ(quick, full) << text;
    }
    // The second text gives a mapping where the list of variables belongs. The first mixes full
    // variables with ones that lack an id or have one that is no number.
    for (const std::string text : {
             "id: \"9\"\nversion: 1\nname: Dev\nvariables:\n  - id: \"1\"\n    key: a\n    value: x\n"
             "    type: default\n    enabled: true\n  - key: s\n    type: secret\n  - id: abc\n    key: b\n",
             "id: \"9\"\nversion: 1\nvariables: {}\n",
         }) {
        const auto path = dir.write("dev.yaml", text).string();
        const auto [quick, full] = bothWays([&] { return ReadEnvironment(path); });
        EXPECT_EQ(quick, full) << text;
    }
    // The parent collection is given, absent and empty in turn, because a folder without that
    // field is refused and the refusal must read the same both ways.
    for (const std::string text : {
             "id: \"2\"\nversion: 1\nname: F\nsortOrder: 3\nparentCollectionId: \"1\"\nparentFolderId: \"4\"\n"
             "authType: none\nisAuthOverridden: false\nauthConfigData: \"\"\nprescript: \"\"\npostscript: x\n"
             "variables: []\n",
             "id: \"2\"\nversion: 1\n",
             "id: \"2\"\nversion: 1\nparentCollectionId: \"\"\n",
         }) {
        const auto path = dir.write("folder.yaml", text).string();
        const auto [quick, full] = bothWays([&] { return ReadFolder(path); });
        EXPECT_EQ(quick, full) << text;
    }
}

}  // namespace
}  // namespace tolvo::cli::gitfs
