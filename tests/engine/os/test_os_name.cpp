/*
 * Checks how an operating system gets its displayed name and version. For Windows, a struct of raw
 * version values goes through one decoding function that picks the trusted version source, the
 * release, the edition and the architecture mark. For Linux, the os-release text is parsed and
 * then shortened by the same wording rules that the normalisation test covers. The last test runs
 * the whole path on a recorded machine, where data is there to read only after RefreshData.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/os/Zel_OS.h"
#include "engine/os/Zel_OSName.h"

namespace {

// Reported and NT versions are set alike, so compatibility mode stays off unless a test changes
// one of them. Tests start from this consistent state and alter single fields.
TWindowsVersionInputs Windows(uint32_t major, uint32_t minor, uint32_t build, uint8_t productType, bool x64,
                              std::optional<uint32_t> productInfo)
{
    TWindowsVersionInputs in;
    in.ReportedMajor = major;
    in.ReportedMinor = minor;
    in.ReportedBuild = build;
    in.HasNtVersionNumbers = true;
    in.NtMajor = major;
    in.NtMinor = minor;
    // The call sets flag bits above the build number.
    in.NtBuild = 0xF0000000u | build;
    in.ProductType = productType;
    // These are the Windows processor architecture codes: 9 is x64 and 0 is 32-bit x86.
    in.NativeArchitecture = x64 ? 9 : 0;
    // The flag tells product code 0, which has a table entry of its own, from a system where no
    // code was obtained.
    in.HasProductInfo = productInfo.has_value();
    in.ProductInfo = productInfo.value_or(0);
    return in;
}

}  // namespace

TEST(WindowsName, DecodingTable)
{
    // Versions 10.0 are told apart by build and by product type (1 workstation, 3 server). The
    // rows sit on the borders: workstation build 20000 is still Windows 10 and 20001 is 11, while
    // a server at 20000 is already 2022. An unknown major version must give an empty name, not a
    // guess.
    const struct {
        const char* row;
        TWindowsVersionInputs in;
        const char* name;
        TOSVersion os;
    } rows[] = {
        {"11 Pro", Windows(10, 0, 22631, 1, true, 48), "Windows 11 Pro x64", osWin11},
        {"10 Ent", Windows(10, 0, 19045, 1, true, 4), "Windows 10 Ent x64", osWin10},
        {"2019 DC", Windows(10, 0, 17763, 3, true, 8), "Windows Server 2019 Datacenter Full x64", os2K19},
        {"2022 Std", Windows(10, 0, 20348, 3, true, 7), "Windows Server 2022 Std Full x64", os2K22},
        {"w 20000", Windows(10, 0, 20000, 1, true, 48), "Windows 10 Pro x64", osWin10},
        {"w 20001", Windows(10, 0, 20001, 1, true, 48), "Windows 11 Pro x64", osWin11},
        {"server 20000", Windows(10, 0, 20000, 3, true, 7), "Windows Server 2022 Std Full x64", os2K22},
        {"server 26100", Windows(10, 0, 26100, 3, true, 8), "Windows Server 2025 Datacenter Full x64", os2K25},
        {"server 14393", Windows(10, 0, 14393, 3, true, 7), "Windows Server 2016 Std Full x64", os2K16},
        {"32-bit", Windows(10, 0, 19045, 1, false, 48), "Windows 10 Pro", osWin10},
        {"code 0", Windows(6, 1, 7601, 1, true, 0), "Windows 7 An unknown product x64", osSeven},
        {"8.1 server", Windows(6, 3, 9600, 3, true, 7), "Windows Server 2012 R2 Std Full x64", os2K12R2},
        {"unknown major", Windows(7, 0, 1, 1, true, 48), "", osUnknown},
    };
    for (const auto& r : rows) {
        const TWindowsName n = DecodeWindowsName(r.in);
        EXPECT_EQ(n.TrueWindowsName, r.name) << r.row;
        EXPECT_EQ(n.OS, r.os) << r.row;
    }
}

TEST(WindowsName, EditionFromSuiteMaskAndVersionNumbers)
{
    // A code outside the table falls back to the suite mask, leading space trimmed.
    TWindowsVersionInputs in = Windows(6, 1, 7601, 3, true, 500);
    // 0x80 is Datacenter and 0x2 Enterprise. The parts are joined in a fixed order that does not
    // follow the bit values, as the three-part case further down also shows: 0x400 comes before
    // 0x20.
    in.SuiteMask = 0x80 | 0x2;
    EXPECT_EQ(DecodeWindowsName(in).Edition, "Datacenter Enterprise");
    // Code 0 is in the table: the suite mask is not consulted.
    in = Windows(6, 1, 7601, 3, true, 0);
    in.SuiteMask = 0x80;
    EXPECT_EQ(DecodeWindowsName(in).Edition, "An unknown product");
    EXPECT_EQ(SuiteMaskEdition(0x40 | 0x400 | 0x20), "Embedded Web Edition Small Business");

    // Build keeps its low 16 bits; 23H2 replaces the registry's text.
    TWindowsName n = DecodeWindowsName(Windows(10, 0, 22631, 1, true, 48));
    EXPECT_EQ(n.TrueWindowsVersion, "10.0.22631");
    EXPECT_EQ(n.DisplayVersion, "23H2");
    EXPECT_EQ(n.Bits, 64);
    EXPECT_FALSE(n.CompatibilityMode);

    // Compatibility mode: the program is told 6.2.9200, the system is 10.0.19045.
    in = Windows(10, 0, 19045, 1, true, 48);
    // Only the reported numbers change. The NT numbers still say 10.0.19045, and that mismatch is
    // what signals compatibility mode.
    in.ReportedMajor = 6;
    in.ReportedMinor = 2;
    in.ReportedBuild = 9200;
    // Build 19045 has a listed display version, which must win over this text.
    in.RegistryDisplayVersion = "ignored";
    n = DecodeWindowsName(in);
    EXPECT_TRUE(n.CompatibilityMode);
    EXPECT_EQ(n.TrueWindowsName, "Windows 10 Pro x64");
    EXPECT_EQ(n.DisplayVersion, "22H2");

    // Without the NT call: kernel32's file version, the larger build; an
    // unlisted build keeps the registry's display version.
    in = Windows(10, 0, 17000, 1, true, 48);
    in.HasNtVersionNumbers = false;
    in.FileMajor = 10;
    in.FileMinor = 0;
    in.FileBuild = 17001;
    in.RegistryDisplayVersion = "1803x";
    n = DecodeWindowsName(in);
    EXPECT_EQ(n.TrueWindowsVersion, "10.0.17001");
    EXPECT_EQ(n.DisplayVersion, "1803x");
    // The reported build 17000 differs from the chosen 17001, and that alone sets the mode.
    EXPECT_TRUE(n.CompatibilityMode);
    // Build 0 everywhere: the Winlogon value.
    in.FileBuild = 0;
    // The struct carries over from the case above, so the NT call is still marked as absent and
    // its build must not be used.
    in.ReportedBuild = 0;
    in.WinlogonBuildNumber = 19044;
    EXPECT_EQ(DecodeWindowsName(in).TrueWindowsVersion, "10.0.19044");

    // Windows PE names itself.
    in.WinPEVersion = "10.0.26100.1";
    EXPECT_EQ(DecodeWindowsName(in).TrueWindowsName, "WinPE 10.0.26100.1");
}

TEST(WindowsName, FiveReleases)
{
    TWindowsVersionInputs in = Windows(5, 1, 2600, 1, false, std::nullopt);
    in.HasProductInfo = false;
    // Bit 0x200 marks the Home edition. It is cleared again before the Media Center case so that
    // the metric alone decides the edition there.
    in.SuiteMask = 0x200;
    EXPECT_EQ(DecodeWindowsName(in).TrueWindowsName, "Windows XP Home");
    in.SuiteMask = 0;
    in.MetricMediaCenter = 1;
    EXPECT_EQ(DecodeWindowsName(in).TrueWindowsName, "Windows XP Media Center");
    // XP x64 is a 5.2 workstation with the mark.
    in = Windows(5, 2, 3790, 1, true, std::nullopt);
    EXPECT_EQ(DecodeWindowsName(in).TrueWindowsName, "Windows XP Pro x64");
    EXPECT_EQ(DecodeWindowsName(in).OS, osXP);
    // 5.2 servers get no mark, even on x64.
    in = Windows(5, 2, 3790, 3, true, std::nullopt);
    // The R2 mark comes from a system metric, since version 5.2.3790 is the same with and without
    // it.
    in.MetricServerR2 = 1;
    in.SuiteMask = 0x2;
    EXPECT_EQ(DecodeWindowsName(in).TrueWindowsName, "Windows Server 2003 R2 Ent");
    in = Windows(5, 0, 2195, 3, false, std::nullopt);
    // With no suite bits a server of this age is simply called "Server".
    EXPECT_EQ(DecodeWindowsName(in).TrueWindowsName, "Windows 2000 Server");
}

TEST(WindowsName, Normalisation)
{
    // Words are matched without regard to case, but text that is not replaced keeps its own, as in
    // "windows 7 Pro". A trademark sign must leave a blank behind, or "Windows(TM)Vista" would
    // become one word. Runs of blanks are then reduced to one and the ends trimmed.
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"Microsoft® Windows Server(R) 2008 Standard Edition Service Pack 2", "Windows Server 2008 Std SP2"},
        {"windows seven PROFESSIONAL", "windows 7 Pro"},
        {"Windows(TM)Vista  enterprise", "Windows Vista Ent"},
        {"NULL Windows XP NULL", "Windows XP"},
        {"  Debian GNU/Linux 12 (bookworm)   x64 ", "Debian GNU/Linux 12 (bookworm) x64"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(NormaliseOSName(r.in), r.out) << r.in;
}

TEST(OsRelease, ShellQuotingAndDisplayName)
{
    // The backslashes are doubled for C++. The parser sees \" and \$ inside double quotes and has
    // to drop the backslash, as a shell would.
    const auto kv = ParseOsRelease(
        "# comment\nNAME=\"Red Hat Enterprise Linux\"\nPRETTY_NAME='Red Hat Enterprise Linux 9.3 (Plow)'\n"
        "VERSION_ID=9.3\nQUOTED=\"a \\\"b\\\" \\$c\"\nEMPTY=\n");
    EXPECT_EQ(kv.at("NAME"), "Red Hat Enterprise Linux");
    EXPECT_EQ(kv.at("VERSION_ID"), "9.3");
    EXPECT_EQ(kv.at("QUOTED"), "a \"b\" $c");
    EXPECT_EQ(kv.at("EMPTY"), "");
    // PRETTY_NAME is preferred over NAME and gets the usual shortening, so Enterprise becomes Ent.
    // Only x86_64 adds the x64 mark. The cases below step down to NAME and then to plain "Linux".
    EXPECT_EQ(OsReleaseDisplayName(kv, "x86_64"), "Red Hat Ent Linux 9.3 (Plow) x64");
    EXPECT_EQ(OsReleaseDisplayName(kv, "aarch64"), "Red Hat Ent Linux 9.3 (Plow)");
    EXPECT_EQ(OsReleaseDisplayName({{"NAME", "Arch Linux"}}, "x86_64"), "Arch Linux x64");
    EXPECT_EQ(OsReleaseDisplayName({}, "i686"), "Linux");
}

TEST(OperatingSystem, RecordedKvmGuest)
{
    auto host = platform::makeSnapshotHost(TestFixtures() + "/machines/vm-kvm-debian12");
    TTorvik_SystemInfo si(nullptr, host.get());
    // Asks for the operating system section only, which includes the time zone and locale read
    // below.
    si.RefreshData(ScanBit(soOS));
    const TTorvik_OperatingSystem& os = si.OS();
    EXPECT_TRUE(os.DataAvailable());
    EXPECT_EQ(os.TrueWindowsName(), "Debian GNU/Linux 12 (bookworm) x64");
    EXPECT_EQ(os.TrueWindowsVersion(), "6.18.44-fc-v3296");
    // The three numbers are cut from the kernel release 6.18.44-fc-v3296, and the suffix after the
    // third is ignored.
    EXPECT_EQ(os.MajorVersion(), 6u);
    EXPECT_EQ(os.MinorVersion(), 18u);
    EXPECT_EQ(os.BuildNumber(), 44u);
    // The enumeration names Windows releases, so a Linux system stays unknown here although its
    // name is known.
    EXPECT_EQ(os.OS(), osUnknown);
    EXPECT_EQ(os.Bits(), 64);
    EXPECT_FALSE(os.CompatibilityMode());
    EXPECT_EQ(os.DisplayVersion(), "12");
    EXPECT_EQ(os.ReleaseId(), "bookworm");
    EXPECT_TRUE(os.TimeZone().DataAvailable());
    EXPECT_EQ(os.TimeZone().ZoneId(), "Etc/UTC");
    EXPECT_EQ(os.TimeZone().Bias(), 0);
    EXPECT_EQ(os.LocaleInfo().LocaleName(), "C.UTF-8");
    EXPECT_EQ(os.LocaleInfo().DateFormat(), "%m/%d/%y");
    // The C locale names no language; its rows say what it is.
    EXPECT_EQ(os.LocaleInfo().Language(), "C (POSIX)");
    EXPECT_EQ(os.LocaleInfo().Format(), "C (POSIX)");
    // Both spellings of the codeset, UTF-8 and utf8, must be accepted.
    for (const char* name : {"C", "POSIX", "C.UTF-8", "C.utf8", ""})
        EXPECT_TRUE(IsPosixLocaleName(name)) << name;
    // A bare word such as "Chinese" has no country or codeset but is still a real language, so a
    // short name alone must not be taken for the C locale.
    for (const char* name : {"de_DE.UTF-8", "en_US", "Chinese"})
        EXPECT_FALSE(IsPosixLocaleName(name)) << name;
    // An image-built root file system has no believable birth time.
    EXPECT_EQ(os.InstallDate(), 0);
}
