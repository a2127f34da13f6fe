#pragma once
// The device facts the client reports, as the platform gives them.

#include <string>

namespace NuvixUtils {

class DeviceUtility {
public:
    static std::string GetDeviceOs();
    static std::string GetDeviceModel();
    // On this desktop build: the platform's stable, hashed device id (there is
    // no Java bridge). Not cached here; the client stores it once it has one.
    static std::string GetDeviceUniqueId();
};

}  // namespace NuvixUtils
