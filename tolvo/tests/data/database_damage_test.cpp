// A workspace database that is there but damaged is refused, never taken as new, and left as it
// is; a write-ahead log that SQLite would drop in part is told, and a copy of it kept.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "data/database_damage.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;
using db::DatabaseDamagedError;

// The fixed seed gives the same bytes in each call and on each run, so a failure repeats.
std::string randomBytes(std::size_t size) {
    std::mt19937 random(7);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(random());
    return out;
}

// A real encrypted workspace database with one workspace row, closed (its log written back).
std::string makeDatabase(testing::WorkspaceFixture& f) {
    auto db = f.open();
    testing::addWorkspace(*db, 1, "Kept workspace");
    db->closeConnection();
    return testkit::readFile(f.file());
}

TEST(DatabaseDamage, AFileThatIsThereButDoesNotOpenAsItIsIsDamageAndStaysUntouched) {
    // Each damage changes the bytes that are then written back, except the directory case, which
    // works on the path alone. Cutting the file leaves its beginning whole, so the reason differs
    // from that for a flip of byte 3 or 200, both in the first page.
    const struct {
        const char* name;
        std::function<void(const fs::path&, std::string&)> damage;
        const char* reason;  // the start of the reason
    } cases[] = {
        {"empty", [](const fs::path&, std::string& bytes) { bytes.clear(); }, "the file is empty (0 bytes)"},
        {"cut to half", [](const fs::path&, std::string& bytes) { bytes.resize(bytes.size() / 2); },
         "its content is damaged"},
        {"salt flipped", [](const fs::path&, std::string& bytes) { bytes[3] ^= 0x5A; }, "it is not a database"},
        {"page 1 flipped", [](const fs::path&, std::string& bytes) { bytes[200] ^= 0x01; }, "it is not a database"},
        {"random bytes", [](const fs::path&, std::string& bytes) { bytes = randomBytes(bytes.size()); },
         "it is not a database"},
        {"a directory", [](const fs::path& file, std::string&) { fs::create_directory(file); },
         "a directory is at its path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WorkspaceFixture f;
        std::string bytes = makeDatabase(f);
        // The path has to be free for the directory case: create_directory() fails where a regular
        // file stands.
        fs::remove(f.file());
        c.damage(f.file(), bytes);
        if (!fs::is_directory(f.file())) testkit::writeFile(f.file(), bytes);
        // open() touches no file yet, so the damage shows only at the first statement below.
        auto db = f.open();
        try {
            db->getAllWorkspaces();
            ADD_FAILURE() << "a damaged file opened";
        } catch (const DatabaseDamagedError& e) {
            EXPECT_EQ(e.part(), DatabaseDamagedError::Part::database);
            EXPECT_EQ(e.file(), f.file());
            EXPECT_TRUE(e.reason().starts_with(c.reason)) << e.reason();
        }
        db->closeConnection();
        if (fs::is_directory(f.file())) continue;
        EXPECT_EQ(testkit::readFile(f.file()), bytes) << "the damaged file was written to";
        // Nothing was made beside it either: no log or shared-memory file of a look inside.
        for (const char* side : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(fs::exists(f.file().string() + side)) << side;
    }
}

TEST(DatabaseDamage, ADamagedFileSetAsideLeavesRoomForANewWorkspaceAndOpensAsItWasKept) {
    testing::WorkspaceFixture f;
    const std::string bytes = makeDatabase(f);
    std::string cut = bytes.substr(0, bytes.size() / 2);
    testkit::writeFile(f.file(), cut);
    // Midnight of 2 January 2026 plus three hours gives the stamp 20260102-030000 in the name
    // below.
    FakeClock clock(std::chrono::sys_days{std::chrono::January / 2 / 2026} + std::chrono::hours(3));
    const auto kept = db::setAsideDamagedDatabase(f.file(), clock);
    EXPECT_EQ(kept.filename(), "tolvo_local.damaged-20260102-030000.db");
    EXPECT_EQ(testkit::readFile(kept), cut);
    EXPECT_FALSE(fs::exists(f.file()));
    EXPECT_TRUE(f.open()->getAllWorkspaces().empty());  // a new, empty workspace database
}

// A database whose rows are all in its write-ahead log: the state after a crash.
struct LoggedDatabase {
    testing::WorkspaceFixture f;
    std::string wal;

    LoggedDatabase() {
        auto conn = db::Connection::open(f.file());
        // SQLite normally writes the log back and deletes it when the last connection closes. With
        // this switch the log stays beside the database, as it would after a crash.
        sqlite3_db_config(conn.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // The key has to be given before the first statement that reads the file, and the switch
        // to WAL is one.
        conn.execute("PRAGMA key = " + DatabaseKeyService::rawKeyLiteral(f.key()) + ";");
        conn.query("PRAGMA journal_mode=WAL;");
        conn.execute("CREATE TABLE t (v TEXT)");
        for (int i = 0; i < 4; ++i) {
            const std::vector<db::SqlValue> row{std::string(3000, static_cast<char>('a' + i))};
            conn.execute("INSERT INTO t VALUES (?)", row);
        }
        conn.close();
        wal = testkit::readFile(walFile());
    }
    fs::path walFile() { return f.file().string() + "-wal"; }
    // The log header holds the page size big-endian in bytes 8 to 11: 00 00 10 00 gives 0x1000, or
    // 4096. A plain char may be negative and would spoil the upper bits, hence unsigned char.
    std::size_t pageSize() const {
        const auto* p = reinterpret_cast<const unsigned char*>(wal.data() + 8);
        return (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
    }
    // Frames count from 1. A 32-byte log header comes first, and each frame is a 24-byte header
    // and one page: with 4096-byte pages frame 1 starts at 32, frame 2 at 32 + 4120 = 4152 and
    // frame 5 at 16512.
    std::size_t frameOffset(std::size_t index) const { return 32 + (index - 1) * (24 + pageSize()); }
    // What SQLite itself reads of the table.
    std::int64_t rows() {
        auto conn = db::Connection::open(f.file());
        // Without this, closing after the count would write the log back into the database, and
        // the reading would change what it measures.
        sqlite3_db_config(conn.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        conn.execute("PRAGMA key = " + DatabaseKeyService::rawKeyLiteral(f.key()) + ";");
        try {
            return std::get<std::int64_t>(conn.query("SELECT count(*) FROM t").rows.at(0).at(0));
        } catch (const db::DatabaseError&) {
            return -1;  // no table: the log was dropped whole
        }
    }
};

TEST(WriteAheadLog, DamageIsWhatSQLiteWouldDropOfTheCurrentGeneration) {
    LoggedDatabase base;
    // Frame 2 must have others after it to lose: a log that reaches past the start of frame 5
    // does.
    ASSERT_GT(base.wal.size(), base.frameOffset(5));
    // Each function builds the log from the database of its own case, not from base. A last frame
    // cut short counts as no damage, since a crash in the middle of a write leaves just that.
    const struct {
        const char* name;
        std::function<std::string(const LoggedDatabase&)> log;
        const char* damage;  // nullptr: none
    } cases[] = {
        {"as written", [](const LoggedDatabase& d) { return d.wal; }, nullptr},
        {"empty", [](const LoggedDatabase&) { return std::string(); }, nullptr},
        {"garbage over the header", [](const LoggedDatabase& d) { return randomBytes(32) + d.wal.substr(32); },
         "its header is not that of a write-ahead log"},
        {"header checksum flipped",
         [](const LoggedDatabase& d) {
             std::string w = d.wal;
             // Byte 27 lies in the checksum at bytes 24 to 31, so the header still looks like that
             // of a log and only the sum disagrees.
             w[27] ^= 0x01;
             return w;
         },
         "its header fails its checksum"},
        {"a page of frame 2 flipped",
         [](const LoggedDatabase& d) {
             std::string w = d.wal;
             // The 24 steps over the frame header, so the flip hits page data. Each frame checksum
             // builds on the one before, so no later frame counts either.
             w[d.frameOffset(2) + 24 + 100] ^= 0x01;
             return w;
         },
         "frame 2 fails its checksum, so the changes from there on are lost"},
        {"the last frame cut off", [](const LoggedDatabase& d) { return d.wal.substr(0, d.wal.size() - 100); },
         nullptr},
        {"a frame of an earlier generation after the log",
         [](const LoggedDatabase& d) {
             // After a full checkpoint SQLite can write the log from its start again with a new
             // salt, and old frames remain behind the new ones. Bytes 8 to 11 of a frame header
             // hold the first salt, so changing byte 8 turns this copy of frame 1 into such a
             // remnant.
             std::string stale = d.wal.substr(d.frameOffset(1), 24 + d.pageSize());
             stale[8] ^= 0x01;  // another salt
             return d.wal + stale;
         },
         nullptr},
        {"shorter than a header", [](const LoggedDatabase& d) { return d.wal.substr(0, 20); },
         "the log file is shorter than its header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoggedDatabase d;
        testkit::writeFile(d.walFile(), c.log(d));
        const auto damage = db::writeAheadLogDamage(d.walFile());
        if (c.damage) {
            EXPECT_EQ(damage, c.damage);
        } else {
            EXPECT_EQ(damage, std::nullopt);
        }
    }
    // The rows that a flipped frame drops are really gone for SQLite: the damage is not made up.
    LoggedDatabase flipped;
    std::string w = flipped.wal;
    w[flipped.frameOffset(2) + 24 + 100] ^= 0x01;
    testkit::writeFile(flipped.walFile(), w);
    LoggedDatabase whole;
    // The untouched log is the control: four rows show that rows() really reads the log. The
    // flipped one may give fewer rows, or -1 if the table went too.
    EXPECT_EQ(whole.rows(), 4);
    EXPECT_LT(flipped.rows(), 4);
}

TEST(WriteAheadLog, ADamagedLogIsReportedWithACopyAndNeitherFileChanges) {
    LoggedDatabase d;
    std::string damaged = randomBytes(32) + d.wal.substr(32);
    testkit::writeFile(d.walFile(), damaged);
    const std::string database = testkit::readFile(d.f.file());
    FakeClock clock(std::chrono::sys_days{std::chrono::March / 4 / 2026});
    fs::path kept;
    // The check leaves the damaged log in place, so the second pass must throw again and name the
    // copy that the first one made.
    for (int start = 0; start < 2; ++start) {
        try {
            db::checkDatabaseFile(d.f.file(), d.f.key(), clock);
            ADD_FAILURE() << "the damaged log went unnoticed";
        } catch (const DatabaseDamagedError& e) {
            EXPECT_EQ(e.part(), DatabaseDamagedError::Part::log);
            EXPECT_EQ(e.reason(), "its header is not that of a write-ahead log");
            if (start == 1) {
                EXPECT_EQ(e.keptLog(), kept) << "a second start keeps a second copy of the same log";
            }
            kept = e.keptLog();
        }
    }
    EXPECT_EQ(kept.filename(), "tolvo_local.db-wal.damaged-20260304-000000");
    EXPECT_EQ(testkit::readFile(kept), damaged);
    EXPECT_EQ(testkit::readFile(d.walFile()), damaged);
    EXPECT_EQ(testkit::readFile(d.f.file()), database);

    // Dropping the log leaves the database with what its file holds.
    db::discardDamagedLog(d.f.file());
    // The same check passes now that the log is gone; the four rows were in the log alone and are
    // lost with it.
    EXPECT_NO_THROW(db::checkDatabaseFile(d.f.file(), d.f.key(), clock));
}

}  // namespace
}  // namespace tolvo
