// The RAM and Motherboard pages over built machine trees.

#include <gtest/gtest.h>

#include <fmt/printf.h>

#include <QLocale>
#include <filesystem>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/pages/uPageMotherboard.h"
#include "app/pages/uPageRAM.h"
#include "app/uReport.h"
#include "engine/firmware/SmbiosTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Builds throwaway directory trees that look like a machine's /sys, /proc and /usr/share, opens a
// window over them and compares the page text as a whole. TTree owns the temporary directory and
// removes it when it goes; its writers return the tree, so a machine is written in one chain. The
// firmware table must be complete before Table, and the tree before the window. ShowPage then
// selects the page, and Group and IndexOf pick lines out of PageLines. Translations are shared by
// the tests, so each page test loads its language before it opens a window.
struct TTree {
    explicit TTree(const char* tag) : root(MakeTempDir(tag)) {}
    ~TTree() { fs::remove_all(root); }
    // The path is appended to root as it stands, so it must begin with a slash.
    const TTree& Write(const std::string& path, const std::string& bytes) const
    {
        WriteFileBytes(root + path, bytes);
        return *this;
    }
    // A table of our own as the kernel would hand it out.
    const TTree& Table(uint8_t major, uint8_t minor, const TTableBuilder& t) const
    {
        // The entry point carries the table's length, so it is made from the finished bytes; a
        // record added to the builder afterwards would be in neither file.
        const TBytes& b = t.Bytes();
        const TBytes ep = EntryPoint3(major, minor, 0, static_cast<uint32_t>(b.size()), 0x7B000000);
        Write("/sys/firmware/dmi/tables/smbios_entry_point", std::string(ep.begin(), ep.end()));
        return Write("/sys/firmware/dmi/tables/DMI", std::string(b.begin(), b.end()));
    }
    // One directory per device, named by its address, with one small text file per attribute in
    // the form sysfs uses: 0x, fixed width and a newline, so class 0x060000 is written as 0x060000
    // and not 0x60000. The subsystem ids are the same for each device made here.
    const TTree& Pci(const char* address, uint16_t vendor, uint16_t device, uint8_t revision, uint32_t cls) const
    {
        const std::string d = std::string("/sys/bus/pci/devices/") + address + "/";
        Write(d + "vendor", fmt::sprintf("0x%04x\n", vendor));
        Write(d + "device", fmt::sprintf("0x%04x\n", device));
        Write(d + "subsystem_vendor", "0x1043\n");
        Write(d + "subsystem_device", "0x8694\n");
        Write(d + "revision", fmt::sprintf("0x%02x\n", revision));
        return Write(d + "class", fmt::sprintf("0x%06x\n", cls));
    }
    std::string root;
};

// Returns the first page line of the group with this title. The title is matched together with ":
// ", so that Slot 1 does not find a Slot 10. A missing group gives a marker text instead of an
// empty string, which lets a test assert that a group is hidden and names it when a comparison
// fails.
std::string Group(TfrmMain& f, const std::string& title)
{
    for (const std::string& line : PageLines(f))
        if (line.rfind(title + ": ", 0) == 0)
            return line;
    return "<no group " + title + ">";
}

// Matches the whole line, so "SPD: " finds the heading that has no rows of its own, and not the
// "SPD: Status=None found" of a machine without modules. Gives -1 when the line is missing.
int IndexOf(const std::vector<std::string>& lines, const std::string& line)
{
    const auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

// A memory device record (type 17) with the fields each test module shares: both widths 64 bits,
// form factor 0x09 (DIMM) and the size in MB. Locator and bank are numbers of strings in the
// record's string list, counted from 1; 0 means no string. A size of 0 marks an empty socket. The
// setters write at an offset, so a test can chain another one to replace a value set here.
TArea Module(uint32_t sizeMb, uint8_t locator, uint8_t bank, uint8_t type = 0x1A)
{
    // 0x54 bytes reach past the cache size, the eight bytes at 0x44 that one test fills.
    TArea a(0x54);
    a.W(0x08, 64).W(0x0A, 64).W(0x0C, static_cast<uint16_t>(sizeMb)).B(0x0E, 0x09).B(0x10, locator).B(0x11, bank)
        .B(0x12, type).W(0x13, 0x4080);
    return a;
}

void ShowPage(TTestWindow& f, int page)
{
    f->SectionButton(page)->click();
}

}  // namespace

TEST(RAMPage, ModulesCountersAndTheirTexts)
{
    LoadShippedTranslations("en");
    TTableBuilder t;
    // The four strings answer to the numbers 1 to 4 at 0x10, 0x11, 0x17 and 0x1A, so their order
    // matters. The blanks around the part number must be gone on the page.
    t.Add(17, Module(8192, 1, 2).W(0x15, 3200).W(0x20, 2933).W(0x22, 1200).W(0x26, 1350).B(0x17, 3).B(0x1A, 4)
                  .W(0x2C, 0x80CE).W(0x2E, 408).Bytes,
          {"DIMM_A1", "BANK 0", "Samsung", "  M378A1K43EB2-CWE  "});
    t.Add(17, Module(0, 1, 0).Bytes, {"DIMM_A2"});
    // No strings at all, and the form factor set by Module is replaced by 0x0D (SODIMM).
    t.Add(17, Module(8192, 0, 0, 0x22).B(0x0E, 0x0D).B(0x28, 3).Bytes);
    t.Add(17, Module(0, 1, 0).Bytes, {"DIMM_B2"});
    // Values without a text of their own. Form factor 0x02 and type 0x23 come out one lower, as 1
    // and 34, because the enumerations count from 0 where the table counts from 1; the technology
    // 7 stays 7.
    t.Add(17, Module(4096, 1, 0, 0x23).B(0x0E, 0x02).B(0x28, 7).W(0x22, 1100).Q(0x44, 1ull << 30).Bytes, {"DIMM_B1"});
    t.End();
    TTree tree("ram-page");
    tree.Table(3, 3, t)
        .Write("/proc/meminfo", "MemTotal: 16303092 kB\nMemFree: 1000000 kB\nMemAvailable: 8151546 kB\n"
                                "Buffers: 102400 kB\nCached: 2097152 kB\nSwapTotal: 2097148 kB\nSwapFree: 2097148 kB\n"
                                "SReclaimable: 524288 kB\nSUnreclaim: 262144 kB\nKernelStack: 16384 kB\n"
                                "PageTables: 65536 kB\nPercpu: 8192 kB\nCommitLimit: 10248692 kB\nCommitted_AS: 5242880 kB\n")
        .Write("/raw/memory.txt", "page_size=4096\nuser_address_max=140737488289791\n")
        .Write("/proc/sys/vm/mmap_min_addr", "65536\n");
    TTestWindow f(tree.root);
    ShowPage(f, piRAM);
    EXPECT_EQ(f->PageTitle(), "RAM");
    // 8192 + 8192 + 4096 MB make 20 GB. The slot count includes the two empty sockets, and the one
    // type shown is that of the first module although the others differ.
    EXPECT_EQ(Group(*f, "Memory slots"), "Memory slots: Installed memory=20 GB; Memory type=DDR4; Slots=5");
    // Half of MemTotal is available, hence 50 %. The virtual figures add the swap: 16303092 +
    // 2097148 kB are 17.55 GB in all, and 8151546 + 2097148 kB are 9.77 GB available.
    EXPECT_EQ(Group(*f, "Physical Memory"),
              "Physical Memory: Memory usage=50 %; Total physical=15.55 GB; Available physical=7.77 GB; "
              "Total virtual=17.55 GB; Available virtual=9.77 GB");
    // System cache is Buffers + Cached, 2199552 kB or 2.1 GB, without SReclaimable, which is the
    // paged pool. The nonpaged pool sums SUnreclaim, KernelStack, PageTables and Percpu: 352256
    // kB, or 0.34 GB. The granularity repeats the page size, and the lowest address is
    // mmap_min_addr, 65536, in hexadecimal.
    EXPECT_EQ(Group(*f, "Memory (advanced)"),
              "Memory (advanced): Commit charge (current)=5 GB; Commit charge (limit)=9.77 GB; System cache=2.1 GB; "
              "Paged pool=0.5 GB; Nonpaged pool=0.34 GB; Page size=4096 bytes; Allocation granularity=4096 bytes; "
              "Min app address=00010000; Max app address=7FFFFFFEFFFF");
    const auto lines = PageLines(*f);
    const int spd = IndexOf(lines, "SPD: ");
    // The lines after the heading are read by index below, so a missing heading has to stop the
    // test here.
    ASSERT_GE(spd, 0);
    // Empty sockets get no group; a module without locators is named after its position.
    ASSERT_EQ(static_cast<int>(lines.size()), spd + 4);
    // Speed is the configured speed at 0x20 and Max speed the one at 0x15. The voltages are stored
    // in millivolts, and the product ID 408 is shown as hexadecimal 0198.
    EXPECT_EQ(lines[spd + 1],
              "DIMM_A1: Size=8 GB; Manufacturer=Samsung; Part number=M378A1K43EB2-CWE; Device locator=DIMM_A1; "
              "Bank locator=BANK 0; Total width=64 bits; Data width=64 bits; Form factor=DIMM; Type=DDR4; "
              "Memory technology=0; Speed=2933 MHz; Max speed=3200 MHz; Minimum voltage=1.2 V; "
              "Configured voltage=1.35 V; Module mfg ID=80CE; Module product ID=0198");
    EXPECT_EQ(lines[spd + 2], "Slot 3: Size=8 GB; Total width=64 bits; Data width=64 bits; Form factor=SODIMM; "
                              "Type=DDR5; Memory technology=DRAM");
    EXPECT_EQ(lines[spd + 3], "DIMM_B1: Size=4 GB; Device locator=DIMM_B1; Total width=64 bits; Data width=64 bits; "
                              "Form factor=1; Type=34; Memory technology=7; Minimum voltage=1.1 V; Cache size=1 GB");
}

TEST(RAMPage, TextFunctionsAndTheUsersDecimalSeparator)
{
    EXPECT_EQ(FormFactorText(smffDIMM), "DIMM");
    // A value without a text shows its number counted from 0, here and for the memory type and
    // technology below.
    EXPECT_EQ(FormFactorText(smffFBDIMM), "14");
    EXPECT_EQ(MemoryTypeShortText(smmdDDR3), "DDR3");
    EXPECT_EQ(MemoryTypeShortText(smmdLPDDR5), "34");
    EXPECT_EQ(MemoryTechnologyText(mtDRAM), "DRAM");
    EXPECT_EQ(MemoryTechnologyText(mtNVDIMMN), "4");
    EXPECT_EQ(HexText(65536, 8), "00010000");
    // The width is a minimum: twelve digits are kept whole although eight were asked for.
    EXPECT_EQ(HexText(0x7FFFFFFEFFFFull, 8), "7FFFFFFEFFFF");
    EXPECT_EQ(HexText(408, 4), "0198");
    EXPECT_EQ(VoltsText(1200), "1.2");
    EXPECT_EQ(VoltsText(1350), "1.35");
    // Up to three decimals are kept and trailing zeros dropped, so 1200 gives 1.2 and 5000 gives 5
    // without a separator.
    EXPECT_EQ(VoltsText(1234), "1.234");
    EXPECT_EQ(VoltsText(5000), "5");
    // A default-constructed QLocale is the current default. The default holds for the whole
    // process, so it is put back below for the tests that expect a point.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(VoltsText(1350), "1,35");
    QLocale::setDefault(saved);
}

TEST(RAMPage, AMachineWithoutTablesOrCounters)
{
    LoadShippedTranslations("en");
    {
        TTestWindow f;
        ShowPage(f, piRAM);
        // An unknown size is not 0 B, an unknown slot count not 0.
        EXPECT_EQ(Group(*f, "Memory slots"), "Memory slots: Installed memory=Unknown; Memory type=; Slots=Unknown");
        EXPECT_EQ(PageLines(*f).back(), "SPD: Status=None found");  // no group is left empty
    }
    // Without firmware memory records the kernel's online memory blocks tell
    // the installed size (three of four 128 MB blocks online).
    const std::string root = MakeTempDir("memory-blocks");
    const std::string dir = root + "/sys/devices/system/memory";
    // The kernel writes this size in hexadecimal without a prefix: 8000000 is 134217728 bytes, or
    // 128 MB. Read as decimal, the total below would be wrong.
    WriteFileBytes(dir + "/block_size_bytes", "8000000\n");
    // The numbers jump from 1 to 32, as they do on machines with a hole in the address space, so
    // blocks cannot be found by counting up until one is missing.
    for (const char* block : {"memory0", "memory1", "memory32", "memory33"})
        WriteFileBytes(dir + "/" + block + "/state", std::string(block) == "memory33" ? "offline\n" : "online\n");
    // Its name begins like a block's and its state is online; counted as one, it would raise the
    // 384 MB to 512 MB.
    WriteFileBytes(dir + "/memory_failure/state", "online\n");  // not a block
    {
        TTestWindow f(root);
        ShowPage(f, piRAM);
        EXPECT_EQ(Group(*f, "Memory slots"), "Memory slots: Installed memory=384 MB; Memory type=; Slots=Unknown");
    }
    std::filesystem::remove_all(root);
}

TEST(MotherboardPage, BoardBiosChipsetSlotsAndSensors)
{
    LoadShippedTranslations("en");
    TTableBuilder t;
    t.Add(0, TArea(0x1A).B(0x04, 1).B(0x05, 2).B(0x08, 3).Bytes, {"American Megatrends Inc.", "F4", "10/04/2018"});
    t.Add(1, TArea(0x1B).B(0x04, 1).B(0x05, 2).Bytes, {"Micro-Star International Co., Ltd.", "MS-7816"});
    // Serial, asset tag and location hold the filler texts that vendors leave in place, and board
    // type 10 is a plain motherboard.
    t.Add(2, TArea(0x0F).B(0x04, 1).B(0x05, 2).B(0x06, 3).B(0x07, 4).B(0x08, 5).B(0x0A, 6).B(0x0D, 10).Bytes,
          {"MSI", "Z97-G45 GAMING (MS-7816)", "1.0", "To be filled by O.E.M.", "Default string",
           "To be filled by O.E.M."});
    // Chassis type 0x23 lies past the types that have a name, so the General group says Unknown.
    t.Add(3, TArea(0x15).B(0x05, 0x23).Bytes);
    // Slot type 0xB6 and usage 4 are known values. The bus bytes stay zero, and the group shows no
    // bus address.
    t.Add(9, TArea(0x11).B(0x04, 1).B(0x05, 0xB6).B(0x07, 4).W(0x09, 1).Bytes, {"J6B2"});
    // No designation, so the page makes one from the position counted from 0: Slot_1 within the
    // group Slot 2. Bus 2 with the device and function byte 0x01 (device 0, function 1) reads
    // 2:0.1.
    t.Add(9, TArea(0x11).B(0x05, 0xA6).B(0x07, 3).W(0x09, 2).B(0x0F, 2).B(0x10, 0x01).Bytes);
    // Type 0xB7 and usage 5 have no name; the page shows 255 and 4 in their place.
    t.Add(9, TArea(0x11).B(0x04, 1).B(0x05, 0xB7).B(0x07, 5).Bytes, {"Odd"});
    t.End();
    TTree tree("board-page");
    // The bridge with class 0x060100 supplies the southbridge, ahead of the SMBus controller with
    // class 0x0c0500. In pci.ids, the line with two tabs is a subsystem and the lines under C 06
    // are classes; neither may be taken for a device of vendor 8086.
    tree.Table(2, 8, t)
        .Pci("0000:00:00.0", 0x8086, 0x4601, 0x02, 0x060000)
        .Pci("0000:00:02.0", 0x8086, 0x46a6, 0x0c, 0x030000)
        .Pci("0000:00:1f.0", 0x8086, 0x5182, 0x01, 0x060100)
        .Pci("0000:00:1f.4", 0x8086, 0x51a3, 0x01, 0x0c0500)
        .Write("/usr/share/misc/pci.ids", "# test\n8086  Intel Corporation\n"
                                          "\t4601  12th Gen Core Processor Host Bridge\n"
                                          "\t5182  Alder Lake PCH eSPI Controller\n"
                                          "\t\t1043 8694  Subsystem line\n"
                                          "C 06  Bridge\n\t00  Host bridge\n\t01  ISA bridge\n");
    TTestWindow f(tree.root);
    ShowPage(f, piMotherboard);
    EXPECT_EQ(f->PageTitle(), "Motherboard");
    EXPECT_EQ(Group(*f, "General"),
              "General: Name=MSI Z97-G45 GAMING (MS-7816) 1.0; Manufacturer=MSI; Model=Z97-G45 GAMING (MS-7816); "
              "Version=1.0; Serial=To be filled by O.E.M.; Chassis type=Unknown");
    EXPECT_EQ(Group(*f, "System"), "System: System model=MS-7816");
    EXPECT_EQ(Group(*f, "BIOS"), "BIOS: Name=American Megatrends Inc. F4 (10/04/2018); "
                                 "Vendor=American Megatrends Inc.; UEFI=No");
    // Two sources meet here: the chipset names come from the program's own texts for the ids, the
    // device rows from pci.ids.
    EXPECT_EQ(Group(*f, "Chipset"),
              "Chipset: Chipset=Intel 12th/13th Gen Host Bridge (VEN_8086 DEV_4601); Chipset vendor=Intel; "
              "Chipset device=12th Gen Core Processor Host Bridge; Chipset revision=REV_02; "
              "Southbridge=Intel Alder Lake PCH (VEN_8086 DEV_5182); Southbridge vendor=Intel; "
              "Southbridge device=Alder Lake PCH eSPI Controller; Southbridge revision=REV_01");
    // With slots present the heading has no rows; each slot follows as a group of its own.
    EXPECT_EQ(Group(*f, "PCI Slots"), "PCI Slots: ");
    EXPECT_EQ(Group(*f, "Slot 1"),
              "Slot 1: Slot designation=J6B2; Slot type=PCIEG3X16; Slot usage=InUse; Slot number=1");
    EXPECT_EQ(Group(*f, "Slot 2"),
              "Slot 2: Slot designation=Slot_1; Slot type=PCIEX1; Slot usage=Available; Slot number=2; "
              "Bus address=2:0.1");
    EXPECT_EQ(Group(*f, "Slot 3"), "Slot 3: Slot designation=Odd; Slot type=255; Slot usage=4; Slot number=0");
    // Placeholders and the expected board type hide the whole group.
    EXPECT_EQ(Group(*f, "SMBIOS"), "<no group SMBIOS>");
    EXPECT_EQ(Group(*f, "Motherboard Sensors"), "Motherboard Sensors: Status=No matching data");
    EXPECT_EQ(PageLines(*f).back(), "Motherboard Sensors: Status=No matching data");
}

TEST(MotherboardPage, WhatAMachineWithoutFirmwareTablesShows)
{
    LoadShippedTranslations("en");
    TTree tree("board-empty");
    // A host bridge whose class code the listing does not give, found by its name.
    tree.Write("/sys/bus/pci/devices/0000:00:00.0/vendor", "0x1af4\n")
        .Write("/sys/bus/pci/devices/0000:00:00.0/device", "0x1001\n")
        .Write("/usr/share/hwdata/pci.ids", "1af4  Red Hat, Inc.\n\t1001  Virtio HOST bridge\n");
    TTestWindow f(tree.root);
    ShowPage(f, piMotherboard);
    EXPECT_EQ(Group(*f, "General"), "General: Name=Unknown; Chassis type=Unknown");
    EXPECT_EQ(Group(*f, "System"), "<no group System>");
    // The vendor row falls back to the id although pci.ids names the vendor, while the device row
    // takes its name from that file.
    EXPECT_EQ(Group(*f, "Chipset"),
              "Chipset: Chipset=Host Bridge (VEN_1AF4 DEV_1001); Chipset vendor=VEN_1AF4; "
              "Chipset device=Virtio HOST bridge; Southbridge=Not reported by the system");
    EXPECT_EQ(Group(*f, "PCI Slots"), "PCI Slots: Status=No slots reported");
    // A second window over no tree at all tells "no devices" apart from devices among which no
    // southbridge was found.
    TTestWindow none;
    ShowPage(none, piMotherboard);
    EXPECT_EQ(Group(*none, "Chipset"), "Chipset: Status=No PCI devices enumerated");
}

TEST(MotherboardPage, SmbiosGroupWithRealValues)
{
    LoadShippedTranslations("de");
    TTableBuilder t;
    // A real asset tag and location, and board type 9, a daughter board: values worth showing, so
    // the SMBIOS group appears. Product and version have no string, so the name is the
    // manufacturer alone and their rows are missing.
    t.Add(2, TArea(0x0F).B(0x04, 1).B(0x08, 2).B(0x0A, 3).B(0x0D, 9).Bytes, {"ACME", "ASSET-0042", "Slot 3 of rack"});
    t.Add(3, TArea(0x15).B(0x05, 0x0A).Bytes);
    t.End();
    TTree tree("board-smbios");
    tree.Table(3, 0, t);
    TTestWindow f(tree.root);
    ShowPage(f, piMotherboard);
    EXPECT_EQ(Group(*f, "SMBIOS"), "SMBIOS: Inventarnummer=ASSET-0042; Position=Slot 3 of rack; Platinentyp=Tochterplatine");
    EXPECT_EQ(Group(*f, "Allgemein"), "Allgemein: Name=ACME; Hersteller=ACME; Gehäusetyp=Notebook");
    EXPECT_EQ(Group(*f, "BIOS"), "BIOS: Name=Unbekannt; UEFI=Nein");
    // The translations outlive this test; tests that run later may expect English.
    LoadShippedTranslations("en");
}

TEST(MotherboardPage, PciAndTableTexts)
{
    // Three of the six entries count. The fourth digit group 12G4 is not hexadecimal, a USB id is
    // not a PCI one, and the last entry has no ids.
    const std::vector<platform::PciDeviceInfo> listing = {
        {{"PCI\\VEN_8086&DEV_1901&SUBSYS_86941043&REV_07", "PCI\\VEN_8086&DEV_1901&CC_060400"}, "PCIe Port", ""},
        {{"pci\\ven_10de&dev_1c82&rev_a1"}, "GeForce", ""},
        {{"PCI\\VEN_12G4&DEV_0001"}, "bad vendor", ""},
        {{"USB\\VID_046D&PID_C52B"}, "receiver", ""},
        {{"PCI\\VEN_1022&DEV_14D8&REV_zz&CC_060000"}, "Root Complex", ""},
        {{}, "no ids", ""},
    };
    TPciDevArray devices;
    ASSERT_EQ(EnumPciDevices(listing, devices), 3);
    // The class comes from the second id string and the revision from the first: an entry's
    // strings are read together.
    EXPECT_EQ(devices[0].ClassCode, 0x060400u);
    EXPECT_EQ(devices[0].Revision, 7);
    // The prefixes are matched in either case; without a CC_ part the class stays 0.
    EXPECT_EQ(devices[1].VendorId, 0x10DE);
    EXPECT_EQ(devices[1].Revision, 0xA1);
    EXPECT_EQ(devices[1].ClassCode, 0u);
    EXPECT_EQ(devices[2].Revision, 0);  // not hexadecimal
    EXPECT_EQ(devices[2].ClassCode, 0x060000u);
    EXPECT_EQ(FindPciDevice(devices, 0x060000), 2);
    EXPECT_EQ(FindPciDevice(devices, 0x060100), -1);
    // The flag chooses between the host bridge and the southbridge wording. A vendor without a
    // southbridge text, as 10DE below, gets the bare word.
    EXPECT_EQ(ChipsetName(devices[2], false), "AMD Host Bridge");
    EXPECT_EQ(ChipsetName(devices[2], true), "AMD Chipset (Promontory family)");
    EXPECT_EQ(ChipsetName(devices[1], true), "Chipset");
    EXPECT_EQ(PciVendorName(0x1002), "AMD/ATI");
    EXPECT_EQ(PciVendorName(0x1b4b), "VEN_1B4B");
    // Revision 0 stands for not known, since a revision that cannot be read is also 0, and gives
    // an empty text.
    EXPECT_EQ(PciRevisionText(0), "");
    EXPECT_EQ(PciRevisionText(0xa), "REV_0A");
    EXPECT_EQ(PciIdText(0x8086, 0x7a82), "VEN_8086 DEV_7A82");
    TPciDev lpc;
    lpc.Desc = "Intel(R) LPC Interface Controller";
    TPciDev smbus;
    smbus.Desc = "SMBus controller";
    // The LPC controller wins although it comes second; an SMBus controller serves when there is
    // no LPC one. Without a host bridge the index is -1.
    EXPECT_EQ(FindChipsetDevices({smbus, lpc}).SouthIndex, 1);
    EXPECT_EQ(FindChipsetDevices({smbus}).SouthIndex, 0);
    EXPECT_EQ(FindChipsetDevices({smbus}).HostIndex, -1);

    struct Placeholder {
        const char* text;
        bool placeholder;
    };
    // Case and outer blanks do not count, but the whole text must match: OEM alone is filler,
    // while "Part of OEM kit" is a value. An empty text is filler too.
    for (const auto& p : {Placeholder {"Default string", true}, Placeholder {"  to be filled by o.e.m.", true},
                          Placeholder {"Base Board Asset Tag", true}, Placeholder {"BASEBOARD CHASSIS LOCATION", true},
                          Placeholder {"OEM", true}, Placeholder {"", true}, Placeholder {"Asset-1234", false},
                          Placeholder {"Part of OEM kit", false}})
        EXPECT_EQ(IsPlaceholderText(p.text), p.placeholder) << p.text;
    LoadShippedTranslations("en");
    EXPECT_EQ(ChassisTypeText(smchDesktop), "Desktop");
    EXPECT_EQ(ChassisTypeText(34), "Unknown");
    EXPECT_EQ(ChassisTypeText(255), "Unknown");
    // Board types are numbered as in the table, from 1 to 13. Outside that range the number itself
    // is shown, where a chassis type says Unknown.
    EXPECT_EQ(BoardTypeText(10), "Motherboard");
    EXPECT_EQ(BoardTypeText(13), "Interconnect board");
    EXPECT_EQ(BoardTypeText(0), "0");
    EXPECT_EQ(BoardTypeText(14), "14");
    // The text is the enumerator's name without its lower-case prefix: smstPCIEX16 loses smst. A
    // value past the names shows its number.
    EXPECT_EQ(EnumDisplayText(TSMBIOS_SlotTypeInfo, smstPCIEX16), "PCIEX16");
    EXPECT_EQ(EnumDisplayText(TSMBIOS_SlotUsageInfo, smsuInUse), "InUse");
    EXPECT_EQ(EnumDisplayText(TSMBIOS_SlotTypeInfo, 255), "255");
    EXPECT_EQ(EnumDisplayText(TSMBIOS_ConnectorTypeInfo, 1), "Centronics");
    // A name with no upper-case part has no prefix to cut and is shown whole.
    static const char* const lowerOnly[] = {"abc_"};
    EXPECT_EQ(EnumDisplayText({"T", lowerOnly, 1}, 0), "abc_");
}

TEST(RAMPage, TheModulesOfARealBoard)
{
    REQUIRE_SHARED_FIXTURES();
    LoadShippedTranslations("en");
    TTree tree("ram-x399");
    WriteKernelTables(SharedFixtures() + "/smbios/u-root-GigaByte-X399.bin", tree.root);
    TTestWindow f(tree.root);
    ShowPage(f, piRAM);
    EXPECT_EQ(Group(*f, "Memory slots"), "Memory slots: Installed memory=128 GB; Memory type=DDR4; Slots=8");
    const auto lines = PageLines(*f);
    const int spd = IndexOf(lines, "SPD: ");
    // The heading and eight modules: each of the eight sockets is filled, and 8 x 16 GB make the
    // 128 GB above.
    ASSERT_EQ(static_cast<int>(lines.size()), spd + 9);
    EXPECT_EQ(lines[spd + 1],
              "DIMM 0: Size=16 GB; Manufacturer=Kingston; Part number=KHX2933C17D4/16G; Serial=501C661C; "
              "Device locator=DIMM 0; Bank locator=P0 CHANNEL A; Total width=64 bits; "
              "Data width=64 bits; Form factor=DIMM; Type=DDR4; Memory technology=0; Speed=2933 MHz; "
              "Max speed=2933 MHz; Minimum voltage=1.2 V; Maximum voltage=1.2 V; Configured voltage=1.2 V");
    // Locators repeat from channel to channel on this board, so the last module is again called
    // DIMM 1. Group would return the first such line, hence the index.
    EXPECT_EQ(lines[spd + 8].rfind("DIMM 1: Size=16 GB; Manufacturer=Kingston", 0), 0u) << lines[spd + 8];
    ShowPage(f, piMotherboard);
    EXPECT_EQ(Group(*f, "General"),
              "General: Name=Gigabyte Technology Co., Ltd. X399 AORUS XTREME-CF x.x; "
              "Manufacturer=Gigabyte Technology Co., Ltd.; Model=X399 AORUS XTREME-CF; Version=x.x; "
              "Serial=Default string; Chassis type=Desktop");
    // Device 1, function 2 on bus 0; a slot number of 0 is shown as it is.
    EXPECT_EQ(Group(*f, "Slot 1"),
              "Slot 1: Slot designation=U1; Slot type=M2Socket1_DP; Slot usage=Available; Slot number=0; "
              "Bus address=0:1.2");
    // "Default string" everywhere and a motherboard: no SMBIOS group.
    EXPECT_EQ(Group(*f, "SMBIOS"), "<no group SMBIOS>");
}
