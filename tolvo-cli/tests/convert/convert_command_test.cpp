/*
 * Runs the built tolvo-cli as a separate process and checks what a user or a script would see: the
 * exit code, the messages on standard error and the output on standard output. Input comes from
 * fixture files, from documents written into a temporary directory, or from standard input. A
 * typical test calls cli, stops if the exit code is not 0, decodes the output with streamLines and
 * picks the lines of one type with linesOfType. Some tests write the exchange file made by "--to
 * tolvo" to disk and convert it again, to see what survives the round trip. The tests share no
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <map>

#include "cli_run.h"
#include "testing/temp_dir.h"

namespace {

using namespace convert_tests;
using nlohmann::json;

// Requests are looked up by their place in the stream, so adding or moving one in the fixture
// shifts the indexes used here, as well as the counts in the summary.
TEST(ConvertCommand, PostmanCollectionBecomesTheEntityStream) {
    const auto r = cli({"convert", fixture("postman_collection.json")});
    // ASSERT ends the test here and prints the tool's own message; with EXPECT the test would go
    // on to decode output that a failed run may not have written.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Messages go to standard error, which leaves standard output as nothing but JSON lines that
    // streamLines can decode.
    EXPECT_NE(r.err.find("Detected format: postman\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Warning:"), std::string::npos) << "the file body is kept as its file";
    const auto lines = streamLines(r.out);
    // Both r.out.back() and lines.back() below need a non-empty value, so an empty stream has to
    // end the test at this point.
    ASSERT_FALSE(lines.empty());
    // streamLines also accepts a last line without a line break, so the closing one needs a check
    // of its own.
    EXPECT_EQ(r.out.back(), '\n');

    // at(0) throws if the stream has no line of this type, and the test then fails with an
    // exception; [0] on an empty vector would be undefined behaviour.
    const auto collection = linesOfType(lines, "collection").at(0);
    EXPECT_EQ(collection["name"], "Shop API");
    EXPECT_EQ(collection["data"]["authType"], "apiKey");
    EXPECT_EQ(collection["data"]["prescript"], "console.log('collection');");
    EXPECT_EQ(collection["data"]["sortOrder"], 1);
    ASSERT_EQ(collection["data"]["variables"].size(), 3u);
    // The expected value is text: a JSON number of the same size would not compare equal to it.
    EXPECT_EQ(collection["data"]["variables"][1]["value"], "1e+06");

    const auto folders = linesOfType(lines, "folder");
    ASSERT_EQ(folders.size(), 1u);  // the empty folder is dropped
    EXPECT_EQ(folders[0]["data"]["authType"], "bearer");
    // Parent links are compared with the id found in the same stream, not with a fixed text, so
    // the check holds whatever ids the conversion hands out.
    EXPECT_EQ(folders[0]["data"]["parentCollectionId"], collection["id"]);
    EXPECT_EQ(folders[0]["data"]["postscript"], "pm.test('ok', () => {});\n// end");

    const auto requests = linesOfType(lines, "request");
    ASSERT_EQ(requests.size(), 6u);
    const auto& list = requests[0]["data"];
    EXPECT_EQ(list["parentFolderId"], folders[0]["id"]);
    EXPECT_EQ(list["method"], "GET");
    EXPECT_EQ(list["url"], "{{baseUrl}}/orders");
    // It has no auth of its own: it inherits its folder's, and its line says so.
    EXPECT_EQ(list["authType"], "inherit");
    EXPECT_EQ(list["isAuthOverridden"], false);
    ASSERT_EQ(list["parameters"].size(), 2u);
    // A row that is switched off stays in the list with its flag set to false; it is not dropped.
    EXPECT_EQ(list["parameters"][1]["isEnabled"], false);
    EXPECT_EQ(list["headers"][1]["isEnabled"], false);
    // Only the length of a row id is checked here. That ids repeat from run to run and differ
    // within a stream is left to TheSameFileConvertsToTheSameStream.
    EXPECT_EQ(list["headers"][0]["id"].get<std::string>().size(), 36u);

    const auto& create = requests[1]["data"];
    EXPECT_EQ(create["authType"], "bearer");  // taken from the Authorization header
    // authConfigData is a string that holds JSON, not a nested object. It is compared as text
    // here, so its key order and spacing count too.
    EXPECT_EQ(create["authConfigData"], R"({"bearerToken":"abc.def"})");
    // The header that supplied the token is taken out of the list, so the credential stands in one
    // place only.
    EXPECT_TRUE(create["headers"].empty());
    EXPECT_EQ(create["bodyType"], "raw");
    EXPECT_EQ(create["bodyContentType"], "json");
    EXPECT_EQ(create["prescript"], "pm.variables.set('n', 1);");

    EXPECT_EQ(requests[2]["data"]["bodyType"], "form_data");
    // bodyData is JSON inside a string as well. Both sides are decoded before they are compared,
    // so key order and white space do not matter in this check, unlike the text comparisons below.
    EXPECT_EQ(
        json::parse(requests[2]["data"]["bodyData"].get<std::string>()),
        json::parse(R"({"formDataFields":[{"isEnabled":true,"key":"file","type":"file","value":"/tmp/invoice.pdf"},
                                                {"isEnabled":true,"key":"note","type":"text","value":"paid"}]})"));
    // The text has basicPassword before basicUsername because the keys are sorted; writing them in
    // another order would fail this check.
    EXPECT_EQ(requests[3]["data"]["authConfigData"], R"({"basicPassword":"pw","basicUsername":"ann"})");
    EXPECT_EQ(requests[3]["data"]["bodyType"], "x_www_form_urlencoded");
    EXPECT_EQ(requests[3]["data"]["bodyData"],
              R"({"urlEncodedFields":[{"isEnabled":true,"key":"remember","value":"true"}]})");
    // GraphQL variables stay the text the user wrote.
    EXPECT_EQ(requests[4]["data"]["bodyData"], R"({"query":"{ products { id } }","variables":"{\"first\": 5}"})");
    EXPECT_EQ(requests[5]["data"]["bodyType"], "binary");
    // For a binary body, bodyData is the bare path of the file and not JSON, so it must not be
    // passed to json::parse.
    EXPECT_EQ(requests[5]["data"]["bodyData"], "/tmp/blob.bin");
    EXPECT_EQ(requests[5]["data"]["headers"].size(), 1u);

    // The summary has to be the last line. It is compared as a whole, so an extra or missing count
    // fails too, and its numbers match the one folder and six requests found above.
    const auto summary = lines.back();
    EXPECT_EQ(summary, json::parse(R"({"type":"summary","collections":1,"folders":1,"requests":6})"));
}

// An imported request sends what its document describes: path parameters become their example
// values in the path (the app's requests have no path variables), a parameter without one a
// variable the user fills, and the folders stand in the
// order of the document's own tags.
TEST(ConvertCommand, OpenApiPathParametersBecomeTheirExamplesAndFoldersKeepTheTagOrder) {
    tolvo::testkit::TempDir dir;
    // The tags name orders first while the first path belongs to items, so the result tells tag
    // order from path order. The id parameter carries its example on itself in one path and inside
    // its schema in another. For code, euro stands before dollar but sorts after it, so getting
    // EUR shows that the document's order decides, not the alphabet.
    const auto doc = dir.write("items.yaml", R"(openapi: 3.0.3
info: {title: Items API, version: "1"}
servers: [{url: "http://127.0.0.1:9"}]
tags:
  - {name: orders}
  - {name: items}
paths:
  /items/{id}:
    parameters:
      - {name: id, in: path, required: true, example: 3, schema: {type: integer}}
    get: {tags: [items], summary: Get item, responses: {"200": {description: ok}}}
  /items/{id}/notes/{note}:
    get:
      tags: [items]
      summary: Get note
      parameters:
        - {name: id, in: path, required: true, schema: {type: integer, example: 7}}
        - {name: note, in: path, required: true, schema: {type: integer}}
        - {name: q, in: query, schema: {type: string}}
      responses: {"200": {description: ok}}
  /orders/{order id}:
    get:
      tags: [orders]
      summary: Get order
      parameters: [{name: order id, in: path, required: true, example: "a/b c"}]
      responses: {"200": {description: ok}}
  /rates/{code}:
    get:
      tags: [orders]
      summary: Get rate
      parameters:
        - name: code
          in: path
          required: true
          schema: {type: string}
          examples: {euro: {summary: Euro, value: EUR}, dollar: {value: USD}}
        - name: page
          in: query
          required: true
          examples: {first: {$ref: "#/components/examples/FirstPage"}}
        - name: X-Region
          in: header
          required: true
          examples: {eu: {value: eu-west}}
      responses: {"200": {description: ok}}
components:
  examples:
    FirstPage: {value: 1}
)");
    const auto r = cli({"convert", doc.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = streamLines(r.out);
    std::vector<std::string> folders;
    for (const auto& f : linesOfType(lines, "folder")) folders.push_back(f["name"]);
    EXPECT_EQ(folders, (std::vector<std::string>{"orders", "items"}));
    // Keyed by request name, so the checks do not depend on the order of the stream. A request
    // that is missing yields an empty string from [], which fails its comparison.
    std::map<std::string, std::string> urls;
    for (const auto& q : linesOfType(lines, "request")) urls[q["name"]] = q["data"]["url"];
    // The id parameter is declared on the path and not on the get operation, and still applies to
    // it: {id} with example 3 gives /items/3.
    EXPECT_EQ(urls["Get item"], "{{baseUrl}}/items/3");
    // A parameter without an example becomes a reference to a variable of its name, for the user
    // to fill in (not a value made up from its type, nor braces sent as they are).
    EXPECT_EQ(urls["Get note"], "{{baseUrl}}/items/7/notes/{{note}}");
    // The value is percent-encoded so that it stays one path segment: in "a/b c" the slash becomes
    // %2F and the space %20. A bare slash would split it in two. The parameter's name holds a
    // space as well and must still be matched to its braces.
    EXPECT_EQ(urls["Get order"], "{{baseUrl}}/orders/a%2Fb%20c");
    // A parameter that gives its value in an "examples" map takes the first one, also through a
    // reference to the document's examples.
    EXPECT_EQ(urls["Get rate"], "{{baseUrl}}/rates/EUR");
    // If no request had this name the loop would check nothing, but the URL check above would
    // already have failed.
    for (const auto& q : linesOfType(lines, "request")) {
        if (q["name"] != "Get rate") continue;
        // The path parameter code is declared first, yet page is the first row: a value placed in
        // the path is not listed among the query parameters.
        EXPECT_EQ(q["data"]["parameters"].at(0)["key"], "page");
        // The example is the number 1 in the document and arrives as the text "1".
        EXPECT_EQ(q["data"]["parameters"].at(0)["value"], "1");
        EXPECT_EQ(q["data"]["headers"].at(0)["value"], "eu-west");
    }

    // A Postman ":id" path variable with its value is sent the same way.
    const auto postman = dir.write("p.postman_collection.json", R"({"info": {"name": "P", "schema":
        "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}, "item": [{"name": "One", "request":
        {"method": "GET", "url": {"raw": "{{baseUrl}}/users/:id/posts/:post", "variable": [{"key": "id", "value": "5"},
        {"key": "post", "value": ""}]}}}]})");
    const auto p = cli({"convert", postman.string()});
    ASSERT_EQ(p.exitCode, 0) << p.err;
    // The variable id has the value 5 and is replaced, while post has an empty value and stays as
    // :post; putting in the empty text would leave the path without its last segment.
    EXPECT_EQ(linesOfType(streamLines(p.out), "request").at(0)["data"]["url"], "{{baseUrl}}/users/5/posts/:post");
}

// A request body whose media type gives its value in an "examples" map goes out as the first of
// them (also through a reference to the document's examples), as parameters do; "example" comes
// before "examples", and a body the document gives no value for is made from its schema.
TEST(ConvertCommand, OpenApiBodiesAreTheFirstOfTheirExamples) {
    tolvo::testkit::TempDir dir;
    // Each path holds one case, and its summary becomes the name of the request, under which the
    // body is looked up below.
    const auto doc = dir.write("notes.yaml", R"(openapi: 3.0.3
info: {title: Notes API, version: "1"}
servers: [{url: "http://127.0.0.1:9"}]
paths:
  /inline:
    post:
      summary: Inline
      requestBody:
        content:
          application/json:
            schema: {type: object, properties: {title: {type: string}}}
            examples: {short: {summary: Short, value: {title: first, tags: [a]}}, long: {value: {title: second}}}
      responses: {"200": {description: ok}}
  /referenced:
    post:
      summary: Referenced
      requestBody:
        content:
          application/json:
            examples: {saved: {$ref: "#/components/examples/Saved"}}
      responses: {"200": {description: ok}}
  /both:
    post:
      summary: Both
      requestBody:
        content:
          application/json:
            example: {title: own}
            examples: {other: {value: {title: other}}}
      responses: {"200": {description: ok}}
  /schema:
    post:
      summary: Schema
      requestBody:
        content:
          application/json:
            schema: {type: object, properties: {count: {type: integer, minimum: 2}}}
      responses: {"200": {description: ok}}
components:
  examples:
    Saved: {value: {title: saved, done: true}}
)");
    const auto r = cli({"convert", doc.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, json> bodies;
    // linesOfType returns copies in a vector of its own, which the loop keeps alive; the vector
    // from streamLines that it was built from is not needed after that.
    for (const auto& q : linesOfType(streamLines(r.out), "request")) {
        EXPECT_EQ(q["data"]["bodyType"], "raw") << q["name"];
        // Decoding throws if a body is not JSON. In the checks below, a name that was never stored
        // gives a null value, which equals none of the expected objects.
        bodies[q["name"]] = json::parse(q["data"]["bodyData"].get<std::string>());
    }
    // "short" comes before "long" in the document but after it in the alphabet, so "first" shows
    // that document order counts. The example is also taken whole: its tags stay although the
    // schema knows only title.
    EXPECT_EQ(bodies["Inline"], json::parse(R"({"title":"first","tags":["a"]})"));
    EXPECT_EQ(bodies["Referenced"], json::parse(R"({"title":"saved","done":true})"));
    EXPECT_EQ(bodies["Both"], json::parse(R"({"title":"own"})"));
    // Nothing but the schema is given here, and the value made for count respects its minimum of
    // 2.
    EXPECT_EQ(bodies["Schema"], json::parse(R"({"count":2})"));
}

// A multipart part keeps the content type its "encoding" entry gives it, in the stream and in the
// exchange file.
TEST(ConvertCommand, OpenApiMultipartPartsKeepTheirEncodingsContentType) {
    tolvo::testkit::TempDir dir;
    const auto doc = dir.write("upload.yaml", R"(openapi: 3.0.3
info: {title: Upload API, version: "1"}
paths:
  /upload:
    post:
      summary: Upload
      requestBody:
        content:
          multipart/form-data:
            schema:
              type: object
              properties:
                meta: {type: object, example: {kind: note}}
                file: {type: string, format: binary}
            encoding:
              meta: {contentType: application/json}
      responses: {"200": {description: ok}}
)");
    auto r = cli({"convert", doc.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto request = linesOfType(streamLines(r.out), "request").at(0);
    EXPECT_EQ(request["data"]["bodyType"], "form_data");
    // The values are nested in layers: the stream line holds bodyData as text, and in it the
    // example object {kind: note} is text again, hence the escaped quotes. The binary property
    // becomes a file part with an empty value, as the document names no file.
    EXPECT_EQ(json::parse(request["data"]["bodyData"].get<std::string>()),
              json::parse(R"({"formDataFields":[{"isEnabled":true,"key":"file","type":"file","value":""},
                 {"contentType":"application/json","isEnabled":true,"key":"meta","type":"text","value":"{\"kind\":\"note\"}"}]})"));
    // With "--to tolvo" the output is a single JSON document, so it is parsed whole and not
    // through streamLines. The request lies one level down, in the items of the collection's first
    // item.
    r = cli({"convert", "--to", "tolvo", doc.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto parts = json::parse(r.out)["collection"]["items"].at(0)["items"].at(0)["body"]["formdata"];
    // The file part comes first and meta second, although the schema declares them the other way
    // round; the indexes below rely on that.
    ASSERT_EQ(parts.size(), 2u) << r.out;
    EXPECT_EQ(parts[1]["content_type"], "application/json");
    // A part without an encoding entry lacks the key altogether; it is not written with an empty
    // value.
    EXPECT_FALSE(parts[0].contains("content_type"));
    // Read back, the exchange file gives the part its type again.
    r = cli({"convert", dir.write("upload.tolvo.json", r.out).string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // This run has no "--to", so r.out is an entity stream again, where the key is spelled
    // contentType and not content_type as in the exchange file.
    const auto fields = json::parse(
        linesOfType(streamLines(r.out), "request").at(0)["data"]["bodyData"].get<std::string>())["formDataFields"];
    ASSERT_EQ(fields.size(), 2u) << r.out;
    EXPECT_EQ(fields[1]["contentType"], "application/json");
    EXPECT_FALSE(fields[0].contains("contentType"));
}

// A conversion of one file gives the same stream every time (entity and row ids among it), so
// a git directory written from it does not change; ids stay apart within one stream.
TEST(ConvertCommand, TheSameFileConvertsToTheSameStream) {
    for (const char* file : {"postman_collection.json", "postman_environment.json", "insomnia_v4.json", "openapi3.yaml",
                             "recording.har"}) {
        // The two conversions are separate processes, so ids cannot agree through anything kept in
        // memory; they have to follow from the input. The outputs are compared as text, which
        // covers the order of lines and keys too.
        const auto first = cli({"convert", fixture(file)});
        ASSERT_EQ(first.exitCode, 0) << file << first.err;
        EXPECT_EQ(cli({"convert", fixture(file)}).out, first.out) << file;
        // Counts how often each id occurs in the stream. The prefixes keep the two kinds apart, so
        // an entity and a row could share an id without failing, while two rows could not, even in
        // different requests.
        std::map<std::string, int> ids;
        for (const auto& line : streamLines(first.out)) {
            // Lines such as the summary have no id and are passed over.
            if (line.contains("id")) ++ids["entity " + line["id"].dump()];
            if (!line.contains("data")) continue;
            for (const char* rows : {"headers", "parameters"})
                if (line["data"].contains(rows))
                    for (const auto& row : line["data"][rows]) ++ids["row " + row["id"].dump()];
        }
        for (const auto& [id, count] : ids) EXPECT_EQ(count, 1) << file << " " << id;
    }
}

TEST(ConvertCommand, StreamLinesEscapeMarkupAndKeepDataKeysSorted) {
    const auto r = cli({"convert", "--from", "postman", fixture("postman_collection.json")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With the format given by "--from" there is nothing to detect, so the message must be absent.
    EXPECT_EQ(r.err.find("Detected format"), std::string::npos);
    const std::string first = r.out.substr(0, r.out.find('\n'));
    EXPECT_NE(first.find(R"("description":"Orders \u0026 \u003cstock\u003e")"), std::string::npos) << first;
    // The line is written without a space after its colons. The search covers the values too, so
    // no text in the fixture's collection line may contain a colon followed by a space.
    EXPECT_EQ(first.find(": "), std::string::npos);
    // The outer keys keep a fixed order of type, id, name and data, which is not alphabetical;
    // only the keys inside data are sorted, which is why authConfigData comes first there.
    EXPECT_TRUE(first.starts_with(R"({"type":"collection","id":)")) << first;
    EXPECT_NE(first.find(R"(,"name":"Shop API","data":{"authConfigData":)"), std::string::npos) << first;
}

TEST(ConvertCommand, PostmanEnvironmentBecomesAnEnvironmentLine) {
    const auto r = cli({"convert", fixture("postman_environment.json")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Detected format: postman_env"), std::string::npos);
    const auto lines = streamLines(r.out);
    // One line for the environment and one for the summary.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["type"], "environment");
    // The order value is the position counted from 0, so the second variable has 1. Variables use
    // the key "enabled", where the rows of a request use "isEnabled".
    EXPECT_EQ(lines[0]["data"]["variables"][1],
              json::parse(R"({"enabled":true,"key":"apiKey","order":1,"type":"secret","value":"k-123"})"));
    EXPECT_EQ(lines[0]["data"]["variables"][2]["enabled"], false);
    // Kinds that do not occur are left out of the summary, not listed as 0.
    EXPECT_EQ(lines[1], json::parse(R"({"type":"summary","environments":1})"));
}

// What Postman keeps in a request reaches the stream as written: a GraphQL body whose variables
// are JSON only once {{noteId}} is resolved keeps its query and that text (it used to come out
// with no body at all), a "file" body stays the file to send; and an environment file without
// "id", as older and hand-written ones are, is read as one. The exchange file keeps the text too.
TEST(ConvertCommand, PostmanGraphQLVariablesFileBodiesAndEnvironmentsWithoutIdKeepWhatTheFileHolds) {
    tolvo::testkit::TempDir dir;
    const auto collection = dir.write("notes.postman_collection.json", R"({
      "info": {"name": "Notes", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
      "variable": [{"key": "baseUrl", "value": "https://notes.test"}, {"key": "apiSecret", "value": "s", "type": "secret"}],
      "item": [
        {"name": "Note", "request": {"method": "POST", "url": "{{baseUrl}}/graphql", "body": {"mode": "graphql",
          "graphql": {"query": "query($id: ID!) { note(id: $id) { title } }", "variables": "{\"id\": {{noteId}}}"}}}},
        {"name": "Upload", "request": {"method": "PUT", "url": "{{baseUrl}}/blob",
          "body": {"mode": "file", "file": {"src": "/data/report.pdf"}}}},
        {"name": "Nothing chosen", "request": {"method": "PUT", "url": "{{baseUrl}}/blob",
          "body": {"mode": "file", "file": {"src": null}}}}
      ]})");
    const std::string graphql =
        R"({"query":"query($id: ID!) { note(id: $id) { title } }","variables":"{\"id\": {{noteId}}}"})";
    using Body = std::pair<std::string, std::string>;  // type and data
    // Takes the text of a stream, not a result, so that the first import and the one read back
    // from the exchange file are reduced in the same way and can be held against the same expected
    // values.
    const auto bodies = [](const std::string& out) {
        std::map<std::string, Body> got;
        for (const auto& q : linesOfType(streamLines(out), "request"))
            got[q["name"]] = {q["data"]["bodyType"], q["data"]["bodyData"]};
        return got;
    };
    const auto r = cli({"convert", collection.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto got = bodies(r.out);
    EXPECT_EQ(got["Note"], Body("graphql", graphql));
    EXPECT_EQ(got["Upload"], Body("binary", "/data/report.pdf"));
    // Only a file body that names no file is one the import cannot keep.
    EXPECT_EQ(got["Nothing chosen"], Body("binary", ""));
    // Warnings are lines of the stream too. Exactly one means that neither the GraphQL text nor
    // the file body with a path causes any.
    EXPECT_EQ(linesOfType(streamLines(r.out), "warning").size(), 1u);
    // A "secret" collection variable stays a secret (the app masks it), not a plain one.
    const auto variables = linesOfType(streamLines(r.out), "collection").at(0)["data"]["variables"];
    // baseUrl has no type in the file and gets "default".
    EXPECT_EQ(variables[0]["type"], "default");
    EXPECT_EQ(variables[1]["type"], "secret");

    const auto exchange = cli({"convert", "--to", "tolvo", collection.string()});
    ASSERT_EQ(exchange.exitCode, 0) << exchange.err;
    // The exchange file is converted without "--from", so its format has to be recognised from
    // what was written.
    const auto back = cli({"convert", dir.write("notes.tolvo.json", exchange.out).string()});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    got = bodies(back.out);
    EXPECT_EQ(got["Note"], Body("graphql", graphql));
    EXPECT_EQ(linesOfType(streamLines(back.out), "collection").at(0)["data"]["variables"][1]["type"], "secret");
    EXPECT_EQ(got["Upload"], Body("binary", "/data/report.pdf"));

    const auto environment = dir.write("staging.json", R"({"name": "Staging",
      "values": [{"key": "noteId", "value": "42", "enabled": true}, {"key": "token", "value": "t", "type": "secret"}],
      "_postman_variable_scope": "environment"})");
    const auto env = cli({"convert", environment.string()});
    ASSERT_EQ(env.exitCode, 0) << env.err;
    EXPECT_NE(env.err.find("Detected format: postman_env"), std::string::npos) << env.err;
    const auto lines = linesOfType(streamLines(env.out), "environment");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["name"], "Staging");
    EXPECT_EQ(lines[0]["data"]["variables"][1]["type"], "secret");
    // analyze reports the detected format as JSON on standard output, and it must name the same
    // one as convert does for this file.
    const auto analyzed = cli({"analyze", environment.string()});
    EXPECT_EQ(json::parse(analyzed.out)["formatDetected"], "postman_env") << analyzed.out;
}

TEST(ConvertCommand, InputErrorsEndWithTheirMessagesAndExitCodes) {
    tolvo::testkit::TempDir dir;
    const auto unknown = dir.write("notes.txt", "just some words\n");
    const auto brokenPostman = dir.write(
        "broken.json",
        R"({"info":{"name":"x","schema":"https://schema.getpostman.com/json/collection/v2.1.0/"},"item":[{"name":1}]})");
    // A collection of folders 400 deep: twice as many levels of JSON.
    std::string folders = R"({"name":"r","request":{"method":"GET","url":"http://x/"}})";
    // The text grows from the inside out: each pass wraps it in one object and one array, so 400
    // passes put 800 levels around the request, well past the 256 that the message names.
    for (int i = 0; i < 400; ++i) folders = R"({"name":"f","item":[)" + folders + "]}";
    const auto deep =
        dir.write("deep.json",
                  R"({"info":{"name":"x","schema":"https://schema.getpostman.com/json/collection/v2.1.0/"},"item":[)" +
                      folders + "]}");
    // The err text only has to occur somewhere in standard error, so an entry may give just the
    // start of a message. Exit code 2 stands for wrong flags, unreadable files and undetected
    // formats, and 1 for a file whose format was recognised but whose content could not be parsed.
    const struct {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"convert", deep.string()},
         "",
         2,
         "Error: could not auto-detect format: the content is nested too deep (more than 256 levels). Use --from to "
         "specify.\n"},
        {{"convert", unknown.string()},
         "",
         2,
         "Error: could not auto-detect format: invalid file content. Use --from to specify.\n"},
        {{"convert", "--from", "xml", unknown.string()},
         "",
         2,
         "Error: format \"xml\" not yet supported. Available: postman, openapi, insomnia, insomnia_v5, har, tolvo, "
         "curl\n"},
        {{"convert"}, "", 2, "Error: could not auto-detect format: file is empty. Use --from to specify.\n"},
        {{"convert", (dir.path() / "missing.json").string()}, "", 2, "Error reading file: "},
        {{"convert", brokenPostman.string()}, "", 1, "Error parsing: failed to parse JSON content: "},
        {{"convert", "--bogus"}, "", 2, "flag provided but not defined: -bogus\nUsage of convert:\n"},
    };
    for (const auto& c : cases) {
        const auto r = cli(c.args, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back();
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args.back() << ": " << r.err;
        // A failed run writes nothing to standard output, so a reader at the other end of a pipe
        // never gets part of a stream.
        EXPECT_EQ(r.out, "") << c.args.back();
    }
}

// What a Postman request holds beside its auth, in its URL and in its OAuth 2.0 settings comes
// through the import as it was written.
TEST(ConvertCommand, PostmanRequestsKeepExtraHeadersTheirUrlsFragmentAndEveryOAuthField) {
    tolvo::testkit::TempDir dir;
    const auto file = dir.write("c.postman_collection.json", R"({
  "info": {"name": "Keys", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
  "item": [
    {"name": "bearer and key", "request": {"method": "GET", "url": "{{base}}/q?a=1&b=two&flag&a=3#frag",
      "auth": {"type": "bearer", "bearer": [{"key": "token", "value": "T0K"}]},
      "header": [{"key": "X-API-Key", "value": "KEY123"}, {"key": "Authorization", "value": "Bearer stale"}]}},
    {"name": "oauth", "request": {"method": "GET", "url": "https://api.test/me",
      "auth": {"type": "oauth2", "oauth2": [
        {"key": "redirect_uri", "value": "http://localhost:8080/"}, {"key": "tokenType", "value": "Bearer"},
        {"key": "accessToken", "value": "abc"}, {"key": "grant_type", "value": "authorization_code"},
        {"key": "username", "value": "ann"}, {"key": "password", "value": "pw"},
        {"key": "client_authentication", "value": "body"}]}}}
  ]})");
    const auto r = cli({"convert", file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto requests = linesOfType(streamLines(r.out), "request");
    ASSERT_EQ(requests.size(), 2u);
    const auto& keyed = requests[0]["data"];
    // The file has two headers, but the request also has an auth of its own, so the Authorization
    // header is dropped and X-API-Key alone is left.
    ASSERT_EQ(keyed["headers"].size(), 1u);
    EXPECT_EQ(keyed["headers"][0]["key"], "X-API-Key");
    EXPECT_EQ(keyed["headers"][0]["value"], "KEY123");
    EXPECT_EQ(keyed["authType"], "bearer");
    // The query moves out of the URL into the parameters, while the fragment after it stays:
    // "{{base}}/q?a=1&b=two&flag&a=3#frag" leaves "{{base}}/q#frag" and four rows.
    EXPECT_EQ(keyed["url"], "{{base}}/q#frag");
    // Kept as a list and not as a map, because the key a occurs twice and both the repeat and the
    // order must survive. A bare "flag" becomes a row with an empty value.
    std::vector<std::string> pairs;
    for (const auto& p : keyed["parameters"])
        pairs.push_back(p["key"].get<std::string>() + "=" + p["value"].get<std::string>());
    EXPECT_EQ(pairs, (std::vector<std::string>{"a=1", "b=two", "flag=", "a=3"}));

    // The settings sit under "oauth2" in the decoded text and some change their spelling on the
    // way: redirect_uri becomes redirectURI, grant_type becomes grantType.
    const auto oauth = json::parse(requests[1]["data"]["authConfigData"].get<std::string>())["oauth2"];
    EXPECT_EQ(oauth["redirectURI"], "http://localhost:8080/");
    EXPECT_EQ(oauth["tokenType"], "Bearer");
    EXPECT_EQ(oauth["accessToken"], "abc");
    EXPECT_EQ(oauth["username"], "ann");
    EXPECT_EQ(oauth["password"], "pw");
    EXPECT_EQ(oauth["grantType"], "authorization_code");
    EXPECT_EQ(oauth["clientAuthentication"], "body");
}

TEST(ConvertCommand, FlagsAreReadWhereverTheyStand) {
    const std::string env = fixture("postman_environment.json");
    const std::vector<std::string> orders[] = {
        {"convert", "--to", "tolvo", env},
        {"convert", env, "--to", "tolvo"},
        {"convert", env, "--to=tolvo"},
        {"convert", "--from", "auto", env, "--to", "tolvo"},
    };
    for (const auto& args : orders) {
        const auto r = cli(args);
        EXPECT_EQ(r.exitCode, 0) << args.back() << ": " << r.err;
        // The last argument turns off exceptions: bad JSON gives a discarded value, for which
        // is_object() is false. The check below then prints the arguments and the output, and the
        // loop goes on to the next order.
        const auto file = json::parse(r.out, nullptr, false);
        EXPECT_TRUE(file.is_object() && file.contains("tolvo_env")) << args.back() << ": " << r.out;
    }
    // A mistyped flag after the file is refused, not skipped.
    const auto bad = cli({"convert", env, "--too", "tolvo"});
    EXPECT_EQ(bad.exitCode, 2);
    // The message names the flag with a single dash, even though it was typed with two.
    EXPECT_NE(bad.err.find("flag provided but not defined: -too"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out, "");
    // After "--" everything is a file name.
    EXPECT_EQ(cli({"convert", "--", "--to"}).exitCode, 2);
}

TEST(ConvertCommand, ReadsStandardInputWhenNoFileIsNamed) {
    // No file name is available on this path, so the format has to be detected from the content
    // alone. The result has the same two lines as converting the file by name.
    const auto r = cli({"convert"}, tolvo::testkit::readFile(fixture("postman_environment.json")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(streamLines(r.out).size(), 2u);
}

}  // namespace
