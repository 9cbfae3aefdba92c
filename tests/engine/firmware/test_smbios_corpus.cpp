// The real tables of the shared corpus, decoded and compared with the output
// of an independent decoder stored beside each of them.

#include <gtest/gtest.h>

#include <fmt/printf.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "SmbiosTestSupport.h"
#include "TestSupport.h"
#include "engine/core/TextUtils.h"
#include "engine/firmware/Zel_SMBIOS.h"

namespace fs = std::filesystem;

namespace {

// Decodes stored firmware tables and compares the fields with the text that an independent tool
// printed for the same table. CorpusTables lists the base names; for each one the .bin file goes
// into TTorvik_SMBIOS and the .dmidecode.txt file beside it through ParseDmidecode, so both have
// to exist. CompareTable covers the main structures and CompareAuxiliary the rest, while TCompare
// reports differences and counts the comparisons. The name lists turn decoded ordinals into the
// tool's wording.
std::vector<std::string> CorpusTables()
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(SharedFixtures() + "/smbios"))
        if (e.path().extension() == ".bin")
            names.push_back(e.path().stem().string());
    // Directory order is unspecified; sorting gives the same order on every run.
    std::sort(names.begin(), names.end());
    return names;
}

// The other tool shows control and non-ASCII bytes as dots.
std::string Printable(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned cp = static_cast<unsigned char>(utf8[i]);
        // Our strings are UTF-8, while the tool prints one dot per byte of the table. A two-byte
        // sequence is therefore joined into one code point first: C3 A9 becomes 0xE9 and yields
        // one dot, not two. The check on i + 1 keeps a lead byte at the end from reading past the
        // string.
        if (cp >= 0xC0 && i + 1 < utf8.size()) {
            cp = ((cp & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
            ++i;
        }
        // DEL, code 127, counts as a control character too.
        out += cp < 32 || cp >= 127 ? '.' : static_cast<char>(cp);
    }
    return out;
}

// Failures are recorded without stopping, so one run shows the differences of a whole table.
// Checked counts the comparisons whether they pass or not, and the tests use it to notice a table
// that was hardly compared.
class TCompare {
public:
    explicit TCompare(std::string table) : FTable(std::move(table)) {}

    void Str(const std::string& where, const std::string& expected, const std::string& ours)
    {
        ++Checked;
        // The tool has words for a string that is absent or has a bad index, where the decoder
        // gives an empty string. If ours is not empty the comparison goes on, so a table that
        // really holds the text "Not Specified" still matches.
        if (expected == "Not Specified" && ours.empty())
            return;
        if (expected == "<BAD INDEX>" && ours.empty())
            return;
        // Just our side is converted, because the expected text has its dots already.
        if (expected == Printable(ours))
            return;
        ADD_FAILURE() << FTable << " " << where << ": expected '" << expected << "', decoded '" << ours << "'";
    }
    // Both sides are 64-bit so that memory sizes in bytes fit.
    void Num(const std::string& where, int64_t expected, int64_t ours)
    {
        ++Checked;
        if (expected != ours)
            ADD_FAILURE() << FTable << " " << where << ": expected " << expected << ", decoded " << ours;
    }
    // For checks that are no plain equality, such as tolerances and flags; the caller supplies the
    // text that explains a failure.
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
// The position in this list and the following ones is the ordinal itself, so a new name has to go
// in at its own place and not wherever it reads best.
const std::vector<std::string> kFormFactorNames = {
    "Other", "Unknown", "SIMM", "SIP", "Chip", "DIP", "ZIP", "Proprietary Card", "DIMM", "TSOP",
    "Row Of Chips", "RIMM", "SODIMM", "SRIMM", "FB-DIMM", "Die"};
// The three "Reserved" entries are placeholders: they keep DDR3 at 23 and DDR4 at 25.
const std::vector<std::string> kDeviceTypeNames = {
    "Other", "Unknown", "DRAM", "EDRAM", "VRAM", "SRAM", "RAM", "ROM", "Flash", "EEPROM", "FEPROM", "EPROM",
    "CDRAM", "3DRAM", "SDRAM", "SGRAM", "RDRAM", "DDR", "DDR2", "DDR2 FB-DIMM", "Reserved", "Reserved",
    "Reserved", "DDR3", "FBD2", "DDR4", "LPDDR", "LPDDR2", "LPDDR3", "LPDDR4", "Logical non-volatile device",
    "HBM", "HBM2", "DDR5", "LPDDR5", "HBM3"};
// Indexed by bit number, not by value. Bit 0 is not looked at, so its place is empty.
const std::vector<std::string> kTypeDetailNames = {
    "", "Other", "Unknown", "Fast-paged", "Static Column", "Pseudo-static", "RAMBus", "Synchronous", "CMOS",
    "EDO", "Window DRAM", "Cache DRAM", "Non-Volatile", "Registered (Buffered)", "Unbuffered (Unregistered)",
    "LRDIMM"};
// The PC-98 entries follow NuBus without a gap, at ordinals 10 to 13, so the ordinals here are not
// simply the codes of the table less 1.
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
// The first two places are empty because "Other" and "Unknown" widths have no prefix in the tool's
// slot type; "8-bit" is ordinal 2.
const std::vector<std::string> kBusWidthNames = {"", "", "8-bit", "16-bit", "32-bit", "64-bit", "128-bit",
                                                 "x1", "x2", "x4", "x8", "x12", "x16", "x32"};
// Slot types are looked up by text, as just part of the enumeration is listed. A type that is not
// here is reported as a failure, so a new table in the corpus may need a new line.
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
// The members serve as bit numbers in BIOSCharacteristics. Each line is tested both ways: a listed
// text needs its bit, and a set bit needs its text.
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

// An ordinal outside the list becomes a text such as "<37>", which matches no name and puts the
// number into the failure message.
std::string NameOf(const std::vector<std::string>& names, int ordinal)
{
    return ordinal >= 0 && ordinal < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(ordinal)]
                                                                     : "<" + std::to_string(ordinal) + ">";
}

// "032e02b4-0499-..." of a 2.6+ table holds the first three fields swapped.
std::string RawUuid(const std::string& text, bool swapped)
{
    // The decoder gives the UUID as 32 uppercase digits without dashes, so the tool's text is
    // brought to that form. Text of another length is returned without swapping.
    std::string hex;
    for (char c : text)
        if (c != '-')
            hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (hex.size() != 32 || !swapped)
        return hex;
    std::string out;
    // The numbers are byte positions, two digits each. The first three fields are reversed byte by
    // byte and the last eight bytes stay: 032E02B4-0499 becomes B4022E03 and 9904.
    for (int i : {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15})
        out += hex.substr(static_cast<std::size_t>(2 * i), 2);
    return out;
}

// Reads the leading digits and ignores what follows, so "2400 MT/s" gives 2400. Text without
// leading digits gives 0.
int64_t Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// Structures that the decoder exposes as one set of getters are compared with the first block of
// their type; those it exposes as lists are compared by position, in the order of the tool's
// output.
void CompareTable(const std::string& name, TCompare& c)
{
    const std::string dir = SharedFixtures() + "/smbios/";
    const TDmiDump dump = ParseDmidecode(ReadFileBytes(dir + name + ".dmidecode.txt"));
    // The host is an empty machine, so the values compared come from the file loaded below and not
    // from a recorded system.
    auto host = platform::makeSnapshotHost(EmptyMachine());
    TTorvik_SMBIOS s(nullptr, host.get());
    s.LoadFromFile(dir + name + ".bin");
    const TSMBIOS& r = s.Reader();
    const int major = r.MajorVersion(), minor = r.MinorVersion();

    // Three characters are kept because the expected text may carry a third part: "3.1.1" is
    // compared as "3.1". This relies on one-digit major and minor numbers.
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
            // The tool lists the characteristics as second-level lines, which the parser keeps in
            // Items.
            const bool listed = std::find(b->Items.begin(), b->Items.end(), text) != b->Items.end();
            c.True("BIOS characteristic " + text, listed == ((s.BIOSCharacteristics() >> member) & 1),
                   listed ? "listed, not decoded" : "decoded, not listed");
        }
        // The getters describe one BIOS structure, so further blocks of this type are not
        // compared.
        break;
    }
    for (const TDmiBlock* b : dump.OfType(1)) {
        c.Str("system manufacturer", b->Get("Manufacturer"), s.SystemManufacturer());
        c.Str("system model", b->Get("Product Name"), s.SystemModel());
        c.Str("system version", b->Get("Version"), s.SystemVersion());
        c.Str("system serial", b->Get("Serial Number"), s.SystemSerial());
        const std::string uuid = b->Get("UUID");
        // A UUID with its dashes has 36 characters; other lengths are messages of the tool and are
        // skipped.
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
        // This checks just whether both sides agree on the board being a motherboard. The board
        // type is kept as the table's own code, where 10 is the motherboard, and not as an ordinal
        // reduced by 1 like the chassis type.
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
        // "Unspecified" has to be left out, because Number would turn it into 0 cords.
        if (b->Has("Number Of Power Cords") && b->Get("Number Of Power Cords") != "Unspecified")
            c.Num("chassis power cords", Number(b->Get("Number Of Power Cords")), s.ChassisNumberOfPowerCords());
        if (b->Has("Contained Elements"))
            c.Num("chassis contained elements", Number(b->Get("Contained Elements")),
                  s.ChassisContainedElementCount());
        break;
    }

    const auto procs = dump.OfType(4);
    // The count is checked first, and the loop then stops at the shorter side. A missing processor
    // is thus one clear failure, and the rest can still be compared without an index out of range.
    c.Num("processor count", static_cast<int64_t>(procs.size()), s.ProcessorCount());
    for (std::size_t i = 0; i < procs.size() && static_cast<int>(i) < s.ProcessorCount(); ++i) {
        const TDmiBlock& b = *procs[i];
        const TSMBIOS_Processor p = s.Processor(static_cast<int>(i));
        const std::string at = "processor " + std::to_string(i) + " ";
        c.Str(at + "socket", b.Get("Socket Designation"), p.Socket);
        c.Str(at + "manufacturer", b.Get("Manufacturer"), p.Manufacturer);
        // A processor without a version text, or with blanks alone, gets a made-up name from the
        // decoder, numbered from 0: the first is "Processor_0".
        if (b.Get("Version") == "Not Specified" || Trim(b.Get("Version")).empty())
            c.Str(at + "version", "Processor_" + std::to_string(i), p.Version);
        else
            c.Str(at + "version", b.Get("Version"), p.Version);
        const std::string volt = b.Get("Voltage");
        // The number before the unit is read as a fraction, so the comparison allows a small
        // rounding error. An unknown or absent voltage is not checked.
        if (volt != "Unknown" && !volt.empty())
            c.True(at + "voltage", std::fabs(std::strtod(volt.c_str(), nullptr) - p.Voltage) < 0.001,
                   volt + " vs " + std::to_string(p.Voltage));
        // The decoder stores 0 for a speed the tool calls "Unknown".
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
        // What the decoder puts in place of a missing designation is not compared here.
        if (b.Get("Socket Designation") != "Not Specified")
            c.Str(at + "designation", b.Get("Socket Designation"), k.Designation);
        // ParseDmiSize gives -1 for text that is no size, and such lines are skipped. The decoder
        // counts caches in kilobytes: "512 kB" is 524288 bytes, which is 512 * 1024. The cast
        // comes before the multiplication so that it runs in 64 bits.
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
            // PC Card slots show two numbers that share one field, the adapter in the low byte and
            // the socket above it: "Adapter 1, Socket 2" is 1 | 2 << 8 = 513. Other slots show a
            // plain number.
            if (std::sscanf(id.c_str(), "Adapter %d, Socket %d", &adapter, &socket) == 2)
                c.Num(at + "id", adapter | socket << 8, k.ID);
            else
                c.Num(at + "id", Number(id), k.ID);
        }
        std::string type = b.Get("Type");
        const std::string width = NameOf(kBusWidthNames, k.DataBus);
        // The tool writes the bus width in front of the type, so "x16 PCI Express 3 x16" is split
        // into the width "x16" and the type "PCI Express 3 x16". If the decoded width is not that
        // prefix, the branch below records a failure and the full text goes on to the lookup.
        if (!width.empty() && type.rfind(width + " ", 0) == 0)
            type = type.substr(width.size() + 1);
        else if (!width.empty())
            c.True(at + "bus width", false, b.Get("Type") + " without " + width);
        if (const auto it = kSlotTypes.find(type); it != kSlotTypes.end())
            c.Num(at + "type " + type, it->second, k.Typ);
        else
            ADD_FAILURE() << name << " " << at << "type " << type << " is not in the test's table";
        const std::string bus = b.Get("Bus Address");
        // A full address such as 0000:00:1c.0 has 12 characters. The excluded one has all bits of
        // its fields set and stands for no address.
        if (bus.size() == 12 && bus != "ffff:ff:1f.7") {
            c.Str(at + "bus address", bus,
                  fmt::sprintf("%04x:%02x:%02x.%x", k.SegmentGroup, k.BusNumber, k.DevNumber, k.FuncNumber));
        }
    }

    for (const TDmiBlock* b : dump.OfType(16)) {
        // A board can have several arrays, for example one for flash. The getters are compared
        // with the first array used as system memory, so others are passed over until it is found.
        if (b->Get("Use") != "System Memory")
            continue;
        c.Str("array location", b->Get("Location"), NameOf(kArrayLocationNames, s.PMALocation()));
        c.Str("array use", b->Get("Use"), NameOf(kArrayUseNames, s.PMAUse()));
        c.Str("array error correction", b->Get("Error Correction Type"), NameOf(kECNames, s.PMAErrorCorrectionType()));
        const int64_t cap = ParseDmiSize(b->Get("Maximum Capacity"));
        // The decoded capacity can be in kilobytes or in bytes, and either reading that equals the
        // tool's size is accepted.
        if (cap >= 0)
            c.True("array capacity", s.PMAMaximumCapacity() * 1024 == cap || s.PMAMaximumCapacity() == cap,
                   b->Get("Maximum Capacity") + " vs " + std::to_string(s.PMAMaximumCapacity()));
        c.Num("array devices", Number(b->Get("Number Of Devices")), s.PMANumberOfMemoryDevices());
        break;
    }

    const auto devices = dump.OfType(17);
    c.Num("memory device count", static_cast<int64_t>(devices.size()), s.MemoryDeviceCount());
    // Adds up the decoder's own device sizes, to be compared with its total after the loop.
    int64_t installed = 0;
    for (std::size_t i = 0; i < devices.size() && static_cast<int>(i) < s.MemoryDeviceCount(); ++i) {
        const TDmiBlock& b = *devices[i];
        const TSMBIOS_MemoryDevice d = s.MemoryDevice(static_cast<int>(i));
        const std::string at = "memory device " + std::to_string(i) + " ";
        const std::string size = b.Get("Size");
        // An empty socket is size 0 in the decoder, while the tool prints a sentence that
        // ParseDmiSize could not read as a size. An unknown size is neither compared nor added to
        // the sum.
        if (size == "No Module Installed")
            c.Num(at + "size", 0, static_cast<int64_t>(d.SizeB));
        else if (size != "Unknown")
            c.Num(at + "size", ParseDmiSize(size), static_cast<int64_t>(d.SizeB));
        if (size != "Unknown")
            installed += static_cast<int64_t>(d.SizeB);
        // An unknown width may be stored as 0 or as 0xFFFF; a known one, such as "64 bits", has to
        // match exactly.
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
        // Builds the tool's line from the set bits, lowest first and separated by blanks. The
        // value 0x2080 has bits 7 and 13 and gives "Synchronous Registered (Buffered)"; with no
        // bit set the expected text is "None".
        for (int bit = 1; bit < 16; ++bit)
            if (d.TypeDetails & (1u << bit))
                detail += (detail.empty() ? "" : " ") + kTypeDetailNames[static_cast<std::size_t>(bit)];
        c.Str(at + "type detail", b.Get("Type Detail"), detail.empty() ? "None" : detail);
        if (b.Has("Speed")) {
            const std::string t = b.Get("Speed");
            // A stored speed of 0xFFFF is not compared, and neither is a speed unknown to the
            // tool.
            if (t != "Unknown" && d.MaxSpeed != 0xFFFF)
                c.Num(at + "speed", Number(t), d.MaxSpeed);
        }
        // The tool's texts use two names for the same line, and both are held against the one
        // decoded field.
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
        // The tool prints volts and the decoder stores millivolts: "1.2 V" becomes 1200. Rounding
        // is needed because 1.2 has no exact binary form and truncation could end one below. An
        // unknown voltage is stored as 0.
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
        // The low byte holds the bank, counted from 0 and with its top bit masked off; the high
        // byte holds the maker's code. 0xCE80 therefore reads "Bank 1, Hex 0xCE".
        if (b.Has("Module Manufacturer ID") && b.Get("Module Manufacturer ID") != "Unknown")
            c.Str(at + "module manufacturer id", b.Get("Module Manufacturer ID"),
                  fmt::sprintf("Bank %d, Hex 0x%02X", (d.ModuleManufacturerID & 0x7F) + 1, d.ModuleManufacturerID >> 8));
    }
    // If the device counts differ, this sum covers the compared devices alone, so look at the
    // count failure first.
    c.Num("installed memory", installed, static_cast<int64_t>(s.InstalledMemory()));
}

}  // namespace

// Two limits keep the test from passing on nothing: at least 20 tables must be found, and each
// must yield more than 20 comparisons, which a text file that was not parsed would miss.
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

namespace {

// The other tool's names, by our ordinals.
const std::vector<std::string> kConnectorNames = {
    "None", "Centronics", "Mini Centronics", "Proprietary", "DB-25 male", "DB-25 female", "DB-15 male",
    "DB-15 female", "DB-9 male", "DB-9 female", "RJ-11", "RJ-45", "50 Pin MiniSCSI", "Mini DIN", "Micro DIN",
    "PS/2", "Infrared", "HP-HIL", "Access Bus (USB)", "SSA SCSI", "Circular DIN-8 male", "Circular DIN-8 female",
    "On Board IDE", "On Board Floppy", "9 Pin Dual Inline (pin 10 cut)", "25 Pin Dual Inline (pin 26 cut)",
    "50 Pin Dual Inline", "68 Pin Dual Inline", "On Board Sound Input From CD-ROM", "Mini Centronics Type-14",
    "Mini Centronics Type-26", "Mini Jack (headphones)", "BNC", "IEEE 1394", "SAS/SATA Plug Receptacle",
    "USB Type-C Receptacle", "PC-98", "PC-98 Hireso", "PC-H98", "PC-98 Note", "PC-98 Full", "Other"};
// Starts with "None" at 0. "Other" is the last ordinal, 36, and not the first as in many of the
// lists above.
const std::vector<std::string> kPortTypeNames = {
    "None", "Parallel Port XT/AT Compatible", "Parallel Port PS/2", "Parallel Port ECP", "Parallel Port EPP",
    "Parallel Port ECP/EPP", "Serial Port XT/AT Compatible", "Serial Port 16450 Compatible",
    "Serial Port 16550 Compatible", "Serial Port 16550A Compatible", "SCSI Port", "MIDI Port", "Joystick Port",
    "Keyboard Port", "Mouse Port", "SSA SCSI", "USB", "Firewire (IEEE P1394)", "PCMCIA Type I", "PCMCIA Type II",
    "PCMCIA Type III", "Cardbus", "Access Bus Port", "SCSI II", "SCSI Wide", "PC-98", "PC-98 Hireso", "PC-H98",
    "Video Port", "Audio Port", "Modem Port", "Network Port", "SATA", "SAS", "8251 Compatible",
    "8251 FIFO Compatible", "Other"};
// Shared by the plain and the extended on-board devices, which use the same ordinals.
const std::vector<std::string> kOnBoardTypeNames = {
    "Other", "Unknown", "Video", "SCSI Controller", "Ethernet", "Token Ring", "Sound", "PATA Controller",
    "SATA Controller", "SAS Controller", "Wireless LAN", "Bluetooth", "WWAN", "eMMC", "NVMe Controller",
    "UFS Controller"};
// Ordinal 3, "Unknown", is also what the decoder reports when the table has no such structure.
const std::vector<std::string> kSecurityNames = {"Disabled", "Enabled", "Not Implemented", "Unknown"};
// Used for temperature probes and cooling devices alike.
const std::vector<std::string> kStatusNames = {"Other", "Unknown", "OK", "Non-critical", "Critical",
                                               "Non-recoverable"};
// There is no entry for a memory module, so the comparison below expects "Other" for that
// location.
const std::vector<std::string> kTempLocationNames = {
    "Other", "Unknown", "Processor", "Disk", "Peripheral Bay", "System Management Module", "Motherboard",
    "Processor Module", "Power Unit", "Add-in Card", "Front Panel Board", "Back Panel Board",
    "Power System Board", "Drive Back Plane"};
// Active and passive cooling follow directly after refrigeration, as ordinals 9 and 10.
const std::vector<std::string> kCoolingNames = {
    "Other", "Unknown", "Fan", "Centrifugal Blower", "Chip Fan", "Cabinet Fan", "Power Supply Fan", "Heat Pipe",
    "Integrated Refrigeration", "Active Cooling", "Passive Cooling"};

// Codes outside the format read as the member the decoder gives them.
std::string OutsideTheFormat(const std::string& text, const char* member)
{
    // The replacement depends on the field: callers pass "Unknown" for a status and "Other" for a
    // type or location. Text within the format is returned unchanged.
    return text == "<OUT OF SPEC>" ? std::string(member) : text;
}

// Works like CompareTable, but loads the files again into a decoder of its own, so the two tests
// do not depend on each other. Several expected texts are trimmed because the decoder's strings
// carry no outer blanks there.
void CompareAuxiliary(const std::string& name, TCompare& c)
{
    const std::string dir = SharedFixtures() + "/smbios/";
    const TDmiDump dump = ParseDmidecode(ReadFileBytes(dir + name + ".dmidecode.txt"));
    auto host = platform::makeSnapshotHost(EmptyMachine());
    TTorvik_SMBIOS s(nullptr, host.get());
    s.LoadFromFile(dir + name + ".bin");

    const auto ports = dump.OfType(8);
    c.Num("port count", static_cast<int64_t>(ports.size()), s.PortCount());
    for (std::size_t i = 0; i < ports.size() && static_cast<int>(i) < s.PortCount(); ++i) {
        const TDmiBlock& b = *ports[i];
        const TSMBIOS_Port p = s.Port(static_cast<int>(i));
        const std::string at = "port " + std::to_string(i) + " ";
        c.Str(at + "internal designator", b.Get("Internal Reference Designator"), p.InternalDesignator);
        // A port without a usable external name gets a made-up one, numbered from 0 like the
        // processors: the third port would be "PortSlot_2". Blanks alone count as no name.
        if (Trim(b.Get("External Reference Designator")).empty() || b.Get("External Reference Designator") == "Not Specified")
            c.Str(at + "external designator", "PortSlot_" + std::to_string(i), p.ExternalDesignator);
        else
            c.Str(at + "external designator", b.Get("External Reference Designator"), p.ExternalDesignator);
        c.Str(at + "internal connector", b.Get("Internal Connector Type"), NameOf(kConnectorNames, p.InternalConnector));
        c.Str(at + "external connector", b.Get("External Connector Type"), NameOf(kConnectorNames, p.ExternalConnector));
        c.Str(at + "type", b.Get("Port Type"), NameOf(kPortTypeNames, p.Typ));
    }

    // Runs on across the blocks, because one structure can describe several devices while the
    // decoder keeps them in a single list. Two blocks with two devices and one device fill the
    // positions 0, 1 and 2.
    int device = 0;
    for (const TDmiBlock* b : dump.OfType(10)) {
        std::vector<std::string> types, states, names;
        // The keys repeat within a block, so the fields are walked in order instead of being asked
        // for by name. Entries at the same position of the three lists belong to one device.
        for (const auto& [k, v] : b->Fields) {
            if (k == "Type")
                types.push_back(v);
            else if (k == "Status")
                states.push_back(v);
            else if (k == "Description")
                names.push_back(v);
        }
        for (std::size_t i = 0; i < types.size(); ++i, ++device) {
            const TSMBIOS_OnBoardDevice d = s.OnBoardDevice(device);
            const std::string at = "on-board device " + std::to_string(device) + " ";
            c.Str(at + "type", types[i], NameOf(kOnBoardTypeNames, d.Typ));
            c.Str(at + "status", states[i], d.Status ? "Enabled" : "Disabled");
            c.Str(at + "name", names[i], d.DeviceName);
        }
    }
    // After the loops the counter equals the number of devices in the tool's text.
    c.Num("on-board device count", device, s.OnBoardDeviceCount());

    const auto onboardEx = dump.OfType(41);
    c.Num("extended on-board device count", static_cast<int64_t>(onboardEx.size()), s.OnBoardDeviceExCount());
    for (std::size_t i = 0; i < onboardEx.size() && static_cast<int>(i) < s.OnBoardDeviceExCount(); ++i) {
        const TDmiBlock& b = *onboardEx[i];
        const TSMBIOS_OnBoardDeviceEx d = s.OnBoardDeviceEx(static_cast<int>(i));
        const std::string at = "extended on-board device " + std::to_string(i) + " ";
        c.Str(at + "name", Trim(b.Get("Reference Designation")), d.DeviceName);
        c.Str(at + "type", b.Get("Type"), NameOf(kOnBoardTypeNames, d.Typ));
        c.Str(at + "status", b.Get("Status"), d.Status ? "Enabled" : "Disabled");
        c.Num(at + "instance", Number(b.Get("Type Instance")), d.Instance);
        // The decoder stores the four parts of the address separately; they are put together with
        // the tool's padding so that the texts can be compared whole.
        c.Str(at + "bus address", b.Get("Bus Address"),
              fmt::sprintf("%04x:%02x:%02x.%x", d.SegmentGroupNumber, d.BusNumber, d.DeviceNumber, d.FunctionNumber));
    }

    for (const TDmiBlock* b : dump.OfType(11)) {
        std::vector<std::string> expected;
        // The tool numbers its lines "String 1", "String 2" and so on, so the prefix finds them
        // whatever their number.
        for (const auto& [k, v] : b->Fields)
            if (k.rfind("String ", 0) == 0)
                expected.push_back(v);
        c.Num("OEM string count", static_cast<int64_t>(expected.size()), static_cast<int64_t>(s.OEMStrings().size()));
        for (std::size_t i = 0; i < expected.size() && i < s.OEMStrings().size(); ++i)
            c.Str("OEM string " + std::to_string(i), expected[i], s.OEMStrings()[i]);
        break;
    }
    for (const TDmiBlock* b : dump.OfType(13)) {
        // The count comes from a first-level field, but the names of the languages are
        // second-level lines and hence in Items.
        c.Num("BIOS languages", Number(b->Get("Installable Languages")), s.BIOSInstallableLangCount());
        for (std::size_t i = 0; i < b->Items.size() && i < s.BIOSLanguages().size(); ++i)
            c.Str("BIOS language " + std::to_string(i), b->Items[i], s.BIOSLanguages()[i]);
        break;
    }
    for (const TDmiBlock* b : dump.OfType(24)) {
        const auto& h = s.HardwareSecurity();
        c.Str("power-on password", b->Get("Power-On Password Status"), NameOf(kSecurityNames, h.PowerOnPassword));
        c.Str("keyboard password", b->Get("Keyboard Password Status"), NameOf(kSecurityNames, h.KeyboardPassword));
        c.Str("administrator password", b->Get("Administrator Password Status"),
              NameOf(kSecurityNames, h.AdministratorPassword));
        c.Str("front panel reset", b->Get("Front Panel Reset Status"), NameOf(kSecurityNames, h.FrontPanelReset));
        break;
    }
    // A table without this structure must read as "Unknown", which is 3, and not as 0, which would
    // claim that the password is disabled.
    if (dump.OfType(24).empty())
        c.Num("hardware security without structure", 3, s.HardwareSecurity().PowerOnPassword);

    const auto batteries = dump.OfType(22);
    c.Num("battery count", static_cast<int64_t>(batteries.size()), s.BatteryCount());
    for (std::size_t i = 0; i < batteries.size() && static_cast<int>(i) < s.BatteryCount(); ++i) {
        const TDmiBlock& b = *batteries[i];
        const TSMBIOS_Battery k = s.Battery(static_cast<int>(i));
        c.Str("battery location", Trim(b.Get("Location")), k.Location);
        c.Str("battery manufacturer", Trim(b.Get("Manufacturer")), k.Manufacturer);
        c.Str("battery name", Trim(b.Get("Name")), k.DeviceName);
        // The decoder holds millivolts, the unit the tool prints, so the leading number is
        // compared without conversion.
        if (b.Has("Design Voltage") && b.Get("Design Voltage") != "Unknown")
            c.Num("battery voltage", Number(b.Get("Design Voltage")), k.DesignVoltage);
        if (b.Has("SBDS Chemistry"))
            c.Str("battery SBDS chemistry", Trim(b.Get("SBDS Chemistry")), k.SBDSDeviceChemistry);
    }

    const auto temps = dump.OfType(28);
    c.Num("temperature probe count", static_cast<int64_t>(temps.size()), s.TemperatureProbeCount());
    for (std::size_t i = 0; i < temps.size() && static_cast<int>(i) < s.TemperatureProbeCount(); ++i) {
        const TDmiBlock& b = *temps[i];
        const auto t = s.TemperatureProbe(static_cast<int>(i));
        c.Str("temperature probe description", Trim(b.Get("Description")), t.Description);
        c.Str("temperature probe status", OutsideTheFormat(b.Get("Status"), "Unknown"), NameOf(kStatusNames, t.Status));
        // The enumeration has no memory-module member; that code reads as Other.
        const std::string location =
            b.Get("Location") == "Memory Module" ? "Other" : OutsideTheFormat(b.Get("Location"), "Other");
        c.Str("temperature probe location", location, NameOf(kTempLocationNames, t.Location));
    }
    const auto fans = dump.OfType(27);
    c.Num("cooling device count", static_cast<int64_t>(fans.size()), s.CoolingDeviceCount());
    for (std::size_t i = 0; i < fans.size() && static_cast<int>(i) < s.CoolingDeviceCount(); ++i) {
        const TDmiBlock& b = *fans[i];
        const auto f = s.CoolingDevice(static_cast<int>(i));
        c.Str("cooling device type", OutsideTheFormat(b.Get("Type"), "Other"), NameOf(kCoolingNames, f.Typ));
        c.Str("cooling device status", OutsideTheFormat(b.Get("Status"), "Unknown"), NameOf(kStatusNames, f.Status));
        if (b.Has("Description"))
            c.Str("cooling device description", Trim(b.Get("Description")), f.Description);
    }
    // For these three kinds just the number of structures is compared, not their content.
    c.Num("voltage probe count", static_cast<int64_t>(dump.OfType(26).size()), s.VoltageProbeCount());
    c.Num("current probe count", static_cast<int64_t>(dump.OfType(29).size()), s.CurrentProbeCount());
    c.Num("management device count", static_cast<int64_t>(dump.OfType(34).size()), s.ManagementDeviceCount());
    c.Num("memory module count", static_cast<int64_t>(dump.OfType(6).size()), s.MemoryModuleCount());
    for (std::size_t i = 0; i < dump.OfType(6).size() && static_cast<int>(i) < s.MemoryModuleCount(); ++i) {
        const TDmiBlock& b = *dump.OfType(6)[i];
        const auto m = s.MemoryModule(static_cast<int>(i));
        c.Str("memory module socket", b.Get("Socket Designation"), m.Socket);
        const std::string size = b.Get("Installed Size");
        // The size line can carry more text after the unit, so its leading number is used. "Not
        // Installed" means 0, and other wordings are not compared.
        if (size.find(" MB") != std::string::npos)
            c.Num("memory module size", Number(size), m.Size);
        else if (size.rfind("Not Installed", 0) == 0)
            c.Num("memory module size", 0, m.Size);
    }
    for (const TDmiBlock* b : dump.OfType(39)) {
        c.Str("power supply location", Trim(b->Get("Location")), s.SystemPowerSupplyLocation());
        c.Str("power supply name", Trim(b->Get("Name")), s.SystemPowerSupplyDeviceName());
        c.Str("power supply manufacturer", Trim(b->Get("Manufacturer")), s.SystemPowerSupplyManufacturer());
        c.Num("power supply unit group", Number(b->Get("Power Unit Group")), s.SystemPowerSupplyPowerUnitGroup());
        // The decoder has one set of power supply getters, so the first block is the one compared.
        break;
    }
    const auto tpms = dump.OfType(43);
    c.Num("TPM device count", static_cast<int64_t>(tpms.size()), s.TPMDeviceCount());
    for (std::size_t i = 0; i < tpms.size() && static_cast<int>(i) < s.TPMDeviceCount(); ++i) {
        const auto t = s.TPMDevice(static_cast<int>(i));
        c.Str("TPM vendor", tpms[i]->Get("Vendor ID"), t.VendorID);
        // The tool prints major and minor version as one text, such as "2.0", so the two numbers
        // are joined the same way.
        c.Str("TPM version", tpms[i]->Get("Specification Version"),
              std::to_string(t.MajorSpecVersion) + "." + std::to_string(t.MinorSpecVersion));
        c.Str("TPM description", tpms[i]->Get("Description"), t.Description);
    }

    // The server maker's records: "NIC 1: PCI device 06:00.0, MAC address 00:1C:C4:96:C5:92".
    const bool hp = s.SystemManufacturer() == "HP" || s.SystemManufacturer() == "Hewlett-Packard";
    // These two type numbers carry network card records of one server maker, and the decoder keeps
    // a list for each.
    for (int type : {209, 221}) {
        std::vector<std::string> nics;
        for (const TDmiBlock* b : dump.OfType(type))
            for (const auto& [k, v] : b->Fields)
                if (k.rfind("NIC ", 0) == 0)
                    nics.push_back(v);
        const int count = type == 209 ? s.HPBIOSPXENICPCIMACInfoCount() : s.HPBIOSiSCINICPCIMACInfoCount();
        // For another maker the same type numbers mean something else. The decoder must then
        // report no records, even if the table has structures of that type.
        if (!hp) {
            c.Num("vendor records of another maker", 0, count);
            continue;
        }
        c.Num("HP type " + std::to_string(type) + " records", static_cast<int64_t>(nics.size()), count);
        for (int i = 0; i < count && i < static_cast<int>(nics.size()); ++i) {
            const TSMBIOS_HP_221 r = type == 209 ? s.HPBIOSPXENICPCIMACInfo(i) : s.HPBIOSiSCINICPCIMACInfo(i);
            // Device and function share one byte, with the function in the lowest three bits: 0x19
            // is device 3, function 1, printed as "03.1".
            c.Str("HP NIC", nics[static_cast<std::size_t>(i)],
                  fmt::sprintf("PCI device %02x:%02x.%x, MAC address %s", r.BusNo, r.DevNo >> 3, r.DevNo & 7, r.MAC));
        }
    }
    for (const TDmiBlock* b : dump.OfType(204)) {
        // The decoder has a single rack record, and each block of this type is compared with it.
        const auto& rack = s.HPProLiantSystemRackLocator();
        c.Str("HP rack name", Trim(b->Get("Rack Name")), rack.RackName);
        c.Str("HP enclosure name", Trim(b->Get("Enclosure Name")), rack.EnclosureName);
        c.Str("HP enclosure model", Trim(b->Get("Enclosure Model")), rack.EnclosureModel);
        c.Str("HP enclosure serial", Trim(b->Get("Enclosure Serial")), rack.EnclosureSerial);
        c.Str("HP server bay", Trim(b->Get("Server Bay")), rack.ServerBay);
        c.Num("HP enclosure bays", Number(b->Get("Enclosure Bays")), rack.EnclosureBays);
        c.Num("HP bays filled", Number(b->Get("Bays Filled")), rack.BaysFilled);
    }
}

}  // namespace

TEST(SmbiosCorpus, AuxiliaryRecordsAgreeWithTheIndependentDecoder)
{
    REQUIRE_SHARED_FIXTURES();
    int checked = 0;
    for (const auto& name : CorpusTables()) {
        SCOPED_TRACE(name);
        TCompare c(name);
        CompareAuxiliary(name, c);
        // The minimum applies to the whole corpus and not to one table, since a single table may
        // have few of these records.
        checked += c.Checked;
    }
    EXPECT_GT(checked, 1000);
}
