/*
 * Checks how a server response is judged by its return code and how a request form is turned into
 * text. A table feeds responses to GetServerResult and compares the verdict, the JSON left in the
 * out parameter and the error line caught by the console capture. The fixture keeps debug mode on
 * while a test runs.
 */
#include "gm/nvx_gm_helper.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/utils/json_text.hpp"

using NuvixGM::NvxGmHelper;
using NuvixUtils::JsonValue;

namespace {

// IsDebugModeOn is static and outlives a single test, so the destructor switches it off again for
// those that follow. The console is declared before the engine and is therefore built first and
// destroyed last.
class ServerResultTest : public ::testing::Test {
protected:
    ServerResultTest() { NuvixLog::NvxLog::IsDebugModeOn = true; }
    ~ServerResultTest() override { NuvixLog::NvxLog::IsDebugModeOn = false; }
    platform::ConsoleCapture console;
    platform::Engine engine;
};

TEST_F(ServerResultTest, JudgesTheReturnCode) {
    // A code passes as the number 0 or as text that reads as 0, blanks around it included. The
    // number in the error line does not decide: "zero" and 0.5 are both reported as 0 yet refused.
    // A missing code and a root that is no object are reported as -1.
    const struct {
        const char* response;
        bool accepted;
        const char* result;  // compact JSON of the result, "null" for none
        const char* error;   // the error line, "" for none
    } cases[] = {
        {R"({"ServerReturnCode":0,"playerId":5})", true, R"({"ServerReturnCode":0,"playerId":5})", ""},
        {R"({"ServerReturnCode":"0"})", true, R"({"ServerReturnCode":"0"})", ""},
        {R"({"ServerReturnCode":" 0 "})", true, R"({"ServerReturnCode":" 0 "})", ""},
        {R"({"ServerReturnCode":3})", false, R"({"ServerReturnCode":3})",
         R"([NvxGmHelper] : Server Error! ServerReturnCode: 3 result["ServerReturnCode"] = 3)"},
        {R"({"ServerReturnCode":-1})", false, R"({"ServerReturnCode":-1})",
         R"([NvxGmHelper] : Server Error! ServerReturnCode: -1 result["ServerReturnCode"] = -1)"},
        {R"({"ServerReturnCode":"zero"})", false, R"({"ServerReturnCode":"zero"})",
         R"([NvxGmHelper] : Server Error! ServerReturnCode: 0 result["ServerReturnCode"] = zero)"},
        {R"({"ServerReturnCode":0.5})", false, R"({"ServerReturnCode":0.5})",
         R"([NvxGmHelper] : Server Error! ServerReturnCode: 0 result["ServerReturnCode"] = 0.5)"},
        {R"({"playerId":5})", false, R"({"playerId":5})",
         "[NvxGmHelper] : Server Error! ServerReturnCode: -1"},
        {"[0]", false, "null", "[NvxGmHelper] : Server Error! ServerReturnCode: -1"},
        {"not json", false, "null", "[NvxGmHelper] : Server Error! ServerReturnCode: -1"},
        {"", false, "null", "[NvxGmHelper] : Response CAN NOT be parsed: "},
        {R"({"ServerReturnCode":0)", false, "null",
         R"([NvxGmHelper] : Response CAN NOT be parsed: {"ServerReturnCode":0)"},
        {R"({"ServerReturnCode":null})", false, "null",
         R"([NvxGmHelper] : Response CAN NOT be parsed: {"ServerReturnCode":null})"},
    };
    for (const auto& c : cases) {
        console.clear();
        // The stale value shows that the out parameter is overwritten on failure as well: it has
        // to come back as null or as the refused object.
        JsonValue result = JsonValue("stale");
        EXPECT_EQ(NvxGmHelper::GetServerResult(c.response, result), c.accepted) << c.response;
        EXPECT_EQ(NuvixUtils::ToCompactJson(result), c.result) << c.response;
        if (*c.error == '\0') {
            EXPECT_TRUE(console.lines().empty()) << console.joined();
        } else {
            // ASSERT rather than EXPECT, because the lines below index the first entry.
            ASSERT_EQ(console.lines().size(), 1u) << c.response << "\n" << console.joined();
            EXPECT_EQ(console.lines()[0].channel, platform::LogChannel::Error);
            EXPECT_EQ(console.lines()[0].text, c.error);
        }
    }
}

// The field keeps its name and its place in the list, and only its value is replaced.
TEST_F(ServerResultTest, FormDescriptionNeverShowsTheSecretKey) {
    platform::WWWForm form;
    form.addField("clientApiVersion", "1");
    form.addField("secretKey", "very-secret");
    form.addField("gameId", std::int64_t{7});
    const std::string text = NvxGmHelper::DescribeForm(form);
    EXPECT_EQ(text, "clientApiVersion=1\nsecretKey=[REDACTED]\ngameId=7");
    EXPECT_EQ(text.find("very-secret"), std::string::npos);
}

}  // namespace
