#pragma once
// An HTTP form: named text fields kept in the order they were added and sent as an
// application/x-www-form-urlencoded body.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FormField {
    std::string name;
    std::string value;
};

class WWWForm {
public:
    static constexpr std::string_view kContentType = "application/x-www-form-urlencoded";

    void addField(std::string_view name, std::string_view value);
    // Written in decimal.
    void addField(std::string_view name, std::int64_t value);
    // A real number has more than one text form; the caller picks it and adds the text.
    template <std::floating_point T>
    void addField(std::string_view name, T value) = delete;

    // In the order added, unencoded (for debug logs; a secret field is the caller's to hide).
    const std::vector<FormField>& fields() const { return _fields; }
    bool empty() const { return _fields.empty(); }

    // "name=value" pairs joined by '&', both sides encoded with encodeComponent().
    std::string encode() const;

    // UTF-8 bytes: A-Z a-z 0-9 - . _ ~ kept, space as '+', every other byte as %XX
    // with upper-case hex digits.
    static std::string encodeComponent(std::string_view text);

private:
    std::vector<FormField> _fields;
};

}  // namespace platform
