/*
 * Turns the text values of a parsed form into typed ones and remembers the first failure. Each
 * required read goes through text(), which records a missing field, and the typed reads then check
 * the value's syntax and range. Errors are not thrown: a failed read still returns some value, so
 * a caller may read several fields in a row but must check ok() before using them.
 */
#include "tracker/protocol/field_reader.hpp"

#include <cctype>

namespace tracker {

namespace {

// -?digits[.digits][(e|E)[+-]digits]: the invariant-culture number forms of the client.
bool isDecimal(std::string_view text) {
    std::size_t i = 0;
    // Consumes a run of digits at i and tells whether there was at least one, so "-", "1." and
    // "2e" all fail while "-1.5e3" reaches the end.
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        return i > start;
    };
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    if (!digits()) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (!digits()) {
            return false;
        }
    }
    return i == text.size();
}

}  // namespace

std::string FieldReader::text(std::string_view name) {
    const std::string* value = _form.find(name);
    if (value == nullptr) {
        failOn(name, "missing");
        return {};
    }
    return *value;
}

std::string FieldReader::nonEmptyText(std::string_view name) {
    std::string value = text(name);
    if (ok() && value.empty()) {
        failOn(name, "empty");
    }
    return value;
}

// A missing field is not an error here; a field sent empty still gives an engaged, empty string.
std::optional<std::string> FieldReader::optionalText(std::string_view name) const {
    const std::string* value = _form.find(name);
    return value == nullptr ? std::nullopt : std::optional(*value);
}

std::int32_t FieldReader::int32(std::string_view name, std::int32_t min) {
    const std::string value = text(name);
    // An earlier failure on another field also returns 0 here, even when this number is valid.
    if (!ok()) {
        return 0;
    }
    const auto number = parseInteger<std::int32_t>(value);
    if (!number || *number < min) {
        failOn(name, "not a valid integer");
        return 0;
    }
    return *number;
}

bool FieldReader::flag(std::string_view name) {
    const std::string value = text(name);
    if (ok() && value != "0" && value != "1") {
        failOn(name, "not 0 or 1");
    }
    return value == "1";
}

std::string FieldReader::decimal(std::string_view name) {
    std::string value = text(name);
    if (ok() && !isDecimal(value)) {
        failOn(name, "not a decimal number");
    }
    return value;
}

std::int64_t FieldReader::playerId() {
    const std::string value = text("playerId");
    if (!ok()) {
        return 0;
    }
    const auto id = parseInteger<std::int64_t>(value);
    if (!id || *id < 1) {
        failOn("playerId", "not a valid player id");
        return 0;
    }
    return *id;
}

void FieldReader::failOn(std::string_view name, std::string_view what) {
    if (ok()) {
        _error = "\"" + std::string(name) + "\" " + std::string(what);
    }
}

}  // namespace tracker
