/*
 * Binds a table's static functions to one database, so that code holding a handle can read and
 * write without passing the database each time. The handle keeps no rows and no state beyond that
 * pointer: conditions, parameters and insert modes go straight through to Table.
 */
#pragma once

#include "data/table.h"

namespace tolvo::db {

// A table bound to one database: what the table getters of a database hand out.
template <class Table>
class BoundTable {
public:
    using Row = typename Table::Row;
    using Companion = typename Table::Companion;

    // Takes a reference because a handle without a database has no meaning; the database must
    // outlive the handle and its copies.
    explicit BoundTable(Database& db) : db_(&db) {}

    std::int64_t insert(const Companion& c, InsertMode mode = InsertMode::insert) const {
        return Table::insert(*db_, c, mode);
    }
    std::int64_t insertRow(const Row& r, InsertMode mode = InsertMode::insert) const {
        return Table::insertRow(*db_, r, mode);
    }
    void upsert(const Companion& c) const { Table::upsert(*db_, c); }
    std::int64_t update(const Companion& c, const std::string& where, std::vector<SqlValue> params = {}) const {
        return Table::update(*db_, c, where, std::move(params));
    }
    std::int64_t replace(const Row& r) const { return Table::replace(*db_, r); }
    std::vector<Row> select(const Query& q = {}) const { return Table::select(*db_, q); }
    std::optional<Row> selectFirst(const Query& q = {}) const { return Table::selectFirst(*db_, q); }
    std::int64_t count(const Query& q = {}) const { return Table::count(*db_, q); }
    std::int64_t remove(const std::string& where = {}, std::vector<SqlValue> params = {}) const {
        return Table::remove(*db_, where, std::move(params));
    }
    static constexpr std::string_view name() { return Table::name; }

private:
    // Not owned. The methods are const because they leave this pointer alone, though they may
    // change the database behind it.
    Database* db_;
};

}  // namespace tolvo::db
