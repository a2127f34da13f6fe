#pragma once
// Judging the tracker's answers: every request of the client is accepted only
// when its body is a JSON object whose "ServerReturnCode" reads as 0.

#include <string>
#include <string_view>

#include "platform/net/www_form.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/utils/json_value.hpp"

namespace NuvixGM {

class NvxGmHelper {
public:
    // True when the tracker accepted the request. `result` is the answer's map
    // (also when the code is not 0), or none when the body is no JSON object.
    static bool GetServerResult(std::string_view response, NuvixUtils::JsonValue& result);

    // The form's fields, one "name=value" per line, for debug logs; the value
    // of "secretKey" is never shown.
    static std::string DescribeForm(const platform::WWWForm& form);

    static NuvixLog::NvxLog& Log();
};

}  // namespace NuvixGM
