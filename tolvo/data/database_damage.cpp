#include "data/database_damage.h"

#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

#include "data/connection.h"
#include "data/database_error.h"
#include "data/database_key_service.h"

namespace tolvo::db {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWalHeaderBytes = 32;
constexpr std::size_t kFrameHeaderBytes = 24;

std::uint32_t bigEndian(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// SQLite's log checksum: pairs of 32-bit words, read in the byte order the magic number names.
struct Checksum {
    std::uint32_t s1 = 0;
    std::uint32_t s2 = 0;
    bool operator==(const Checksum&) const = default;
};

Checksum addToChecksum(Checksum sum, const unsigned char* data, std::size_t size, bool bigEndianWords) {
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint32_t x0, x1;
        if (bigEndianWords) {
            x0 = bigEndian(data + i);
            x1 = bigEndian(data + i + 4);
        } else {
            std::memcpy(&x0, data + i, 4);
            std::memcpy(&x1, data + i + 4, 4);
        }
        sum.s1 += x0 + sum.s2;
        sum.s2 += x1 + sum.s1;
    }
    return sum;
}

std::string stamp(const Clock& clock) {
    const std::time_t t = std::chrono::system_clock::to_time_t(clock.now());
    std::tm utc{};
    gmtime_r(&t, &utc);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &utc);
    return text.data();
}

fs::path withSuffix(const fs::path& path, std::string_view suffix) {
    return fs::path(path.string() + std::string(suffix));
}

bool noSpaceLeftFor(const fs::path& file) {
    struct statvfs disk {};
    if (::statvfs(file.parent_path().c_str(), &disk) != 0) return false;
    // Less than what SQLite needs to open a file in WAL mode (its shared-memory index alone).
    return static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < 64 * 1024;
}

bool sameContent(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::array<char, 65536> bx{}, by{};
    while (x && y) {
        x.read(bx.data(), bx.size());
        y.read(by.data(), by.size());
        if (x.gcount() != y.gcount() || std::memcmp(bx.data(), by.data(), static_cast<std::size_t>(x.gcount())) != 0)
            return false;
    }
    return true;
}

// A copy of the damaged log beside it; a copy of the same bytes kept at an earlier start serves.
fs::path keepCopyOfLog(const fs::path& database, const fs::path& wal, const Clock& clock) {
    std::error_code ec;
    const std::string prefix = wal.filename().string() + ".damaged-";
    for (const auto& entry : fs::directory_iterator(wal.parent_path(), ec))
        if (entry.path().filename().string().starts_with(prefix) && sameContent(entry.path(), wal)) return entry.path();
    fs::path copy = withSuffix(wal, ".damaged-" + stamp(clock));
    for (int n = 2; fs::exists(copy, ec); ++n)
        copy = withSuffix(wal, ".damaged-" + stamp(clock) + "-" + std::to_string(n));
    fs::copy_file(wal, copy, ec);
    if (ec) {
        const std::error_code failed = ec;
        fs::remove(copy, ec);
        if (failed == std::errc::no_space_on_device || noSpaceLeftFor(wal))
            throw DatabaseUnavailableError(DatabaseUnavailableError::Cause::diskFull, database,
                                           "no space is left to keep a copy of its write-ahead log", SQLITE_FULL);
        throw std::runtime_error("cannot keep a copy of " + wal.string() + ": " + failed.message());
    }
    return copy;
}

// `unencrypted`: the file starts as an unencrypted SQLite file, and was opened as one. A failure
// that is not the file's own (a lock, a full disk, a refusal by the system) is thrown as such.
std::string sqliteReason(const fs::path& file, const std::exception& e, bool unencrypted) {
    std::string text = e.what();
    if (const auto* error = dynamic_cast<const DatabaseError*>(&e)) {
        const int primary = error->code() & 0xFF;
        if (primary == SQLITE_NOTADB && unencrypted) return "the rest of it is not a database (" + text + ")";
        if (primary == SQLITE_NOTADB) return "it is not a database this device can open (" + text + ")";
        if (primary == SQLITE_CORRUPT) return "its content is damaged (" + text + ")";
        if (const auto cause = unavailableCause(error->code(), file))
            throw DatabaseUnavailableError(*cause, file, text, error->code());
    }
    return "it cannot be opened (" + text + ")";
}

// Opens the file, under the key when there is one, and runs the quick check, leaving both files
// as they were: the connection closes without writing the log into the database.
std::optional<std::string> openAndCheck(const fs::path& file, std::string_view hexKey) {
    try {
        auto probe = Connection::open(file);
        sqlite3_db_config(probe.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (!hexKey.empty()) probe.execute("PRAGMA key = " + DatabaseKeyService::rawKeyLiteral(hexKey) + ";");
        const auto result = probe.query("PRAGMA quick_check;");
        if (result.rows.empty()) return std::nullopt;
        const auto* verdict = std::get_if<std::string>(&result.rows.front().front());
        if (verdict && *verdict == "ok") return std::nullopt;
        return "its content is damaged (" + (verdict ? *verdict : std::string("the check found faults")) + ")";
    } catch (const DatabaseUnavailableError&) {
        throw;
    } catch (const std::exception& e) {
        return sqliteReason(file, e, hexKey.empty());
    }
}

// The quick check of the file. Opening a database in WAL mode makes its log and shared-memory
// files when they are not there, and a connection that closes without writing the log back
// leaves them; when the file is damaged, those the look made go again (the log it made is empty,
// the check writes nothing), so that a file told as left untouched has nothing new beside it.
std::optional<std::string> quickCheckAs(const fs::path& file, std::string_view hexKey) {
    std::error_code ec;
    std::vector<fs::path> absent;
    for (const char* side : {"-wal", "-shm"}) {
        const fs::path path = withSuffix(file, side);
        if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) absent.push_back(path);
    }
    auto damage = openAndCheck(file, hexKey);
    if (!damage) return damage;
    const fs::path wal = withSuffix(file, "-wal");
    const bool madeLog = std::find(absent.begin(), absent.end(), wal) != absent.end();
    if (madeLog && fs::file_size(wal, ec) > 0 && !ec) return damage;  // it holds something: kept
    for (const fs::path& path : absent) fs::remove(path, ec);
    return damage;
}

// An unencrypted file is checked as it is, before it is converted: a conversion of a damaged
// one fails half-way.
std::optional<std::string> quickCheckDamage(const fs::path& file, std::string_view hexKey) {
    if (DatabaseKeyService::isUnencryptedSqlite(file)) {
        if (auto damage = quickCheckAs(file, {})) return "it starts as an unencrypted SQLite database, but " + *damage;
        return std::nullopt;
    }
    return quickCheckAs(file, hexKey);
}

}  // namespace

DatabaseDamagedError::DatabaseDamagedError(Part part, fs::path file, std::string reason, fs::path keptLog)
    : DatabaseError(SQLITE_CORRUPT, (part == Part::log ? "The write-ahead log of " : "The database ") + file.string() +
                                        (part == Part::log ? " cannot be read: " : " cannot be opened: ") + reason),
      part_(part),
      file_(std::move(file)),
      reason_(std::move(reason)),
      keptLog_(std::move(keptLog)) {}

DatabaseUnavailableError::DatabaseUnavailableError(Cause cause, fs::path file, std::string reason, int code)
    : DatabaseError(code, "The database " + file.string() + " cannot be opened now: " + reason),
      cause_(cause),
      file_(std::move(file)),
      reason_(std::move(reason)) {}

std::optional<DatabaseUnavailableError::Cause> unavailableCause(int code, const fs::path& file) {
    using Cause = DatabaseUnavailableError::Cause;
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Cause::busy;
        case SQLITE_FULL:
            return Cause::diskFull;
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
            // A file that cannot be grown or made (its log, its index) on a disk with no space left.
            if (noSpaceLeftFor(file)) return Cause::diskFull;
            return Cause::unreadable;
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_NOLFS:
            return Cause::unreadable;
        default:
            return std::nullopt;
    }
}

std::optional<std::string> writeAheadLogDamage(const fs::path& walFile) {
    std::error_code ec;
    const auto size = fs::file_size(walFile, ec);
    if (ec || size == 0) return std::nullopt;
    std::ifstream in(walFile, std::ios::binary);
    if (!in) return "the log file cannot be read";
    std::array<unsigned char, kWalHeaderBytes> header{};
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    if (static_cast<std::size_t>(in.gcount()) < kWalHeaderBytes) return "the log file is shorter than its header";
    const std::uint32_t magic = bigEndian(header.data());
    const std::uint32_t pageSize = bigEndian(header.data() + 8);
    const bool sizeOk = pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
    if ((magic & 0xFFFFFFFEu) != 0x377F0682u || bigEndian(header.data() + 4) != 3007000u || !sizeOk)
        return "its header is not that of a write-ahead log";
    const bool bigEndianWords = (magic & 1u) != 0;
    Checksum sum = addToChecksum({}, header.data(), 24, bigEndianWords);
    if (sum != Checksum{bigEndian(header.data() + 24), bigEndian(header.data() + 28)})
        return "its header fails its checksum";

    std::vector<unsigned char> frame(kFrameHeaderBytes + pageSize);
    for (std::uint64_t index = 1;; ++index) {
        in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        if (static_cast<std::size_t>(in.gcount()) < frame.size()) return std::nullopt;  // the end, or a cut-off frame
        // A frame of an earlier generation (other salts) ends the log, as SQLite reads it.
        if (std::memcmp(frame.data() + 8, header.data() + 16, 8) != 0) return std::nullopt;
        sum = addToChecksum(sum, frame.data(), 8, bigEndianWords);
        sum = addToChecksum(sum, frame.data() + kFrameHeaderBytes, pageSize, bigEndianWords);
        if (sum != Checksum{bigEndian(frame.data() + 16), bigEndian(frame.data() + 20)})
            return "frame " + std::to_string(index) + " fails its checksum, so the changes from there on are lost";
    }
}

void checkDatabaseFile(const fs::path& file, std::string_view hexKey, const Clock& clock) {
    using Part = DatabaseDamagedError::Part;
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) return;
    using Cause = DatabaseUnavailableError::Cause;
    // What the system refuses is no damage of the file: it is tried again as it is.
    if (ec) throw DatabaseUnavailableError(Cause::unreadable, file, ec.message(), SQLITE_CANTOPEN);
    if (fs::is_directory(status)) throw DatabaseDamagedError(Part::database, file, "a directory is at its path");
    if (!fs::is_regular_file(status)) throw DatabaseDamagedError(Part::database, file, "it is not a regular file");
    if (fs::file_size(file, ec) == 0 && !ec)
        throw DatabaseDamagedError(Part::database, file, "the file is empty (0 bytes)");
    if (std::ifstream probe(file, std::ios::binary); !probe)
        throw DatabaseUnavailableError(Cause::unreadable, file, std::strerror(errno), SQLITE_CANTOPEN);
    const fs::path wal = withSuffix(file, "-wal");
    // The log first: opening the database reads it, and a log it cannot read it drops.
    if (auto damage = writeAheadLogDamage(wal)) {
        const fs::path kept = keepCopyOfLog(file, wal, clock);
        if (auto fileDamage = quickCheckDamage(file, hexKey))
            throw DatabaseDamagedError(Part::database, file, *fileDamage);
        throw DatabaseDamagedError(Part::log, file, *damage, kept);
    }
    if (auto damage = quickCheckDamage(file, hexKey)) throw DatabaseDamagedError(Part::database, file, *damage);
}

DatabaseNotWritableError::DatabaseNotWritableError(fs::path path, bool folder, std::string reason)
    : DatabaseError(SQLITE_READONLY,
                    (folder ? "The folder " : "The database ") + path.string() + " cannot be written: " + reason),
      path_(std::move(path)),
      folder_(folder),
      reason_(std::move(reason)) {}

void requireWritableDatabase(const fs::path& file) {
    const fs::path folder = file.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw DatabaseNotWritableError(folder, true, "it cannot be created (" + ec.message() + ")");
    if (::access(folder.c_str(), W_OK | X_OK) != 0) throw DatabaseNotWritableError(folder, true, std::strerror(errno));
    for (const fs::path& path : {file, withSuffix(file, "-wal"), withSuffix(file, "-shm")}) {
        if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) continue;
        if (fs::is_regular_file(path, ec) && ::access(path.c_str(), W_OK) != 0)
            throw DatabaseNotWritableError(path, false, std::strerror(errno));
    }
}

fs::path setAsideDamagedDatabase(const fs::path& file, const Clock& clock) {
    const std::string stem = file.stem().string();
    const std::string extension = file.extension().string();
    fs::path kept = file.parent_path() / (stem + ".damaged-" + stamp(clock) + extension);
    std::error_code ec;
    for (int n = 2; fs::symlink_status(kept, ec).type() != fs::file_type::not_found; ++n)
        kept = file.parent_path() / (stem + ".damaged-" + stamp(clock) + "-" + std::to_string(n) + extension);
    fs::rename(file, kept);
    // The side files go along, so that the kept copy opens as it was.
    for (const char* side : {"-wal", "-shm"}) {
        const fs::path from = withSuffix(file, side);
        if (fs::symlink_status(from, ec).type() != fs::file_type::not_found) fs::rename(from, withSuffix(kept, side));
    }
    return kept;
}

void discardDamagedLog(const fs::path& file) {
    for (const char* side : {"-wal", "-shm"}) fs::remove(withSuffix(file, side));
}

}  // namespace tolvo::db
