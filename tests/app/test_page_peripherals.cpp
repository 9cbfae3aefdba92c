// The Peripherals page's input-device rules as one table of devices:
// classification, the filters, the de-duplication key, the vendor and the
// connection.

#include <gtest/gtest.h>

#include "app/pages/uPagePeripherals.h"

namespace {

// The name goes into both Description and Name, so no row depends on which of the two the rules
// read. Manufacturer and class description default to empty, and a row that leaves the maker out
// but expects a vendor needs it found in the name or the hardware id.
TDevice Device(const char* name, const char* cls, const char* id, const char* manufacturer = "",
               const char* classDesc = "")
{
    TDevice d;
    d.Description = name;
    d.Name = name;
    d.ClassName = cls;
    d.ClassDesc = classDesc;
    d.HardwareID = id;
    d.Manufacturer = manufacturer;
    return d;
}

}  // namespace

TEST(PeripheralsRulesTest, InputDevices)
{
    // One device and the entry expected from ClassifyInputDevice. With a null type the three texts
    // after it are not compared; otherwise an empty text is a real expectation, that the field
    // comes back empty.
    struct Row {
        const char* label;
        TDevice device;
        const char* type;  // nullptr: not shown
        // A maker in brackets such as "(Standard keyboards)" counts as no vendor.
        const char* vendor;
        // Follows the part of the hardware id before the backslash, with BTHENUM shown as
        // Bluetooth; without an id it is empty.
        const char* connection;
        // Lower case throughout. An id with four-digit VID_ and PID_ parts shrinks to those two,
        // so HID\VID_046D&PID_C52B and the same id with &MI_01 share one key. Other ids are kept
        // whole, and without an id the key is built from type, name and vendor.
        const char* key;
    } rows[] = {
        {"receiver keyboard interface", Device("Logitech USB Receiver", "Keyboard", "HID\\VID_046D&PID_C52B", "Logitech"),
         "Keyboard", "Logitech", "HID", "vid_046d|pid_c52b"},
        {"receiver mouse interface: same key", Device("Logitech USB Receiver Mouse", "Mouse", "HID\\VID_046D&PID_C52B&MI_01"),
         "Mouse / Touchpad", "Logitech", "HID", "vid_046d|pid_c52b"},
        {"PS/2 keyboard with a bracketed maker", Device("AT Translated Set 2 keyboard", "Keyboard", "ACPI\\PNP0303",
                                                        "(Standard keyboards)"),
         "Keyboard", "", "ACPI", "acpi\\pnp0303"},
        {"touchpad by name", Device("SynPS/2 Synaptics TouchPad", "Mouse", "ACPI\\PNP0F13"), "Mouse / Touchpad", "",
         "ACPI", "acpi\\pnp0f13"},
        {"I2C touchpad by id", Device("ELAN0504:00 04F3:3195", "HIDClass", "HID\\ELAN0504&Col02"), "Mouse / Touchpad", "",
         "HID", "hid\\elan0504&col02"},
        {"game pad", Device("Xbox Wireless Controller", "HIDClass", "HID\\VID_045E&PID_0B13"), "Game controller",
         "Microsoft", "HID", "vid_045e|pid_0b13"},
        {"Bluetooth mouse",
         Device("MX Anywhere 2", "Mouse", "BTHENUM\\{00001124-0000-1000-8000-00805F9B34FB}_VID&0002046D_PID&B016"),
         "Mouse / Touchpad", "", "Bluetooth", "bthenum\\{00001124-0000-1000-8000-00805f9b34fb}_vid&0002046d_pid&b016"},
        {"ThinkPad hot keys", Device("ThinkPad Extra Buttons", "Keyboard", "ACPI\\LEN0068"), "Keyboard", "Lenovo", "ACPI",
         "acpi\\len0068"},
        {"filter driver", Device("Keyboard filter", "Keyboard", "ROOT\\KBFILTER"), nullptr, "", "", ""},
        {"hid-compliant", Device("HID-compliant vendor-defined device", "HIDClass", "HID\\VID_1050&PID_0120"), nullptr,
         "", "", ""},
        {"Other HID by a Microsoft driver", Device("USB Receiver", "HIDClass", "HID\\VID_1532&PID_0084", "Microsoft"),
         nullptr, "", "", ""},
        {"Other HID: a plain device", Device("USB Input Device", "HIDClass", "HID\\VID_1532&PID_0084"), nullptr, "", "",
         ""},
        {"Other HID: a receiver", Device("Unifying Receiver", "HIDClass", "HID\\VID_046D&PID_C534", "Logitech"),
         "Other HID", "Logitech", "HID", "vid_046d|pid_c534"},
        {"security key without hardware id", Device("Security Key", "HIDClass", "", "Yubico", "Human Interface Devices"),
         "Other HID", "Yubico", "", "other hid|security key|yubico"},
        {"a hub is no input device", Device("Generic USB Hub", "USB", "USB\\VID_0BDA&PID_5411&REV_0104"), nullptr, "", "",
         ""},
        {"a nameless device", Device("", "Keyboard", "ACPI\\PNP0303"), nullptr, "", "", ""},
        {"short VID_ text is no vid|pid key", Device("Keyboard X", "Keyboard", "HID\\VID_04"), "Keyboard", "", "HID",
         "hid\\vid_04"},
    };
    for (const auto& r : rows) {
        const auto e = ClassifyInputDevice(r.device);
        // Rows that must be hidden end here, since there is no entry whose fields could be read.
        if (!r.type) {
            EXPECT_FALSE(e.has_value()) << r.label;
            continue;
        }
        // Stops the whole test, not just the row, because the comparisons below dereference the
        // optional.
        ASSERT_TRUE(e.has_value()) << r.label;
        EXPECT_EQ(e->Type, r.type) << r.label;
        EXPECT_EQ(e->Vendor, r.vendor) << r.label;
        EXPECT_EQ(e->Connection, r.connection) << r.label;
        EXPECT_EQ(e->Key, r.key) << r.label;
    }
}
