#pragma once

// The two documents every git export puts under ".tolvo": the format
// reference and the rules for editing the files by hand.
namespace tolvo::cli::gitfs {

inline constexpr const char* kSchemaDocument = R"DOC(# Tolvo YAML Schema Reference

This directory holds collections, folders, requests and environments exported
from the Tolvo desktop application. AI assistants and other tools may read and
change the YAML files; changes are synchronised back into the application on
the next import.

## Directory structure

```
.tolvo/
    SCHEMA.md             this reference
    RULES.md              rules for editing these files
.tolvo-meta.json          workspace metadata kept by the application (do not edit)
.gitignore
.env                      secret values (ignored by git)
.env.sample               secret names (committed)
environments/
    <environment>.yaml    one file per environment
<collection-slug>/
    collection.yaml
    files/                copies of the files its requests send (form-data file rows, binary bodies),
                          named from the collection's folder: "files/photo.png"
    <folder-slug>/
        folder.yaml
        <METHOD>_<request-slug>.yaml
    <METHOD>_<request-slug>.yaml
    runners/
        <preset-slug>.runner.yaml
```

## Request file

```yaml
# Tolvo Request
id: "3016223108072734720"     # quoted decimal string; never change it
version: 1                    # always 1
name: List users
method: GET                   # GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS, TRACE
url: "{{baseUrl}}/users"
sortOrder: 0
description: ""
collectionId: "3016223108072734721"
folderId: "3016223108072734722"   # left out for a request at the collection root
parameters:
    - id: "p1"
      key: page
      value: "1"
      isEnabled: true
      order: 0
headers:
    - id: "h1"
      key: Accept
      value: application/json
      isEnabled: true
      isSecret: false
      order: 0
bodyType: raw                 # none, raw, form_data, x_www_form_urlencoded, binary, graphql
bodyContentType: json         # raw content types: json, xml, html, text, javascript
bodyData:
    rawJSON: |-
        {"name": "value"}
authType: bearer              # none, inherit, bearer, basic, apikey, oauth2, aws, hawk, jwt, ntlm
isAuthOverridden: true
authConfigData: '{"bearerToken":"{{token}}"}'
prescript: ""
postscript: ""
skipParentScripts: false
variables: []
```

## Collection file

```yaml
# Tolvo Collection
id: "3016223108072734721"
version: 1
name: Orders API
sortOrder: 0
isHidden: false
isSharedWithAI: false
authType: none                # same auth types as requests
authConfigData: ""
prescript: ""
postscript: ""
variables:
    - id: "v1"
      key: baseUrl
      value: https://api.example.com
      order: 0
      enabled: true
```

## Folder file

```yaml
# Tolvo Folder
id: "3016223108072734722"
version: 1
name: Users
sortOrder: 0
parentCollectionId: "3016223108072734721"
parentFolderId: "3016223108072734723"   # left out for a folder at the top level
authType: inherit
isAuthOverridden: false
authConfigData: ""
prescript: ""
postscript: ""
variables: []
```

## Environment file

```yaml
# Tolvo Environment
id: "3016223108072734724"
version: 1
name: dev
variables:
    - id: "3016223108072734725"
      key: baseUrl
      value: https://dev.example.com
      type: default           # default or secret
      enabled: true
    - key: apiKey
      type: secret            # secret values live in .env and are empty here
      enabled: true
```

## Runner preset file

```yaml
# Tolvo Runner Preset
id: "3016223108072734726"
version: 1
name: Smoke
description: ""
collectionId: "3016223108072734721"
folderId: null
executionMode: sequential     # sequential or parallel (a parallel run runs no collection or folder script)
delayBetweenRequests: 0
parallelLimit: 5
isDefault: false
selectedRequestIds:
    - "3016223108072734720"
requestOrder:
    - "3016223108072734720"
sortOrder: 0
```

## Variables

Values may refer to variables as `{{name}}`. A reference is resolved in this
order: request, folder, collection, environment. Secret values live in `.env`,
never in the YAML files.
)DOC";

inline constexpr const char* kRulesDocument = R"DOC(# Rules for editing Tolvo YAML files

## Must

- Never change an `id`. It links the file to its entity in the application; a changed id makes a duplicate.
- Never change `version`. It is always 1.
- Never edit `.tolvo-meta.json`. It records which workspace owns this directory, for safe import across workspaces.
- Keep ids as quoted strings. Unquoted large integers lose precision in YAML and JSON readers.
- Keep the YAML valid. Invalid files are skipped on import.

## Should

- Use `{{variable}}` references instead of hard-coded URLs, tokens and credentials.
- Keep secrets in `.env`. It is ignored by git and not synchronised.
- Keep the request file naming: method, underscore, slug, `.yaml` (for example `GET_list-users.yaml`).
- Rename a directory only together with the `name` inside its `collection.yaml` or `folder.yaml`.
- Keep one request per file.

## Safe operations

- Edit a request's URL, method, headers, body and scripts.
- Edit auth, scripts and variables of collections and folders.
- Edit environment variables, except secret values.
- Add request files that follow the naming.
- Delete request files; this removes the entity from the application.
- Move request files between folders together with their `folderId`.

## Unsafe operations

- Changing ids or versions.
- Editing `.tolvo-meta.json`.
- Writing invalid YAML.
- Unquoted large integer ids.
)DOC";

}  // namespace tolvo::cli::gitfs
