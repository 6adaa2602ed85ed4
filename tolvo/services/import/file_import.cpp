/*
 * Analyses the files a user picked and imports the valid ones into a workspace, one file after
 * another. analyzeFiles answers one info per file; prepare starts the first conversion and the
 * reading of the index ahead of time; importFiles then gives each valid file a processor of its
 * own and gathers the results in one outcome. Both loops are a step function that handles one file
 * and is called again once that file's asynchronous work is over. Files, analyses and indexes are
 * matched by position, so their order must be kept from one call to the next. A file that fails is
 * recorded and the loop goes on with the next.
 */
#include "services/import/file_import.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/cli/tolvo_cli.h"
#include "data/workspace_database.h"
#include "model/uuid.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;

// The state of one analyzeFiles run, shared by its callbacks. infos grows in the order of files,
// and next is the position of the file to take up next.
struct Shared {
    std::vector<ImportFileRef> files;
    std::vector<ImportFileInfo> infos;
    std::optional<fs::path> namesFile;
    std::size_t next = 0;
};

// A processor that has written its file still holds the workspace's index and every id it
// mapped: it is freed on a worker, not on the UI loop. The import goes on once it is gone, so
// that nothing of a file (its staging, its hold on the workspace database) outlives the import.
Future<void> releaseOnWorker(std::unique_ptr<GitImportProcessor> processor) {
    if (!processor) return makeReadyFuture();
    // The shared_ptr makes the lambda copyable, which a captured unique_ptr would not. It is
    // mutable so that the body itself can drop the processor, instead of leaving that to the
    // moment the lambda is destroyed.
    return runInBackground(
        [held = std::shared_ptr<GitImportProcessor>(std::move(processor))]() mutable { held.reset(); });
}

// Environments decide the type first: a result with 2 collections and 1 environment is an
// environment file. With none of the three counts above 0 the type keeps its default. The type is
// set for invalid files too, as it does not depend on validity.
ImportFileInfo infoFrom(const AnalyzeResult& r) {
    ImportFileInfo info;
    if (r.entities.environments > 0)
        info.resourceType = ImportResourceType::environment;
    else if (r.entities.collections > 0 || r.entities.requests > 0)
        info.resourceType = ImportResourceType::collection;
    info.valid = r.valid;
    if (!r.valid)
        info.error =
            r.validationErrors.empty() ? std::string("File is not valid for import") : r.validationErrors.front();
    info.analysis = r;
    return info;
}

// Deletes the whole folder around the file, so it may only be given a path made by
// writeExistingNamesFile, which puts the file into a new folder of its own.
void removeNamesFolder(const std::optional<fs::path>& file) {
    if (!file) return;
    // With an error code remove_all reports failure without throwing; a folder that cannot be
    // deleted does not disturb the analysis.
    std::error_code ec;
    fs::remove_all(file->parent_path(), ec);
}

}  // namespace

FileImport::FileImport(FileImportServices services) : services_(std::move(services)) {
    // The member is tested because the parameter has been moved from. recordHistory and
    // nodesReplaced may stay empty; importFiles tests them before calling.
    if (!services_.database || !services_.cli || !services_.newId || !services_.clock)
        throw std::invalid_argument("FileImport: database, command-line tool, id source and clock are required");
}

namespace {

// The default text doubles as a marker: whyNotAFile compares with it to choose its wording, so
// both places must change together.
const char* kindOf(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory:
            return "a folder";
        case fs::file_type::fifo:
            return "a named pipe";
        case fs::file_type::character:
        case fs::file_type::block:
            return "a device";
        case fs::file_type::socket:
            return "a socket";
        default:
            return "not a regular file";
    }
}

}  // namespace

// Answers nullopt for a regular file, also when it is reached through a link, and otherwise a
// sentence to show to the user.
std::optional<std::string> whyNotAFile(const fs::path& path) {
    std::error_code ec;
    // The status of the path itself is taken first, because fs::status follows links and would
    // report a broken link just like a missing file.
    const auto own = fs::symlink_status(path, ec);
    if (ec || own.type() == fs::file_type::not_found) return std::string("File not found");
    const bool link = own.type() == fs::file_type::symlink;
    // status follows a chain of links to its end, while read_symlink below gives the first hop, so
    // the message names the direct target of the link.
    const auto target = link ? fs::status(path, ec) : own;
    if (link && (ec || target.type() == fs::file_type::not_found))
        return "This is a link to " + fs::read_symlink(path, ec).string() + ", which is not there";
    if (target.type() == fs::file_type::regular) return std::nullopt;
    const std::string kind = kindOf(target.type());
    // Chooses the grammar. A folder gives "This is a folder, not a file", and a link to one "This
    // is a link to /data, a folder, not a file"; an unnamed kind gives "This is not a regular
    // file".
    const bool named = kind != "not a regular file";
    if (link) {
        const auto to = fs::read_symlink(path, ec).string();
        return "This is a link to " + to + (named ? ", " + kind + ", not a file" : ", which is " + kind);
    }
    return named ? "This is " + kind + ", not a file" : "This is " + kind;
}

// Writes the names of the existing collections and environments for the tool to read during
// analysis. nullopt means that no such file could be made; the analysis then runs without it.
std::optional<fs::path> FileImport::writeExistingNamesFile(const ExistingEntityIndex& index) {
    try {
        std::random_device random;
        std::error_code ec;
        fs::path folder;
        for (int attempt = 0; attempt < 16; ++attempt) {
            folder = fs::temp_directory_path() / ("tolvo_import_" + std::to_string(random()));
            // True only when the folder was created by this call. One that already exists is not
            // used, since the folder is later deleted with all its contents.
            if (fs::create_directory(folder, ec)) break;
            // Cleared after a failed attempt, so that an empty path after the loop means that all
            // 16 attempts failed.
            folder.clear();
        }
        if (folder.empty()) return std::nullopt;
        Json doc{{"collections", index.collectionNames()}, {"environments", index.environmentNames()}};
        const fs::path file = folder / "existing_names.json";
        std::ofstream out(file, std::ios::binary);
        out << json_read::dump(doc);
        // The stream is also in a failed state when the file could not be opened; the folder just
        // made is then removed again.
        if (!out) {
            fs::remove_all(folder, ec);
            return std::nullopt;
        }
        return file;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The infos come back in the order of the files, one for each, including those that cannot be
// read. importFiles pairs them with the files by position.
Future<std::vector<ImportFileInfo>> FileImport::analyzeFiles(std::vector<ImportFileRef> files) {
    if (files.empty()) return makeReadyFuture(std::vector<ImportFileInfo>{});
    auto db = services_.database;
    const auto workspaceId = services_.workspaceId;
    // The callbacks capture these copies and not the object itself. cli is a plain pointer, so the
    // tool must outlive the analysis.
    TolvoCli* cli = services_.cli;
    return runInBackground(
               [db, workspaceId] { return writeExistingNamesFile(ImportUpsertUseCase(db).buildIndex(workspaceId)); })
        .onError([](std::exception_ptr) { return std::optional<fs::path>(); })
        .then([cli, files = std::move(files)](const std::optional<fs::path>& names) {
            auto shared = std::make_shared<Shared>();
            shared->files = files;
            shared->namesFile = names;
            Promise<std::vector<ImportFileInfo>> done;
            // Analyses one file per call and is called again when the answer has come, so the
            // files go through the tool one at a time. The function refers to itself by a weak
            // pointer, because a strong one would form a cycle that is never freed.
            auto step = std::make_shared<std::function<void()>>();
            *step = [shared, cli, done, weakStep = std::weak_ptr<std::function<void()>>(step)]() {
                if (shared->next >= shared->files.size()) {
                    // Each analysis is given this file, so it can go only after the last one, and
                    // it is removed before the result is handed out.
                    removeNamesFolder(shared->namesFile);
                    done.resolve(shared->infos);
                    return;
                }
                // The position moves on before the asynchronous work starts, so the next call of
                // the step takes the next file whichever way this one ends.
                const ImportFileRef& file = shared->files[shared->next++];
                auto again = [weakStep] {
                    if (auto s = weakStep.lock()) (*s)();
                };
                if (auto why = whyNotAFile(file.path)) {
                    shared->infos.push_back({.resourceType = ImportResourceType::unknown,
                                             .valid = false,
                                             .error = std::move(why),
                                             .analysis = std::nullopt});
                    // Posted rather than called: a direct call would run the step inside itself,
                    // one level deeper for each unusable file in a row.
                    postToEventLoop(again);
                    return;
                }
                cli->analyze(file.path, shared->namesFile)
                    .then([shared, again](const AnalyzeResult& r) {
                        shared->infos.push_back(infoFrom(r));
                        again();
                    })
                    .onError([shared, again](std::exception_ptr failure) {
                        std::string text;
                        try {
                            std::rethrow_exception(failure);
                        } catch (const TolvoCliException& e) {
                            // For a failure of the tool its error output is shown. An exception of
                            // a type caught by neither handler leaves the text empty, and the
                            // message is then just "Analysis failed: ".
                            text = e.stderrText();
                        } catch (const std::exception& e) {
                            text = e.what();
                        }
                        shared->infos.push_back({.resourceType = ImportResourceType::unknown,
                                                 .valid = false,
                                                 .error = "Analysis failed: " + text,
                                                 .analysis = std::nullopt});
                        again();
                    });
            };
            (*step)();
            // The step function lives until the last file is done.
            return done.future().then([step](const std::vector<ImportFileInfo>& infos) { return infos; });
        });
}

namespace {

// Answers positions, not files, so that both lists can be indexed with them: valid, invalid, valid
// gives {0, 2}. If the lists differ in length, the surplus of the longer one is ignored.
std::vector<std::size_t> validFiles(const std::vector<ImportFileRef>& files,
                                    const std::vector<ImportFileInfo>& analyses) {
    std::vector<std::size_t> valid;
    for (std::size_t i = 0; i < analyses.size() && i < files.size(); ++i)
        if (analyses[i].valid) valid.push_back(i);
    return valid;
}

// The first file's conversion, begun while the index is read: its entities wait in the stream
// for the processor, which needs the index.
struct FirstConversion {
    std::shared_ptr<ImportedEntityStream> stream;
    // Holds what convert threw, so that importFiles can report it as the failure of this file.
    // Both members stay empty when no file is valid.
    std::exception_ptr failure;
};

}  // namespace

// What prepare hands to importFiles. It can be used for one import only, because importFiles moves
// the stream and the indexes out of it. indexes has one entry per valid file, in the order of
// validFiles.
struct ImportHead {
    std::shared_ptr<FirstConversion> first;
    Future<std::shared_ptr<std::vector<ExistingEntityIndex>>> indexes;
};

// Can be called before importFiles to gain time. It must then get the same files and analyses,
// because the stream belongs to the first valid file and the indexes are assigned by position.
PreparedImport FileImport::prepare(const std::vector<ImportFileRef>& files,
                                   const std::vector<ImportFileInfo>& analyses) {
    const auto valid = validFiles(files, analyses);
    auto head = std::make_shared<ImportHead>();
    head->first = std::make_shared<FirstConversion>();
    if (!valid.empty()) {
        // A conversion that cannot start does not stop the preparation: the exception is kept, and
        // the other files can still be imported.
        try {
            head->first->stream = services_.cli->convert(files[valid.front()].path);
        } catch (...) {
            head->first->failure = std::current_exception();
        }
    }
    // The index of a large workspace holds tens of thousands of names: it is read, and copied for
    // each file's processor, on a worker, so that the UI loop only moves it.
    head->indexes = runInBackground([db = services_.database, id = services_.workspaceId, files = valid.size()] {
        auto indexes = std::make_shared<std::vector<ExistingEntityIndex>>();
        auto index = ImportUpsertUseCase(db).buildIndex(id);
        // Makes one copy fewer than there are files and moves the original in last: for 3 files 2
        // copies and the original. With no valid file the list still gets one entry, which is not
        // used.
        for (std::size_t i = 1; i < files; ++i) indexes->push_back(index);
        indexes->push_back(std::move(index));
        return indexes;
    });
    return head;
}

// A file that fails to import does not fail the future; its error goes into the outcome. Invalid
// files are passed over without an entry there. Either callback may come from any caller, but
// onFile is tested for being empty before it is called.
Future<FileImportOutcome> FileImport::importFiles(
    std::vector<ImportFileRef> files, std::vector<ImportFileInfo> analyses,
    std::function<void(int, int, const ImportFileRef&, ImportResourceType)> onFile, std::function<void(int)> onProgress,
    PreparedImport prepared) {
    const auto valid = validFiles(files, analyses);
    auto services = services_;
    // Taken before prepare is called below, so the recorded duration includes that work when it
    // starts here, but not when the caller prepared earlier.
    const Clock::TimePoint started = services.clock->now();
    if (!prepared) prepared = prepare(files, analyses);
    auto first = prepared->first;
    return prepared->indexes.then([services, files = std::move(files), analyses = std::move(analyses), valid, onFile,
                                   onProgress, started,
                                   first](const std::shared_ptr<std::vector<ExistingEntityIndex>>& indexes) {
        // Lives as long as the import. k counts the valid files already begun, and the processor
        // is kept here because its work goes on after the step has returned.
        struct Run {
            FileImportOutcome outcome;
            std::size_t k = 0;
            std::unique_ptr<GitImportProcessor> processor;
        };
        auto run = std::make_shared<Run>();
        Promise<FileImportOutcome> done;
        auto step = std::make_shared<std::function<void()>>();
        *step = [=, weakStep = std::weak_ptr<std::function<void()>>(step)]() {
            if (run->k >= valid.size()) {
                // An import without a valid file leaves no history entry. The entry is recorded
                // before the result is handed out.
                if (services.recordHistory && !valid.empty()) {
                    try {
                        services.recordHistory(importHistoryEntry(run->outcome, services.workspaceId, uuidV4(), started,
                                                                  services.clock->now()));
                    } catch (const std::exception&) {
                        // The import stands also when its record does not.
                    }
                }
                done.resolve(run->outcome);
                return;
            }
            // The index must be picked before k is raised in the next line. With valid {0, 2} and
            // k at 1, this takes the second index, then files[2], and k becomes 2, so onFile hears
            // "2 of 2".
            ExistingEntityIndex& index = (*indexes)[run->k];
            const std::size_t at = valid[run->k++];
            const ImportFileRef& file = files[at];
            if (onFile)
                onFile(static_cast<int>(run->k), static_cast<int>(valid.size()), file, analyses[at].resourceType);
            auto again = [weakStep] {
                if (auto s = weakStep.lock()) (*s)();
            };
            // Catches what is thrown while the work is being set up, such as by convert. Failures
            // after that arrive through onError.
            try {
                run->processor =
                    std::make_unique<GitImportProcessor>(GitImportProcessorOptions{.database = services.database,
                                                                                   .workspaceId = services.workspaceId,
                                                                                   .newId = services.newId,
                                                                                   .clock = services.clock});
                // Moved, not copied: each file has its own index, and this entry is not needed
                // again.
                run->processor->existingIndex = std::move(index);
                const std::string format =
                    analyses[at].analysis ? analyses[at].analysis->formatDetected : std::string();
                // The stream goes to the processor alone (it releases it when its reading is over).
                std::shared_ptr<ImportedEntityStream> stream;
                // k has already been raised, so 1 means the first valid file, the one whose
                // conversion prepare began.
                if (run->k == 1) {
                    // exchange clears the stored exception as it is thrown, so the shared state
                    // does not keep it.
                    if (first->failure) std::rethrow_exception(std::exchange(first->failure, nullptr));
                    stream = std::move(first->stream);
                }
                // Converts the later files now, each when its turn comes, and also the first one
                // if no stream was prepared for it.
                if (!stream) stream = services.cli->convert(file.path);
                run->processor->processStream(std::move(stream), onProgress)
                    .then([run](const ImportResult& r) {
                        // The release answers no value, so the result is copied into the second
                        // lambda and passed on. The next file starts only after the processor of
                        // this one is gone.
                        return releaseOnWorker(std::move(run->processor)).then([r] { return r; });
                    })
                    .then([run, again, name = file.name, format,
                           replaced = services.nodesReplaced](const ImportResult& r) {
                        // Reported also for a file with errors, since nodes may have been replaced
                        // before the error occurred.
                        if (replaced && !r.replacedNodes.empty()) replaced(r.replacedNodes);
                        run->outcome.files.push_back({.name = name,
                                                      .format = format,
                                                      .collections = r.collections,
                                                      .folders = r.folders,
                                                      .requests = r.requests,
                                                      .environments = r.environments,
                                                      .errors = r.errors});
                        // A single error makes the file a failure. Its counts still stand in its
                        // own entry above, but its collection ids, names and warnings are not
                        // added to the outcome.
                        if (!r.errors.empty()) {
                            ++run->outcome.failures;
                            run->outcome.errors.insert(run->outcome.errors.end(), r.errors.begin(), r.errors.end());
                        } else {
                            run->outcome.collectionIds.insert(run->outcome.collectionIds.end(), r.collectionIds.begin(),
                                                              r.collectionIds.end());
                            run->outcome.collectionNames.insert(run->outcome.collectionNames.end(),
                                                                r.collectionNames.begin(), r.collectionNames.end());
                            if (r.collectionsChanged()) run->outcome.collectionsImported = true;
                            if (r.environmentsChanged()) run->outcome.environmentsImported = true;
                            // Environments created from these two formats are listed separately as
                            // well; those of other formats only set environmentsImported.
                            if (format == "openapi" || format == "swagger")
                                run->outcome.serverEnvironments.insert(run->outcome.serverEnvironments.end(),
                                                                       r.createdEnvironments.begin(),
                                                                       r.createdEnvironments.end());
                            run->outcome.warnings.insert(run->outcome.warnings.end(), r.warnings.begin(),
                                                         r.warnings.end());
                            ++run->outcome.successes;
                        }
                        again();
                    })
                    .onError([run, again, name = file.name, format](std::exception_ptr failure) {
                        // The processor's result never fails, nor does its release: should it,
                        // the processor still held is freed here.
                        run->processor.reset();
                        ++run->outcome.failures;
                        const std::string error = "Failed to import " + name + ": " + exceptionMessage(failure);
                        run->outcome.errors.push_back(error);
                        run->outcome.files.push_back({.name = name, .format = format, .errors = {error}});
                        again();
                    });
            } catch (const std::exception& e) {
                ++run->outcome.failures;
                const std::string error = "Failed to import " + file.name + ": " + e.what();
                run->outcome.errors.push_back(error);
                // The format is taken from the analysis again, because the variable of the same
                // name belongs to the try block.
                run->outcome.files.push_back(
                    {.name = file.name,
                     .format = analyses[at].analysis ? analyses[at].analysis->formatDetected : std::string(),
                     .errors = {error}});
                // Still inside the step here, so the next file is started from the event loop and
                // failures in a row do not nest.
                postToEventLoop(again);
            }
        };
        (*step)();
        // Captures step to keep it alive. Without this the weak pointers would find nothing after
        // the first file, and the future would never be resolved.
        return done.future().then([step, run](const FileImportOutcome& o) { return o; });
    });
}

// Builds the record from the outcome alone and stores nothing; importFiles passes the result to
// recordHistory.
ImportHistoryEntry importHistoryEntry(const FileImportOutcome& outcome, std::int64_t workspaceId, std::string importId,
                                      Clock::TimePoint started, Clock::TimePoint ended) {
    ImportSummary summary;
    summary.importId = importId;
    summary.timestamp = ended;
    summary.totalFiles = static_cast<std::int64_t>(outcome.files.size());
    summary.successfulFiles = outcome.successes;
    summary.failedFiles = outcome.failures;
    Json files = Json::array();
    for (const auto& f : outcome.files) {
        // Files with errors count here too, with the numbers their entries hold.
        summary.totalRequests += f.requests;
        summary.totalFolders += f.folders;
        files.push_back({{"name", f.name},
                         {"format", f.format},
                         {"collections", f.collections},
                         {"folders", f.folders},
                         {"requests", f.requests},
                         {"environments", f.environments},
                         {"errors", f.errors}});
    }
    summary.duration = std::chrono::duration_cast<std::chrono::microseconds>(ended - started);
    summary.importedCollectionNames = outcome.collectionNames;
    for (const auto& w : outcome.warnings) summary.warnings.push_back(w.message);
    const auto seconds = std::chrono::duration<double>(ended - started).count();
    // Both rates are left at their defaults when no time has passed, which avoids a division by
    // zero. The cast cuts off fractions: 3 files and 45 requests in 2 seconds give 1 file and 22
    // requests per second.
    if (seconds > 0) {
        summary.performance.filesPerSecond = static_cast<std::int64_t>(summary.totalFiles / seconds);
        summary.performance.requestsPerSecond = static_cast<std::int64_t>(summary.totalRequests / seconds);
    }
    // The same 3 files in 2 seconds average 666 milliseconds. Without files there is nothing to
    // divide by.
    if (summary.totalFiles > 0)
        summary.performance.averageProcessingTime =
            std::chrono::duration_cast<std::chrono::milliseconds>((ended - started) / summary.totalFiles);
    ImportHistoryEntry entry;
    // Can be moved now because the summary took its own copy at the start.
    entry.importId = std::move(importId);
    entry.timestamp = ended;
    entry.summary = std::move(summary);
    entry.importedCollectionIds = outcome.collectionIds;
    // The summary has totals alone; the counts per file and the error texts are kept here.
    entry.metadata = {{"workspaceId", workspaceId}, {"files", files}, {"errors", outcome.errors}};
    return entry;
}

// Names each entity once, in the order of its first warning, and skips warnings without one:
// "TOKEN", "", "TOKEN", "KEY" gives "TOKEN", "KEY".
std::vector<std::string> redactedSecretNames(const std::vector<ImportWarning>& warnings) {
    std::vector<std::string> names;
    for (const auto& w : warnings)
        if (w.isRedactedSecret() && !w.entity.empty() && std::find(names.begin(), names.end(), w.entity) == names.end())
            names.push_back(w.entity);
    return names;
}

}  // namespace tolvo
