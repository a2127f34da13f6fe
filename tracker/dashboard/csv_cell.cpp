/*
 * Looks ahead to the first visible character to decide on the apostrophe, then copies the text
 * byte by byte between quotes.
 */
#include "tracker/dashboard/csv_cell.hpp"

namespace tracker::dashboard {

namespace {

// Without the cast, a signed char would make UTF-8 bytes from 0x80 up negative and count them as
// controls.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace

std::string csvCell(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && (text[first] == ' ' || isControl(text[first]))) ++first;
    const bool formula =
        first < text.size() && std::string_view("=+-@").find(text[first]) != std::string_view::npos;
    std::string cell = "\"";
    if (formula) cell += '\'';
    for (char c : text) {
        if (c == '"') {
            cell += "\"\"";
        } else if (isControl(c)) {
            cell += "\xEF\xBF\xBD";
        } else {
            cell += c;
        }
    }
    cell += '"';
    return cell;
}

}  // namespace tracker::dashboard
