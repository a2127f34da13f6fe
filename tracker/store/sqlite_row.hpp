/*
 * Typed access to one result row through the sqlite3_column_* calls, in the shape the Columns
 * concept asks for, so a rows::Reader can take it. It only borrows the statement: stepping,
 * resetting and finalizing are left to the code that holds it.
 */
#pragma once
// The current row of a stepped SQLite statement, read by column; the store and the
// dashboard both read their results through it.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tracker::sqlite {

class Row {
public:
    explicit Row(sqlite3_stmt* stmt) : _stmt(stmt) {}

    std::int64_t integer(int column) const { return sqlite3_column_int64(_stmt, column); }
    std::int32_t int32(int column) const { return sqlite3_column_int(_stmt, column); }
    double real(int column) const { return sqlite3_column_double(_stmt, column); }
    std::string text(int column) const {
        // The text is fetched before its size, because fetching may convert the value and the byte
        // count must describe the converted form.
        const auto* data = sqlite3_column_text(_stmt, column);
        const int size = sqlite3_column_bytes(_stmt, column);
        return data == nullptr
                   ? std::string{}
                   : std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    }
    // Asked before the value is read: SQLite leaves the reported type undefined after a
    // conversion.
    bool isNull(int column) const { return sqlite3_column_type(_stmt, column) == SQLITE_NULL; }
    std::optional<std::string> optionalText(int column) const {
        return isNull(column) ? std::nullopt : std::optional(text(column));
    }
    std::optional<std::int32_t> optionalInt32(int column) const {
        return isNull(column) ? std::nullopt : std::optional(int32(column));
    }
    std::optional<std::int64_t> optionalInteger(int column) const {
        return isNull(column) ? std::nullopt : std::optional(integer(column));
    }

protected:
    sqlite3_stmt* _stmt;
};

}  // namespace tracker::sqlite
