#pragma once
// The Peripherals page's classification of input devices, as a function the
// tests run on tables of devices.

#include <optional>
#include <string>

#include "engine/devices/Zel_Devices.h"

struct TInputDeviceEntry {
    std::string Name;
    std::string Type;        // English: "Keyboard", "Mouse / Touchpad", "Game controller", "Other HID"
    std::string Vendor;      // literal
    std::string Connection;  // English: "USB", "Bluetooth", "HID", "ACPI" or empty
    std::string DriverVersion;
    std::string HardwareID;
    std::string Location;
    std::string Key;         // de-duplication key
};

// Nothing when the device is no input device the page shows.
std::optional<TInputDeviceEntry> ClassifyInputDevice(const TDevice& d);
// The vendor from the manufacturer text, the vendor id and the id's prefix;
// empty when none says.
std::string InputDeviceVendor(const TDevice& d);
