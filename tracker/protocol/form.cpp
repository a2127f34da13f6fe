/*
 * Decodes a urlencoded body into a Form and looks fields up by linear scan in arrival order.
 * parseForm cuts the body at '&', decodes name and value separately and hands them to add(),
 * giving up at the first problem. The lookups return pointers or views into the stored fields, so
 * they last only while the form is neither changed nor destroyed. Stored values are overwritten
 * with zeros in the destructor and before an assignment, and a cut clears the part it removes.
 */
#include "tracker/protocol/form.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdint>

namespace tracker {

Form::~Form() { wipe(); }

Form& Form::operator=(const Form& other) {
    // Without this check, assigning a form to itself would wipe the very values it is about to
    // copy.
    if (this != &other) {
        wipe();
        _fields = other._fields;
    }
    return *this;
}

Form& Form::operator=(Form&& other) noexcept {
    if (this != &other) {
        wipe();
        _fields = std::move(other._fields);
    }
    return *this;
}

void Form::wipe() noexcept {
    for (FormField& field : _fields) {
        // Only the bytes change, not the lengths. A plain memset before freeing could be dropped
        // by the optimizer, which OPENSSL_cleanse prevents.
        OPENSSL_cleanse(field.value.data(), field.value.size());
    }
}

void Form::add(std::string name, std::string value) {
    _fields.push_back({std::move(name), std::move(value)});
}

void Form::cutValue(std::size_t index, std::size_t bytes) {
    std::string& value = _fields.at(index).value;
    if (bytes < value.size()) {
        // The tail is cleared first, since resize() leaves the old bytes in the buffer past the
        // new end, where wipe() no longer reaches.
        OPENSSL_cleanse(value.data() + bytes, value.size() - bytes);
        value.resize(bytes);
    }
}

const std::string* Form::find(std::string_view name) const {
    for (const FormField& field : _fields) {
        if (field.name == name) {
            return &field.value;
        }
    }
    return nullptr;
}

std::size_t Form::count(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(_fields.begin(), _fields.end(), [&](const FormField& f) { return f.name == name; }));
}

std::vector<std::string_view> Form::all(std::string_view name) const {
    std::vector<std::string_view> values;
    for (const FormField& field : _fields) {
        if (field.name == name) {
            values.emplace_back(field.value);
        }
    }
    return values;
}

const std::string* Form::firstRepeatedName() const {
    // Forms are small (the client sends about a dozen fields), so quadratic is fine.
    for (std::size_t i = 0; i < _fields.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (_fields[j].name == _fields[i].name) {
                // For the names a, b, b, a this gives b, whose second occurrence comes first.
                return &_fields[i].name;
            }
        }
    }
    return nullptr;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        std::uint32_t cp = 0;
        // Leads C0 and C1 could only begin overlong forms, and F5 upward only values above
        // U+10FFFF, so neither range is accepted. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07u;
        } else {
            return false;
        }
        if (end - p < length) {
            return false;
        }
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0u) != 0x80u) {
                return false;
            }
            cp = (cp << 6) | (p[i] & 0x3Fu);
        }
        // The lead byte alone does not rule these out: E0 80 80 gives 0, which fits in one byte,
        // and ED A0 80 gives the surrogate D800.
        const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            return false;
        }
        p += length;
    }
    return true;
}

bool fail(std::string* error, const char* why) {
    if (error != nullptr) {
        *error = why;
    }
    return false;
}

bool decodeComponent(std::string_view raw, std::string& out, std::string* error) {
    out.clear();
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // An escape cut short by the end counts as bad hex. "%41" gives 4 and 1, so (4 << 4) |
            // 1 = 65, 'A'.
            const int hi = i + 1 < raw.size() ? hexValue(raw[i + 1]) : -1;
            const int lo = i + 2 < raw.size() ? hexValue(raw[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                return fail(error, "malformed percent escape");
            }
            const auto byte = static_cast<char>((hi << 4) | lo);
            if (byte == '\0') {
                return fail(error, "NUL byte");
            }
            out.push_back(byte);
            i += 2;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            // Only the unescaped byte is refused: a newline sent as %0A is kept.
            return fail(error, "raw control byte");
        } else {
            out.push_back(c);
        }
    }
    // Checked once all escapes are decoded, since one character may span several, as in "%C3%A9".
    if (!isValidUtf8(out)) {
        return fail(error, "not valid UTF-8");
    }
    return true;
}

}  // namespace

std::optional<Form> parseForm(std::string_view body, std::string* error) {
    Form form;
    form.reserve(std::min<std::size_t>(
        static_cast<std::size_t>(std::count(body.begin(), body.end(), '&')) + 1, kMaxFormFields));
    std::size_t start = 0;
    // When no '&' is left, start becomes size + 1, which ends the loop. A body ending in '&'
    // leaves start equal to size: one last empty segment, skipped. An empty body likewise gives a
    // form without fields.
    while (start <= body.size()) {
        std::size_t stop = body.find('&', start);
        if (stop == std::string_view::npos) {
            stop = body.size();
        }
        const std::string_view segment = body.substr(start, stop - start);
        start = stop + 1;
        if (segment.empty()) {
            continue;
        }
        if (form.size() == kMaxFormFields) {
            fail(error, "too many fields");
            return std::nullopt;
        }
        const std::size_t equals = segment.find('=');
        const std::string_view rawName = segment.substr(0, equals);
        const std::string_view rawValue =
            equals == std::string_view::npos ? std::string_view{} : segment.substr(equals + 1);
        std::string name;
        std::string value;
        if (!decodeComponent(rawName, name, error) || !decodeComponent(rawValue, value, error)) {
            OPENSSL_cleanse(value.data(), value.size());
            return std::nullopt;
        }
        if (name.empty()) {
            fail(error, "empty field name");
            return std::nullopt;
        }
        form.add(std::move(name), std::move(value));
    }
    return form;
}

}  // namespace tracker
