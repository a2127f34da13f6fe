/*
 * Sets a model, an operating system and a unique id on the platform's device, with an engine
 * alive, and checks that the utility returns each text unchanged.
 */
#include "runtime/utils/device_utility.hpp"

#include <gtest/gtest.h>

#include "platform/app/device.hpp"
#include "platform/engine/engine.hpp"

using NuvixUtils::DeviceUtility;

TEST(DeviceUtility, ReportsWhatThePlatformKnows) {
    platform::Engine engine;
    platform::Device::setModel("Pixel 7");
    platform::Device::setOperatingSystem("Android OS 14 / API-34");
    platform::Device::setUniqueId("0123abcd");
    EXPECT_EQ(DeviceUtility::GetDeviceModel(), "Pixel 7");
    EXPECT_EQ(DeviceUtility::GetDeviceOs(), "Android OS 14 / API-34");
    EXPECT_EQ(DeviceUtility::GetDeviceUniqueId(), "0123abcd");
}
