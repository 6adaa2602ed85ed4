// Export of a 10,000-request workspace as a git sync directory, and its
// re-import, in files per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "internal/gitfs/git_export.h"
#include "internal/gitfs/git_import.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvo::cli;

constexpr int kRequests = 10'000;
constexpr int kFolders = 100;

// Builds the workspace as one JSON text: a single collection with id 1, the folders directly under
// it with ids 1000 to 1099, and the requests spread over those folders.
std::string workspacePayload() {
    nlohmann::json p = {{"version", "1.0"}, {"workspace", {{"id", 1}, {"name", "Bench"}}}};
    p["collections"] = {{{"id", 1},
                         {"name", "Big API"},
                         {"authType", "none"},
                         {"authConfigData", ""},
                         {"prescript", ""},
                         {"postscript", ""},
                         {"sortOrder", 0},
                         {"isHidden", false},
                         {"isSharedWithAI", false},
                         {"variables", nlohmann::json::array()}}};
    p["folders"] = nlohmann::json::array();
    for (int f = 0; f < kFolders; ++f) {
        p["folders"].push_back({{"id", 1000 + f},
                                {"name", "Folder " + std::to_string(f)},
                                {"parentCollectionId", 1},
                                {"parentFolderId", nullptr},
                                {"authType", "inherit"},
                                {"sortOrder", f},
                                {"variables", nlohmann::json::array()}});
    }
    p["requests"] = nlohmann::json::array();
    for (int r = 0; r < kRequests; ++r) {
        p["requests"].push_back(
            {{"id", 100000 + r},
             {"name", "Request " + std::to_string(r)},
             {"method", "POST"},
             {"url", "{{baseUrl}}/items/" + std::to_string(r)},
             {"collectionId", nullptr},
             {"folderId", 1000 + r % kFolders},
             {"bodyType", "raw"},
             {"bodyContentType", "json"},
             {"bodyData", R"({"activeRawContentType":"json","rawJSON":"{\"n\": )" + std::to_string(r) + R"(}"})"},
             {"authType", "inherit"},
             {"sortOrder", r},
             {"description", "Item request"},
             {"headers",
              {{{"id", "h"},
                {"key", "Accept"},
                {"value", "application/json"},
                {"isEnabled", true},
                {"isSecret", false},
                {"order", 0}}}},
             {"parameters", nlohmann::json::array()},
             {"variables", nlohmann::json::array()}});
    }
    p["environments"] = nlohmann::json::array();
    return p.dump();
}

// The commands' progress lines go to standard error; keep them out of the report.
class QuietStderr {
public:
    // Works on the descriptor and not on a stream object, so it silences everything the process
    // writes to standard error, from whichever library or thread. The duplicate remembers where
    // the output went before.
    QuietStderr() : saved_(::dup(2)) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(null);
    }
    // Points descriptor 2 back at the saved target, then closes the duplicate so that repeated
    // rounds do not use up descriptors.
    ~QuietStderr() {
        ::dup2(saved_, 2);
        ::close(saved_);
    }

private:
    int saved_;
};

void GitExportAndImport(benchmark::State& state) {
    const std::string payload = workspacePayload();
    // The process id in the name keeps two runs at the same time from deleting each other's
    // directory.
    const fs::path dir = fs::temp_directory_path() / ("tolvo-gitfs-bench-" + std::to_string(::getpid()));
    std::int64_t files = 0;
    for (auto _ : state) {
        // Each round exports into a directory that does not exist yet; otherwise the second round
        // would find the files of the first.
        fs::remove_all(dir);
        // Lives for one round only, so standard error is back before the benchmark library prints
        // its report.
        QuietStderr quiet;
        // The export reads its input from a stream, so each round needs a new one that starts at
        // the beginning of the payload.
        std::istringstream in(payload);
        auto exported = gitfs::RunGitExportIncremental(in, dir.string(), true, std::nullopt);
        if (!exported) {
            state.SkipWithError(exported.error().c_str());
            // Leaves the loop at once, since the code below uses the export's result, which exists
            // only on success.
            break;
        }
        std::int64_t lines = 0;
        auto imported = gitfs::RunGitImportIncremental(dir.string(), "", std::nullopt,
                                                       [&](const convert::ImportedEntity&) { ++lines; });
        if (!imported) {
            state.SkipWithError(imported.error().c_str());
            break;
        }
        // If the export lists 10,200 files, the round adds 20,400.
        files +=
            static_cast<std::int64_t>(exported->hashMap->Files.size()) * 2;  // each file written once and read once
        benchmark::DoNotOptimize(lines);
    }
    // Also reached after a failed round, because the breaks above leave only the loop.
    fs::remove_all(dir);
    state.counters["files_per_second"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}

BENCHMARK(GitExportAndImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
