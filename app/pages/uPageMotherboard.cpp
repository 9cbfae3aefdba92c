// The Motherboard page.

#include "app/pages/uPageMotherboard.h"

#include <cstring>
#include <string>
#include <string_view>

#include "app/uMain.h"
#include "app/uTranslate.h"
#include "engine/core/TextUtils.h"
#include "engine/core/Zel_SystemInfo.h"
#include "platform/TextNumbers.h"

namespace {

// The characters behind `marker` in the upper-cased id, as hexadecimal. The
// ids are ASCII ("PCI\\VEN_8086&DEV_0D57..."): read as they are, without a
// QString of each, which a recording of 500 functions made 2,000 of.
bool ParseHexAfter(const std::string& upper, const char* marker, std::size_t digits, uint32_t& value)
{
    // The first occurrence counts. In "PCI\VEN_8086&DEV_0D57" the marker "DEV_" is followed by the
    // four digits "0D57", giving 0x0D57.
    const std::size_t at = upper.find(marker);
    if (at == std::string::npos)
        return false;
    const std::size_t from = at + std::strlen(marker);
    uint64_t v = 0;
    // Too few characters after the marker is a failure, not a shorter number, and the length is
    // tested before the text is cut. `value` is written only on success, so a caller's earlier
    // value survives a failed attempt.
    if (from + digits > upper.size() || !platform::parseHexNumber(std::string_view(upper).substr(from, digits), v))
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

// Turns the host's listing into the records the chipset search works on, in the same order, and
// returns how many were kept. Entries that are not PCI or lack a vendor or device number are
// dropped silently, so an index into `devices` is not an index into `listing`.
int EnumPciDevices(const std::vector<platform::PciDeviceInfo>& listing, TPciDevArray& devices)
{
    devices.clear();
    for (const auto& entry : listing) {
        // front() below needs at least one id.
        if (entry.hardwareIds.empty())
            continue;
        const std::string upper = UpperCase(entry.hardwareIds.front());
        // rfind with position 0 can match only at the start, which makes this a prefix test that
        // does not search the rest of the string.
        if (upper.rfind("PCI\\VEN_", 0) != 0)
            continue;
        uint32_t vendor = 0, device = 0, revision = 0, classCode = 0;
        if (!ParseHexAfter(upper, "VEN_", 4, vendor) || !ParseHexAfter(upper, "DEV_", 4, device))
            continue;
        // The revision is optional. A missing one becomes 0, which PciRevisionText turns into an
        // empty text, so the page shows no revision row.
        if (!ParseHexAfter(upper, "REV_", 2, revision))
            revision = 0;
        // The first id carries no class code; the system's further ids do.
        bool hasClass = ParseHexAfter(upper, "CC_", 6, classCode);
        // Stops at the first id with a full six-digit class. An id that ends in a four-digit one,
        // such as "CC_0601", is too short and the search goes on; the further ids are upper-cased
        // only when they are needed.
        for (std::size_t i = 1; i < entry.hardwareIds.size() && !hasClass; ++i)
            hasClass = ParseHexAfter(UpperCase(entry.hardwareIds[i]), "CC_", 6, classCode);
        // Zero stands for an unknown class, and FindPciDevice then relies on the description
        // alone.
        if (!hasClass)
            classCode = 0;
        TPciDev d;
        d.VendorId = static_cast<uint16_t>(vendor);
        d.DeviceId = static_cast<uint16_t>(device);
        d.Revision = static_cast<uint8_t>(revision);
        d.ClassCode = classCode;
        d.Desc = QString::fromStdString(entry.description);
        d.HwId = QString::fromStdString(entry.hardwareIds.front());
        devices.append(d);
    }
    return static_cast<int>(devices.size());
}

// Returns the index of the first device that fits the wanted class code, or -1. The code is
// written with all three bytes (class, subclass, interface), but the interface byte is ignored.
int FindPciDevice(const TPciDevArray& devices, uint32_t wanted)
{
    // Words to look for in the description when the class does not settle it. Any other wanted
    // code gets no keywords and can match by class only.
    QStringList keywords;
    if (wanted == 0x060000)
        keywords = {"HOST BRIDGE"};
    else if (wanted == 0x060100)
        keywords = {"ISA", "LPC"};
    else if (wanted == 0x0C0500)
        keywords = {"SMBUS"};
    for (int i = 0; i < devices.size(); ++i) {
        const TPciDev& d = devices[i];
        // Shifting by 8 drops the interface byte, so 0x060000 and 0x060080 both compare as 0x0600.
        // Both tests are made on one device before the next is looked at: an earlier device that
        // matches by its description wins over a later one that matches by class.
        if (d.ClassCode != 0 && (d.ClassCode >> 8) == (wanted >> 8))
            return i;
        for (const QString& k : keywords)
            if (d.Desc.contains(k, Qt::CaseInsensitive))
                return i;
    }
    return -1;
}

// Picks the two devices the page presents as host bridge and southbridge and prepares their texts.
// An index of -1 means none was found, and the texts of that side then stay empty. The indexes
// refer to the array passed in and hold only while it is unchanged.
TChipsetTexts FindChipsetDevices(const TPciDevArray& devices)
{
    TChipsetTexts t;
    t.HostIndex = FindPciDevice(devices, 0x060000);
    if (t.HostIndex >= 0) {
        const TPciDev& d = devices[t.HostIndex];
        t.HostVendor = PciVendorName(d.VendorId);
        t.HostDevice = d.Desc;
        t.HostRevision = PciRevisionText(d.Revision);
    }
    t.SouthIndex = FindPciDevice(devices, 0x060100);
    // Without an ISA or LPC bridge the SMBus controller stands in, as it usually sits in the same
    // chip.
    if (t.SouthIndex < 0)
        t.SouthIndex = FindPciDevice(devices, 0x0C0500);
    if (t.SouthIndex >= 0) {
        const TPciDev& d = devices[t.SouthIndex];
        t.SouthVendor = PciVendorName(d.VendorId);
        t.SouthDevice = d.Desc;
        t.SouthRevision = PciRevisionText(d.Revision);
    }
    return t;
}

QString PciVendorName(uint16_t vendorId)
{
    switch (vendorId) {
    case 0x1002: return "AMD/ATI";
    case 0x1022: return "AMD";
    case 0x10DE: return "NVIDIA";
    case 0x8086: return "Intel";
    // An unlisted vendor is shown by its number, padded to four digits: 0x1B21 gives "VEN_1B21".
    default: return QString("VEN_%1").arg(vendorId, 4, 16, QChar('0')).toUpper();
    }
}

QString PciRevisionText(uint8_t revision)
{
    // Revision 0 also stands for an id without a revision, so it gives no text. 0x1A gives
    // "REV_1A".
    if (revision == 0)
        return {};
    return QString("REV_%1").arg(revision, 2, 16, QChar('0')).toUpper();
}

// Both numbers are padded to four digits, as in the hardware ids: 0x8086 and 0x4601 give "VEN_8086
// DEV_4601".
QString PciIdText(uint16_t vendorId, uint16_t deviceId)
{
    return QString("VEN_%1 DEV_%2")
        .arg(QString("%1").arg(vendorId, 4, 16, QChar('0')).toUpper(),
             QString("%1").arg(deviceId, 4, 16, QChar('0')).toUpper());
}

// Chooses a name from the vendor and the role: IsChipset is true for the southbridge and false for
// the host bridge. Only Intel names depend on the device number, and unlisted numbers get the
// general name for their role. The page prints the ids beside the name, so a general name still
// leaves the device identifiable.
QString ChipsetName(const TPciDev& device, bool IsChipset)
{
    if (device.VendorId == 0x1022)
        return IsChipset ? "AMD Chipset (Promontory family)" : "AMD Host Bridge";
    if (device.VendorId == 0x8086) {
        if (IsChipset) {
            switch (device.DeviceId) {
            case 0x5182: return "Intel Alder Lake PCH";
            case 0x7A82: return "Intel Raptor Lake PCH";
            case 0xA082: return "Intel Meteor Lake PCH";
            default: return "Intel PCH";
            }
        }
        return device.DeviceId == 0x4601 ? "Intel 12th/13th Gen Host Bridge" : "Intel Host Bridge";
    }
    return IsChipset ? "Chipset" : "Host Bridge";
}

// The ordinal counts from 0 and indexes the table directly, so 2 is "Desktop". BoardTypeText, in
// contrast, takes a value that counts from 1.
QString ChassisTypeText(int ordinal)
{
    static const char* const kTexts[] = {
        N_("Other"),          N_("Unknown"),           N_("Desktop"),
        N_("Low profile desktop"), N_("Pizza box"),    N_("Mini tower"),
        N_("Tower"),          N_("Portable"),          N_("Laptop"),
        N_("Notebook"),       N_("Handheld"),          N_("Docking station"),
        N_("All-in-one"),     N_("Sub-notebook"),      N_("Space-saving"),
        N_("Lunch box"),      N_("Main server chassis"), N_("Expansion chassis"),
        N_("Sub-chassis"),    N_("Bus expansion chassis"), N_("Peripheral chassis"),
        N_("RAID chassis"),   N_("Rack mount"),        N_("Sealed-case PC"),
        N_("Multi-system"),   N_("CompactPCI"),        N_("AdvancedTCA"),
        N_("Blade"),          N_("Blade enclosure"),
    };
    // Catches a table that is longer or shorter than the enumeration, but not one in a different
    // order. Entries must be kept in the order of the ordinals.
    static_assert(std::size(kTexts) == kTSMBIOS_ChassisCount);
    if (ordinal < 0 || ordinal >= kTSMBIOS_ChassisCount)
        return TranslateQ("Unknown");
    return TranslateQ(kTexts[ordinal]);
}

// Raw values start at 1: 1 is the first entry, "Unknown", and 10 is "Motherboard". The 13 entries
// cover 1 to 13; 0 or 14 is shown as a bare number, so that an unlisted type still tells the
// reader something.
QString BoardTypeText(uint8_t raw)
{
    static const char* const kTexts[] = {
        N_("Unknown"),         N_("Other"),
        N_("Server blade"),    N_("Connectivity switch"),
        N_("System management module"), N_("Processor module"),
        N_("I/O module"),      N_("Memory module"),
        N_("Daughter board"),  N_("Motherboard"),
        N_("Processor/Memory module"), N_("Processor/IO module"),
        N_("Interconnect board"),
    };
    if (raw < 1 || raw > std::size(kTexts))
        return QString::number(raw);
    return TranslateQ(kTexts[raw - 1]);
}

// Makes a readable text from an enumeration member's name by removing its lower-case prefix: a
// name like "abcPciX" would give "PciX". An ordinal without a name is shown as a number.
QString EnumDisplayText(const TEnumInfo& type, int ordinal)
{
    const std::string name = EnumMemberName(type, ordinal);
    if (name.empty())
        return QString::number(ordinal);
    std::size_t i = 0;
    while (i < name.size() && ((name[i] >= 'a' && name[i] <= 'z') || name[i] == '_'))
        ++i;
    // A name made only of lower-case letters and underscores would be stripped to nothing, so it
    // is kept whole.
    return QString::fromStdString(i < name.size() ? name.substr(i) : name);
}

// Tells whether a firmware text was never filled in by the maker. Case and surrounding spaces do
// not matter, and an empty text counts as a placeholder too, so callers need no separate test for
// it.
bool IsPlaceholderText(const QString& text)
{
    const QString t = text.toUpper().trimmed();
    if (t.isEmpty())
        return true;
    // These must match the whole text, so a real value that merely contains one of them is still
    // shown. The phrases tested below count anywhere in the text, while "OEM" counts only at its
    // start, which covers anything beginning with it.
    static const char* const kWhole[] = {"BASE BOARD ASSET TAG", "BASEBOARD ASSET TAG", "BASE BOARD CHASSIS LOCATION",
                                         "BASEBOARD CHASSIS LOCATION"};
    for (const char* w : kWhole)
        if (t == w)
            return true;
    return t.contains("TO BE FILLED") || t.contains("DEFAULT STRING") || t.startsWith("OEM");
}

void TfrmMain::BuildMotherboardPage()
{
    const TTorvik_Machine& machine = SI->Machine();
    const TTorvik_SMBIOS& s = machine.SMBIOS();
    const auto q = [](const std::string& v) { return QString::fromStdString(v); };
    // A text of spaces alone counts as missing. Rows that must always appear use orUnknown, the
    // others are left out when not filled.
    const auto filled = [&](const std::string& v) { return !q(v).trimmed().isEmpty(); };
    const auto orUnknown = [&](const std::string& v) { return filled(v) ? q(v) : TranslateQ("Unknown"); };

    AddGroup(TranslateQ("General"), true);
    AddRow(TranslateQ("Name"), orUnknown(machine.GetMainboardName()));
    if (filled(s.MainBoardManufacturer()))
        AddRow(TranslateQ("Manufacturer"), q(s.MainBoardManufacturer()));
    if (filled(s.MainBoardModel()))
        AddRow(TranslateQ("Model"), q(s.MainBoardModel()));
    if (filled(s.MainBoardVersion()))
        AddRow(TranslateQ("Version"), q(s.MainBoardVersion()));
    if (filled(s.MainBoardSerial()))
        AddRow(TranslateQ("Serial"), q(s.MainBoardSerial()), platform::pkSerial);
    AddRow(TranslateQ("Chassis type"), ChassisTypeText(s.ChassisModel()));

    if (filled(s.SystemModel())) {
        AddGroup(TranslateQ("System"), true);
        AddRow(TranslateQ("System model"), q(s.SystemModel()));
    }

    AddGroup("BIOS", true);
    AddRow(TranslateQ("Name"), orUnknown(machine.GetBIOSName()));
    if (filled(s.BIOSVendor()))
        AddRow(TranslateQ("Vendor"), q(s.BIOSVendor()));
    AddRow("UEFI", machine.BIOS().UEFI() ? TranslateQ("Yes") : TranslateQ("No"));

    AddGroup(TranslateQ("Chipset"), true);
    TPciDevArray devices;
    std::vector<platform::PciDeviceInfo> listing;
    // A failure to list the devices must not cost the user the rest of the page. The listing is
    // emptied, and the group then reports that no devices were enumerated, just as on a host
    // without a device source.
    try {
        if (SI->Host().devices)
            listing = SI->Host().devices->pciDevices();
    } catch (...) {
        listing.clear();
    }
    if (EnumPciDevices(listing, devices) == 0) {
        AddRow(TranslateQ("Status"), TranslateQ("No PCI devices enumerated"));
    } else {
        // The indexes in `c` point into `devices`, which therefore must not change until both
        // sides are shown.
        const TChipsetTexts c = FindChipsetDevices(devices);
        if (c.HostIndex != -1) {
            const TPciDev& d = devices[c.HostIndex];
            AddRow(TranslateQ("Chipset"), ChipsetName(d, false) + " (" + PciIdText(d.VendorId, d.DeviceId) + ")");
        }
        if (!c.HostDevice.isEmpty()) {
            AddRow(TranslateQ("Chipset vendor"), c.HostVendor);
            AddRow(TranslateQ("Chipset device"), c.HostDevice);
            if (!c.HostRevision.isEmpty())
                AddRow(TranslateQ("Chipset revision"), c.HostRevision);
        } else {
            AddRow(TranslateQ("Chipset"), TranslateQ("Not reported by the system"));
        }
        if (c.SouthIndex != -1) {
            const TPciDev& d = devices[c.SouthIndex];
            AddRow(TranslateQ("Southbridge"), ChipsetName(d, true) + " (" + PciIdText(d.VendorId, d.DeviceId) + ")");
        }
        if (!c.SouthDevice.isEmpty()) {
            AddRow(TranslateQ("Southbridge vendor"), c.SouthVendor);
            AddRow(TranslateQ("Southbridge device"), c.SouthDevice);
            if (!c.SouthRevision.isEmpty())
                AddRow(TranslateQ("Southbridge revision"), c.SouthRevision);
        } else {
            AddRow(TranslateQ("Southbridge"), TranslateQ("Not reported by the system"));
        }
    }

    AddGroup(TranslateQ("PCI Slots"), true);
    if (s.SystemSlotCount() == 0) {
        AddRow(TranslateQ("Status"), TranslateQ("No slots reported"));
    } else {
        for (int i = 0; i < s.SystemSlotCount(); ++i) {
            const TSMBIOS_Slot slot = s.SystemSlot(i);
            // The heading counts the slots from 1 in the order they are listed. The "Slot number"
            // row gives the slot's own ID, which may differ.
            AddGroup(TranslateQ("Slot ") + QString::number(i + 1), false);
            if (filled(slot.Designation))
                AddRow(TranslateQ("Slot designation"), q(slot.Designation));
            AddRow(TranslateQ("Slot type"), EnumDisplayText(TSMBIOS_SlotTypeInfo, slot.Typ));
            AddRow(TranslateQ("Slot usage"), EnumDisplayText(TSMBIOS_SlotUsageInfo, slot.Usage));
            AddRow(TranslateQ("Slot number"), QString::number(slot.ID));
            // An address of all zeros is taken as not given. The parts are printed in decimal, so
            // bus 16, device 0, function 0 reads "16:0.0".
            if (slot.BusNumber != 0 || slot.DevNumber != 0 || slot.FuncNumber != 0)
                AddRow(TranslateQ("Bus address"),
                       QString("%1:%2.%3").arg(slot.BusNumber).arg(slot.DevNumber).arg(slot.FuncNumber));
        }
    }

    // Shown only with at least one row.
    const QString assetTag = q(s.MainBoardAssetTag());
    const QString location = q(s.MainBoardLocationInChassis());
    // Type 10 is "Motherboard" in BoardTypeText, which tells nothing new on this page, and 0 is no
    // listed type. Neither is a reason to open the group.
    const bool showType = s.MainBoardType() != 0 && s.MainBoardType() != 10;
    if (!IsPlaceholderText(assetTag) || !IsPlaceholderText(location) || showType) {
        AddGroup("SMBIOS", true);
        // The tag carries the same pkSerial kind as the serial number row, since it can identify
        // one particular machine.
        if (!IsPlaceholderText(assetTag))
            AddRow(TranslateQ("Asset tag"), assetTag, platform::pkSerial);
        if (!IsPlaceholderText(location))
            AddRow(TranslateQ("Location"), location);
        if (showType)
            AddRow(TranslateQ("Board type"), BoardTypeText(s.MainBoardType()));
    }

    AddSensorGroup(&SI->Machine(), TranslateQ("Motherboard Sensors"), {"Temp", "Temperature", "Fan", "Volt", "Voltage"});
}
