#pragma once
// Compact JSON text of a value, on one line: maps in member order, integers
// as integers, doubles in their shortest form that reads back to the same
// number and always with a "." (2.0, 1.0e+300), so that the reader takes
// them for doubles again; none as null.
// Text is escaped as JSON needs (quote, backslash, control characters);
// other characters stay as they are, except a lone surrogate kept from a \u
// escape, which is written back as that escape (but a high surrogate right
// before a low one stays as it is, as two escapes would read back joined). Doubles that are not finite
// have no JSON form and are written as null.

#include <iosfwd>
#include <string>

#include "runtime/utils/json_value.hpp"

namespace NuvixUtils {

std::string ToCompactJson(const JsonValue& value);
void AppendCompactJson(std::string& out, const JsonValue& value);

// Compact JSON, so that test failures and logs show values readably.
std::ostream& operator<<(std::ostream& out, const JsonValue& value);

}  // namespace NuvixUtils
