/*
 * Each call asks the platform layer afresh and returns its answer unchanged; nothing is kept here
 * between calls.
 */
#include "runtime/utils/device_utility.hpp"

#include "platform/app/device.hpp"

namespace NuvixUtils {

std::string DeviceUtility::GetDeviceOs() { return platform::Device::operatingSystem(); }

std::string DeviceUtility::GetDeviceModel() { return platform::Device::model(); }

std::string DeviceUtility::GetDeviceUniqueId() { return platform::Device::uniqueId(); }

}  // namespace NuvixUtils
