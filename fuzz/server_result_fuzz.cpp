// The client's judge of tracker answers on arbitrary response text: it must
// accept only a map whose "ServerReturnCode" reads as 0, hand back what the
// reader made of the text, and log exactly one error line whenever it refuses.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gm/nvx_gm_helper.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/utils/json.hpp"
#include "runtime/utils/json_text.hpp"
#include "runtime/utils/json_value.hpp"

namespace {

using NuvixUtils::JsonValue;

[[noreturn]] void fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "server_result_fuzz: %s\n%.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// What the reader itself makes of the text; none also for a parse error.
JsonValue readDirectly(std::string_view text, bool& parseError) {
    parseError = false;
    try {
        return NuvixUtils::Json::Deserialize(text);
    } catch (const NuvixUtils::JsonParseError&) {
        parseError = true;
        return {};
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Logging on, so the message paths run too; the lines go to a counting sink.
    NuvixLog::NvxLog::IsDebugModeOn = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view response(reinterpret_cast<const char*>(data), size);
    platform::Engine engine;  // a fresh set of client services for every input
    platform::ConsoleCapture console;

    JsonValue result = JsonValue("stale");
    const bool accepted = NuvixGM::NvxGmHelper::GetServerResult(response, result);

    bool parseError = false;
    const JsonValue direct = readDirectly(response, parseError);
    if (accepted) {
        if (!result.isMap() || !result.find("ServerReturnCode")) {
            fail("accepted an answer without a ServerReturnCode", response);
        }
        if (!console.lines().empty()) fail("logged while accepting", console.joined());
    } else {
        if (console.lines().size() != 1) fail("refused without exactly one log line", response);
        const platform::ConsoleLine& line = console.lines().front();
        const bool unreadable = startsWith(line.text, "[NvxGmHelper] : Response CAN NOT be parsed: ");
        const bool serverError = startsWith(line.text, "[NvxGmHelper] : Server Error! ServerReturnCode: ");
        if (line.channel != platform::LogChannel::Error || !(unreadable || serverError)) {
            fail("unexpected refusal message", line.text);
        }
        if (parseError && !unreadable) fail("a parse error was not reported as such", line.text);
        if (!result.isMap() && !result.isNone()) fail("refused with neither a map nor none", response);
        if (unreadable && !result.isNone()) fail("unreadable answer handed back a value", response);
    }
    if (!parseError && result.isMap() && !(result == direct)) {
        fail("the result is not what the reader read", NuvixUtils::ToCompactJson(result));
    }
    return 0;
}
