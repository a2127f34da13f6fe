#pragma once

#include "tracker/protocol/form.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tracker {

// Plain decimal as the client writes it: an optional '-', digits, nothing else.
template <typename T>
std::optional<T> parseInteger(std::string_view text) {
    if (text.empty() || text.front() == '+') {
        return std::nullopt;
    }
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Reads an endpoint's fields; the first problem wins and names the field, not its value.
class FieldReader {
public:
    explicit FieldReader(const Form& form) : _form(form) {}

    bool ok() const { return _error.empty(); }
    const std::string& error() const { return _error; }
    const Form& form() const { return _form; }

    std::string text(std::string_view name);
    std::string nonEmptyText(std::string_view name);
    std::optional<std::string> optionalText(std::string_view name) const;
    std::int32_t int32(std::string_view name, std::int32_t min = std::numeric_limits<std::int32_t>::min());
    bool flag(std::string_view name);  // "0" or "1"
    std::string decimal(std::string_view name);
    std::int64_t playerId();
    void failOn(std::string_view name, std::string_view what);

private:
    const Form& _form;
    std::string _error;
};

}  // namespace tracker
