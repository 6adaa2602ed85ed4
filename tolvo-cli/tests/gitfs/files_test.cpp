// The support files and hashes of a git sync directory, and the YAML text of entity files.
#include <gtest/gtest.h>

#include <set>

#include "internal/export/yaml_emitter.h"
#include "internal/gitfs/entity_reader.h"
#include "internal/gitfs/entity_writer.h"
#include "internal/gitfs/git_export.h"
#include "internal/gitfs/hash_map.h"
#include "internal/gitfs/secrets_files.h"
#include "testing/temp_dir.h"

namespace tolvo::cli::gitfs {
namespace {

using testkit::TempDir;

TEST(SecretsFiles, EnvValuesReadBackAsWritten) {
    TempDir dir;
    const SecretsMap secrets = {
        {"PLAIN", " #x"}, {"JSON", "{\"a\":\"b\"}"}, {"LINES", "one\r\ntwo"}, {"ESC", "a\\n\"b"}, {"EMPTY", ""}};
    ASSERT_TRUE(WriteEnvFile(dir.path().string(), secrets));
    EXPECT_EQ(testkit::readFile(dir.file(".env")),
              "EMPTY=\nESC=\"a\\\\n\\\"b\"\nJSON=\"{\\\"a\\\":\\\"b\\\"}\"\nLINES=\"one\\ntwo\"\nPLAIN= #x\n");
    const auto back = ReadEnvFile(dir.path().string());
    ASSERT_TRUE(back) << back.error();
    SecretsMap want = secrets;
    want["LINES"] = "one\ntwo";
    EXPECT_EQ(*back, want);
}

TEST(SecretsFiles, EnvReadingRules) {
    TempDir dir;
    dir.write(".env", "# comment\n\nA = b \nexport X=1\nQ=\"\"\nR=\"\nD=1\nD=2\nnoequals\n");
    const auto read = ReadEnvFile(dir.path().string());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, (SecretsMap{{"A ", " b"}, {"export X", "1"}, {"Q", ""}, {"R", "\""}, {"D", "2"}}));
    EXPECT_TRUE(ReadEnvFile(dir.file("none").string())->empty());
}

TEST(HashMap, HashesAndReading) {
    TempDir dir;
    EXPECT_EQ(ComputeContentHash(""), "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const auto file = dir.write("f.yaml", "a: 1\n");
    EXPECT_EQ(*ComputeFileHash(file.string()), ComputeContentHash("a: 1\n"));
    EXPECT_NE(ComputeContentHash("a: 1\r\n"), ComputeContentHash("a: 1\n"));
    const auto only = dir.write("v.json", R"({"version":1})");
    EXPECT_EQ(hashMapJson(ReadHashMap(only.string())).dump(), R"({"version":1,"files":{}})");
    EXPECT_TRUE(ReadHashMap(dir.write("n.json", R"({"files":null})").string()).Files.empty());
    EXPECT_TRUE(ReadHashMap(dir.write("bad.json", "not json").string()).Files.empty());
    EXPECT_EQ(ReadHashMap(dir.file("missing").string()).Version, 1);
    EXPECT_EQ(userFriendlyParseError("/a/b.yaml: missing required field \"id\"", "/a/b.yaml"),
              "missing required field \"id\"");
    EXPECT_EQ(userFriendlyParseError("parse /a/b.yaml: bad", "/a/b.yaml"), "parse /a/b.yaml: bad");
}

TEST(YamlText, ScalarsThatWouldReadAsAnotherTypeAreQuoted) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"", "\"\""},
        {"123", "\"123\""},
        {"true", "\"true\""},
        {"off", "\"off\""},
        {"null", "\"null\""},
        {"2024-01-01", "\"2024-01-01\""},
        {"1e3", "\"1e3\""},
        {"{{x}}", "'{{x}}'"},
        {"a: b", "'a: b'"},
        {"it's #1", "'it''s #1'"},
        {"a #b", "'a #b'"},
        {" lead", "' lead'"},
        {"tab\there", "\"tab\\there\""},
        {"https://x/y?z=1", "https://x/y?z=1"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(exporter::yamlScalarText(in), want) << in;
    exporter::YamlNode doc = exporter::YamlNode::map();
    doc.add("num", exporter::YamlNode::real(1e6))
        .add("m", exporter::YamlNode::real(2.5e-05))
        .add("l", exporter::YamlNode::list());
    doc.add("keep", exporter::YamlNode::str("a\n\n")).add("cr", exporter::YamlNode::str("a\r\nb"));
    EXPECT_EQ(exporter::emitYaml(doc), "num: 1e+06\nm: 2.5e-05\nl: []\nkeep: |+\n    a\n\ncr: \"a\\r\\nb\"\n");
}

TEST(EntityWriter, TextsSurviveTheRoundTrip) {
    TempDir dir;
    RequestExport r{.ID = 7, .Name = "  odd: name #1", .Method = "GET", .URL = "{{u}}"};
    r.Description = "line\n  indented\n\n";
    r.Prescript = " starts with a blank\nand more";
    r.Postscript = "ends with blanks   \nx  ";
    r.BodyType = "raw";
    r.BodyData = "yes";  // not a JSON object: kept as the text
    std::set<std::string> taken;
    SecretSink sink;
    const MarshaledFile file = MarshalRequest("", taken, r, sink);
    EXPECT_EQ(file.path, "GET_odd-name-1.yaml");
    const auto path = dir.write(file.path, file.bytes);
    const auto back = ReadRequest(path.string());
    ASSERT_TRUE(back) << back.error() << "\n" << file.bytes;
    EXPECT_EQ(back->request.Name, r.Name);
    EXPECT_EQ(back->request.Description, r.Description);
    EXPECT_EQ(back->request.Prescript, r.Prescript);
    EXPECT_EQ(back->request.Postscript, r.Postscript);
    EXPECT_EQ(back->request.BodyData, "yes");
    // A method from outside never turns the file name into a path.
    std::set<std::string> other;
    EXPECT_EQ(MarshalRequest("d", other, RequestExport{.Name = "x", .Method = "../../GET"}, sink).path, "d/GET_x.yaml");
}

}  // namespace
}  // namespace tolvo::cli::gitfs

namespace tolvo::cli::gitfs {
namespace {

TEST(AuthWarning, PlaintextCredentialsOnlyAtTheTopLevel) {
    const std::pair<std::pair<const char*, const char*>, bool> cases[] = {
        {{"bearer", R"({"bearerToken":"{{token}}"})"}, false},
        {{"bearer", R"({"bearerToken":"  {{token}} "})"}, false},
        {{"bearer", R"({"bearerToken":"abc"})"}, true},
        {{"basic", R"({"password":""})"}, false},
        {{"basic", R"({"password":"   "})"}, true},
        {{"oauth2", R"({"oauth2":{"clientSecret":"plain"}})"}, false},
        {{"inherit", R"({"token":"plain"})"}, false},
        {{"none", R"({"token":"plain"})"}, false},
        {{"bearer", "not json"}, false},
    };
    for (const auto& [input, warns] : cases) {
        const auto w = checkAuthWarning("request", "R", input.first, input.second);
        EXPECT_EQ(w.has_value(), warns) << input.first << " " << input.second;
        if (w) {
            EXPECT_EQ(w->message, std::string("has auth type \"") + input.first +
                                      "\" with plaintext credentials. Use {{variables}} instead of hardcoded secrets.");
        }
    }
}

}  // namespace
}  // namespace tolvo::cli::gitfs
