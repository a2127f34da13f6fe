// The tracker's form-body parser on arbitrary bytes: a refusal with a
// reason, or fields that keep the promises of the parser and that read back
// the same when percent-encoded again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "tracker/protocol/form.hpp"

namespace {

// Aborting is how a broken promise becomes a crash the fuzzer can record. The detail is printed by
// length because a string_view need not end in a NUL; a NUL inside it still cuts the print short.
[[noreturn]] void fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "tracker_form_fuzz: %s\n%.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

// Spelled out as ASCII ranges, so the answer does not depend on the locale as isalnum() would.
bool unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// The client's encoding: unreserved characters as they are, a space as '+',
// everything else as %XX.
void appendEncoded(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        // Without the cast a byte from 0x80 up could be negative and index outside kHex. Byte 0xC3
        // gives indices 12 and 3, so "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (unreserved(byte)) {
            out += c;
        } else if (c == ' ') {
            // No clash with a real '+': that is not unreserved, so it goes out as %2B.
            out += '+';
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
}

// Order counts as well as content: fields are compared pairwise by position, so the same fields in
// another order differ.
bool sameFields(const tracker::Form& a, const tracker::Form& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a.fields()[i].name != b.fields()[i].name || a.fields()[i].value != b.fields()[i].value) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<tracker::Form> form = tracker::parseForm(body, &error);
    if (!form) {
        if (error.empty()) fail("refused without a reason", body);
        return 0;
    }
    if (form->size() > tracker::kMaxFormFields) fail("more fields than the limit", body);

    std::string encoded;
    for (const tracker::FormField& field : form->fields()) {
        if (field.name.empty()) fail("a field without a name", body);
        if (field.name.find('\0') != std::string::npos || field.value.find('\0') != std::string::npos) {
            fail("a decoded NUL", body);
        }
        // With repeated names the field found may be another one of that name, so only its
        // presence is checked, not its address or value.
        const std::string* first = form->find(field.name);
        if (first == nullptr || form->count(field.name) == 0) fail("a field is not found by name", body);
        if (form->all(field.name).size() != form->count(field.name)) fail("all() and count() disagree", body);
        // An empty string means the first field: names were checked to be non-empty and '='
        // follows each, so from the second field on a separator is due.
        if (!encoded.empty()) encoded += '&';
        appendEncoded(encoded, field.name);
        encoded += '=';
        appendEncoded(encoded, field.value);
    }
    const std::string* repeated = form->firstRepeatedName();
    if (repeated != nullptr && form->count(*repeated) < 2) fail("a repeated name occurs once", body);

    // A form without fields encodes to an empty body, which must then parse too, again to no
    // fields.
    const std::optional<tracker::Form> again = tracker::parseForm(encoded, &error);
    if (!again) fail("an encoded form does not read back", encoded + "\n" + error);
    if (!sameFields(*form, *again)) fail("an encoded form reads back differently", encoded);
    return 0;
}
