#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "data/database_error.h"

namespace tolvo::db {

// A database file that cannot be opened as it is (part `database`), or one whose write-ahead
// log cannot be read (part `log`): the changes the log holds would be lost without a word.
// Neither file has been changed; a damaged log has been copied to `keptLog`.
class DatabaseDamagedError : public DatabaseError {
public:
    enum class Part { database, log };

    DatabaseDamagedError(Part part, std::filesystem::path file, std::string reason, std::filesystem::path keptLog = {});

    Part part() const { return part_; }
    const std::filesystem::path& file() const { return file_; }
    // What is wrong, as a clause: "the file is empty (0 bytes)".
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& keptLog() const { return keptLog_; }

private:
    Part part_;
    std::filesystem::path file_;
    std::string reason_;
    std::filesystem::path keptLog_;
};

// A database file that is there and may well be whole, but cannot be opened now: another program
// holds it, the disk it is on is full, or the system does not let it be read. It is no damage:
// nothing is set aside for it, and the same open succeeds once the cause is gone.
class DatabaseUnavailableError : public DatabaseError {
public:
    enum class Cause {
        busy,        // another program holds the file (it is locked, or busy)
        diskFull,    // no space is left on its disk
        unreadable,  // the system refuses it (permissions, an input/output error)
    };

    DatabaseUnavailableError(Cause cause, std::filesystem::path file, std::string reason, int code);

    Cause cause() const { return cause_; }
    const std::filesystem::path& file() const { return file_; }
    // Why, as SQLite or the system says it: "database is locked", "disk I/O error".
    const std::string& reason() const { return reason_; }

private:
    Cause cause_;
    std::filesystem::path file_;
    std::string reason_;
};

// What keeps the database at `file` from opening, when a failure of SQLite with extended result
// code `code` is not the file's damage: a lock or busy file, a full disk (also an input/output
// error on a disk with no space left), or a refusal by the system. None for anything else.
std::optional<DatabaseUnavailableError::Cause> unavailableCause(int code, const std::filesystem::path& file);

// A database that can be read but not written: its folder (where the file and its write-ahead
// log are made) or the file itself. SQLite would open it read-only without a word, and every
// save would fail later.
class DatabaseNotWritableError : public DatabaseError {
public:
    DatabaseNotWritableError(std::filesystem::path path, bool folder, std::string reason);

    // The folder or the file that cannot be written.
    const std::filesystem::path& path() const { return path_; }
    bool folder() const { return folder_; }
    // Why, as the system says it: "Permission denied", "Read-only file system".
    const std::string& reason() const { return reason_; }

private:
    std::filesystem::path path_;
    bool folder_;
    std::string reason_;
};

// Throws DatabaseNotWritableError unless the database at `file` can be written: its folder (made
// when it is missing) and, where they are there, the file and its side files.
void requireWritableDatabase(const std::filesystem::path& file);

// What is wrong with the write-ahead log at `walFile`, read as SQLite reads it: a header that
// is not a log's, or a frame of the log's current generation that fails its checksum (the
// changes from there on would be dropped). Nothing when there is no log, it is empty, or it
// reads whole (frames left over from an earlier generation, and a frame cut off at the end, are
// no damage).
std::optional<std::string> writeAheadLogDamage(const std::filesystem::path& walFile);

// Checks the database at `file` before it is opened with `hexKey`: nothing to check when no
// file is there; otherwise it must be a regular, readable, non-empty file that opens under the
// key (or, when it starts as an unencrypted SQLite file, as it is) and passes SQLite's quick
// check, and its write-ahead log must read whole. Throws
// DatabaseDamagedError without changing either file (a damaged log is copied first, beside it,
// with the time of `clock` in the copy's name).
void checkDatabaseFile(const std::filesystem::path& file, std::string_view hexKey, const Clock& clock);

// Moves a damaged database and its side files aside, unchanged, so that a new one can be made
// at its path; returns where the database went ("tolvo_local.damaged-20260102-030405.db").
std::filesystem::path setAsideDamagedDatabase(const std::filesystem::path& file, const Clock& clock);

// Removes the write-ahead log beside `file` (and its index), which checkDatabaseFile has kept a
// copy of: the database opens with what its file holds.
void discardDamagedLog(const std::filesystem::path& file);

}  // namespace tolvo::db
