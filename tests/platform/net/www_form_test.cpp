/*
 * Checks how a web form becomes a URL-encoded request body: names and values are escaped
 * separately, joined with = and &, and kept in the order they were added. A table feeds text
 * fields through addField and compares the whole encode result as a string. Further tests cover
 * whole numbers, reading the raw fields back, and escaping a lone component.
 */
#include "platform/net/www_form.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct EncodeCase {
    const char* label;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string expected;
};

// GoogleTest finds this by argument lookup and prints the label when a case fails, instead of the
// raw bytes of the struct.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.label; }

class WWWFormEncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(WWWFormEncodeTest, EncodesFieldsInOrder) {
    const EncodeCase& c = GetParam();
    WWWForm form;
    for (const auto& [name, value] : c.fields) form.addField(name, value);
    EXPECT_EQ(form.encode(), c.expected);
}

using namespace std::string_literals;

// The s suffix in control_and_nul_bytes makes a std::string of known length; a plain literal would
// be cut at \0 and lose the b. high_bytes_upper_hex is not valid UTF-8, so it shows that escaping
// goes byte by byte. Labels become test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, WWWFormEncodeTest,
    testing::Values(
        EncodeCase{"empty_form", {}, ""}, EncodeCase{"single", {{"gameId", "42"}}, "gameId=42"},
        EncodeCase{"order_kept_not_sorted", {{"z", "1"}, {"a", "2"}, {"m", "3"}}, "z=1&a=2&m=3"},
        EncodeCase{"duplicate_names_kept", {{"k", "1"}, {"k", "2"}}, "k=1&k=2"},
        EncodeCase{"unreserved_kept", {{"AZaz09-._~", "AZaz09-._~"}}, "AZaz09-._~=AZaz09-._~"},
        EncodeCase{"space_as_plus", {{"lang", "Brazilian Portuguese"}}, "lang=Brazilian+Portuguese"},
        EncodeCase{"plus_itself_escaped", {{"a", "1+1 =2"}}, "a=1%2B1+%3D2"},
        EncodeCase{"reserved_escaped",
                   {{"q", "&=?/#:;,@!$'()*[]%"}},
                   "q=%26%3D%3F%2F%23%3A%3B%2C%40%21%24%27%28%29%2A%5B%5D%25"},
        EncodeCase{"reserved_in_name", {{"a&b=c", "v"}}, "a%26b%3Dc=v"},
        EncodeCase{"json_value",
                   {{"progress", R"({"n":"L1","c":1})"}},
                   "progress=%7B%22n%22%3A%22L1%22%2C%22c%22%3A1%7D"},
        EncodeCase{"utf8_two_byte", {{"name", "Éçà"}}, "name=%C3%89%C3%A7%C3%A0"},
        EncodeCase{"utf8_three_and_four_byte", {{"t", "日本🪂"}}, "t=%E6%97%A5%E6%9C%AC%F0%9F%AA%82"},
        EncodeCase{"control_and_nul_bytes", {{"c", "a\r\n\t\0b"s}}, "c=a%0D%0A%09%00b"},
        EncodeCase{"high_bytes_upper_hex", {{"b", "\x7f\x80\xff"}}, "b=%7F%80%FF"},
        EncodeCase{"empty_value", {{"advertiserId", ""}, {"x", "1"}}, "advertiserId=&x=1"},
        EncodeCase{"empty_name_and_value", {{"", ""}, {"", ""}}, "=&="}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.label); });

// The smallest int64 has no positive counterpart in that type, so writing it as a minus sign plus
// a negated value would overflow.
TEST(WWWFormTest, IntegersAreWrittenInDecimal) {
    WWWForm form;
    form.addField("zero", std::int64_t{0});
    form.addField("gameId", 7);
    form.addField("negative", -42);
    form.addField("max", std::numeric_limits<std::int64_t>::max());
    form.addField("min", std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(form.encode(), "zero=0&gameId=7&negative=-42&max=9223372036854775807&min=-9223372036854775808");
}

// Escaping belongs to encode: fields() still gives the space and & as typed, and the number 3 as
// the text it was turned into.
TEST(WWWFormTest, FieldsStayReadableUnencodedInOrder) {
    WWWForm form;
    form.addField("clientApiVersion", "1");
    form.addField("lang", "Türkçe & more");
    form.addField("userAge", 3);
    ASSERT_EQ(form.fields().size(), 3u);
    EXPECT_EQ(form.fields()[0].name, "clientApiVersion");
    EXPECT_EQ(form.fields()[1].value, "Türkçe & more");
    EXPECT_EQ(form.fields()[2].name, "userAge");
    EXPECT_EQ(form.fields()[2].value, "3");
    EXPECT_FALSE(form.empty());
    EXPECT_TRUE(WWWForm().empty());
}

TEST(WWWFormTest, ComponentEncodingMatchesTheBody) {
    EXPECT_EQ(WWWForm::encodeComponent("a b/c"), "a+b%2Fc");
    EXPECT_EQ(WWWForm::encodeComponent(""), "");
}

}  // namespace
}  // namespace platform
