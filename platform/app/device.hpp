#pragma once
// The machine the application runs on: model, operating system and a stable
// id for the install's device. Values are read once per engine and cached;
// the setters are for tests and the simulator.

#include <string>
#include <string_view>

namespace platform {

class Device {
public:
    // Where the facts come from; tests point these at files of their own.
    struct Sources {
        std::string machineIdPath = "/etc/machine-id";
        std::string osReleasePath = "/etc/os-release";
        std::string fallbackOsReleasePath = "/usr/lib/os-release";
        std::string productNamePath = "/sys/class/dmi/id/product_name";
    };
    // Preference key of the random id used where the machine has no machine id.
    static constexpr const char* kGeneratedIdKey = "platformGeneratedDeviceId";

    // Texts read from the machine are made valid UTF-8 (a stray byte reads as U+FFFD).
    static std::string model();            // DMI product name, else "Desktop"
    static std::string operatingSystem();  // e.g. "Linux 6.1.0 Debian GNU/Linux 12"
    // 64 lowercase hex digits: SHA-256 of the machine id and a fixed salt, so
    // the raw machine id never leaves the process.
    static std::string uniqueId();

    static void setSources(Sources sources);  // also forgets cached values
    static void setModel(std::string model);
    static void setOperatingSystem(std::string operatingSystem);
    static void setUniqueId(std::string uniqueId);

    // Building blocks, public for their tests.
    static std::string describeOperatingSystem(std::string_view sysname, std::string_view release,
                                               std::string_view osReleaseText);
    static std::string sha256Hex(std::string_view data);
};

}  // namespace platform
