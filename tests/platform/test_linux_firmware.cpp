// The firmware sources of the Linux backend over built machine trees, and the
// table reader's choice among them.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "engine/firmware/SmbiosTestSupport.h"
#include "engine/firmware/Torvik_Firmware.h"
#include "engine/firmware/Zel_SMBIOS.h"
#include "platform/linux/LinuxDevices.h"
#include "platform/linux/LinuxFirmware.h"
#include "platform/linux/RootFs.h"

namespace fs = std::filesystem;

namespace {

// A temporary folder that stands for the root of one built machine and is removed with the object.
// Pass it by reference, as WriteIdentity does: the destructor of a copy would delete the same
// folder while the first is still in use.
struct TTree {
    explicit TTree(const char* tag) : root(MakeTempDir(tag)) {}
    ~TTree() { fs::remove_all(root); }
    // The path is joined to the root as it stands, so it must begin with a slash. The tests write
    // deep paths without making folders first and rely on WriteFileBytes to create the parents.
    void Write(const std::string& path, const std::string& bytes) const { WriteFileBytes(root + path, bytes); }
    std::string root;
};

// What udev's memory helper writes for the first two sockets of the
// GigaByte X399 board, with the lines udev adds around them.
const char* const kX399Udev =
    "I:3571290\n"
    "E:MODALIAS=dmi:bvnAmericanMegatrendsInc.:bvrF4:bd10/04/2018:\n"
    "E:MEMORY_ARRAY_LOCATION=System Board Or Motherboard\n"
    "E:MEMORY_ARRAY_MAX_CAPACITY=549755813888\n"
    "E:MEMORY_DEVICE_0_TOTAL_WIDTH=64\n"
    "E:MEMORY_DEVICE_0_DATA_WIDTH=64\n"
    "E:MEMORY_DEVICE_0_SIZE=17179869184\n"
    "E:MEMORY_DEVICE_0_FORM_FACTOR=DIMM\n"
    "E:MEMORY_DEVICE_0_LOCATOR=DIMM 0\n"
    "E:MEMORY_DEVICE_0_BANK_LOCATOR=P0 CHANNEL A\n"
    "E:MEMORY_DEVICE_0_TYPE=DDR4\n"
    "E:MEMORY_DEVICE_0_TYPE_DETAIL=Synchronous Unbuffered (Unregistered)\n"
    "E:MEMORY_DEVICE_0_SPEED_MTS=2933\n"
    "E:MEMORY_DEVICE_0_MANUFACTURER=Kingston\n"
    "E:MEMORY_DEVICE_0_SERIAL_NUMBER=501C661C\n"
    "E:MEMORY_DEVICE_0_ASSET_TAG=Not Specified\n"
    "E:MEMORY_DEVICE_0_PART_NUMBER=KHX2933C17D4/16G\n"
    "E:MEMORY_DEVICE_0_RANK=2\n"
    "E:MEMORY_DEVICE_0_CONFIGURED_SPEED_MTS=2933\n"
    "E:MEMORY_DEVICE_0_MINIMUM_VOLTAGE=1.2\n"
    "E:MEMORY_DEVICE_0_MAXIMUM_VOLTAGE=1.2\n"
    "E:MEMORY_DEVICE_0_CONFIGURED_VOLTAGE=1.35\n"
    "E:MEMORY_DEVICE_0_MODULE_MANUFACTURER_ID=Bank 2, Hex 0x98\n"
    "E:MEMORY_DEVICE_0_MODULE_PRODUCT_ID=0x1234\n"
    "E:MEMORY_DEVICE_1_PRESENT=0\n"
    "E:MEMORY_DEVICE_1_FORM_FACTOR=DIMM\n"
    "E:MEMORY_DEVICE_1_LOCATOR=DIMM 1\n"
    "E:MEMORY_DEVICE_1_TYPE=<OUT OF SPEC>\n"
    "E:MEMORY_DEVICE_1_TYPE_DETAIL=None\n"
    "E:MEMORY_DEVICE_2_SIZE=4294967296000\n"
    "E:MEMORY_DEVICE_2_TYPE=DDR5\n"
    "E:MEMORY_DEVICE_2_TYPE_DETAIL=Registered (Buffered) LRDIMM\n"
    "E:MEMORY_DEVICE_2_MEMORY_TECHNOLOGY=DRAM\n"
    "E:MEMORY_ARRAY_NUM_DEVICES=3\n"
    "G:systemd\n"
    "Q:systemd\n"
    "V:1\n";

// Lays down the two sources an ordinary user can read: the DMI fields in sysfs and udev's record
// of the memory modules. No serial number and no kernel table is written, so a test that wants the
// tables adds them itself.
void WriteIdentity(const TTree& t)
{
    // Each value ends in a newline, as sysfs attributes do, while the tests expect the text
    // without it. A placeholder such as "Default string" is plain data here and must come back
    // unchanged.
    const std::pair<const char*, const char*> fields[] = {
        {"bios_vendor", "American Megatrends Inc.\n"},
        {"bios_version", "F4\n"},
        {"bios_date", "10/04/2018\n"},
        {"bios_release", "5.14\n"},
        {"sys_vendor", "Gigabyte Technology Co., Ltd.\n"},
        {"product_name", "X399 AORUS XTREME\n"},
        {"product_version", "Default string\n"},
        {"product_uuid", "032e02b4-0499-0533-a106-940700080009\n"},
        {"board_vendor", "Gigabyte Technology Co., Ltd.\n"},
        {"board_name", "X399 AORUS XTREME-CF\n"},
        {"board_version", "x.x\n"},
        {"board_asset_tag", "Default string\n"},
        {"chassis_vendor", "Default string\n"},
        {"chassis_type", "3\n"},
    };
    for (const auto& [name, text] : fields)
        t.Write(std::string("/sys/class/dmi/id/") + name, text);
    // udev names its database files for devices without a node by subsystem and device name, here
    // the device "id" of the subsystem "dmi".
    t.Write("/run/udev/data/+dmi:id", kX399Udev);
}

// Copies what a source reads into a folder, as the recorder of a live machine does.
class TCopyRecorder final : public platform::Recorder {
public:
    // The root comes without a trailing slash, since the recorded paths bring their own.
    explicit TCopyRecorder(std::string root) : FRoot(std::move(root)) {}
    void file(const std::string& path, const std::string& content) override { WriteFileBytes(FRoot + path, content); }
    void directory(const std::string& path) override { fs::create_directories(FRoot + path); }
    void link(const std::string&) override {}
    // Data that has no path of its own on the machine goes under /raw by name, the folder from
    // which the snapshot host replays the legacy BIOS area in a test below.
    void raw(const std::string& name, const std::string& content) override
    {
        WriteFileBytes(FRoot + "/raw/" + name, content);
    }

private:
    std::string FRoot;
};

}  // namespace

// Decodes each dump twice, once through the host from a tree of kernel tables and once straight
// from the dump file, and expects the same result from both.
TEST(LinuxFirmware, KernelTablesReplayAsTheDumpDecodes)
{
    REQUIRE_SHARED_FIXTURES();
    for (const char* name : {"u-root-GigaByte-X399", "fwupd-tables64-smbios3.0-Dell-XPS13-9365",
                             "python-dmidecode-LenovoThinkPad-T61p"}) {
        SCOPED_TRACE(name);
        TTree t("dmi-tables");
        const std::string dump = SharedFixtures() + "/smbios/" + name + ".bin";
        WriteKernelTables(dump, t.root);
        auto host = platform::makeSnapshotHost(t.root);
        // Both readers get the same host, so the only difference between them is where the tables
        // come from.
        TTorvik_SMBIOS live(nullptr, host.get());
        live.RefreshData();
        TTorvik_SMBIOS file(nullptr, host.get());
        file.LoadFromFile(dump);
        EXPECT_TRUE(live.DataAvailable());
        // Comparing the raw bytes also covers the structures that the field checks below do not
        // touch.
        EXPECT_EQ(live.Reader().Data(), file.Reader().Data());
        EXPECT_EQ(live.VersionString(), file.VersionString());
        EXPECT_EQ(live.MainBoardModel(), file.MainBoardModel());
        EXPECT_EQ(live.MemoryDeviceCount(), file.MemoryDeviceCount());
        // Two empty readers would pass the comparisons above; a minimum count shows that real
        // tables were read.
        EXPECT_GT(live.Reader().TableCount(), 20);
        std::vector<std::string> ids;
        EXPECT_TRUE(TFirmware::GetSystemFirmwareTables(host->firmware.get(), TFirmware::kProviderRSMB, ids));
        // The SMBIOS provider has a single table with the identifier 0, given as four zero bytes.
        // The string is built with a length because a literal would end at its first zero.
        EXPECT_EQ(ids, std::vector<std::string> {std::string(4, '\0')});
        // Only the major version and its dot are compared.
        EXPECT_EQ(TFirmware::SMBIOSVersion(host->firmware.get()).substr(0, 2), live.VersionString().substr(0, 2));
    }
}

// With no kernel tables in the tree, the reader must get its values from a table put together out
// of the sysfs fields and udev's properties. The checks follow each text value back to the number
// or enum that a real table would hold.
TEST(LinuxFirmware, OrdinaryUsersGetATableFromTheIdentityFiles)
{
    TTree t("dmi-identity");
    WriteIdentity(t);
    // As for an ordinary user: the kernel tables are there but unreadable, so absent here.
    auto host = platform::makeSnapshotHost(t.root);
    TTorvik_SMBIOS s(nullptr, host.get());
    s.RefreshData();
    // None of the written files gives an SMBIOS version; this one belongs to the composed table.
    EXPECT_EQ(s.VersionString(), "3.2.0");
    EXPECT_EQ(s.BIOSVendor(), "American Megatrends Inc.");
    EXPECT_EQ(s.BIOSVersion(), "F4");
    EXPECT_EQ(s.BIOSDate(), "10/04/2018");
    // From bios_release "5.14", split at the dot into major 5 and minor 14.
    EXPECT_EQ(s.BIOSMajorVersion(), 5);
    EXPECT_EQ(s.BIOSMinorVersion(), 14);
    EXPECT_EQ(s.BIOSCharacteristics(), 0u);
    EXPECT_EQ(s.SystemManufacturer(), "Gigabyte Technology Co., Ltd.");
    EXPECT_EQ(s.SystemModel(), "X399 AORUS XTREME");
    // SMBIOS stores the first three UUID groups with the low byte first, so 032e02b4 becomes
    // B4022E03, 0499 becomes 9904 and 0533 becomes 3305. The last two groups keep their order.
    EXPECT_EQ(s.SystemUUID(), "B4022E0399043305A106940700080009");  // as in the real table
    EXPECT_EQ(s.SystemSerial(), "");  // root only
    EXPECT_EQ(s.MainBoardModel(), "X399 AORUS XTREME-CF");
    EXPECT_EQ(s.MainBoardVersion(), "x.x");
    EXPECT_EQ(s.MainBoardAssetTag(), "Default string");
    EXPECT_EQ(s.MainBoardType(), 0);  // not known, so not claimed
    // The chassis type 3 is the SMBIOS code for a desktop.
    EXPECT_EQ(s.ChassisModel(), smchDesktop);
    EXPECT_EQ(s.PMALocation(), pmalSystemBoard);
    // The udev text has no line about error correction, and that reads as none.
    EXPECT_EQ(s.PMAErrorCorrectionType(), pmaectNone);
    // udev gives bytes: 549755813888 is 512 GiB, which is 512 * 2^20 kilobytes.
    EXPECT_EQ(s.PMAMaximumCapacity(), int64_t(512) << 20);  // kilobytes
    EXPECT_EQ(s.PMANumberOfMemoryDevices(), 3);
    ASSERT_EQ(s.MemoryDeviceCount(), 3);
    const auto m = s.MemoryDevice(0);
    EXPECT_EQ(m.SizeB, 16ull << 30);
    EXPECT_EQ(m.TotalWidth, 64u);
    EXPECT_EQ(m.FormFactor, smffDIMM);
    EXPECT_EQ(m.DeviceLocator, "DIMM 0");
    EXPECT_EQ(m.BankLocator, "P0 CHANNEL A");
    EXPECT_EQ(m.Device, smmdDDR4);
    // "Unbuffered (Unregistered)" is one detail; the word in brackets must not set the registered
    // bit as well.
    EXPECT_EQ(m.TypeDetails, (1u << mtdSynchronous) | (1u << mtdUnbuffered));
    EXPECT_EQ(m.MaxSpeed, 2933);
    EXPECT_EQ(m.Speed, 2933);
    EXPECT_EQ(m.Manufacturer, "Kingston");
    EXPECT_EQ(m.SerialNumber, "501C661C");
    EXPECT_EQ(m.PartNumber, "KHX2933C17D4/16G");
    // Voltages are text in volts and become millivolts: "1.2" gives 1200, and "1.35" below gives
    // 1350.
    EXPECT_EQ(m.MinimumVoltage, 1200);
    EXPECT_EQ(m.ConfiguredVoltage, 1350);
    // The low byte is the bank less one, so bank 2 gives 0x01, and the high byte is the maker's
    // code 0x98. Bit 7 of the low byte is for odd parity and stays clear, as 0x01 already has one
    // bit set.
    EXPECT_EQ(m.ModuleManufacturerID, 0x9801);  // bank 2, odd parity already odd
    EXPECT_EQ(m.ModuleProductID, 0x1234);
    const auto empty = s.MemoryDevice(1);
    // PRESENT=0 marks an empty socket. It still counts as a device and keeps its index, with a
    // size of zero.
    EXPECT_EQ(empty.Size, 0u);
    EXPECT_EQ(empty.Device, smmdUnknown);
    EXPECT_EQ(empty.TypeDetails, 0);
    const auto big = s.MemoryDevice(2);
    // This is 4096000 MB, while the ordinary size field ends below 32767 MB.
    EXPECT_EQ(big.SizeB, 4294967296000ull);  // beyond the 16-bit size: the extended field
    EXPECT_EQ(big.Device, smmdDDR5);
    // The reverse of the first module: "(Buffered)" explains "Registered" and must not set the
    // unbuffered bit.
    EXPECT_EQ(big.TypeDetails, (1u << mtdRegistered) | (1u << mtdLRDIMM));
    EXPECT_EQ(big.MemoryTechnology, mtDRAM);
    // The empty socket adds nothing to the sum.
    EXPECT_EQ(s.InstalledMemory(), (16ull << 30) + 4294967296000ull);
    // The modules are DDR4 and DDR5; the answer expected is the type of the first.
    EXPECT_EQ(s.MemoryType(), "DDR4");
}

// Two sysfs fields and no udev record are still enough for a table. Fields without a file come
// back empty, and without udev data there are no memory devices at all.
TEST(LinuxFirmware, IdentityOfAMachineWithoutModuleData)
{
    TTree t("dmi-identity-bare");
    t.Write("/sys/class/dmi/id/board_vendor", "ASUSTeK COMPUTER INC.\n");
    t.Write("/sys/class/dmi/id/chassis_type", "10\n");
    auto host = platform::makeSnapshotHost(t.root);
    TTorvik_SMBIOS s(nullptr, host.get());
    s.RefreshData();
    EXPECT_EQ(s.MainBoardManufacturer(), "ASUSTeK COMPUTER INC.");
    EXPECT_EQ(s.ChassisModel(), smchNotebook);
    EXPECT_EQ(s.MemoryDeviceCount(), 0);
    EXPECT_EQ(s.BIOSVendor(), "");
}

TEST(LinuxFirmware, LegacyAreaOfARecordedMachine)
{
    REQUIRE_SHARED_FIXTURES();
    const std::string dump = ReadFileBytes(SharedFixtures() + "/smbios/python-dmidecode-kvm-QEMU.0.bin");
    // The image is 256 KB and stands for physical addresses 0xC0000 to 0xFFFFF, so an offset in it
    // is the address less 0xC0000.
    std::string image(0x40000, '\0');
    // Entry point at physical 0xF0000, table at 0xF1000 (as the dump's own entry point says, moved).
    TBytes ep(dump.begin(), dump.begin() + 31);
    // Bytes 0x18 to 0x1B of the entry point hold the table's physical address, low byte first: 00
    // 10 0F 00 is 0x000F1000. It has to agree with the place the table is copied to below.
    ep[0x18] = 0x00;
    ep[0x19] = 0x10;
    ep[0x1A] = 0x0F;
    ep[0x1B] = 0x00;
    // 0xF0000 less 0xC0000 is 0x30000. The 31 bytes are the length of a 2.x entry point.
    image.replace(0x30000, 31, std::string(ep.begin(), ep.end()));
    // In the dump the structures start at 0x20, after the padded entry point. As many bytes are
    // replaced as are put in, so the image keeps its size and later offsets do not move.
    image.replace(0x31000, dump.size() - 0x20, dump.substr(0x20));
    TTree t("legacy-area");
    t.Write("/raw/legacy_bios_area.bin", image);
    auto host = platform::makeSnapshotHost(t.root);
    TTorvik_SMBIOS s(nullptr, host.get());
    s.RefreshData();
    EXPECT_EQ(s.BIOSVendor(), "QEMU");
    EXPECT_EQ(s.VersionString().substr(0, 3), "2.4");
    EXPECT_EQ(s.Reader().TableCount(), 10);
    // An area without any entry point is no table at all.
    TTree blank("legacy-blank");
    // Filled with the letter Z, so the anchor text of an entry point occurs nowhere in it.
    blank.Write("/raw/legacy_bios_area.bin", std::string(0x40000, '\x5A'));
    auto blankHost = platform::makeSnapshotHost(blank.root);
    TSMBIOS r(blankHost->firmware.get());
    EXPECT_FALSE(r.LoadFromROM());
    EXPECT_FALSE(r.LoadFromSystem());
    EXPECT_EQ(r.TableCount(), 0);
}

// An empty tree must give cleared values and no error from any of the firmware queries.
TEST(LinuxFirmware, NothingToReadLeavesTheValuesCleared)
{
    TTree t("dmi-none");
    auto host = platform::makeSnapshotHost(t.root);
    TTorvik_SMBIOS s(nullptr, host.get());
    s.RefreshData();
    // Data counts as available once the refresh has run, even with nothing found; the table count
    // tells whether there were tables.
    EXPECT_TRUE(s.DataAvailable());
    EXPECT_EQ(s.Reader().TableCount(), 0);
    EXPECT_EQ(s.ChassisModel(), smchUnknown);
    EXPECT_EQ(s.WindowsProductKey(), "");
    EXPECT_FALSE(TFirmware::IsUEFI(host->firmware.get()));
    EXPECT_EQ(TFirmware::UEFISecureBoot(host->firmware.get()), uefisbNotPresent);
    EXPECT_EQ(TFirmware::UEFIGUID(host->firmware.get()), TGUIDBytes {});
    EXPECT_EQ(TFirmware::SMBIOSVersion(host->firmware.get()), "");
    // Filled beforehand to show that a failed query empties the list and leaves no old entries
    // behind.
    std::vector<std::string> ids {"x"};
    EXPECT_FALSE(TFirmware::GetSystemFirmwareTables(host->firmware.get(), TFirmware::kProviderACPI, ids));
    EXPECT_TRUE(ids.empty());
}

TEST(LinuxFirmware, UefiVariablesAndAcpiTables)
{
    const std::string guid = "8be4df61-93ca-11d2-aa0d-00e098032b8c";
    struct Case {
        const char* name;
        std::string variable;  // efivarfs content: attributes, then data
        TUEFISecureBoot expected;
    };
    // The strings hold zero bytes, so each is built with its length. Four bytes of attributes come
    // first and the fifth is the value: 1 is enabled and 0 disabled, while another value or none
    // at all counts as not present.
    const Case cases[] = {
        {"enabled", std::string("\x06\0\0\0\x01", 5), uefisbEnabled},
        {"disabled", std::string("\x06\0\0\0\x00", 5), uefisbDisabled},
        {"odd value", std::string("\x06\0\0\0\x02", 5), uefisbNotPresent},
        {"attributes only", std::string("\x06\0\0\0", 4), uefisbNotPresent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTree t("efi");
        t.Write("/sys/firmware/efi/efivars/SecureBoot-" + guid, c.variable);
        auto host = platform::makeSnapshotHost(t.root);
        // Holds in all four cases, as it does not depend on the variable having a usable value.
        EXPECT_TRUE(TFirmware::IsUEFI(host->firmware.get()));
        EXPECT_EQ(TFirmware::UEFISecureBoot(host->firmware.get()), c.expected);
    }
    TTree t("acpi");
    // MSDM: 36-byte header, then version, reserved, type, reserved, data length at 52, key.
    std::string msdm(56, '\0');
    const std::string key = "ABCDE-FGHIJ-KLMNO-PQRST-UVWXY";
    msdm += key;
    msdm.replace(0, 4, "MSDM");
    // The header's length field has four bytes, low byte first. The table is 56 + 29 = 85 bytes
    // long, so setting the lowest byte is enough.
    msdm[4] = static_cast<char>(msdm.size());
    msdm[52] = static_cast<char>(key.size());
    t.Write("/sys/firmware/acpi/tables/MSDM", msdm);
    // The header's 36 bytes are followed directly by the 16 bytes of the GUID. They run from 0xA0
    // to 0xAF, all different, so the first and last checks below show a wrong offset.
    std::string uefi(36, '\0');
    uefi.replace(0, 4, "UEFI");
    for (int i = 0; i < 16; ++i)
        uefi += static_cast<char>(0xA0 + i);
    t.Write("/sys/firmware/acpi/tables/UEFI", uefi);
    t.Write("/sys/firmware/acpi/tables/SSDT1", "SSDT");
    // A folder among the tables, which must not appear in the list of identifiers.
    fs::create_directories(t.root + "/sys/firmware/acpi/tables/dynamic");
    auto host = platform::makeSnapshotHost(t.root);
    EXPECT_EQ(TFirmware::WindowsProductKey(host->firmware.get()), key);
    EXPECT_EQ(TFirmware::UEFIGUID(host->firmware.get())[0], 0xA0);
    EXPECT_EQ(TFirmware::UEFIGUID(host->firmware.get())[15], 0xAF);
    std::vector<std::string> ids;
    EXPECT_TRUE(TFirmware::GetSystemFirmwareTables(host->firmware.get(), TFirmware::kProviderACPI, ids));
    // The SSDT1 file is listed under its four-letter signature, without the number.
    EXPECT_EQ(ids, (std::vector<std::string> {"MSDM", "SSDT", "UEFI"}));
    // A key length beyond the table gives nothing rather than a read outside it.
    msdm[52] = static_cast<char>(0xF0);
    t.Write("/sys/firmware/acpi/tables/MSDM", msdm);
    EXPECT_EQ(TFirmware::WindowsProductKey(host->firmware.get()), "");
}

// Records a machine through the live source, then reads the recording alone through a snapshot
// host.
TEST(LinuxFirmware, RecordingKeepsWhatTheSourcesRead)
{
    REQUIRE_SHARED_FIXTURES();
    TTree machine("record-from");
    WriteKernelTables(SharedFixtures() + "/smbios/u-root-MSI-MS-7816.bin", machine.root);
    WriteIdentity(machine);
    TTree recording("record-into");
    {
        // The recorder is handed to both the file access and the source, so that plain files and
        // raw data can reach it. It must outlive them, hence its place first in the block.
        TCopyRecorder recorder(recording.root);
        platform::linuxhost::RootFs files(machine.root, &recorder);
        platform::linuxhost::LinuxFirmware firmware({files, false, &recorder});
        // Reading is what records: the tables and the udev properties replayed below are in the
        // recording because these calls asked for them.
        ASSERT_TRUE(firmware.smbiosTables());
        EXPECT_EQ(firmware.dmiField("board_name"), "X399 AORUS XTREME-CF");
        EXPECT_EQ(firmware.dmiDeviceProperties().at("MEMORY_DEVICE_0_LOCATOR"), "DIMM 0");
    }
    auto replay = platform::makeSnapshotHost(recording.root);
    TSMBIOS r(replay->firmware.get());
    ASSERT_TRUE(r.LoadFromAPI());
    // The machine also has the identity files, whose composed table would be far smaller; 81 shows
    // that the kernel's tables were recorded and preferred.
    EXPECT_EQ(r.TableCount(), 81);
    EXPECT_EQ(replay->firmware->dmiDeviceProperties().size(), platform::linuxhost::parseUdevProperties(kX399Udev).size());
}

TEST(LinuxPci, ListingInTheSystemsIdFormsAndATrimmedRecording)
{
    TTree machine("pci-from");
    // Writes one function with its numbers in the 0x form of sysfs. Subsystem and revision are the
    // same for all, so the devices differ by vendor, device and class.
    const auto device = [&](const char* address, const char* vendor, const char* id, const char* cls) {
        const std::string d = std::string("/sys/bus/pci/devices/") + address + "/";
        machine.Write(d + "vendor", std::string(vendor) + "\n");
        machine.Write(d + "device", std::string(id) + "\n");
        machine.Write(d + "subsystem_vendor", "0x17aa\n");
        machine.Write(d + "subsystem_device", "0x2233\n");
        machine.Write(d + "revision", "0x04\n");
        machine.Write(d + "class", std::string(cls) + "\n");
    };
    // The three devices take the three ways to a description: a known device, an unknown one with
    // a known subclass, and one for which only the class has a name.
    device("0000:00:00.0", "0x8086", "0x0154", "0x060000");
    device("0000:00:1f.0", "0x8086", "0xffff", "0x060100");
    device("0000:03:00.0", "0x1b4b", "0x9172", "0xff0000");
    // The name is no PCI address, so the entry must be passed over; the count of three below
    // depends on it.
    machine.Write("/sys/bus/pci/devices/not-a-device/vendor", "0x8086\n");
    // Tabs set the level in this format: none for a vendor or class, one for a device or subclass,
    // two for a subsystem. Ellesmere, 0150 and the PCI bridge belong to no device here and are
    // there to be trimmed.
    machine.Write("/usr/share/misc/pci.ids",
                  "# full database\n1002  Advanced Micro Devices, Inc. [AMD/ATI]\n\t67df  Ellesmere\n"
                  "8086  Intel Corporation\n\t0150  Xeon E3-1200 v2/3rd Gen Core processor DRAM Controller\n"
                  "\t0154  3rd Gen Core processor DRAM Controller\n\t\t17aa 2233  Subsystem\n"
                  "1b4b  Marvell Technology Group Ltd.\n"
                  "C 06  Bridge\n\t00  Host bridge\n\t01  ISA bridge\n\t04  PCI bridge\nC ff  Unassigned class\n");
    fs::create_directories(machine.root + "/usr/share/hwdata");
    // The link is relative, so it stays inside the tree. The recorder ignores links, and the
    // recording gets a plain file at this path.
    fs::create_symlink("../misc/pci.ids", machine.root + "/usr/share/hwdata/pci.ids");

    TTree recording("pci-into");
    std::vector<platform::PciDeviceInfo> live;
    {
        TCopyRecorder recorder(recording.root);
        platform::linuxhost::RootFs files(machine.root, &recorder);
        platform::linuxhost::LinuxDevices devices({files, false, &recorder});
        live = devices.pciDevices();
    }
    ASSERT_EQ(live.size(), 3u);
    // From the most to the least specific. SUBSYS puts the subsystem device before its vendor, so
    // 0x17aa and 0x2233 give 223317AA, and the last form drops the programming interface from
    // class 060000.
    EXPECT_EQ(live[0].hardwareIds,
              (std::vector<std::string> {"PCI\\VEN_8086&DEV_0154&SUBSYS_223317AA&REV_04", "PCI\\VEN_8086&DEV_0154&SUBSYS_223317AA",
                                         "PCI\\VEN_8086&DEV_0154&CC_060000", "PCI\\VEN_8086&DEV_0154&CC_0600"}));
    EXPECT_EQ(live[0].description, "3rd Gen Core processor DRAM Controller");
    EXPECT_EQ(live[0].location, "0000:00:00.0");
    EXPECT_EQ(live[1].description, "ISA bridge");  // unknown device: its subclass
    EXPECT_EQ(live[2].description, "Unassigned class");

    // The recording holds only what was looked up, and replays the same.
    const std::string trimmed = ReadFileBytes(recording.root + "/usr/share/hwdata/pci.ids");
    EXPECT_NE(trimmed.find("\t0154  3rd Gen Core processor DRAM Controller"), std::string::npos);
    EXPECT_EQ(trimmed.find("0150"), std::string::npos);
    EXPECT_EQ(trimmed.find("Ellesmere"), std::string::npos);
    // Trimming goes down to the subclass: class 06 is in use, its subclass 04 is not.
    EXPECT_EQ(trimmed.find("PCI bridge"), std::string::npos);
    auto replay = platform::makeSnapshotHost(recording.root);
    const auto again = replay->devices->pciDevices();
    ASSERT_EQ(again.size(), live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        // The trimmed database must also have kept the class names, or the second and third
        // descriptions would differ.
        EXPECT_EQ(again[i].description, live[i].description);
        EXPECT_EQ(again[i].hardwareIds, live[i].hardwareIds);
    }
}
