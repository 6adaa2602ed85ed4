// The two cookie state holders, on the real event loop with their work on workers.
#include "core/event_loop.h"
#include "jar_fixture.h"
#include "presentation/cookies/cookie_dialog_bloc.h"
#include "presentation/cookies/cookie_management_bloc.h"
#include "testing/event_loop_wait.h"
#include "testing/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tolvo {
namespace {

using ::testing::StartsWith;
using testkit::cookie;

template <typename Holder, typename State>
struct Recorder {
    std::vector<State> states;
    Subscription listening;
    explicit Recorder(Holder& bloc) : listening(bloc.listen([this](const State& s) { states.push_back(s); })) {}
    template <typename S>
    const S* last() const {
        return states.empty() ? nullptr : std::get_if<S>(&states.back());
    }
    // Waits for a state S after the one the previous wait found.
    template <typename S>
    bool waitFor() {
        const auto found = [this] {
            for (std::size_t i = seen; i < states.size(); ++i)
                if (std::holds_alternative<S>(states[i])) {
                    seen = i + 1;
                    return true;
                }
            return false;
        };
        return runEventLoopUntil(found, 5000);
    }
    // The next state S after the one the previous wait found, or nullptr when none comes.
    template <typename S>
    const S* next() {
        return waitFor<S>() ? std::get_if<S>(&states[seen - 1]) : nullptr;
    }
    void clear() {
        states.clear();
        seen = 0;
    }
    std::size_t seen = 0;
    template <typename S>
    int count() const {
        return static_cast<int>(
            std::count_if(states.begin(), states.end(), [](const State& s) { return std::holds_alternative<S>(s); }));
    }
};

class CookieManagementBlocTest : public ::testing::Test {
protected:
    testkit::Jar jar;
    CookieManagementBloc bloc{jar.repository, CookieValidationService(false, false)};
    Recorder<CookieManagementBloc, CookieManagementState> rec{bloc};

    std::vector<std::string> loadedNames() const {
        std::vector<std::string> out;
        if (const auto* l = rec.last<CookieManagementLoaded>())
            for (const auto& c : l->cookies) out.push_back(c.name);
        return out;
    }
};

TEST_F(CookieManagementBlocTest, LoadsSortedByCodeUnits) {
    for (const char* n : {"b", "B", "a"}) jar.repository->saveCookie(cookie(n, "1", "example.com"));
    EXPECT_TRUE(std::holds_alternative<CookieManagementInitial>(bloc.state()));
    bloc.add(LoadCookies{1});
    EXPECT_TRUE(rec.states.empty()) << "events are handled after add returns";
    ASSERT_TRUE(rec.waitFor<CookieManagementLoaded>());
    EXPECT_EQ(std::get<CookieManagementLoading>(rec.states.at(0)).message, "Loading cookies");
    EXPECT_THAT(loadedNames(), ::testing::ElementsAre("B", "a", "b"));
    const auto first = *rec.last<CookieManagementLoaded>();
    bloc.add(LoadCookies{1});
    ASSERT_TRUE(rec.waitFor<CookieManagementLoaded>());
    EXPECT_EQ(*rec.last<CookieManagementLoaded>(), first);

    jar.memory->failing = true;  // the repository answers a failed read with no cookies
    bloc.add(LoadCookies{1});
    ASSERT_TRUE(rec.waitFor<CookieManagementLoaded>());
    EXPECT_TRUE(rec.last<CookieManagementLoaded>()->cookies.empty());
}

TEST_F(CookieManagementBlocTest, AddUpdateDeleteReloadOrReportErrors) {
    // The localhost domain passes here: this holder does not use the block list.
    bloc.add(AddCookie{cookie("sid", "1", "localhost"), 1});
    ASSERT_TRUE(rec.waitFor<CookieManagementLoaded>());
    EXPECT_THAT(loadedNames(), ::testing::ElementsAre("sid"));

    rec.clear();
    bloc.add(AddCookie{cookie("", "1", "example.com", "nope"), 1});
    ASSERT_TRUE(rec.waitFor<CookieManagementError>());
    ASSERT_EQ(rec.states.size(), 1u);
    EXPECT_EQ(
        *rec.last<CookieManagementError>(),
        (CookieManagementError{
            "Cookie validation failed: Cookie name cannot be empty, Cookie path must start with \"/\"", "AddCookie"}));
    drainEvents();
    EXPECT_EQ(rec.states.size(), 1u);  // no reload
    rec.seen = rec.states.size();

    bloc.add(UpdateCookie{cookie("noid", "1", "example.com"), 1});
    ASSERT_TRUE(rec.waitFor<CookieManagementError>());
    EXPECT_EQ(rec.last<CookieManagementError>()->message,
              "Failed to update cookie: Cookie ID is required for update operation");

    const auto id = *jar.memory->rows.at(0).id;
    bloc.add(DeleteCookie{id, 1});
    ASSERT_TRUE(runEventLoopUntil([&] { return rec.last<CookieManagementLoaded>() && loadedNames().empty(); }, 5000));

    jar.memory->failing = true;
    bloc.add(DeleteCookie{id, 1});
    ASSERT_TRUE(rec.waitFor<CookieManagementError>());
    EXPECT_EQ(*rec.last<CookieManagementError>(),
              (CookieManagementError{"Failed to delete cookie: disk I/O error", "DeleteCookie"}));
}

TEST_F(CookieManagementBlocTest, BulkDeleteAndToggle) {
    bloc.add(BulkDeleteCookies{{}, 1});
    drainEvents();
    EXPECT_TRUE(rec.states.empty());

    const auto a = jar.repository->saveCookie(cookie("a", "1", "example.com"));
    const auto b = jar.repository->saveCookie(cookie("b", "1", "example.com"));
    // A toggle outside a loaded list stores the change and shows nothing.
    bloc.add(ToggleCookieEnabled{a, false, 1});
    ASSERT_TRUE(runEventLoopUntil([&] { return !jar.memory->rows[0].enabled; }, 5000));
    drainEvents();
    EXPECT_TRUE(rec.states.empty());

    bloc.add(LoadCookies{1});
    ASSERT_TRUE(rec.waitFor<CookieManagementLoaded>());
    bloc.add(ToggleCookieEnabled{a, true, 1});
    ASSERT_TRUE(runEventLoopUntil([&] { return rec.count<CookieManagementLoaded>() == 2; }, 5000));
    EXPECT_TRUE(rec.last<CookieManagementLoaded>()->cookies[0].enabled);
    EXPECT_EQ(rec.count<CookieManagementLoading>(), 1);

    bloc.add(ToggleCookieEnabled{404, true, 1});
    ASSERT_TRUE(rec.waitFor<CookieManagementError>());
    EXPECT_EQ(*rec.last<CookieManagementError>(),
              (CookieManagementError{"Failed to toggle cookie enabled status", "toggle_enabled"}));

    rec.clear();
    bloc.add(BulkDeleteCookies{{a, b}, 1});
    ASSERT_NE(rec.next<CookieBulkOperationInProgress>(), nullptr);
    EXPECT_EQ(std::get<CookieBulkOperationInProgress>(rec.states.at(0)),
              (CookieBulkOperationInProgress{"Deleting cookies", 1, 0.0, 0, 2}));
    ASSERT_TRUE(rec.waitFor<CookieManagementLoaded>());
    EXPECT_EQ(std::get<CookieBulkOperationCompleted>(rec.states.at(1)),
              (CookieBulkOperationCompleted{"Delete cookies", 1, 2, std::chrono::milliseconds(100), {}}));
    EXPECT_TRUE(loadedNames().empty());
}

struct FakeClipboard : ClipboardWriter {
    std::optional<std::string> text;
    bool fail = false;
    void setText(const std::string& t) override {
        if (fail) throw std::runtime_error("clipboard busy");
        text = t;
    }
};

class CookieDialogBlocTest : public ::testing::Test {
protected:
    testkit::Jar jar;
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    CookieDialogBloc bloc{jar.repository, clipboard};
    Recorder<CookieDialogBloc, CookieDialogState> rec{bloc};
};

TEST_F(CookieDialogBlocTest, StatisticsAndImports) {
    jar.repository->saveCookie(cookie("a", "1", "example.com"));
    bloc.add(LoadCookieStatistics{1});
    ASSERT_NE(rec.next<CookieStatisticsLoading>(), nullptr);
    ASSERT_TRUE(rec.waitFor<CookieStatisticsLoaded>());
    EXPECT_EQ(rec.last<CookieStatisticsLoaded>()->stats.total, 1);

    bloc.add(ImportCookiesFromFile{"/no/such.txt", 1, CookieImportFormat::autoDetect});
    ASSERT_NE(rec.next<CookieImportInProgress>(), nullptr);
    EXPECT_EQ(std::get<CookieImportInProgress>(rec.states[rec.seen - 1]).message, "Reading file...");
    ASSERT_TRUE(rec.waitFor<CookieDialogError>());
    EXPECT_EQ(rec.last<CookieDialogError>()->message, "Import failed");
    EXPECT_EQ(rec.last<CookieDialogError>()->details, "File does not exist: /no/such.txt");

    bloc.add(ImportCookiesFromText{"[{\"name\":\"b\",\"value\":\"2\",\"domain\":\"example.com\"}]", 1,
                                   CookieImportFormat::autoDetect});
    ASSERT_NE(rec.next<CookieImportInProgress>(), nullptr);
    EXPECT_EQ(std::get<CookieImportInProgress>(rec.states[rec.seen - 1]).message, "Parsing cookies...");
    ASSERT_TRUE(rec.waitFor<CookieImportCompleted>());
    EXPECT_EQ(rec.last<CookieImportCompleted>()->result.importedCookies.size(), 1u);

    // Every line skipped, nothing wrong: still completed.
    bloc.add(
        ImportCookiesFromText{"# Netscape HTTP Cookie File\n# only comments\n", 1, CookieImportFormat::autoDetect});
    ASSERT_TRUE(rec.waitFor<CookieImportCompleted>());
    EXPECT_EQ(rec.last<CookieImportCompleted>()->result.totalProcessed, 0);
}

TEST_F(CookieDialogBlocTest, ExportsToFileAndClipboard) {
    bloc.add(ExportCookiesToClipboard{1, CookieExportFormat::json});
    ASSERT_NE(rec.next<CookieExportInProgress>(), nullptr);
    EXPECT_EQ(std::get<CookieExportInProgress>(rec.states[rec.seen - 1]).message, "Copying to clipboard...");
    ASSERT_TRUE(rec.waitFor<CookieDialogError>());
    EXPECT_EQ(rec.last<CookieDialogError>()->details, "No cookies match the export criteria");
    EXPECT_FALSE(clipboard->text);

    jar.repository->saveCookie(cookie("a", "1", "example.com"));
    bloc.add(ExportCookiesToClipboard{1, CookieExportFormat::netscape});
    ASSERT_TRUE(rec.waitFor<CookieExportCompleted>());
    EXPECT_TRUE(rec.last<CookieExportCompleted>()->toClipboard);
    EXPECT_THAT(*clipboard->text, StartsWith("# Netscape HTTP Cookie File"));

    clipboard->fail = true;
    bloc.add(ExportCookiesToClipboard{1, CookieExportFormat::json});
    ASSERT_TRUE(rec.waitFor<CookieDialogError>());
    EXPECT_EQ(rec.last<CookieDialogError>()->message, "Copy to clipboard failed");
    EXPECT_EQ(rec.last<CookieDialogError>()->details, "clipboard busy");

    testkit::TempDir dir;
    bloc.add(ExportCookiesToFile{dir.file("c.json").string(), 1, CookieExportFormat::json});
    ASSERT_NE(rec.next<CookieExportInProgress>(), nullptr);
    EXPECT_EQ(std::get<CookieExportInProgress>(rec.states[rec.seen - 1]).message, "Exporting to file...");
    ASSERT_TRUE(rec.waitFor<CookieExportCompleted>());
    EXPECT_FALSE(rec.last<CookieExportCompleted>()->toClipboard);
    EXPECT_THAT(testkit::readFile(dir.file("c.json")), ::testing::HasSubstr("\"a\""));

    bloc.add(ExportCookiesToFile{dir.file("none/c.json").string(), 1, CookieExportFormat::json});
    ASSERT_TRUE(rec.waitFor<CookieDialogError>());
    EXPECT_EQ(rec.last<CookieDialogError>()->message, "Export failed");
    EXPECT_THAT(rec.last<CookieDialogError>()->details, StartsWith("File export failed: "));
}

}  // namespace
}  // namespace tolvo
