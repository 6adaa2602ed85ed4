#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/json/ordered_json.h"
#include "data/database.h"
#include "data/database_error.h"
#include "data/sql_value.h"
#include "data/value.h"

namespace tolvo::db {

template <class T>
struct OptionalTraits {
    static constexpr bool nullable = false;
    using Base = T;
};
template <class T>
struct OptionalTraits<std::optional<T>> {
    static constexpr bool nullable = true;
    using Base = T;
};

// How each of the six value types is declared, written, read back, printed and put in JSON.
template <class T>
struct ValueTraits;

template <>
struct ValueTraits<std::int64_t> {
    static constexpr std::string_view sqlType = "INTEGER";
    static SqlValue toSql(std::int64_t v) { return v; }
    static std::int64_t fromSql(const SqlValue& v);
    static std::string text(std::int64_t v) { return std::to_string(v); }
    static tolvo::common::OrderedJson json(std::int64_t v) { return v; }
};
template <>
struct ValueTraits<double> {
    static constexpr std::string_view sqlType = "REAL";
    static SqlValue toSql(double v) { return v; }
    static double fromSql(const SqlValue& v);
    static std::string text(double v) { return realText(v); }
    static tolvo::common::OrderedJson json(double v) { return v; }
};
template <>
struct ValueTraits<std::string> {
    static constexpr std::string_view sqlType = "TEXT";
    static SqlValue toSql(const std::string& v) { return v; }
    static std::string fromSql(const SqlValue& v);
    static std::string text(const std::string& v) { return v; }
    static tolvo::common::OrderedJson json(const std::string& v) { return v; }
};
template <>
struct ValueTraits<bool> {
    static constexpr std::string_view sqlType = "INTEGER";
    static SqlValue toSql(bool v) { return std::int64_t{v ? 1 : 0}; }
    static bool fromSql(const SqlValue& v) { return ValueTraits<std::int64_t>::fromSql(v) != 0; }
    static std::string text(bool v) { return v ? "true" : "false"; }
    static tolvo::common::OrderedJson json(bool v) { return v; }
};
template <>
struct ValueTraits<DateTime> {
    static constexpr std::string_view sqlType = "INTEGER";
    static SqlValue toSql(const DateTime& v) { return v.secondsSinceEpoch(); }
    static DateTime fromSql(const SqlValue& v) { return DateTime::fromSeconds(ValueTraits<std::int64_t>::fromSql(v)); }
    static std::string text(const DateTime& v) { return v.toString(); }
    static tolvo::common::OrderedJson json(const DateTime& v) { return v.millisecondsSinceEpoch(); }
};
template <>
struct ValueTraits<Bytes> {
    static constexpr std::string_view sqlType = "BLOB";
    static SqlValue toSql(const Bytes& v) { return v; }
    static Bytes fromSql(const SqlValue& v);
    // Key material never shows in a text form: only its length does.
    static std::string text(const Bytes& v) { return "[" + std::to_string(v.size()) + " bytes]"; }
    static tolvo::common::OrderedJson json(const Bytes& v) { return v; }
};

// SQL default literals as the creation statement writes them.
std::string textDefault(std::string_view text);
inline std::string intDefault(std::int64_t v) {
    return std::to_string(v);
}
inline std::string realDefault(double v) {
    return realText(v);
}
inline std::string boolDefault(bool v) {
    return v ? "1" : "0";
}

// The extra value check of one column: the failure message, or nullptr when the value passes.
using ValueCheck = const char* (*)(const SqlValue&);

struct ColumnOptions {
    std::optional<std::string> sqlDefault;
    bool clientDefaultNow = false;  // the current local time when an insert leaves the column out
    std::string constraint;         // written verbatim after the default
    std::string rawDefinition;      // replaces nullability, default and constraint
    bool autoIncrement = false;
    ValueCheck check = nullptr;
};

inline ColumnOptions withDefault(std::string literal) {
    ColumnOptions o;
    o.sqlDefault = std::move(literal);
    return o;
}
inline ColumnOptions clientDefaultNow() {
    ColumnOptions o;
    o.clientDefaultNow = true;
    return o;
}
inline ColumnOptions constrained(std::string constraint) {
    ColumnOptions o;
    o.constraint = std::move(constraint);
    return o;
}
inline ColumnOptions rawDefinition(std::string definition) {
    ColumnOptions o;
    o.rawDefinition = std::move(definition);
    return o;
}
inline ColumnOptions autoIncrementKey() {
    ColumnOptions o = constrained("PRIMARY KEY AUTOINCREMENT");
    o.autoIncrement = true;
    return o;
}
inline ColumnOptions checked(ValueCheck check) {
    ColumnOptions o;
    o.check = check;
    return o;
}

template <class Row, class Companion, class T>
struct Column {
    using Traits = ValueTraits<typename OptionalTraits<T>::Base>;
    static constexpr bool nullable = OptionalTraits<T>::nullable;

    std::string_view name;
    std::string_view field;
    T Row::*row;
    Value<T> Companion::*companion;
    ColumnOptions options;

    SqlValue toSql(const T& v) const {
        if constexpr (nullable) {
            return v ? Traits::toSql(*v) : SqlValue(nullptr);
        } else {
            return Traits::toSql(v);
        }
    }
    std::string text(const T& v) const {
        if constexpr (nullable) {
            return v ? Traits::text(*v) : std::string("null");
        } else {
            return Traits::text(v);
        }
    }
    tolvo::common::OrderedJson json(const T& v) const {
        if constexpr (nullable) {
            return v ? Traits::json(*v) : tolvo::common::OrderedJson(nullptr);
        } else {
            return Traits::json(v);
        }
    }
    bool isBoolean() const { return std::is_same_v<typename OptionalTraits<T>::Base, bool>; }
};

template <class Row, class Companion, class T>
Column<Row, Companion, T> column(std::string_view name, std::string_view field, T Row::*row,
                                 Value<T> Companion::*companion, ColumnOptions options = {}) {
    return {name, field, row, companion, std::move(options)};
}

// The column map of a write: SQL column name to the value to bind, in column order.
using ColumnMap = std::vector<std::pair<std::string_view, SqlValue>>;

// One failing field of an insert check: the field's property name and the reason.
struct FieldFailure {
    std::string field;
    std::string reason;
    bool operator==(const FieldFailure&) const = default;
};

enum class InsertMode { insert, insertOrReplace, insertOrIgnore };

// A select's optional parts. `where` and `orderBy` are fixed SQL written by the caller's code
// with "?" placeholders; every value goes into `params`.
struct Query {
    std::string where{};
    std::vector<SqlValue> params{};
    std::string orderBy{};
    std::optional<std::int64_t> limit{};
};

inline constexpr const char* kNotNullableMessage =
    "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";
inline constexpr const char* kRequiredMessage = "This value was required, but isn't present";

std::string quoted(std::string_view name);
std::string invalidDataMessage(const std::string& text, const std::vector<FieldFailure>& failures);
[[noreturn]] void throwRowRead(std::string_view table, std::string_view column);

// What every table shares: the creation statement, the row reader, column maps, the insert
// check, text and JSON forms, and the statements that read and write rows. `Derived` gives
// `name`, `rowName`, `companionName`, `columns()`, `primaryKey()` and `uniqueKeys()`.
template <class Derived, class RowT, class CompanionT>
struct TableBase {
    using Row = RowT;
    using Companion = CompanionT;

    template <class F>
    static void forEachColumn(F&& f) {
        std::apply([&](const auto&... c) { (f(c), ...); }, Derived::columns());
    }

    static bool isRowIdAlias(std::string_view columnName) {
        const auto key = Derived::primaryKey();
        if (key.size() != 1 || key.front() != columnName) return false;
        bool integer = false;
        forEachColumn([&](const auto& c) {
            if (c.name == columnName) integer = std::decay_t<decltype(c)>::Traits::sqlType == "INTEGER";
        });
        return integer;
    }

    // NOT NULL, no SQL default, no client default, and not the row id SQLite would assign.
    template <class C>
    static bool requiredOnInsert(const C& c) {
        return !C::nullable && !c.options.sqlDefault && !c.options.clientDefaultNow && !isRowIdAlias(c.name);
    }

    static std::string columnDefinition(std::string_view columnName) {
        std::string out;
        forEachColumn([&](const auto& c) {
            if (c.name != columnName) return;
            out = quoted(c.name) + " " + std::string(std::decay_t<decltype(c)>::Traits::sqlType);
            if (!c.options.rawDefinition.empty()) {
                out += " " + c.options.rawDefinition;
                return;
            }
            out += std::decay_t<decltype(c)>::nullable ? " NULL" : " NOT NULL";
            if (c.options.sqlDefault) out += " DEFAULT " + *c.options.sqlDefault;
            std::string constraint = c.options.constraint;
            if (constraint.empty() && c.isBoolean()) constraint = "CHECK (" + quoted(c.name) + " IN (0, 1))";
            if (!constraint.empty()) out += " " + constraint;
        });
        return out;
    }

    static std::string createTableStatement() {
        std::string sql = "CREATE TABLE IF NOT EXISTS " + quoted(Derived::name) + " (";
        bool first = true;
        bool autoIncrement = false;
        forEachColumn([&](const auto& c) {
            sql += (first ? "" : ", ") + columnDefinition(c.name);
            first = false;
            autoIncrement = autoIncrement || c.options.autoIncrement;
        });
        const auto joinQuoted = [](const auto& names) {
            std::string out;
            for (const auto& n : names) out += (out.empty() ? "" : ", ") + quoted(n);
            return out;
        };
        if (!Derived::primaryKey().empty() && !autoIncrement) {
            sql += ", PRIMARY KEY (" + joinQuoted(Derived::primaryKey()) + ")";
        }
        for (const auto& key : Derived::uniqueKeys()) sql += ", UNIQUE (" + joinQuoted(key) + ")";
        return sql + ");";
    }

    // Row reader: reads each column by its name (behind "prefix." when a prefix is given).
    static std::vector<Row> readAll(const ResultSet& result, std::string_view prefix = {}) {
        std::vector<int> positions;
        forEachColumn([&](const auto& c) {
            positions.push_back(
                result.indexOf(prefix.empty() ? std::string(c.name) : std::string(prefix) + "." + std::string(c.name)));
        });
        std::vector<Row> rows;
        rows.reserve(result.rows.size());
        for (const auto& values : result.rows) rows.push_back(readAt(values, positions));
        return rows;
    }

    static Row readAt(const std::vector<SqlValue>& values, const std::vector<int>& positions) {
        Row row{};
        std::size_t i = 0;
        forEachColumn([&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            const int at = positions[i++];
            static const SqlValue null = nullptr;
            const SqlValue& v = at < 0 ? null : values[static_cast<std::size_t>(at)];
            if (isNull(v)) {
                if constexpr (!C::nullable)
                    throwRowRead(Derived::name, c.name);
                else
                    row.*c.row = std::nullopt;
            } else {
                try {
                    row.*c.row = C::Traits::fromSql(v);
                } catch (const RowReadError&) {
                    throw;
                } catch (const std::exception& e) {
                    throw RowReadError("cannot read " + std::string(Derived::name) + "." + std::string(c.name) + ": " +
                                       e.what());
                }
            }
        });
        return row;
    }

    static ColumnMap columnMap(const Row& row, bool nullToAbsent = true) {
        ColumnMap map;
        forEachColumn([&](const auto& c) {
            SqlValue v = c.toSql(row.*c.row);
            if (isNull(v) && nullToAbsent) return;
            map.emplace_back(c.name, std::move(v));
        });
        return map;
    }

    static ColumnMap columnMap(const Companion& companion) {
        ColumnMap map;
        forEachColumn([&](const auto& c) {
            const auto& field = companion.*c.companion;
            if (field.present()) map.emplace_back(c.name, c.toSql(field.value()));
        });
        if constexpr (requires { companion.rowid; }) {
            if (companion.rowid.present()) map.emplace_back("rowid", SqlValue(companion.rowid.value()));
        }
        return map;
    }

    // The insert check over a column map: one failure per failing field, in column order.
    static std::vector<FieldFailure> validateIntegrity(const ColumnMap& map, bool isInserting = false) {
        std::vector<FieldFailure> failures;
        forEachColumn([&](const auto& c) {
            const SqlValue* value = nullptr;
            for (const auto& [name, v] : map) {
                if (name == c.name) value = &v;
            }
            const bool nullable = std::decay_t<decltype(c)>::nullable;
            if (value != nullptr) {
                if (isNull(*value) && !nullable) {
                    failures.push_back({std::string(c.field), kNotNullableMessage});
                } else if (c.options.check != nullptr && !isNull(*value)) {
                    if (const char* reason = c.options.check(*value))
                        failures.push_back({std::string(c.field), reason});
                }
            } else if (isInserting && requiredOnInsert(c)) {
                failures.push_back({std::string(c.field), kRequiredMessage});
            }
        });
        return failures;
    }
    static std::vector<FieldFailure> validateIntegrity(const Companion& c, bool isInserting = false) {
        return validateIntegrity(columnMap(c), isInserting);
    }
    static std::vector<FieldFailure> validateIntegrity(const Row& r, bool isInserting = false) {
        return validateIntegrity(columnMap(r), isInserting);
    }

    // A copy of `row` with the companion's present fields put in (a present null clears a field).
    static Row copyWith(Row row, const Companion& changes) {
        forEachColumn([&](const auto& c) {
            const auto& field = changes.*c.companion;
            if (field.present()) row.*c.row = field.value();
        });
        return row;
    }

    static std::string toString(const Row& row) {
        std::string text = std::string(Derived::rowName) + "(";
        bool first = true;
        forEachColumn([&](const auto& c) {
            text += (first ? "" : ", ") + std::string(c.field) + ": " + c.text(row.*c.row);
            first = false;
        });
        return text + ")";
    }

    static std::string toString(const Companion& companion) {
        std::string text = std::string(Derived::companionName) + "(";
        bool first = true;
        const auto field = [](bool present, const std::string& value) {
            return present ? "Value(" + value + ")" : std::string("Value.absent()");
        };
        forEachColumn([&](const auto& c) {
            const auto& v = companion.*c.companion;
            text += (first ? "" : ", ") + std::string(c.field) + ": " +
                    field(v.present(), v.present() ? c.text(v.value()) : "");
            first = false;
        });
        if constexpr (requires { companion.rowid; }) {
            text += ", rowid: " + field(companion.rowid.present(),
                                        companion.rowid.present() ? std::to_string(companion.rowid.value()) : "");
        }
        return text + ")";
    }

    static tolvo::common::OrderedJson toJson(const Row& row) {
        tolvo::common::OrderedJson json = tolvo::common::OrderedJson::object();
        forEachColumn([&](const auto& c) { json[std::string(c.field)] = c.json(row.*c.row); });
        return json;
    }

    static std::size_t hash(const Row& row) {
        std::size_t seed = std::hash<std::string_view>{}(Derived::name);
        for (const auto& [name, value] : columnMap(row, false)) {
            const std::size_t h = std::visit(
                [](const auto& v) -> std::size_t {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, std::nullptr_t>) {
                        return 0;
                    } else if constexpr (std::is_same_v<V, Bytes>) {
                        return std::hash<std::string_view>{}(
                            std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
                    } else {
                        return std::hash<V>{}(v);
                    }
                },
                value);
            seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        }
        return seed;
    }

    // ---- statements ----

    // Inserts the companion's present columns (client defaults fill the columns it leaves
    // out); returns the new row's id.
    static std::int64_t insert(Database& db, const Companion& companion, InsertMode mode = InsertMode::insert) {
        const auto map = columnMap(companion);
        refuseInvalid([&] { return toString(companion); }, map, true);
        auto written = withClientDefaults(map);
        auto sql = insertStatementOf(written, mode, nullptr);
        return db.insert(std::move(sql), valuesOf(std::move(written)));
    }

    // Inserts the row's columns, leaving out null fields.
    static std::int64_t insertRow(Database& db, const Row& row, InsertMode mode = InsertMode::insert) {
        const auto map = columnMap(row);
        refuseInvalid([&] { return toString(row); }, map, true);
        auto written = withClientDefaults(map);
        auto sql = insertStatementOf(written, mode, nullptr);
        return db.insert(std::move(sql), valuesOf(std::move(written)));
    }

    // Insert, or on a primary-key conflict update exactly the companion's present columns.
    static void upsert(Database& db, const Companion& companion) {
        const auto map = columnMap(companion);
        refuseInvalid([&] { return toString(companion); }, map, true);
        auto written = withClientDefaults(map);
        auto sql = insertStatementOf(written, InsertMode::insert, &map);
        auto values = valuesOf(std::move(written));
        values.reserve(values.size() + map.size());
        for (const auto& [name, value] : map) values.push_back(value);
        db.execute(std::move(sql), std::move(values));
    }

    // Writes the companion's present columns into the rows that `where` selects.
    static std::int64_t update(Database& db, const Companion& companion, const std::string& where,
                               std::vector<SqlValue> params) {
        const auto map = columnMap(companion);
        refuseInvalid([&] { return toString(companion); }, map, false);
        if (map.empty()) return 0;
        std::string sql = "UPDATE " + quoted(Derived::name) + " SET ";
        std::vector<SqlValue> values;
        for (const auto& [name, value] : map) {
            sql += (values.empty() ? "" : ", ") + quoted(name) + " = ?";
            values.push_back(value);
        }
        if (!where.empty()) sql += " WHERE " + where;
        for (auto& p : params) values.push_back(std::move(p));
        return db.execute(std::move(sql), std::move(values));
    }

    // Whole-row replace: every column but the primary key, nulls written as NULL.
    static std::int64_t replace(Database& db, const Row& row) {
        const auto map = columnMap(row, false);
        refuseInvalid([&] { return toString(row); }, map, true);
        const auto key = Derived::primaryKey();
        std::string sql = "UPDATE " + quoted(Derived::name) + " SET ";
        std::string where;
        std::vector<SqlValue> values;
        std::vector<SqlValue> keyValues;
        for (const auto& [name, value] : map) {
            if (std::find(key.begin(), key.end(), name) != key.end()) {
                where += (where.empty() ? "" : " AND ") + quoted(name) + " = ?";
                keyValues.push_back(value);
            } else {
                sql += (values.empty() ? "" : ", ") + quoted(name) + " = ?";
                values.push_back(value);
            }
        }
        for (auto& v : keyValues) values.push_back(std::move(v));
        return db.execute(sql + " WHERE " + where, std::move(values));
    }

    static std::string selectStatement(const Query& q, std::string_view what = "*") {
        std::string sql = "SELECT " + std::string(what) + " FROM " + quoted(Derived::name);
        if (!q.where.empty()) sql += " WHERE " + q.where;
        if (!q.orderBy.empty()) sql += " ORDER BY " + q.orderBy;
        if (q.limit) sql += " LIMIT " + std::to_string(*q.limit);
        return sql;
    }

    static std::vector<Row> select(Database& db, const Query& q = {}) {
        return readAll(db.query(selectStatement(q), q.params));
    }

    static std::optional<Row> selectFirst(Database& db, Query q = {}) {
        q.limit = 1;
        auto rows = select(db, q);
        if (rows.empty()) return std::nullopt;
        return std::move(rows.front());
    }

    static std::int64_t count(Database& db, const Query& q = {}) {
        const auto result = db.query(selectStatement(q, "COUNT(*)"), q.params);
        return std::get<std::int64_t>(result.rows.front().front());
    }

    // Deletes the rows that `where` selects (every row when it is empty).
    static std::int64_t remove(Database& db, const std::string& where = {}, std::vector<SqlValue> params = {}) {
        std::string sql = "DELETE FROM " + quoted(Derived::name);
        if (!where.empty()) sql += " WHERE " + where;
        return db.run([&](Connection& c) {
            const auto changed = c.execute(sql, params);
            if (changed > 0) c.noteChanged(Derived::name);
            return changed;
        });
    }

private:
    // `describe` names the row in the error; it runs only when the row is refused (it is far
    // dearer than the check itself).
    template <class Describe>
    static void refuseInvalid(const Describe& describe, const ColumnMap& map, bool inserting) {
        const auto failures = validateIntegrity(map, inserting);
        if (!failures.empty()) throw InvalidDataError(invalidDataMessage(describe(), failures));
    }

    // The written columns of an insert: the map's, then client defaults for columns it lacks.
    static ColumnMap withClientDefaults(const ColumnMap& map) {
        ColumnMap out;
        forEachColumn([&](const auto& c) {
            for (const auto& entry : map) {
                if (entry.first == c.name) {
                    out.push_back(entry);
                    return;
                }
            }
            if (c.options.clientDefaultNow) out.emplace_back(c.name, ValueTraits<DateTime>::toSql(DateTime::now()));
        });
        for (const auto& entry : map) {
            if (entry.first == "rowid") out.push_back(entry);
        }
        return out;
    }

    static std::vector<SqlValue> valuesOf(ColumnMap written) {
        std::vector<SqlValue> values;
        values.reserve(written.size());
        for (auto& [name, value] : written) values.push_back(std::move(value));
        return values;
    }

    // `written` is what withClientDefaults gave: the columns the statement names, in order.
    static std::string insertStatementOf(const ColumnMap& written, InsertMode mode, const ColumnMap* upsertSet) {
        static constexpr std::string_view verbs[] = {"INSERT", "INSERT OR REPLACE", "INSERT OR IGNORE"};
        std::string sql = std::string(verbs[static_cast<int>(mode)]) + " INTO " + quoted(Derived::name);
        if (written.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            std::string names;
            std::string marks;
            for (const auto& [name, value] : written) {
                names += (names.empty() ? "" : ", ") + quoted(name);
                marks += marks.empty() ? "?" : ", ?";
            }
            sql += " (" + names + ") VALUES (" + marks + ")";
        }
        if (upsertSet != nullptr) {
            std::string key;
            for (const auto& k : Derived::primaryKey()) key += (key.empty() ? "" : ", ") + quoted(k);
            sql += " ON CONFLICT(" + key + ") DO UPDATE SET ";
            bool first = true;
            for (const auto& [name, value] : *upsertSet) {
                sql += (first ? "" : ", ") + quoted(name) + " = ?";
                first = false;
            }
        }
        return sql;
    }
};

}  // namespace tolvo::db
