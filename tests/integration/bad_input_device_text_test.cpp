// Device texts the client does not choose (the model and the operating
// system as the machine names them, the system language) go into the
// handshake form. Whatever they hold, the tracker must store exactly what
// the device said (a text over the tracker's bound cut to it, never refused),
// and nothing in them may add, split or change a field.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gm/nvx_gm.hpp"
#include "platform/app/application.hpp"
#include "platform/app/device.hpp"
#include "tracker/protocol/field_limits.hpp"
#include "tests/support/service_test.hpp"
#include "tests/support/temp_dir.hpp"

using NuvixGM::NvxGm;
using platform::Application;
using platform::Device;

namespace {

// Every character a form must encode, and then some, repeated to `bytes`.
std::string longText(std::size_t bytes) {
    static constexpr std::string_view kPiece = "a&b=c+d%e#f g\"h'i\nj\r\tk\xC3\xBC\xE2\x82\xAC;";
    std::string text;
    while (text.size() + kPiece.size() <= bytes) text += kPiece;
    return text;
}

struct DeviceTextCase {
    const char* name;
    std::string model;
    std::string os;
    std::string language;        // what the platform reports
    std::string storedLanguage;  // what the tracker must hold
    bool overTheBound = false;   // the model and OS are kept cut to the tracker's bound
};

void PrintTo(const DeviceTextCase& c, std::ostream* os) { *os << c.name; }

// The client's own account of a failed handshake, without the (long) request summary.
class DeviceTextTest : public testsupport::ServiceTest {
protected:
    std::string failures() const {
        std::string text;
        for (const auto& line : linesWith("Initialization FAILED!")) text += line.substr(0, 300) + "\n";
        return text;
    }
};

class BadInputDeviceTextTest : public DeviceTextTest, public ::testing::WithParamInterface<DeviceTextCase> {};

TEST_P(BadInputDeviceTextTest, ArrivesAtTheTrackerExactlyAsTheDeviceSaidIt) {
    const DeviceTextCase& c = GetParam();
    startTrackerAndEngine();
    Device::setModel(c.model);
    Device::setOperatingSystem(c.os);
    Application::setSystemLanguage(c.language);
    createHub();
    ASSERT_TRUE(initialize()) << failures();

    const auto players = peer->store().players();
    ASSERT_EQ(players.size(), 1u);
    const auto kept = [&](const char* field, const std::string& sent) {
        if (!c.overTheBound) return sent;
        return sent.substr(
            0, tracker::utf8PrefixLength(sent, tracker::findFieldLimit("/initialize", field)->maxBytes));
    };
    EXPECT_EQ(players[0].fields.deviceModel, kept("deviceModel", c.model));
    EXPECT_EQ(players[0].fields.deviceOs, kept("deviceOs", c.os));
    EXPECT_EQ(players[0].fields.lang, c.storedLanguage);
    // Nothing the texts hold turned into a field of its own or moved another one.
    EXPECT_EQ(players[0].fields.deviceId, "device-1");
    EXPECT_EQ(players[0].fields.refSource, "NotIntegrated");
    EXPECT_EQ(players[0].fields.adjustId, "NotIntegrated");
    EXPECT_EQ(peer->requests("/initialize").size(), 1u);
}

class BadInputDeviceNameFileTest : public DeviceTextTest {
protected:
    testsupport::TempDir files;
};

INSTANTIATE_TEST_SUITE_P(
    Table, BadInputDeviceTextTest,
    ::testing::Values(
        DeviceTextCase{"FormSeparators", "A&deviceId=evil&B", "Linux=6+1%20#frag", "English", "English"},
        DeviceTextCase{"SpacesQuotesAndNewlines", " Model \"Z\" 'one'\nsecond line\r\n\t", "Linux\n6.1",
                       "Turkish", "Turkish"},
        DeviceTextCase{"NonAscii", "M\xC3\xBCller \xE7\xAB\xAF\xE6\x9C\xAB \xF0\x9F\xAA\x82",
                       "\xD0\x9B\xD0\xB8\xD0\xBD\xD1\x83\xD0\xBA\xD1\x81", "German", "German"},
        DeviceTextCase{"HundredKilobytes", longText(100 * 1024), longText(100 * 1024), "English", "English",
                       true},
        // The language is one of a fixed list of names; anything else reads as Unknown.
        DeviceTextCase{"HostileLanguage", "Desktop", "Linux", "English&lang=Turkish\n", "Unknown"}),
    [](const auto& info) { return std::string(info.param.name); });

// The model comes from the machine's DMI product name, which need not be UTF-8
// (firmware writes Latin-1 as readily). The form is UTF-8 and the tracker refuses
// anything else, so such a name would keep the install from ever initializing.
TEST_F(BadInputDeviceNameFileTest, AModelNameThatIsNotUtf8GoesOutWithReplacementCharacters) {
    startTrackerAndEngine();
    const std::filesystem::path productName = files.path() / "product_name";
    std::ofstream(productName, std::ios::binary) << "Caf\xE9 Laptop \xFF\xFE\xC3\n";
    Device::Sources sources;
    sources.productNamePath = productName.string();
    Device::setSources(sources);
    Device::setUniqueId("device-1");
    createHub();
    ASSERT_TRUE(initialize()) << failures();

    const auto players = peer->store().players();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].fields.deviceModel, "Caf\xEF\xBF\xBD Laptop \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
