/*
 * Tests how Device describes the machine: a hashed unique id, the model and the operating system,
 * made from text files whose paths the tests supply. The id comes from the machine id file or,
 * when that holds nothing usable, from a random value kept in the preferences. The fixture's tests
 * build an engine, pass the paths with setSources and then read the value. Replacing the engine
 * while keeping the preference map plays a restart of the same install.
 */
#include "platform/app/device.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/prefs/preference_store.hpp"

using platform::Device;

namespace {

// Just enough of a preference store for the generated id; shared across
// engines to play a second run of the same install.
class MapPrefs : public platform::PreferenceStore {
public:
    // Each store made from the same map sees the same strings, so a value written in one run is
    // found in the next although save does nothing. Numbers are not kept: their getters return the
    // default.
    explicit MapPrefs(std::shared_ptr<std::map<std::string, std::string, std::less<>>> data)
        : _data(std::move(data)) {}
    int getInt(std::string_view, int d) const override { return d; }
    float getFloat(std::string_view, float d) const override { return d; }
    std::string getString(std::string_view key, std::string_view d) const override {
        auto it = _data->find(key);
        return it == _data->end() ? std::string(d) : it->second;
    }
    void setInt(std::string_view, int) override {}
    void setFloat(std::string_view, float) override {}
    void setString(std::string_view key, std::string_view value) override {
        (*_data)[std::string(key)] = value;
    }
    bool hasKey(std::string_view key) const override { return _data->find(key) != _data->end(); }
    void deleteKey(std::string_view key) override {
        if (auto it = _data->find(key); it != _data->end()) _data->erase(it);
    }
    void deleteAll() override { _data->clear(); }
    void save() override {}

private:
    std::shared_ptr<std::map<std::string, std::string, std::less<>>> _data;
};

// The process id in the directory name keeps test processes running side by side apart. Within one
// process the destructor removes the directory before the next test makes it again.
class DeviceTest : public ::testing::Test {
protected:
    DeviceTest() : dir(std::filesystem::temp_directory_path() / ("device_test_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(dir);
    }
    ~DeviceTest() override { std::filesystem::remove_all(dir); }

    std::string write(const std::string& name, const std::string& text) {
        const auto path = dir / name;
        std::ofstream(path) << text;
        return path.string();
    }
    // Each call is a new run of the same install: a fresh engine and store over the one prefs map.
    // The tests set their sources again after it.
    std::unique_ptr<platform::Engine> run() {
        platform::EngineConfig config;
        config.prefs = std::make_unique<MapPrefs>(prefs);
        return std::make_unique<platform::Engine>(std::move(config));
    }
    Device::Sources sources(const std::string& machineId) {
        Device::Sources s;
        s.machineIdPath = machineId;
        // Paths to files that do not exist keep the host's own release and product name out of the
        // results; a test overrides the ones it is about.
        s.osReleasePath = (dir / "missing").string();
        s.fallbackOsReleasePath = (dir / "missing").string();
        s.productNamePath = (dir / "missing").string();
        return s;
    }

    std::filesystem::path dir;
    std::shared_ptr<std::map<std::string, std::string, std::less<>>> prefs =
        std::make_shared<std::map<std::string, std::string, std::less<>>>();
};

bool isHex64(const std::string& id) {
    return id.size() == 64 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

TEST(DeviceHash, Sha256MatchesKnownDigests) {
    EXPECT_EQ(Device::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Device::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(DeviceTest, UniqueIdIsTheSaltedHashOfTheMachineIdNeverTheIdItself) {
    const std::string machineId = "0123456789abcdef0123456789abcdef";
    auto engine = run();
    // Written with a newline here and without one in the second run. Both must give the same id,
    // so the line end is no part of what is hashed.
    Device::setSources(sources(write("machine-id", machineId + "\n")));
    const std::string id = Device::uniqueId();
    // SHA-256 of the id and the salt "skydive.device-id.v1", worked out apart (sha256sum): the
    // tracker knows a player by it, so it must never change.
    EXPECT_EQ(id, "7d01648afbd0cf76fac4985c5ba4925f3d639d797a31a87bc46b3fb57074d96d");
    EXPECT_EQ(id.find(machineId), std::string::npos);
    EXPECT_TRUE(prefs->empty());

    engine = run();  // the next run: same machine, same id
    Device::setSources(sources(write("machine-id", machineId)));
    EXPECT_EQ(Device::uniqueId(), id);
    Device::setSources(sources(write("machine-id", "fedcba9876543210fedcba9876543210")));
    EXPECT_NE(Device::uniqueId(), id);
}

TEST_F(DeviceTest, WithoutAMachineIdARandomIdIsKeptForTheInstall) {
    // The last text has the right length, 32 characters, but they are not all hex digits, so
    // length alone must not pass.
    for (const char* content : {"", "uninitialized\n", "not-hex-not-hex-not-hex-not-hex!"}) {
        // Without this the next case would find the id kept by the one before instead of
        // generating its own.
        prefs->clear();
        auto engine = run();
        Device::setSources(sources(write("machine-id", content)));
        const std::string id = Device::uniqueId();
        EXPECT_TRUE(isHex64(id)) << content;
        ASSERT_EQ(prefs->count(Device::kGeneratedIdKey), 1u);
        const std::string kept = prefs->at(Device::kGeneratedIdKey);
        EXPECT_EQ(kept.size(), 32u);
        // The stored value has 32 characters and the reported id 64. The first must not show up
        // inside the second, just as with a real machine id.
        EXPECT_EQ(id.find(kept), std::string::npos);

        engine = run();
        Device::setSources(sources(write("machine-id", content)));
        EXPECT_EQ(Device::uniqueId(), id) << content;
    }
    auto engine = run();
    Device::setSources(sources((dir / "absent").string()));
    EXPECT_TRUE(isHex64(Device::uniqueId()));
}

TEST_F(DeviceTest, ModelIsTheProductNameOrDesktop) {
    auto engine = run();
    Device::Sources s = sources((dir / "absent").string());
    Device::setSources(s);
    EXPECT_EQ(Device::model(), "Desktop");
    s.productNamePath = write("product_name", "ThinkPad X1 Carbon Gen 9\n");
    Device::setSources(s);
    EXPECT_EQ(Device::model(), "ThinkPad X1 Carbon Gen 9");
    s.productNamePath = write("blank", "  \n");
    Device::setSources(s);
    EXPECT_EQ(Device::model(), "Desktop");
}

TEST_F(DeviceTest, ATextReadFromTheMachineThatIsNotUtf8IsMadeUtf8) {
    auto engine = run();
    Device::Sources s = sources((dir / "absent").string());
    // Latin-1, a lone continuation byte, a truncated sequence, an overlong form, a surrogate.
    s.productNamePath = write("product_name", "Caf\xE9 \x80 \xE2\x82 \xC0\xAF \xED\xA0\x80 ok\n");
    s.osReleasePath = write("os-release", "NAME=\"L\xF6sung\"\nVERSION_ID=1\n");
    Device::setSources(s);
    const std::string r = "\xEF\xBF\xBD";
    // One U+FFFD for each bad byte, not for each bad sequence: E2 82 gives two and ED A0 80 gives
    // three.
    EXPECT_EQ(Device::model(), "Caf" + r + " " + r + " " + r + r + " " + r + r + " " + r + r + r + " ok");
    EXPECT_NE(Device::operatingSystem().find("L" + r + "sung 1"), std::string::npos)
        << Device::operatingSystem();
    // Valid text passes as it is.
    s.productNamePath = write("utf8", "M\xC3\xBCller \xF0\x9F\xAA\x82\n");
    Device::setSources(s);
    EXPECT_EQ(Device::model(), "M\xC3\xBCller \xF0\x9F\xAA\x82");
}

TEST(DeviceOs, DescriptionFromUnameAndOsRelease) {
    // NAME is used rather than PRETTY_NAME, and XNAME does not count as NAME. The release is cut
    // after its leading number, 6.1.0-18-amd64 to 6.1.0, while rc-kernel has none and stays whole.
    // Quotes of either kind around a value are removed, escaped ones inside it become plain, and a
    // missing VERSION_ID adds nothing.
    const struct {
        const char* sysname;
        const char* release;
        const char* osRelease;
        const char* expected;
    } cases[] = {
        {"Linux", "6.1.0-18-amd64",
         "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
         "Linux 6.1.0 Debian GNU/Linux 12"},
        {"Linux", "5.15.0-91-generic", "NAME=Ubuntu\nVERSION_ID='22.04'\n", "Linux 5.15.0 Ubuntu 22.04"},
        {"Linux", "6.6.7-arch1-1", "NAME=\"Arch Linux\"\nPRETTY_NAME=\"Arch Linux\"\n",
         "Linux 6.6.7 Arch Linux"},
        {"Linux", "6.1.0", "", "Linux 6.1.0"},
        {"Linux", "rc-kernel", "", "Linux rc-kernel"},
        {"Linux", "6.1.0", "XNAME=\"Other\"\nNAME=\"Say \\\"hi\\\"\"\nVERSION_ID=1\n",
         "Linux 6.1.0 Say \"hi\" 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Device::describeOperatingSystem(c.sysname, c.release, c.osRelease), c.expected);
    }
}

TEST(DeviceOs, ThisMachineNamesItsKernel) {
    platform::Engine engine;
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with "Linux ". The rest depends on the host and is left open.
    EXPECT_EQ(Device::operatingSystem().rfind("Linux ", 0), 0u);
    Device::setOperatingSystem("Simulated OS 1");
    EXPECT_EQ(Device::operatingSystem(), "Simulated OS 1");
}
