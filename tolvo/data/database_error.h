#pragma once

#include <stdexcept>
#include <string>

namespace tolvo::db {

// A failure reported by SQLite (or SQLCipher), with its extended result code.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// A write refused by the insert check before any SQL ran.
class InvalidDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A row reader that met NULL in a NOT NULL column or a value it cannot convert.
class RowReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tolvo::db

namespace tolvo {

// An operation asked of an object in the wrong state ("No active workspace database...").
class StateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace tolvo
