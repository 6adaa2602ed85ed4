/*
 * Writes a complete sync directory as literal YAML files, so tests can load a known collection
 * from disk. The files refer to each other by quoted numeric ids, not by path: requests name their
 * folder or collection, folder 10 names folder 11, and the runner preset lists request ids. An id
 * changed in one file must be changed in the files that point to it. The variables tie in the same
 * way: the requests and folder auth use {{base}}, {{region}} and {{token}}, which the collection
 * and the Staging environment declare.
 */
#pragma once

#include <string>

#include "testing/temp_dir.h"

namespace preset_tests {

// A git sync directory as the desktop application exports it, under
// `root`: collection "shop" (id 1) with folder "users" (id 10, bearer
// {{token}}) inside folder "api" (id 11), three requests and the preset
// "smoke"; environments Staging (base, secret token) and Production.
// With `collection` empty the collection's files sit directly in `dir`.
inline void writeSyncDirectory(const tolvo::testkit::TempDir& root, const std::string& base,
                               const std::string& dir = "tolvo", const std::string& collection = "shop/") {
    // The slash is added here for dir, but collection must bring its own: "shop/" gives
    // "tolvo/shop/collection.yaml", while "shop" would give "tolvo/shopcollection.yaml".
    const std::string d = dir + "/";
    const std::string c = d + collection;
    // The base text goes into the YAML unquoted, so it must be a valid plain scalar: a URL with a
    // port works, a text holding ": " or " #" would not be read back whole.
    root.write(c + "collection.yaml",
               "# Tolvo Collection\n\nid: \"1\"\nversion: 1\nname: Shop\nauthType: none\nauthConfigData: \"\"\n"
               "prescript: \"\"\npostscript: \"\"\nvariables:\n    - id: \"v1\"\n      key: base\n      value: " +
                   base + "\n      order: 0\n      enabled: true\n");
    // The bearer config is written on this outer folder.
    root.write(c + "api/folder.yaml",
               "# Tolvo Folder\n\nid: \"11\"\nversion: 1\nname: API\nparentCollectionId: \"1\"\nauthType: bearer\n"
               "isAuthOverridden: true\nauthConfigData: '{\"bearerToken\":\"{{token}}\"}'\n");
    // Auth is not overridden here and the requests below say inherit, so the bearer token has to
    // be found two levels up from a request.
    root.write(
        c + "api/users/folder.yaml",
        "# Tolvo Folder\n\nid: \"10\"\nversion: 1\nname: Users\nparentCollectionId: \"0\"\nparentFolderId: \"11\"\n"
        "authType: none\nisAuthOverridden: false\nauthConfigData: \"\"\nprescript: \"console.log('users')\"\n");
    root.write(c + "api/users/GET_list-users.yaml",
               "# Tolvo Request\n\nid: \"100\"\nversion: 1\nname: List users\nmethod: GET\nurl: '{{base}}/users'\n"
               "folderId: \"10\"\nheaders:\n    - id: \"h1\"\n      key: X-Region\n      value: '{{region}}'\n"
               "      isEnabled: true\n      isSecret: false\n      order: 0\n"
               "bodyType: none\nbodyContentType: \"\"\nbodyData: \"\"\nauthType: inherit\nisAuthOverridden: false\n");
    root.write(c + "api/users/POST_create-user.yaml",
               "# Tolvo Request\n\nid: \"101\"\nversion: 1\nname: Create user\nmethod: POST\nurl: '{{base}}/users'\n"
               "folderId: \"10\"\nbodyType: raw\nbodyContentType: json\nbodyData:\n    rawJSON: '{\"name\":\"ann\"}'\n"
               "authType: inherit\nisAuthOverridden: false\n");
    root.write(c + "GET_health.yaml",
               "# Tolvo Request\n\nid: \"102\"\nversion: 1\nname: Health\nmethod: GET\nurl: '{{base}}/health'\n"
               "collectionId: \"1\"\nbodyType: none\nauthType: none\nisAuthOverridden: true\n");
    // Request 101 is selected but has no place in requestOrder, which covers a selection and an
    // order that do not match.
    root.write(c + "runners/smoke.runner.yaml",
               "# Tolvo Runner Preset\n\nid: \"500\"\nversion: 1\nname: smoke\ndescription: \"\"\ncollectionId: \"1\"\n"
               "folderId: null\nexecutionMode: sequential\ndelayBetweenRequests: 0\nparallelLimit: 0\nisDefault: true\n"
               "selectedRequestIds:\n    - \"101\"\n    - \"100\"\n    - \"102\"\nrequestOrder:\n    - \"102\"\n    - "
               "\"100\"\n"
               "sortOrder: 0\n");
    // The secret variable token has no value key, unlike region, so a test has to supply the token
    // some other way.
    root.write(d + "environments/staging.yaml",
               "# Tolvo Environment\n\nid: \"7\"\nversion: 1\nname: Staging\nvariables:\n"
               "    - id: \"71\"\n      key: region\n      value: eu\n      type: default\n      enabled: true\n"
               "    - id: \"72\"\n      key: token\n      type: secret\n      enabled: true\n");
    root.write(d + "environments/production.yaml",
               "# Tolvo Environment\n\nid: \"8\"\nversion: 1\nname: Production\nvariables: []\n");
}

}  // namespace preset_tests
