// The real tables of the shared corpus, decoded and compared with the output
// of an independent decoder stored beside each of them.

#include <gtest/gtest.h>

#include <fmt/printf.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "SmbiosTestSupport.h"
#include "TestSupport.h"
#include "engine/core/TextUtils.h"
#include "engine/firmware/Zel_SMBIOS.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> CorpusTables()
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(SharedFixtures() + "/smbios"))
        if (e.path().extension() == ".bin")
            names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The other tool shows control and non-ASCII bytes as dots.
std::string Printable(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned cp = static_cast<unsigned char>(utf8[i]);
        if (cp >= 0xC0 && i + 1 < utf8.size()) {
            cp = ((cp & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
            ++i;
        }
        out += cp < 32 || cp >= 127 ? '.' : static_cast<char>(cp);
    }
    return out;
}

class TCompare {
public:
    explicit TCompare(std::string table) : FTable(std::move(table)) {}

    void Str(const std::string& where, const std::string& expected, const std::string& ours)
    {
        ++Checked;
        if (expected == "Not Specified" && ours.empty())
            return;
        if (expected == "<BAD INDEX>" && ours.empty())
            return;
        if (expected == Printable(ours))
            return;
        ADD_FAILURE() << FTable << " " << where << ": expected '" << expected << "', decoded '" << ours << "'";
    }
    void Num(const std::string& where, int64_t expected, int64_t ours)
    {
        ++Checked;
        if (expected != ours)
            ADD_FAILURE() << FTable << " " << where << ": expected " << expected << ", decoded " << ours;
    }
    void True(const std::string& where, bool ok, const std::string& detail)
    {
        ++Checked;
        if (!ok)
            ADD_FAILURE() << FTable << " " << where << ": " << detail;
    }
    int Checked = 0;

private:
    std::string FTable;
};

// The other tool's names, indexed by our ordinals.
const std::vector<std::string> kChassisNames = {
    "Other", "Unknown", "Desktop", "Low Profile Desktop", "Pizza Box", "Mini Tower", "Tower", "Portable",
    "Laptop", "Notebook", "Hand Held", "Docking Station", "All In One", "Sub Notebook", "Space-saving",
    "Lunch Box", "Main Server Chassis", "Expansion Chassis", "Sub Chassis", "Bus Expansion Chassis",
    "Peripheral Chassis", "RAID Chassis", "Rack Mount Chassis", "Sealed-case PC", "Multi-system",
    "CompactPCI", "AdvancedTCA", "Blade", "Blade Enclosing",
    // Beyond the enumeration: stored as the raw code minus 1 all the same.
    "Tablet", "Convertible", "Detachable", "IoT Gateway", "Embedded PC", "Mini PC", "Stick PC"};
const std::vector<std::string> kFormFactorNames = {
    "Other", "Unknown", "SIMM", "SIP", "Chip", "DIP", "ZIP", "Proprietary Card", "DIMM", "TSOP",
    "Row Of Chips", "RIMM", "SODIMM", "SRIMM", "FB-DIMM", "Die"};
const std::vector<std::string> kDeviceTypeNames = {
    "Other", "Unknown", "DRAM", "EDRAM", "VRAM", "SRAM", "RAM", "ROM", "Flash", "EEPROM", "FEPROM", "EPROM",
    "CDRAM", "3DRAM", "SDRAM", "SGRAM", "RDRAM", "DDR", "DDR2", "DDR2 FB-DIMM", "Reserved", "Reserved",
    "Reserved", "DDR3", "FBD2", "DDR4", "LPDDR", "LPDDR2", "LPDDR3", "LPDDR4", "Logical non-volatile device",
    "HBM", "HBM2", "DDR5", "LPDDR5", "HBM3"};
const std::vector<std::string> kTypeDetailNames = {
    "", "Other", "Unknown", "Fast-paged", "Static Column", "Pseudo-static", "RAMBus", "Synchronous", "CMOS",
    "EDO", "Window DRAM", "Cache DRAM", "Non-Volatile", "Registered (Buffered)", "Unbuffered (Unregistered)",
    "LRDIMM"};
const std::vector<std::string> kArrayLocationNames = {
    "Other", "Unknown", "System Board Or Motherboard", "ISA Add-on Card", "EISA Add-on Card", "PCI Add-on Card",
    "MCA Add-on Card", "PCMCIA Add-on Card", "Proprietary Add-on Card", "NuBus", "PC-98/C20 Add-on Card",
    "PC-98/C24 Add-on Card", "PC-98/E Add-on Card", "PC-98/Local Bus Add-on Card"};
const std::vector<std::string> kArrayUseNames = {"Other", "Unknown", "System Memory", "Video Memory",
                                                 "Flash Memory", "Non-volatile RAM", "Cache Memory"};
const std::vector<std::string> kECNames = {"Other", "Unknown", "None", "Parity", "Single-bit ECC",
                                           "Multi-bit ECC", "CRC"};
const std::vector<std::string> kSlotUsageNames = {"Other", "Unknown", "Available", "In Use"};
const std::vector<std::string> kSlotLengthNames = {"Other", "Unknown", "Short", "Long"};
const std::vector<std::string> kBusWidthNames = {"", "", "8-bit", "16-bit", "32-bit", "64-bit", "128-bit",
                                                 "x1", "x2", "x4", "x8", "x12", "x16", "x32"};
const std::map<std::string, TSMBIOS_SlotType> kSlotTypes = {
    {"Other", smstOther},
    {"Unknown", smstUnknown},
    {"ISA", smstISA},
    {"PCI", smstPCI},
    {"PC Card (PCMCIA)", smstPCMCIA},
    {"PCI-X", smstPCIX},
    {"M.2 Socket 1-DP", smstM2Socket1_DP},
    {"PCI Express", smstPCIE},
    {"PCI Express x1", smstPCIEX1},
    {"PCI Express x4", smstPCIEX4},
    {"PCI Express x8", smstPCIEX8},
    {"PCI Express x16", smstPCIEX16},
    {"PCI Express 2 x16", smstPCIEG2X16},
    {"PCI Express 3 x16", smstPCIEG3X16},
};
const std::map<std::string, TSMBIOS_BIOSChar> kBIOSChars = {
    {"ISA is supported", smbcISA},
    {"MCA is supported", smbcMCA},
    {"EISA is supported", smbcEISA},
    {"PCI is supported", smbcPCI},
    {"PC Card (PCMCIA) is supported", smbcPCMCIA},
    {"PNP is supported", smbcPNP},
    {"APM is supported", smbcAPM},
    {"BIOS is upgradeable", smbcFlashBIOS},
    {"BIOS shadowing is allowed", smbcBIOSShadow},
    {"VLB is supported", smbcVLVESA},
    {"ESCD support is available", smbcESCD},
    {"Boot from CD is supported", smbcBootFromCD},
    {"Selectable boot is supported", smbcSelectableBoot},
    {"BIOS ROM is socketed", smbcBIOSROMSocketed},
    {"Boot from PC Card (PCMCIA) is supported", smbcBootFromPCCard},
    {"EDD is supported", smbcEDD},
    {"NEC PC-98", smbcNECPC98},
    {"ACPI is supported", smbcACPI},
    {"USB legacy is supported", smbcUSBLegacy},
    {"AGP is supported", smbcAGP},
    {"I2O boot is supported", smbcI2OBoot},
    {"LS-120 boot is supported", smbcLS120Boot},
    {"ATAPI Zip drive boot is supported", smbcATAPIZIPDriveBoot},
    {"IEEE 1394 boot is supported", smbcIEE1394Boot},
    {"Smart battery is supported", smbcSmartBattery},
    {"BIOS boot specification is supported", smbcBIOSBootSpec},
    {"Function key-initiated network boot is supported", smbcFKINSBoot},
    {"Targeted content distribution is supported", smbcTCD},
    {"UEFI is supported", smbcUEFISpec},
    {"System is a virtual machine", smbcVM},
};

std::string NameOf(const std::vector<std::string>& names, int ordinal)
{
    return ordinal >= 0 && ordinal < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(ordinal)]
                                                                     : "<" + std::to_string(ordinal) + ">";
}

// "032e02b4-0499-..." of a 2.6+ table holds the first three fields swapped.
std::string RawUuid(const std::string& text, bool swapped)
{
    std::string hex;
    for (char c : text)
        if (c != '-')
            hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (hex.size() != 32 || !swapped)
        return hex;
    std::string out;
    for (int i : {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15})
        out += hex.substr(static_cast<std::size_t>(2 * i), 2);
    return out;
}

int64_t Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

void CompareTable(const std::string& name, TCompare& c)
{
    const std::string dir = SharedFixtures() + "/smbios/";
    const TDmiDump dump = ParseDmidecode(ReadFileBytes(dir + name + ".dmidecode.txt"));
    auto host = platform::makeSnapshotHost(MakeTempDir("corpus"));
    TTorvik_SMBIOS s(nullptr, host.get());
    s.LoadFromFile(dir + name + ".bin");
    const TSMBIOS& r = s.Reader();
    const int major = r.MajorVersion(), minor = r.MinorVersion();

    c.Str("version", dump.Version.substr(0, 3), std::to_string(major) + "." + std::to_string(minor));
    c.Num("structures", static_cast<int64_t>(dump.Blocks.size()), r.TableCount());

    for (const TDmiBlock* b : dump.OfType(0)) {
        c.Str("BIOS vendor", b->Get("Vendor"), s.BIOSVendor());
        c.Str("BIOS version", b->Get("Version"), s.BIOSVersion());
        c.Str("BIOS date", b->Get("Release Date"), s.BIOSDate());
        // A zero extended size falls back to the size byte.
        if (b->Has("ROM Size") && ParseDmiSize(b->Get("ROM Size")) > 0)
            c.Num("BIOS size", ParseDmiSize(b->Get("ROM Size")), static_cast<int64_t>(s.BIOSSize()));
        if (b->Has("BIOS Revision"))
            c.Str("BIOS revision", b->Get("BIOS Revision"),
                  std::to_string(s.BIOSMajorVersion()) + "." + std::to_string(s.BIOSMinorVersion()));
        if (b->Has("Firmware Revision"))
            c.Str("EC revision", b->Get("Firmware Revision"),
                  std::to_string(s.BIOS_ECF_MajorVersion()) + "." + std::to_string(s.BIOS_ECF_MinorVersion()));
        for (const auto& [text, member] : kBIOSChars) {
            const bool listed = std::find(b->Items.begin(), b->Items.end(), text) != b->Items.end();
            c.True("BIOS characteristic " + text, listed == ((s.BIOSCharacteristics() >> member) & 1),
                   listed ? "listed, not decoded" : "decoded, not listed");
        }
        break;
    }
    for (const TDmiBlock* b : dump.OfType(1)) {
        c.Str("system manufacturer", b->Get("Manufacturer"), s.SystemManufacturer());
        c.Str("system model", b->Get("Product Name"), s.SystemModel());
        c.Str("system version", b->Get("Version"), s.SystemVersion());
        c.Str("system serial", b->Get("Serial Number"), s.SystemSerial());
        const std::string uuid = b->Get("UUID");
        if (uuid.size() == 36)
            c.Str("system UUID", RawUuid(uuid, major > 2 || (major == 2 && minor >= 6)), s.SystemUUID());
        break;
    }
    for (const TDmiBlock* b : dump.OfType(2)) {
        c.Str("board manufacturer", b->Get("Manufacturer"), s.MainBoardManufacturer());
        c.Str("board model", b->Get("Product Name"), s.MainBoardModel());
        c.Str("board version", b->Get("Version"), s.MainBoardVersion());
        c.Str("board serial", b->Get("Serial Number"), s.MainBoardSerial());
        c.Str("board asset tag", b->Get("Asset Tag"), s.MainBoardAssetTag());
        if (b->Has("Location In Chassis"))
            c.Str("board location", b->Get("Location In Chassis"), s.MainBoardLocationInChassis());
        if (b->Has("Type"))
            c.True("board type", (b->Get("Type") == "Motherboard") == (s.MainBoardType() == 10), b->Get("Type"));
        if (b->Has("Contained Object Handles"))
            c.Num("board contained objects", Number(b->Get("Contained Object Handles")),
                  s.MainBoardNumberOfContainedObjectHandles());
        break;
    }
    for (const TDmiBlock* b : dump.OfType(3)) {
        c.Str("chassis manufacturer", b->Get("Manufacturer"), s.ChassisManufacturer());
        c.Str("chassis type", b->Get("Type"), NameOf(kChassisNames, s.ChassisModel()));
        c.Str("chassis version", b->Get("Version"), s.ChassisVersion());
        c.Str("chassis serial", b->Get("Serial Number"), s.ChassisSerial());
        c.Str("chassis asset tag", b->Get("Asset Tag"), s.ChassisAssetTag());
        if (b->Has("SKU Number"))
            c.Str("chassis SKU", b->Get("SKU Number"), s.ChassisSKUNumber());
        if (b->Has("Number Of Power Cords") && b->Get("Number Of Power Cords") != "Unspecified")
            c.Num("chassis power cords", Number(b->Get("Number Of Power Cords")), s.ChassisNumberOfPowerCords());
        if (b->Has("Contained Elements"))
            c.Num("chassis contained elements", Number(b->Get("Contained Elements")),
                  s.ChassisContainedElementCount());
        break;
    }

    const auto procs = dump.OfType(4);
    c.Num("processor count", static_cast<int64_t>(procs.size()), s.ProcessorCount());
    for (std::size_t i = 0; i < procs.size() && static_cast<int>(i) < s.ProcessorCount(); ++i) {
        const TDmiBlock& b = *procs[i];
        const TSMBIOS_Processor p = s.Processor(static_cast<int>(i));
        const std::string at = "processor " + std::to_string(i) + " ";
        c.Str(at + "socket", b.Get("Socket Designation"), p.Socket);
        c.Str(at + "manufacturer", b.Get("Manufacturer"), p.Manufacturer);
        if (b.Get("Version") == "Not Specified" || Trim(b.Get("Version")).empty())
            c.Str(at + "version", "Processor_" + std::to_string(i), p.Version);
        else
            c.Str(at + "version", b.Get("Version"), p.Version);
        const std::string volt = b.Get("Voltage");
        if (volt != "Unknown" && !volt.empty())
            c.True(at + "voltage", std::fabs(std::strtod(volt.c_str(), nullptr) - p.Voltage) < 0.001,
                   volt + " vs " + std::to_string(p.Voltage));
        const auto mhz = [](const std::string& t) { return t == "Unknown" ? 0 : Number(t); };
        c.Num(at + "external clock", mhz(b.Get("External Clock")), p.ExternalClock);
        c.Num(at + "current speed", mhz(b.Get("Current Speed")), p.Frequency);
        if (b.Has("Serial Number"))
            c.Str(at + "serial", b.Get("Serial Number"), p.SerialNumber);
        if (b.Has("Part Number"))
            c.Str(at + "part number", b.Get("Part Number"), p.PartNumber);
        // The counts are read from version 2.5 on, whatever the structure's
        // length (older tables with longer structures exist).
        const bool counts = (major == 2 && minor > 4) || major > 2;
        if (b.Has("Core Count"))
            c.Num(at + "cores", counts ? Number(b.Get("Core Count")) : 0, p.CoreCount);
        if (b.Has("Core Enabled"))
            c.Num(at + "cores enabled", counts ? Number(b.Get("Core Enabled")) : 0, p.CoreEnabled);
        if (b.Has("Thread Count"))
            c.Num(at + "threads", counts ? Number(b.Get("Thread Count")) : 0, p.ThreadCount);
    }

    const auto caches = dump.OfType(7);
    c.Num("cache count", static_cast<int64_t>(caches.size()), s.CacheCount());
    for (std::size_t i = 0; i < caches.size() && static_cast<int>(i) < s.CacheCount(); ++i) {
        const TDmiBlock& b = *caches[i];
        const TSMBIOS_Cache k = s.Cache(static_cast<int>(i));
        const std::string at = "cache " + std::to_string(i) + " ";
        if (b.Get("Socket Designation") != "Not Specified")
            c.Str(at + "designation", b.Get("Socket Designation"), k.Designation);
        if (ParseDmiSize(b.Get("Installed Size")) >= 0)
            c.Num(at + "installed size", ParseDmiSize(b.Get("Installed Size")), int64_t(k.InstalledSize) * 1024);
        if (ParseDmiSize(b.Get("Maximum Size")) >= 0)
            c.Num(at + "maximum size", ParseDmiSize(b.Get("Maximum Size")), int64_t(k.MaxSize) * 1024);
        if (b.Has("System Type")) {
            static const std::vector<std::string> types = {"Other", "Unknown", "Instruction", "Data", "Unified"};
            c.Str(at + "type", b.Get("System Type"), NameOf(types, k.Typ));
        }
    }

    const auto slots = dump.OfType(9);
    c.Num("slot count", static_cast<int64_t>(slots.size()), s.SystemSlotCount());
    for (std::size_t i = 0; i < slots.size() && static_cast<int>(i) < s.SystemSlotCount(); ++i) {
        const TDmiBlock& b = *slots[i];
        const TSMBIOS_Slot k = s.SystemSlot(static_cast<int>(i));
        const std::string at = "slot " + std::to_string(i) + " ";
        if (b.Get("Designation") != "Not Specified")
            c.Str(at + "designation", b.Get("Designation"), k.Designation);
        c.Str(at + "usage", b.Get("Current Usage"), NameOf(kSlotUsageNames, k.Usage));
        c.Str(at + "length", b.Get("Length"), NameOf(kSlotLengthNames, k.Length));
        if (b.Has("ID")) {
            const std::string id = b.Get("ID");
            int adapter = 0, socket = 0;
            if (std::sscanf(id.c_str(), "Adapter %d, Socket %d", &adapter, &socket) == 2)
                c.Num(at + "id", adapter | socket << 8, k.ID);
            else
                c.Num(at + "id", Number(id), k.ID);
        }
        std::string type = b.Get("Type");
        const std::string width = NameOf(kBusWidthNames, k.DataBus);
        if (!width.empty() && type.rfind(width + " ", 0) == 0)
            type = type.substr(width.size() + 1);
        else if (!width.empty())
            c.True(at + "bus width", false, b.Get("Type") + " without " + width);
        if (const auto it = kSlotTypes.find(type); it != kSlotTypes.end())
            c.Num(at + "type " + type, it->second, k.Typ);
        else
            ADD_FAILURE() << name << " " << at << "type " << type << " is not in the test's table";
        const std::string bus = b.Get("Bus Address");
        if (bus.size() == 12 && bus != "ffff:ff:1f.7") {
            c.Str(at + "bus address", bus,
                  fmt::sprintf("%04x:%02x:%02x.%x", k.SegmentGroup, k.BusNumber, k.DevNumber, k.FuncNumber));
        }
    }

    for (const TDmiBlock* b : dump.OfType(16)) {
        if (b->Get("Use") != "System Memory")
            continue;
        c.Str("array location", b->Get("Location"), NameOf(kArrayLocationNames, s.PMALocation()));
        c.Str("array use", b->Get("Use"), NameOf(kArrayUseNames, s.PMAUse()));
        c.Str("array error correction", b->Get("Error Correction Type"), NameOf(kECNames, s.PMAErrorCorrectionType()));
        const int64_t cap = ParseDmiSize(b->Get("Maximum Capacity"));
        if (cap >= 0)
            c.True("array capacity", s.PMAMaximumCapacity() * 1024 == cap || s.PMAMaximumCapacity() == cap,
                   b->Get("Maximum Capacity") + " vs " + std::to_string(s.PMAMaximumCapacity()));
        c.Num("array devices", Number(b->Get("Number Of Devices")), s.PMANumberOfMemoryDevices());
        break;
    }

    const auto devices = dump.OfType(17);
    c.Num("memory device count", static_cast<int64_t>(devices.size()), s.MemoryDeviceCount());
    int64_t installed = 0;
    for (std::size_t i = 0; i < devices.size() && static_cast<int>(i) < s.MemoryDeviceCount(); ++i) {
        const TDmiBlock& b = *devices[i];
        const TSMBIOS_MemoryDevice d = s.MemoryDevice(static_cast<int>(i));
        const std::string at = "memory device " + std::to_string(i) + " ";
        const std::string size = b.Get("Size");
        if (size == "No Module Installed")
            c.Num(at + "size", 0, static_cast<int64_t>(d.SizeB));
        else if (size != "Unknown")
            c.Num(at + "size", ParseDmiSize(size), static_cast<int64_t>(d.SizeB));
        if (size != "Unknown")
            installed += static_cast<int64_t>(d.SizeB);
        const auto width = [&](const char* key, uint32_t ours) {
            const std::string t = b.Get(key);
            if (t == "Unknown")
                c.True(at + key, ours == 0 || ours == 0xFFFF, std::to_string(ours));
            else
                c.Num(at + key, Number(t), ours);
        };
        width("Total Width", d.TotalWidth);
        width("Data Width", d.DataWidth);
        c.Str(at + "form factor", b.Get("Form Factor"), NameOf(kFormFactorNames, d.FormFactor));
        std::string locator;
        for (char ch : b.Get("Locator"))
            if (ch != '.')
                locator += ch;
        c.Str(at + "locator", b.Get("Locator").empty() ? "" : b.Get("Locator"), d.DeviceLocator);
        c.Str(at + "bank locator", b.Get("Bank Locator"), d.BankLocator);
        c.Str(at + "type", b.Get("Type"), NameOf(kDeviceTypeNames, d.Device));
        std::string detail;
        for (int bit = 1; bit < 16; ++bit)
            if (d.TypeDetails & (1u << bit))
                detail += (detail.empty() ? "" : " ") + kTypeDetailNames[static_cast<std::size_t>(bit)];
        c.Str(at + "type detail", b.Get("Type Detail"), detail.empty() ? "None" : detail);
        if (b.Has("Speed")) {
            const std::string t = b.Get("Speed");
            if (t != "Unknown" && d.MaxSpeed != 0xFFFF)
                c.Num(at + "speed", Number(t), d.MaxSpeed);
        }
        for (const char* key : {"Configured Memory Speed", "Configured Clock Speed"})
            if (b.Has(key) && b.Get(key) != "Unknown")
                c.Num(at + "configured speed", Number(b.Get(key)), d.Speed);
        if (b.Has("Manufacturer"))
            c.Str(at + "manufacturer", b.Get("Manufacturer"), d.Manufacturer);
        if (b.Has("Serial Number"))
            c.Str(at + "serial", b.Get("Serial Number"), d.SerialNumber);
        if (b.Has("Asset Tag"))
            c.Str(at + "asset tag", b.Get("Asset Tag"), d.AssetTag);
        if (b.Has("Part Number"))
            c.Str(at + "part number", b.Get("Part Number"), d.PartNumber);
        const auto volts = [&](const char* key, uint16_t mv) {
            if (!b.Has(key))
                return;
            const std::string t = b.Get(key);
            if (t == "Unknown")
                c.Num(at + key, 0, mv);
            else
                c.Num(at + key, std::lround(std::strtod(t.c_str(), nullptr) * 1000), mv);
        };
        volts("Minimum Voltage", d.MinimumVoltage);
        volts("Maximum Voltage", d.MaximumVoltage);
        volts("Configured Voltage", d.ConfiguredVoltage);
        if (b.Has("Firmware Version"))
            c.Str(at + "firmware", b.Get("Firmware Version"), d.FirmwareVersion);
        if (b.Has("Module Manufacturer ID") && b.Get("Module Manufacturer ID") != "Unknown")
            c.Str(at + "module manufacturer id", b.Get("Module Manufacturer ID"),
                  fmt::sprintf("Bank %d, Hex 0x%02X", (d.ModuleManufacturerID & 0x7F) + 1, d.ModuleManufacturerID >> 8));
    }
    c.Num("installed memory", installed, static_cast<int64_t>(s.InstalledMemory()));
}

}  // namespace

TEST(SmbiosCorpus, EveryTableAgreesWithTheIndependentDecoder)
{
    REQUIRE_SHARED_FIXTURES();
    const auto tables = CorpusTables();
    ASSERT_GE(tables.size(), 20u);
    for (const auto& name : tables) {
        SCOPED_TRACE(name);
        TCompare c(name);
        CompareTable(name, c);
        EXPECT_GT(c.Checked, 20) << name;
    }
}
