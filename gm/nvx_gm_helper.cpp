/*
 * Sorts response bodies into accepted and rejected, and turns request forms into text for logs.
 * GetServerResult first parses the body and then reads the return code. Each rejection is logged
 * before false is returned, through the one logger that the current engine holds in HelperState.
 */
#include "gm/nvx_gm_helper.hpp"

#include "gm/invariant_culture.hpp"
#include "gm/value_conversion.hpp"
#include "platform/engine/engine.hpp"
#include "runtime/utils/json.hpp"

namespace NuvixGM {
namespace {

constexpr const char* kServerReturnCode = "ServerReturnCode";

struct HelperState {
    NuvixLog::NvxLog log{"NvxGmHelper", NuvixLog::DebugLevels::Info};
};

}  // namespace

NuvixLog::NvxLog& NvxGmHelper::Log() { return platform::Engine::current().service<HelperState>().log; }

bool NvxGmHelper::GetServerResult(std::string_view response, NuvixUtils::JsonValue& result) {
    auto& log = Log();
    const auto cannotBeParsed = [&] {
        log.Error("Response CAN NOT be parsed: " + std::string(response));
        result = NuvixUtils::JsonValue();
        return false;
    };
    NuvixUtils::JsonValue parsed;
    try {
        parsed = NuvixUtils::Json::Deserialize(response);
    } catch (const NuvixUtils::JsonParseError&) {
        return cannotBeParsed();
    }
    // Stays -1 in the logged message when the body is no map or has no code. A code that is not an
    // integer is logged as 0, followed by its raw text.
    int code = -1;
    std::optional<std::string> rawCode;
    if (parsed.isMap()) {
        if (const NuvixUtils::JsonValue* value = parsed.find(kServerReturnCode)) {
            rawCode = ValueConversion::ToText(*value);
            // A null code cannot be read at all.
            if (!rawCode) return cannotBeParsed();
            const auto parsedCode = InvariantCulture::ParseInt32(*rawCode);
            code = parsedCode.value_or(0);
            // The parsedCode test matters because a failed parse also leaves code at 0.
            if (parsedCode && code == 0) {
                result = std::move(parsed);
                return true;
            }
        }
        result = std::move(parsed);
    } else {
        result = NuvixUtils::JsonValue();
    }
    std::string message = "Server Error! ServerReturnCode: " + std::to_string(code);
    if (rawCode) message += " result[\"ServerReturnCode\"] = " + *rawCode;
    log.Error(message);
    return false;
}

std::string NvxGmHelper::DescribeForm(const platform::WWWForm& form) {
    std::string text;
    for (const platform::FormField& field : form.fields()) {
        // Every field adds at least '=', so text is empty only before the first one.
        if (!text.empty()) text += '\n';
        text += field.name;
        text += '=';
        text += field.name == "secretKey" ? "[REDACTED]" : field.value;
    }
    return text;
}

}  // namespace NuvixGM
