#pragma once
// libpq's values as the tracker's PostgreSQL code binds and reads them: parameters in text
// form, and a result that frees itself and reads typed columns, also one row at a time.

#include <libpq-fe.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tracker::pg {

// A bound value in text form; nullopt is SQL NULL.
struct Param {
    Param(std::int64_t v) : text(std::to_string(v)) {}
    Param(std::int32_t v) : text(std::to_string(v)) {}
    Param(std::string v) : text(std::move(v)) {}
    Param(const char* v) : text(v) {}
    Param(std::optional<std::string> v) : text(std::move(v)) {}
    Param(std::optional<std::int64_t> v) : text(v ? std::optional(std::to_string(*v)) : std::nullopt) {}
    Param(std::optional<std::int32_t> v) : text(v ? std::optional(std::to_string(*v)) : std::nullopt) {}
    std::optional<std::string> text;
};

class Row;

class Result {
public:
    explicit Result(PGresult* r) : _r(r) {}
    ~Result() { PQclear(_r); }
    Result(Result&& other) noexcept : _r(std::exchange(other._r, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    bool ok() const {
        const auto status = PQresultStatus(_r);
        return _r != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
    }
    // PGRES_FATAL_ERROR without a result (a lost connection).
    ExecStatusType status() const { return PQresultStatus(_r); }
    int rows() const { return ok() ? PQntuples(_r) : 0; }
    std::int64_t affected() const {
        const char* n = PQcmdTuples(_r);
        return n != nullptr && *n != '\0' ? std::stoll(n) : 0;
    }
    // The SQLSTATE of a failure ("" without one, as after a lost connection).
    std::string state() const {
        const char* s = _r != nullptr ? PQresultErrorField(_r, PG_DIAG_SQLSTATE) : nullptr;
        return s != nullptr ? s : "";
    }
    bool isNull(int row, int col) const { return PQgetisnull(_r, row, col) != 0; }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(_r, row, col), static_cast<std::size_t>(PQgetlength(_r, row, col)));
    }
    std::int64_t integer(int row, int col) const {
        std::int64_t v = 0;
        const char* p = PQgetvalue(_r, row, col);
        std::from_chars(p, p + PQgetlength(_r, row, col), v);
        return v;
    }
    std::int32_t int32(int row, int col) const { return static_cast<std::int32_t>(integer(row, col)); }
    double real(int row, int col) const {
        double v = 0;
        const char* p = PQgetvalue(_r, row, col);
        std::from_chars(p, p + PQgetlength(_r, row, col), v);
        return v;
    }
    std::optional<std::string> optionalText(int row, int col) const {
        return isNull(row, col) ? std::nullopt : std::optional(text(row, col));
    }
    std::optional<std::int32_t> optionalInt32(int row, int col) const {
        return isNull(row, col) ? std::nullopt : std::optional(int32(row, col));
    }
    std::optional<std::int64_t> optionalInteger(int row, int col) const {
        return isNull(row, col) ? std::nullopt : std::optional(integer(row, col));
    }
    Row row(int row) const;

private:
    PGresult* _r;
};

// One row of a result, read by column like a SQLite statement's current row.
class Row {
public:
    Row(const Result& result, int row) : _result(result), _row(row) {}

    std::int64_t integer(int col) const { return _result.integer(_row, col); }
    std::int32_t int32(int col) const { return _result.int32(_row, col); }
    double real(int col) const { return _result.real(_row, col); }
    std::string text(int col) const { return _result.text(_row, col); }
    bool isNull(int col) const { return _result.isNull(_row, col); }
    std::optional<std::string> optionalText(int col) const { return _result.optionalText(_row, col); }
    std::optional<std::int32_t> optionalInt32(int col) const { return _result.optionalInt32(_row, col); }
    std::optional<std::int64_t> optionalInteger(int col) const { return _result.optionalInteger(_row, col); }

private:
    const Result& _result;
    int _row;
};

inline Row Result::row(int row) const { return Row(*this, row); }

}  // namespace tracker::pg
