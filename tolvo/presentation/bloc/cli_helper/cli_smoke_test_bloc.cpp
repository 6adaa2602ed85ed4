#include "presentation/bloc/cli_helper/cli_smoke_test_bloc.h"

#include <QDir>
#include <QTemporaryDir>
#include <stdexcept>

#include "common/json/bounded_json.h"
#include "core/cli/tolvo_cli.h"
#include "core/required.h"
#include "model/json_read.h"

namespace tolvo {
namespace {

std::string trimmed(const std::string& text) {
    const auto b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

// The text of a failure: a CLI error's own text, or the exception's.
std::string failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "An unexpected error occurred. Please try again.";
    }
}

using Check = std::function<Future<std::string>()>;

// A future that always resolves: with the check's result, or with its failure as a failed result.
Future<SmokeResult> settle(const std::string& name, const Check& check) {
    Promise<SmokeResult> out;
    Future<std::string> started;
    try {
        started = check();
    } catch (...) {
        out.resolve(SmokeResult{.passed = false, .name = name, .detail = failureText(std::current_exception())});
        return out.future();
    }
    started.then([out, name](const std::string& detail) {
               out.resolve(SmokeResult{true, name, detail});
           })
        .onError([out, name](std::exception_ptr failure) {
            out.resolve(SmokeResult{.passed = false, .name = name, .detail = failureText(failure)});
        });
    return out.future();
}

}  // namespace

int CliSmokeTestState::passedCount() const {
    return static_cast<int>(std::ranges::count_if(results, [](const SmokeResult& r) { return r.passed; }));
}

int CliSmokeTestState::failedCount() const {
    return static_cast<int>(results.size()) - passedCount();
}

std::string CliSmokeTestBloc::minimalExportPayload() {
    Json payload = Json::object();
    payload["version"] = "1.0";
    payload["workspace"] = Json{{"id", 1}, {"name", "Smoke Test Workspace"}};
    for (const char* key : {"collections", "folders", "requests", "environments"}) payload[key] = Json::array();
    return payload.dump();
}

std::filesystem::path newSmokeTestExportFolder() {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tolvo_export_XXXXXX"));
    if (!dir.isValid())
        throw std::runtime_error("Could not create a temporary folder: " + dir.errorString().toStdString());
    dir.setAutoRemove(false);
    return dir.path().toStdString();
}

CliSmokeTestBloc::CliSmokeTestBloc(CliSmokeTestDependencies deps) : Bloc(CliSmokeTestState{}), deps_(std::move(deps)) {
    requireDependency(deps_.cli, "CliSmokeTestBloc", "the tolvo-cli wrapper");
    requireDependency(deps_.newExportFolder, "CliSmokeTestBloc", "a folder for the export check");
}

void CliSmokeTestBloc::on(const RunAllSmokeTests&) {
    if (state().running) return;
    emitState({.results = {}, .running = true});
    runFrom(0);
}

void CliSmokeTestBloc::runFrom(std::size_t index) {
    auto* cli = deps_.cli;
    const auto newFolder = deps_.newExportFolder;
    const std::vector<std::pair<std::string, Check>> checks{
        {"Binary path resolves", [cli] { return makeReadyFuture(cli->binaryPath().string()); }},
        {"tolvo-cli --version",
         [cli] { return cli->version().then([](const std::string& out) { return trimmed(out); }); }},
        {"export-curl roundtrip",
         [cli] {
             return cli->exportCurl(Json{{"method", "GET"}, {"url", "https://api.example.com/health"}})
                 .then([](const std::string& out) { return trimmed(out); });
         }},
        {"git-export (empty payload)",
         [cli, newFolder] {
             const auto folder = newFolder();
             return cli->gitExport(folder, common::parseJson<Json>(minimalExportPayload()))
                 .then([folder](const Json& result) { return "output=" + folder.string() + "\n" + result.dump(); });
         }},
    };
    if (index >= checks.size()) {
        auto done = state();
        done.running = false;
        emitState(done);
        return;
    }
    follow(settle(checks[index].first, checks[index].second), [this, index](const SmokeResult& result) {
        auto next = state();
        next.results.push_back(result);
        emitState(next);
        runFrom(index + 1);
    });
}

}  // namespace tolvo
