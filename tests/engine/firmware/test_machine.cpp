// The machine, BIOS, TPM and memory components over built machine trees.

#include <gtest/gtest.h>

#include <fmt/printf.h>

#include <cmath>
#include <filesystem>

#include "SmbiosTestSupport.h"
#include "TestSupport.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/firmware/Zel_Machine.h"
#include "engine/firmware/Zel_Memory.h"

namespace fs = std::filesystem;

namespace {

// Builds small machine trees in temporary directories and checks what the machine, TPM and memory
// components read from them. A test writes /sys, /proc and /raw files through TTree, opens the
// tree with makeSnapshotHost, hands the host to a component and compares its getters after
// RefreshData. TTree owns its directory and removes it on destruction, so it is passed by
// reference and declared before the host and the component, which are then destroyed first.
// Tpm2Reply and Hex make the recorded replies of a security module, and a few tests use stored
// fixtures or an empty machine instead.
struct TTree {
    explicit TTree(const char* tag) : root(MakeTempDir(tag)) {}
    ~TTree() { fs::remove_all(root); }
    const TTree& Write(const std::string& path, const std::string& bytes) const
    {
        // The path is appended as it stands, so callers start it with a slash. Returning the tree
        // lets several writes be chained.
        WriteFileBytes(root + path, bytes);
        return *this;
    }
    std::string root;
};

// The version gets its line end here, so an empty version still leaves a file with just a newline.
// Without withDate there is no bios_date file, which leads to the BIOS name without a date in
// brackets.
void WriteBoard(const TTree& t, const char* version, bool withDate)
{
    t.Write("/sys/class/dmi/id/board_vendor", "ASUSTeK COMPUTER INC.\n")
        .Write("/sys/class/dmi/id/board_name", "PRIME B450M-A\n")
        .Write("/sys/class/dmi/id/board_version", std::string(version) + "\n")
        .Write("/sys/class/dmi/id/bios_vendor", "American Megatrends Inc.\n")
        .Write("/sys/class/dmi/id/bios_version", "2006\n")
        .Write("/sys/class/dmi/id/bios_release", "5.14\n")
        .Write("/sys/class/dmi/id/sys_vendor", "System manufacturer\n");
    if (withDate)
        t.Write("/sys/class/dmi/id/bios_date", "06/07/2021\n");
}

// The reply of a version 2.0 module to the fixed-properties query.
std::string Tpm2Reply(const std::vector<std::pair<uint32_t, uint32_t>>& props)
{
    // The fixed part is 2+4+4+1+4+4 = 19 bytes and a property adds 8, so two properties give 35
    // bytes. Size, result code and count sit at fixed offsets, which the damaged replies in the
    // TPM test patch by index.
    std::string r;
    // Appends the lowest n bytes of v, highest first: put(0x8001, 2) adds 80 01.
    const auto put = [&](uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            r += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(0x8001, 2);
    put(static_cast<uint32_t>(19 + 8 * props.size()), 4);
    put(0, 4);
    put(0, 1);
    put(6, 4);
    put(static_cast<uint32_t>(props.size()), 4);
    for (const auto& [k, v] : props) {
        put(k, 4);
        put(v, 4);
    }
    return r;
}

std::string Hex(const std::string& b)
{
    std::string out;
    // Two digits per byte, zero-padded; unsigned char keeps bytes from 0x80 up from turning
    // negative.
    for (unsigned char c : b)
        out += fmt::sprintf("%02x", c);
    return out;
}

}  // namespace

// The version joins the board name unless it is empty or "N/A" in either case, and the date
// appears in brackets just when its file exists. The second half checks the list of named values
// behind those names.
TEST(Machine, BoardAndBiosNamesFromTheHardwareDescription)
{
    struct Case {
        const char* version;
        bool date;
        const char* board;
        const char* bios;
    };
    const Case cases[] = {
        {"Rev X.0x", true, "ASUSTeK COMPUTER INC. PRIME B450M-A Rev X.0x", "American Megatrends Inc. 2006 (06/07/2021)"},
        {"N/A", false, "ASUSTeK COMPUTER INC. PRIME B450M-A", "American Megatrends Inc. 2006"},
        {"n/a", true, "ASUSTeK COMPUTER INC. PRIME B450M-A", "American Megatrends Inc. 2006 (06/07/2021)"},
        {"", true, "ASUSTeK COMPUTER INC. PRIME B450M-A", "American Megatrends Inc. 2006 (06/07/2021)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        TTree t("machine-names");
        WriteBoard(t, c.version, c.date);
        auto host = platform::makeSnapshotHost(t.root);
        TTorvik_Machine m(nullptr, host.get());
        m.RefreshData();
        EXPECT_EQ(m.GetMainboardName(), c.board);
        EXPECT_EQ(m.GetBIOSName(), c.bios);
    }
    TTree t("machine-list");
    WriteBoard(t, "Rev X.0x", true);
    auto host = platform::makeSnapshotHost(t.root);
    TTorvik_Machine m(nullptr, host.get());
    m.RefreshData();
    const auto& bios = m.BIOS();
    // The names are expected in alphabetical order regardless of case, so BiosMajorRelease stands
    // before BIOSReleaseDate. The one file bios_release yields two entries: "5.14" gives major 5
    // and minor 14.
    EXPECT_EQ(bios.BIOSData(),
              (std::vector<std::string> {"BaseBoardManufacturer=ASUSTeK COMPUTER INC.", "BaseBoardProduct=PRIME B450M-A",
                                         "BaseBoardVersion=Rev X.0x", "BiosMajorRelease=5", "BiosMinorRelease=14",
                                         "BIOSReleaseDate=06/07/2021", "BIOSVendor=American Megatrends Inc.",
                                         "BIOSVersion=2006", "SystemManufacturer=System manufacturer"}));
    // Indexes start at 0. An index past the end gives an empty entry, as does a name that is not
    // in the list, and the lookup by name ignores case.
    EXPECT_EQ(bios.GetValue(3).Name, "BiosMajorRelease");
    EXPECT_EQ(bios.GetValue(3).Value, "5");
    EXPECT_EQ(bios.GetValue(99).Name, "");
    EXPECT_EQ(bios.GetNameValue("biosvendor").Value, "American Megatrends Inc.");
    EXPECT_EQ(bios.GetNameValue("SystemSKU").Value, "");
    EXPECT_EQ(bios.Date(), "06/07/2021");
    // In this tree 2006 is the content of bios_version.
    EXPECT_EQ(bios.Copyright(), "2006");
    EXPECT_EQ(bios.ExtendedInfo(), "");
    // The tree has no /sys/firmware/efi, hence no UEFI and no secure boot state.
    EXPECT_FALSE(bios.UEFI());
    EXPECT_EQ(bios.SecureBoot(), uefisbNotPresent);
}

// No /sys/class/dmi/id files are written, so the list of named values stays empty and both names
// have to come from the firmware table that WriteKernelTables puts into the tree.
TEST(Machine, NamesFallBackToTheTableWithoutTheHardwareDescription)
{
    REQUIRE_SHARED_FIXTURES();
    TTree t("machine-table");
    WriteKernelTables(SharedFixtures() + "/smbios/u-root-Lenovo-ThinkPad-W510.bin", t.root);
    auto host = platform::makeSnapshotHost(t.root);
    TTorvik_Machine m(nullptr, host.get());
    m.RefreshData();
    EXPECT_EQ(m.BIOS().BIOSDataCount(), 0);
    const auto& s = m.SMBIOS();
    // This ties the name to the decoder's own fields; the literal after it makes sure that those
    // fields are not merely empty on both sides.
    EXPECT_EQ(m.GetBIOSName(), s.BIOSVendor() + " " + s.BIOSVersion() + " (" + s.BIOSDate() + ")");
    EXPECT_EQ(m.GetBIOSName(), "LENOVO 6NET84WW (1.45 ) (10/03/2012)");
    // "Not Available" stays in the name: unlike "N/A" it is not treated as a missing version.
    EXPECT_EQ(m.GetMainboardName(), "LENOVO 431924G Not Available");
}

// One tree supplies a value for nearly every getter, with near misses among them: a lit LED that
// belongs to no lock key, and a "security = ads" outside the [global] section that must not count
// as domain membership.
TEST(Machine, FactsOfTheRunningSystem)
{
    TTree t("machine-facts");
    // The SecureBoot variable is 4 bytes of attributes followed by the value 0, which means
    // disabled. Its length of 5 is given explicitly because a plain C string would end at the
    // first zero byte.
    t.Write("/proc/uptime", "90061.00 350000.12\n")
        .Write("/proc/stat", "cpu  1 2 3 4\nbtime 1700000000\nprocesses 9\n")
        .Write("/proc/sys/kernel/hostname", "workstation\n")
        .Write("/raw/session.txt", "process_user=ana\nuid=1000\nadministrator=0\narchitecture=x86_64\n")
        .Write("/raw/machine.txt", "last_shutdown=1699990000\n")
        .Write("/sys/class/leds/input3::capslock/brightness", "1\n")
        .Write("/sys/class/leds/input3::numlock/brightness", "0\n")
        .Write("/sys/class/leds/input7::numlock/brightness", "1\n")
        .Write("/sys/class/leds/input3::scrolllock/brightness", "0\n")
        .Write("/sys/class/leds/phy0-led/brightness", "1\n")
        .Write("/sys/firmware/acpi/tables/DSDT", "")
        .Write("/sys/firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c",
               std::string("\x06\0\0\0\0", 5))
        .Write("/etc/samba/smb.conf", "[global]\n   workgroup = HOMENET\n   security = user\n[printers]\n   security = ads\n")
        .Write("/sys/class/thermal/thermal_zone0/type", "acpitz\n")
        .Write("/sys/class/thermal/thermal_zone0/temp", "41500\n")
        .Write("/sys/class/thermal/thermal_zone1/type", "x86_pkg_temp\n")
        .Write("/sys/class/thermal/thermal_zone1/temp", "56000\n");
    auto host = platform::makeSnapshotHost(t.root);
    TTorvik_Machine m(nullptr, host.get());
    m.RefreshData();
    EXPECT_TRUE(m.DataAvailable());
    EXPECT_EQ(m.SystemUpTime(), 90061);  // one day, one hour, one minute, one second
    EXPECT_DOUBLE_EQ(m.LastBoot(), UnixToDateTime(1700000000));
    EXPECT_DOUBLE_EQ(m.LastShutdown(), UnixToDateTime(1699990000));
    // Dates count days from 1899-12-30, and 1970-01-01 is day 25569: 1700000000 / 86400 =
    // 19675.926, plus 25569 gives 45244.926. Without this check an error in UnixToDateTime would
    // cancel out in the two comparisons above.
    EXPECT_NEAR(UnixToDateTime(1700000000), 45244.926, 0.001);  // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(m.MachineName(), "workstation");
    EXPECT_EQ(m.User(), "ana");
    EXPECT_FALSE(m.AdminRights());
    EXPECT_TRUE(m.CapsLock());
    EXPECT_TRUE(m.NumLock());  // lit on the second keyboard
    EXPECT_FALSE(m.ScrollLock());
    EXPECT_EQ(m.Computer(), "x86_64");  // no firmware maker or model recorded
    EXPECT_EQ(m.Hypervisor(), "");
    EXPECT_FALSE(m.IsInDomain());
    // Outside a domain the workgroup of the [global] section is reported.
    EXPECT_EQ(m.JoinedTo(), "HOMENET");
    EXPECT_TRUE(m.BIOS().UEFI());
    EXPECT_EQ(m.BIOS().SecureBoot(), uefisbDisabled);
    // Thermal zones only when asked for; the lists keep their lines otherwise.
    EXPECT_TRUE(m.ThermalZoneCounters().empty());
    // The switch takes effect with the next RefreshData, not at once.
    m.SetEvaluateThermalZones(true);
    m.RefreshData();
    // Zone files hold thousandths of a degree, and the lists show whole degrees, rounded: 41500
    // becomes 42. The first list has just the acpitz zone, the second has both.
    EXPECT_EQ(m.ThermalZones(), std::vector<std::string> {"acpitz=42"});
    EXPECT_EQ(m.ThermalZoneCounters(), (std::vector<std::string> {"acpitz=42", "x86_pkg_temp=56"}));
    m.SetEvaluateThermalZones(false);
    m.RefreshData();
    EXPECT_EQ(m.ThermalZoneCounters().size(), 2u);
}

TEST(Machine, DomainMembershipAndDeviceTreeMachines)
{
    {
        TTree t("domain-ads");
        // Section, keys and value are in mixed case on purpose, and the first line is a comment;
        // the file must still be understood. With both present, the realm is preferred to the
        // workgroup.
        t.Write("/etc/samba/smb.conf", "; joined\n[Global]\n  Workgroup = CORP\n  Security = ADS\n  realm = CORP.EXAMPLE.COM\n");
        auto host = platform::makeSnapshotHost(t.root);
        TTorvik_Machine m(nullptr, host.get());
        m.RefreshData();
        EXPECT_TRUE(m.IsInDomain());
        EXPECT_EQ(m.JoinedTo(), "CORP.EXAMPLE.COM");
    }
    {
        TTree t("domain-sssd");
        // There is no smb.conf here: an sssd.conf, even an empty one, together with the default
        // realm of krb5.conf is enough. The model is written with an explicit length of 32, that
        // is 30 characters and two zero bytes, and the expected name has no trace of the zeros.
        t.Write("/etc/sssd/sssd.conf", "")
            .Write("/etc/krb5.conf", "[libdefaults]\n    default_realm = AD.EXAMPLE.ORG\n")
            .Write("/sys/firmware/devicetree/base/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 32));
        auto host = platform::makeSnapshotHost(t.root);
        TTorvik_Machine m(nullptr, host.get());
        m.RefreshData();
        EXPECT_TRUE(m.IsInDomain());
        EXPECT_EQ(m.JoinedTo(), "AD.EXAMPLE.ORG");
        EXPECT_EQ(m.Computer(), "Raspberry Pi 4 Model B Rev 1.4");
    }
}

// The computer as a Linux user names it, never a Windows device class; and
// the hypervisor of a guest from the CPUID leaf or the firmware's names.
TEST(Machine, ComputerAndHypervisorNames)
{
    // A maker that already begins the model is not repeated. Placeholder texts are dropped one by
    // one, so a real model survives a placeholder maker, and the architecture is used when neither
    // remains. With nothing known the result is empty.
    const struct {
        platform::ComputerFacts facts;
        const char *arch, *maker, *model, *text;
    } computers[] = {
        {{true, ""}, "x86_64", "LENOVO", "ThinkPad T14 Gen 3", "LENOVO ThinkPad T14 Gen 3"},
        {{true, ""}, "x86_64", "Dell Inc.", "Dell Inc. OptiPlex 7010", "Dell Inc. OptiPlex 7010"},
        {{true, ""}, "x86_64", "System manufacturer", "System Product Name", "x86_64"},
        {{true, ""}, "x86_64", "To be filled by O.E.M.", "Z790 AORUS ELITE", "Z790 AORUS ELITE"},
        {{true, ""}, "x86_64", "QEMU", "Standard PC (Q35 + ICH9, 2009)", "QEMU Standard PC (Q35 + ICH9, 2009)"},
        {{true, ""}, "aarch64", "", "", "aarch64"},
        {{false, "Raspberry Pi 5 Model B Rev 1.0"}, "aarch64", "", "", "Raspberry Pi 5 Model B Rev 1.0"},
        {{false, ""}, "", "", "", ""},
    };
    for (const auto& c : computers)
        EXPECT_EQ(ComputerDescription(c.facts, c.arch, c.maker, c.model), c.text) << c.maker << "/" << c.model;
    // The CPUID signature takes precedence over the firmware's names, as the second row shows; the
    // names decide when the signature is empty. A physical machine gives an empty name.
    const struct {
        const char *signature, *maker, *model, *name;
    } guests[] = {
        {"KVMKVMKVM", "", "", "KVM"},
        {"KVMKVMKVM", "QEMU", "Standard PC (i440FX + PIIX, 1996)", "KVM"},
        {"", "QEMU", "Standard PC (Q35 + ICH9, 2009)", "QEMU"},
        {"VMwareVMware", "", "", "VMware"},
        {"", "VMware, Inc.", "VMware Virtual Platform", "VMware"},
        {"Microsoft Hv", "Microsoft Corporation", "Virtual Machine", "Hyper-V"},
        {"", "innotek GmbH", "VirtualBox", "VirtualBox"},
        {"XenVMMXenVMM", "Xen", "HVM domU", "Xen"},
        {"", "LENOVO", "ThinkPad T14 Gen 3", ""},
    };
    for (const auto& g : guests)
        EXPECT_EQ(HypervisorName(g.signature, g.maker, g.model), g.name) << g.signature << "/" << g.maker;
}

// Covers a 2.0 module with recorded replies, a 2.0 module that cannot be queried, a 1.2 module
// described by text files, and then the reply parser on its own with damaged input.
TEST(Machine, TrustedPlatformModules)
{
    {
        TTree t("tpm2");
        t.Write("/sys/class/tpm/tpm0/tpm_version_major", "2\n");
        // A Nuvoton module: "NTC", family "2.0", revision 1.38, firmware 7.2.1.0.
        const std::string reply = Tpm2Reply({{0x100, 0x322E3000}, {0x102, 138}, {0x105, 0x4E544300},
                                             {0x106, 0x4E504354}, {0x107, 0x3735780A & 0xFFFFFF00}, {0x10B, 0x00070002},
                                             {0x10C, 0x00010000}});
        const std::string vars = Tpm2Reply({{0x201, 0x80000007}});
        // A recorded reply is keyed by the module name and the hex of the whole command. Start and
        // count therefore have to equal what the component asks for, and a change to its queries
        // has to be repeated here.
        t.Write("/raw/tpm.txt", "tpm0." + Hex(Tpm2PropertiesCommand(0x100, 64)) + "=" + Hex(reply) + "\n" + "tpm0." +
                                    Hex(Tpm2PropertiesCommand(0x201, 1)) + "=" + Hex(vars) + "\n");
        auto host = platform::makeSnapshotHost(t.root);
        TTorvik_TPM tpm(nullptr, host.get());
        tpm.RefreshData();
        EXPECT_TRUE(tpm.DataAvailable());
        EXPECT_EQ(tpm.InterfaceVersion(), "2.0");
        EXPECT_EQ(tpm.Version(), "1.38");
        EXPECT_EQ(tpm.Manufacturer(), "NTC");
        // The same four bytes as the manufacturer text, read as a number: 0x4E544300 is
        // 1314145024.
        EXPECT_EQ(tpm.ManufacturerId(), 1314145024);
        EXPECT_EQ(tpm.Model(), "NPCT75x");
        EXPECT_EQ(tpm.ManufacturerVersion(), "7.2.1.0");
        EXPECT_TRUE(tpm.Enabled());
        EXPECT_TRUE(tpm.Activated());
    }
    {
        // Without access to the module only its version is known.
        TTree t("tpm2-user");
        t.Write("/sys/class/tpm/tpm0/tpm_version_major", "2\n");
        auto host = platform::makeSnapshotHost(t.root);
        TTorvik_TPM tpm(nullptr, host.get());
        tpm.RefreshData();
        EXPECT_FALSE(tpm.DataAvailable());
        EXPECT_EQ(tpm.InterfaceVersion(), "2.0");
        EXPECT_EQ(tpm.Manufacturer(), "");
    }
    {
        TTree t("tpm12");
        // The manufacturer is again packed text: 0x49465800 is "IFX" and a zero byte. Enabled and
        // active differ, so mixing up the two files would show.
        t.Write("/sys/class/tpm/tpm0/device/caps",
                "Manufacturer: 0x49465800\nTCG version: 1.2\nFirmware version: 6.40\n")
            .Write("/sys/class/tpm/tpm0/device/enabled", "1\n")
            .Write("/sys/class/tpm/tpm0/device/active", "0\n");
        auto host = platform::makeSnapshotHost(t.root);
        TTorvik_TPM tpm(nullptr, host.get());
        tpm.RefreshData();
        EXPECT_TRUE(tpm.DataAvailable());
        EXPECT_EQ(tpm.InterfaceVersion(), "1.2");
        EXPECT_EQ(tpm.Version(), "1.2");
        EXPECT_EQ(tpm.Manufacturer(), "IFX");
        EXPECT_EQ(tpm.ManufacturerVersion(), "6.40");
        EXPECT_TRUE(tpm.Enabled());
        EXPECT_FALSE(tpm.Activated());
    }
    // Replies that do not hold what they claim.
    std::vector<std::pair<uint32_t, uint32_t>> props;
    std::string bad = Tpm2Reply({{0x100, 1}, {0x102, 2}});
    EXPECT_TRUE(ParseTpm2Properties(bad, props));
    EXPECT_EQ(props.size(), 2u);
    // Cutting 4 bytes leaves 31: the fixed 19, one whole pair of 8 and half of another. The size
    // byte at offset 5 is corrected to match, but the count still says 2. The parser must return
    // the one whole pair, replacing the earlier result instead of adding to it.
    bad.resize(bad.size() - 4);
    bad[5] = static_cast<char>(bad.size());
    EXPECT_TRUE(ParseTpm2Properties(bad, props));
    EXPECT_EQ(props.size(), 1u);
    // Offset 9 is the lowest byte of the result code, which fills offsets 6 to 9.
    bad[9] = 1;  // an error code
    EXPECT_FALSE(ParseTpm2Properties(bad, props));
    EXPECT_FALSE(ParseTpm2Properties("short", props));
}

// The list of properties is there without a RefreshData. Names beyond those looked for do not fail
// the test.
TEST(Machine, SensorNamesOfThePublishedProperties)
{
    auto host = platform::makeSnapshotHost(EmptyMachine());
    TTorvik_Machine m(nullptr, host.get());
    std::vector<std::string> names;
    for (const auto& p : m.PublishedProperties())
        names.push_back(p.Name);
    for (const char* expected : {"MachineName", "SystemUpTime", "CapsLock", "Computer", "ThermalZones", "LiveData",
                                 "_About", "Name", "EvaluateThermalZones", "AdminRights"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}

// Each recorded meminfo file is paired with the output that the free tool gave for the same name.
// The other sources are written with the same values for every system, so the page and address
// checks have fixed answers.
TEST(Memory, CountersOfRealSystems)
{
    REQUIRE_SHARED_FIXTURES();
    const std::string dir = SharedFixtures() + "/proc_stat_meminfo/";
    int compared = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".meminfo")
            continue;
        const std::string name = e.path().stem().string();
        SCOPED_TRACE(name);
        TTree t("meminfo");
        t.Write("/proc/meminfo", ReadFileBytes(e.path().string()))
            .Write("/raw/memory.txt", "page_size=4096\nuser_address_max=140737488351231\n")
            .Write("/proc/sys/vm/mmap_min_addr", "65536\n")
            .Write("/proc/self/status", "Name:\tvintrel\nVmSize:\t  1048576 kB\n");
        auto host = platform::makeSnapshotHost(t.root);
        TTorvik_Memory m(nullptr, host.get());
        m.RefreshData();
        // free -b: total, available and swap
        const std::string tool = ReadFileBytes(dir + name + ".free.txt");
        // The search for the figures starts at the byte listing, so a "Mem:" line before it in the
        // file is not picked up. A file without that heading ends the test with an exception from
        // substr.
        const auto bytesLine = tool.substr(tool.find("# free -b"));
        uint64_t total = 0, used = 0, freeMem = 0, shared = 0, cache = 0, avail = 0, swapTotal = 0, swapUsed = 0,
                 swapFree = 0;
        const auto mem = bytesLine.find("Mem:");
        ASSERT_EQ(std::sscanf(bytesLine.c_str() + mem, "Mem: %lu %lu %lu %lu %lu %lu", &total, &used, &freeMem, &shared,
                              &cache, &avail),
                  6);
        ASSERT_EQ(std::sscanf(bytesLine.c_str() + bytesLine.find("Swap:"), "Swap: %lu %lu %lu", &swapTotal, &swapUsed,
                              &swapFree),
                  3);
        EXPECT_EQ(m.PhysicalTotal(), total);
        // Free memory is compared with the available column, not with the free column, which
        // leaves out reclaimable cache.
        EXPECT_EQ(m.PhysicalFree(), avail);
        EXPECT_EQ(m.PageFileTotal(), total + swapTotal);
        EXPECT_EQ(m.PageFileFree(), avail + swapFree);
        // The load is a rounded percentage: with 1000 in total and 250 available it is 75. The
        // 100.0 keeps the division out of integer arithmetic.
        EXPECT_EQ(m.MemoryLoad(), static_cast<uint32_t>(std::lround((total - avail) * 100.0 / total)));
        EXPECT_GT(m.LimitCommitCharge(), 0u);
        EXPECT_GT(m.CurrentCommitCharge(), 0u);
        EXPECT_EQ(m.LimitCommitCharge() % 4096, 0u);
        EXPECT_EQ(m.PageSize(), 4096u);
        EXPECT_EQ(m.AllocGranularity(), 4096u);
        EXPECT_EQ(m.MinAppAddress(), 65536u);
        EXPECT_EQ(m.MaxAppAddress(), 0x7FFFFFFFEFFFull);
        // The highest address is inclusive, so the range ends one byte later, at 0x7FFFFFFFF000,
        // and starts at the lowest address, 65536.
        EXPECT_EQ(m.VirtualTotal(), 0x7FFFFFFFF000ull - 65536);
        // VmSize is 1048576 kB, which is 1 << 30 bytes.
        EXPECT_EQ(m.VirtualFree(), m.VirtualTotal() - (1ull << 30));
        ++compared;
    }
    // Guards against a directory without matching files, which would otherwise pass without a
    // single comparison.
    EXPECT_GE(compared, 10);
}

// A refresh that finds no source must leave the earlier values alone; Clear is what sets them back
// to 0. The total of 1000 kB is stored as 1024000 bytes.
TEST(Memory, ValuesWhoseSourceIsGoneKeepTheirContent)
{
    TTree t("meminfo-parts");
    t.Write("/proc/meminfo", "MemTotal: 1000 kB\nMemFree: 0 kB\nMemAvailable: 0 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n");
    auto host = platform::makeSnapshotHost(t.root);
    TTorvik_Memory m(nullptr, host.get());
    m.RefreshData();
    // No commit figures and no page size here: those stay 0.
    EXPECT_EQ(m.LimitCommitCharge(), 0u);
    EXPECT_EQ(m.PagedPool(), 0u);
    EXPECT_EQ(m.PageSize(), 0u);
    EXPECT_EQ(m.MemoryLoad(), 100u);  // all memory in use
    EXPECT_EQ(m.PhysicalTotal(), 1024000u);
    // The file goes away between two refreshes of the same component, so what is left afterwards
    // can stem just from the first.
    fs::remove(t.root + "/proc/meminfo");
    m.RefreshData();
    EXPECT_EQ(m.PhysicalTotal(), 1024000u);
    EXPECT_TRUE(m.DataAvailable());
    m.Clear();
    EXPECT_EQ(m.PhysicalTotal(), 0u);
}

TEST(Machine, TheAggregateRefreshesTheMachineArea)
{
    auto host = platform::makeSnapshotHost(TestFixtures() + "/machines/vm-kvm-debian12");
    TTorvik_SystemInfo si(nullptr, host.get());
    si.RefreshData(kProgramScanObjects);
    EXPECT_TRUE(si.Machine().DataAvailable());
    // The decoder reports its data as available although it holds no structure, so this flag does
    // not tell whether a table was found.
    EXPECT_TRUE(si.Machine().SMBIOS().DataAvailable());
    EXPECT_EQ(si.Machine().SMBIOS().Reader().TableCount(), 0);  // the guest has no DMI at all
    EXPECT_EQ(si.Machine().MachineName(), host->os->hostName());
    EXPECT_EQ(si.Machine().User(), "root");
    EXPECT_TRUE(si.Machine().AdminRights());
    EXPECT_EQ(si.Machine().GetBIOSName(), "");
    EXPECT_TRUE(si.Memory().DataAvailable());
}
