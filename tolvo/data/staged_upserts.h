#pragma once

// Upserts of one table written ahead into TEMP tables of the database's own connection, then
// moved into the table at once. A long write (an import that arrives over seconds) stages its
// rows chunk by chunk as they come, each chunk one short job of the database's worker, and makes
// them visible with one short transaction at the end. The staged rows are in memory only (every
// workspace connection keeps temp_store = MEMORY): never in the database file, never encrypted,
// gone with the connection or a killed process. Until `move`, nothing of the table changes.
//
// `move` gives the same rows as `Table::upsert` called for each staged companion in the order
// staged: every written column (the present ones, then client defaults), and on a primary-key
// conflict exactly the present ones updated.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/database.h"
#include "data/database_error.h"
#include "data/table.h"

namespace tolvo::db {

template <class Table>
class StagedUpserts {
public:
    using Companion = typename Table::Companion;

    StagedUpserts() : prefix_("staged_" + std::string(Table::name) + "_" + std::to_string(nextInstance()) + "_") {}
    StagedUpserts(const StagedUpserts&) = delete;
    StagedUpserts& operator=(const StagedUpserts&) = delete;

    // Checks each row as an upsert does (the same error for a refused row), then writes the rows
    // into the staging tables in one job of the database's worker. A row refused or a write that
    // fails throws and stages nothing of `rows`. Not from the worker inside a transaction.
    void stage(Database& db, std::span<const Companion> rows) {
        struct Staged {
            std::size_t shape;
            std::vector<SqlValue> values;
        };
        std::vector<Staged> staged;
        staged.reserve(rows.size());
        std::vector<Shape> shapes = shapes_;
        std::vector<Run> runs = runs_;
        std::int64_t order = count_;
        for (const Companion& companion : rows) {
            static_assert(
                !requires { companion.rowid; }, "rows given by rowid are not staged");
            ColumnMap map = Table::columnMap(companion);
            if (auto failures = Table::validateIntegrity(map, true); !failures.empty())
                throw InvalidDataError(invalidDataMessage(Table::toString(companion), failures));
            // The columns an insert writes: the present ones, then client defaults for the rest.
            std::vector<std::pair<std::string_view, bool>> columns;
            std::vector<SqlValue> values{SqlValue(order)};
            Table::forEachColumn([&](const auto& c) {
                for (auto& [name, value] : map) {
                    if (name == c.name) {
                        columns.emplace_back(c.name, true);
                        values.push_back(std::move(value));
                        return;
                    }
                }
                if (c.options.clientDefaultNow) {
                    columns.emplace_back(c.name, false);
                    values.push_back(ValueTraits<DateTime>::toSql(DateTime::now()));
                }
            });
            const std::size_t shape = shapeOf(shapes, std::move(columns));
            if (!runs.empty() && runs.back().shape == shape)
                runs.back().last = order;
            else
                runs.push_back({shape, order, order});
            staged.push_back({shape, std::move(values)});
            ++order;
        }
        if (staged.empty()) return;
        try {
            db.run([&](Connection& c) {
                for (auto& s : shapes) {
                    if (s.created) continue;
                    c.execute(s.createSql);
                    s.created = true;
                }
                const bool own = !c.inTransaction();
                if (own) c.execute("BEGIN");
                try {
                    for (const auto& row : staged) c.execute(shapes[row.shape].insertSql, row.values);
                    if (own) c.execute("COMMIT");
                } catch (...) {
                    if (own && c.inTransaction()) {
                        try {
                            c.execute("ROLLBACK");
                        } catch (...) {
                        }
                    }
                    if (own) c.forgetChanges();
                    throw;
                }
                // Only staging tables were written: the watches of the database's tables have
                // nothing to hear of.
                if (own) c.forgetChanges();
            });
        } catch (...) {
            // The tables made stay known, so that `drop` removes them; no row of `rows` counts.
            shapes_ = std::move(shapes);
            throw;
        }
        shapes_ = std::move(shapes);
        runs_ = std::move(runs);
        count_ = order;
    }

    std::size_t size() const { return static_cast<std::size_t>(count_); }

    // Upserts every staged row into the table, in the order staged; returns their number. Call
    // it inside the transaction that is to make them visible.
    std::size_t move(Database& db) {
        if (runs_.empty()) return 0;
        db.run([&](Connection& c) {
            for (const auto& run : runs_) {
                const std::vector<SqlValue> range{SqlValue(run.first), SqlValue(run.last)};
                c.execute(shapes_[run.shape].moveSql, range);
            }
            c.noteChanged(Table::name);
        });
        return size();
    }

    // Drops the staging tables and forgets every staged row.
    void drop(Database& db) {
        std::vector<std::string> names;
        for (const auto& s : shapes_)
            if (s.created) names.push_back(s.name);
        shapes_.clear();
        runs_.clear();
        count_ = 0;
        if (names.empty()) return;
        db.run([&](Connection& c) {
            for (const auto& name : names) c.execute("DROP TABLE IF EXISTS temp." + db::quoted(name));
            if (!c.inTransaction()) c.forgetChanges();
        });
    }

    // Whether staging tables were made and not yet dropped.
    bool holdsTables() const {
        for (const auto& s : shapes_)
            if (s.created) return true;
        return false;
    }

private:
    // The rows written with one set of columns share a staging table and its statements.
    struct Shape {
        std::vector<std::pair<std::string_view, bool>> columns;  // written column, updated on conflict
        std::string name;
        std::string createSql;
        std::string insertSql;
        std::string moveSql;
        bool created = false;
    };
    struct Run {
        std::size_t shape;
        std::int64_t first;
        std::int64_t last;
    };

    static constexpr std::string_view kOrder = "staged_order";

    static int nextInstance() {
        static std::atomic<int> instances{0};
        return ++instances;
    }

    std::size_t shapeOf(std::vector<Shape>& shapes, std::vector<std::pair<std::string_view, bool>> columns) const {
        for (std::size_t i = 0; i < shapes.size(); ++i)
            if (shapes[i].columns == columns) return i;
        Shape s;
        s.name = prefix_ + std::to_string(shapes.size());
        std::string names;
        std::string marks = "?";
        std::string updates;
        for (const auto& [name, updated] : columns) {
            names += (names.empty() ? "" : ", ") + db::quoted(name);
            marks += ", ?";
            if (updated)
                updates += (updates.empty() ? "" : ", ") + db::quoted(name) + " = excluded." + db::quoted(name);
        }
        // Untyped columns keep each value exactly as it was bound; the table's own affinity
        // applies when the row is moved, as it would have to the bound value.
        s.createSql = "CREATE TEMP TABLE " + db::quoted(s.name) + " (" + db::quoted(kOrder) + " INTEGER PRIMARY KEY" +
                      (names.empty() ? "" : ", " + names) + ")";
        s.insertSql = "INSERT INTO temp." + db::quoted(s.name) + " (" + db::quoted(kOrder) +
                      (names.empty() ? "" : ", " + names) + ") VALUES (" + marks + ")";
        std::string key;
        for (const auto& k : Table::primaryKey()) key += (key.empty() ? "" : ", ") + db::quoted(k);
        // The WHERE keeps "ON CONFLICT" from being read as a join's constraint.
        s.moveSql = "INSERT INTO " + db::quoted(Table::name) + " (" + names + ") SELECT " + names + " FROM temp." +
                    db::quoted(s.name) + " WHERE " + db::quoted(kOrder) + " BETWEEN ? AND ? ORDER BY " +
                    db::quoted(kOrder) + " ON CONFLICT(" + key + ") DO " +
                    (updates.empty() ? "NOTHING" : "UPDATE SET " + updates);
        s.columns = std::move(columns);
        shapes.push_back(std::move(s));
        return shapes.size() - 1;
    }

    std::string prefix_;
    std::vector<Shape> shapes_;
    std::vector<Run> runs_;
    std::int64_t count_ = 0;
};

}  // namespace tolvo::db
