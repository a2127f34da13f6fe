/*
 * Turns an ordered list of fields into a form body. Both addField() overloads store plain text,
 * and escaping happens only in encode(), which shares appendEncoded() with encodeComponent().
 */
#include "platform/net/www_form.hpp"

#include <charconv>

namespace platform {
namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

void appendEncoded(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // The UTF-8 bytes C3 A9 become "%C3%A9". A literal '+' becomes "%2B", which keeps it apart
        // from an encoded space.
        if (isUnreserved(c)) {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
}

}  // namespace

void WWWForm::addField(std::string_view name, std::string_view value) {
    _fields.push_back({std::string(name), std::string(value)});
}

void WWWForm::addField(std::string_view name, std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters. to_chars() adds no null byte,
    // so the length comes from its end pointer.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    addField(name, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

std::string WWWForm::encode() const {
    std::string out;
    for (const auto& field : _fields) {
        // Even a field with an empty name and value writes '=', so out is empty only before the
        // first field.
        if (!out.empty()) out.push_back('&');
        appendEncoded(out, field.name);
        out.push_back('=');
        appendEncoded(out, field.value);
    }
    return out;
}

std::string WWWForm::encodeComponent(std::string_view text) {
    std::string out;
    appendEncoded(out, text);
    return out;
}

}  // namespace platform
