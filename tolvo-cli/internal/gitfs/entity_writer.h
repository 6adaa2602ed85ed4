#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "internal/gitfs/entity_reader.h"
#include "internal/secrets/committed.h"

// Turning entity records into the bytes of their git sync YAML files. Nothing
// here touches the disk except WriteRunnerPreset. The files are committed: every secret an
// entity holds goes to the caller's SecretSink (for the git-ignored .env) and the file keeps its
// reference or the row without its value (internal/secrets).
namespace tolvo::cli::gitfs {

struct MarshaledFile {
    std::string bytes;
    std::string path;  // relative to the directory the caller gave
};

using secrets::SecretSink;

MarshaledFile MarshalCollection(const std::string& baseDir, const CollectionExport& collection, SecretSink& sink);
// Into parentDir/dirName/folder.yaml; an empty dirName takes the slug of the folder's name.
MarshaledFile MarshalFolder(const std::string& parentDir, const FolderExport& folder, SecretSink& sink,
                            const std::string& dirName = {});
// The request's file name is made unique against `taken` and added to it.
MarshaledFile MarshalRequest(const std::string& dir, std::set<std::string>& taken, const RequestExport& request,
                             SecretSink& sink);
// The same under a file name decided by the caller.
MarshaledFile MarshalRequest(const std::string& dir, const std::string& fileName, const RequestExport& request,
                             SecretSink& sink);
// "environments/<fileBase>.yaml"; an empty fileBase takes the slug of the name.
MarshaledFile MarshalEnvironment(const EnvironmentExport& environment, SecretSink& sink,
                                 const std::string& fileBase = {});
// "<baseDir>/runners/<fileBase>.runner.yaml"; an empty fileBase takes the slug of the name.
MarshaledFile MarshalRunnerPreset(const std::string& baseDir, const RunnerPresetExport& preset,
                                  const std::string& fileBase = {});

// Writes one runner preset file directly into `dir` (created with parents).
convert::Result<void> WriteRunnerPreset(const std::string& dir, const RunnerPresetExport& preset);

// The member of a raw body document that a request file keeps for the body's content type:
// "rawXML", "rawHTML", "rawText", "rawJavaScript", else "rawJSON".
const char* rawBodyKey(const std::string& contentType);

// Path parts joined by "/", empty parts left out.
std::string joinPath(const std::string& a, const std::string& b);

}  // namespace tolvo::cli::gitfs
