#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tracker {

struct FormField {
    std::string name;
    std::string value;
};

// An application/x-www-form-urlencoded form: decoded fields in arrival order, repeats kept.
// Its values (a secret key among them) are cleared before their memory is given back.
class Form {
public:
    Form() = default;
    ~Form();
    Form(const Form&) = default;
    Form(Form&&) noexcept = default;
    Form& operator=(const Form& other);
    Form& operator=(Form&& other) noexcept;

    // Room for `count` fields, so adding them moves no value.
    void reserve(std::size_t count) { _fields.reserve(count); }
    void add(std::string name, std::string value);
    // Shortens the value of field `index` to `bytes` (never lengthens it).
    void cutValue(std::size_t index, std::size_t bytes);

    const std::vector<FormField>& fields() const { return _fields; }
    bool empty() const { return _fields.empty(); }
    std::size_t size() const { return _fields.size(); }

    // The first value under `name`, or nullptr.
    const std::string* find(std::string_view name) const;
    std::size_t count(std::string_view name) const;
    std::vector<std::string_view> all(std::string_view name) const;
    // The first name that occurs more than once, or nullptr.
    const std::string* firstRepeatedName() const;

private:
    void wipe() noexcept;

    std::vector<FormField> _fields;
};

// Upper bound on fields in one body; more is refused rather than parsed.
inline constexpr std::size_t kMaxFormFields = 1024;

// Parses a form body: '&' separates fields, the first '=' splits name from value (a field
// without '=' has an empty value), '+' is a space, %XX a byte. Empty segments are skipped.
// Refused (nullopt, reason in `error`): a '%' without two hex digits, a raw control byte,
// an empty name, a decoded NUL, text that is not valid UTF-8, more than kMaxFormFields fields.
std::optional<Form> parseForm(std::string_view body, std::string* error = nullptr);

}  // namespace tracker
