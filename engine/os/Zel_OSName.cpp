/*
 * Turns raw facts about the running system into a displayed name. On the Windows side
 * DecodeWindowsName settles the real version first, takes a provisional edition from the product
 * table or the suite mask, lets the version branch replace it, and joins the parts into one text.
 * On the os-release side ParseOsRelease builds a map and OsReleaseDisplayName picks the name from
 * it. Both paths end in NormaliseOSName, so they share one set of abbreviations. Nothing here
 * queries the system or keeps changing state; results depend on the arguments and constant tables.
 */
#include "engine/os/Zel_OSName.h"

#include <fmt/printf.h>

#include <algorithm>
#include <iterator>

#include "engine/core/TextUtils.h"
#include "platform/RawText.h"

namespace {

// The codes have gaps (42 is followed by 44), so a row is found by comparing Code and not by
// indexing with it.
struct TProductEdition {
    uint32_t Code;
    const char* Text;
};

// Code 0 has its own row, so a lookup of 0 succeeds. An absent code such as 43 gives no text,
// which sends DecodeWindowsName to the suite mask.
constexpr TProductEdition kProductEditions[] = {
    {0, "An unknown product"},
    {1, "Ultimate"},
    {2, "Home Basic"},
    {3, "Home Premium"},
    {4, "Enterprise"},
    {5, "Home Basic N"},
    {6, "Business"},
    {7, "Standard Full"},
    {8, "Datacenter Full"},
    {9, "Small Business"},
    {10, "Enterprise Full"},
    {11, "Starter"},
    {12, "Datacenter Core"},
    {13, "Standard Core"},
    {14, "Enterprise Core"},
    {15, "Enterprise for Itanium-based Systems"},
    {16, "Business N"},
    {17, "Web Server Full"},
    {18, "HPC Edition"},
    {19, "Windows Storage Server 2008 R2 Essentials"},
    {20, "Storage Server Express"},
    {21, "Storage Server Standard"},
    {22, "Storage Server Workgroup"},
    {23, "Storage Server Enterprise"},
    {24, "Essential Solutions"},
    {25, "Small Business Server Premium"},
    {26, "Home Premium N"},
    {27, "Enterprise N"},
    {28, "Ultimate N"},
    {29, "Web Server Core"},
    {30, "Windows Essential Business Server Management Server"},
    {31, "Windows Essential Business Server Security Server"},
    {32, "Windows Essential Business Server Messaging Server"},
    {33, "Foundation"},
    {34, "Windows Home Server 2011"},
    {35, "without Hyper-V for Windows Essential Server Solutions"},
    {36, "Standard without Hyper-V Full"},
    {37, "Datacenter without Hyper-V Full"},
    {38, "Enterprise without Hyper-V Full"},
    {39, "Datacenter without Hyper-V Core"},
    {40, "Standard without Hyper-V Core"},
    {41, "Enterprise without Hyper-V Core"},
    {42, "Microsoft Hyper-V Server"},
    {44, "Storage Server Standard (core installation)"},
    {45, "Storage Server Workgroup (core installation)"},
    {46, "Storage Server Enterprise (core installation)"},
    {47, "Starter N"},
    {48, "Professional"},
    {49, "Professional N"},
    {50, "Small Business Essentials"},
    {51, "SB Solutions"},
    {52, "Solutions Premium"},
    {53, "Solutions Premium (core installation)"},
    {54, "SB Solutions EM"},
    {55, "SB Solutions EM"},
    {56, "MultiPoint"},
    {59, "Essential Solution Management"},
    {60, "Essential Solution Additional"},
    {61, "Essential Solution Management SVC"},
    {62, "Essential Solution Additional SVC"},
    {63, "Small Business Server Premium (core installation)"},
    {64, "Server Hyper Core V"},
    {66, "Starter E"},
    {67, "Home Basic E"},
    {68, "Home Premium E"},
    {69, "Professional E"},
    {70, "Enterprise E"},
    {71, "Ultimate E"},
    {72, "Windows 10 Enterprise Evaluation"},
    {76, "Windows MultiPoint Server Standard (full installation)"},
    {77, "Windows MultiPoint Server Premium (full installation)"},
    {79, "Standard (evaluation installation)"},
    {80, "Server Datacenter (evaluation installation)"},
    {84, "Windows 10 Enterprise N Evaluation"},
    {95, "Storage Server Workgroup (evaluation installation)"},
    {96, "Storage Server Standard (evaluation installation)"},
    {98, "Home N"},
    {99, "Home China"},
    {100, "Home Single Language"},
    {101, "Home"},
    {103, "Professional with Media Center"},
    {104, "Mobile"},
    {121, "Education"},
    {122, "Education N"},
    {123, "Windows 10 IoT Core"},
    {125, "Windows 10 Enterprise 2015 LTSB"},
    {126, "Windows 10 Enterprise 2015 LTSB N"},
    {129, "Windows 10 Enterprise 2015 LTSB Evaluation"},
    {130, "Windows 10 Enterprise 2015 LTSB N Evaluation"},
    {131, "Windows 10 IoT Core Commercial"},
    {133, "Mobile Enterprise"},
    {145, "Server Datacenter, Semi-Annual Channel (core installation)"},
    {146, "Server Standard, Semi-Annual Channel (core installation)"},
    {161, "Windows 10 Pro for Workstations"},
    {162, "Windows 10 Pro for Workstations N"},
    {188, "Windows IoT Enterprise"},
    {191, "Windows IoT Enterprise LTSC"},
};

// Build must match exactly; a build between two rows is not rounded to the nearer one.
struct TReleaseName {
    uint32_t Build;
    const char* Name;
};

// A name can belong to two builds: 19045 and 22621 both give "22H2". The name alone therefore does
// not tell Windows 10 from Windows 11.
constexpr TReleaseName kReleaseNames[] = {
    {26100, "24H2"},       {22631, "23H2"},       {19045, "22H2"},       {22621, "22H2"},
    {19044, "21H2"},       {22000, "21H2"},       {19043, "21H1"},       {19042, "20H2"},
    {19041, "20H1"},       {18363, "19H2"},       {18362, "19H1"},       {17763, "Redstone 5"},
    {17134, "Redstone 4"}, {16299, "Redstone 3"}, {15063, "Redstone 2"}, {14393, "Redstone"},
    {10586, "Threshold 2"}, {10240, "Threshold"},
};

}  // namespace

// An unlisted code gives nullopt and not an empty string, so the caller can tell when to try
// another source.
std::optional<std::string> ProductEditionText(uint32_t code)
{
    for (const auto& e : kProductEditions)
        if (e.Code == code)
            return std::string(e.Text);
    return std::nullopt;
}

// Each set bit appends its words in the fixed order below, with a leading space that the final
// Trim removes from the front. A mask of 0x82 gives " Datacenter Enterprise" and so "Datacenter
// Enterprise"; a mask with none of these bits gives an empty string.
std::string SuiteMaskEdition(uint16_t suite)
{
    std::string edition;
    if (suite & 0x40)
        edition = "Embedded";
    if (suite & 0x400)
        edition += " Web Edition";
    if (suite & 0x4000)
        edition += " Compute Cluster";
    if (suite & 0x80)
        edition += " Datacenter";
    // Either bit is enough, and both together still add the words once.
    if (suite & (0x1 | 0x20))
        edition += " Small Business";
    if (suite & 0x2000)
        edition += " Storage Server";
    if (suite & 0x2)
        edition += " Enterprise";
    return Trim(edition);
}

std::optional<std::string> ReleaseNameOfBuild(uint32_t build)
{
    for (const auto& r : kReleaseNames)
        if (r.Build == build)
            return std::string(r.Name);
    return std::nullopt;
}

// The replacements run one after another over the whole text, each on the result of the one
// before. Removed words leave gaps, so the spaces are collapsed and the ends trimmed last:
// "Windows 7 Professional x64" becomes "Windows 7 Pro x64".
std::string NormaliseOSName(const std::string& joined)
{
    static const std::pair<const char*, const char*> kReplacements[] = {
        {"Service Pack ", "SP"}, {"Standard", "Std"}, {"Professional", "Pro"}, {"Enterprise", "Ent"},
        {"Edition", ""},         {"(R)", ""},         {"NULL", ""},           {"\xC2\xAE", ""},
        {"(TM)", " "},           {"Microsoft", ""},   {"Seven", "7"},
    };
    std::string s = joined;
    for (const auto& [from, to] : kReplacements)
        s = ReplaceAllNoCase(s, from, to);
    return Trim(CollapseSpaces(s));
}

// Fields that no branch sets keep their defaults, so an unrecognised version still returns its
// numbers, with an empty name and osUnknown.
TWindowsName DecodeWindowsName(const TWindowsVersionInputs& in)
{
    TWindowsName r;
    // True version numbers.
    uint32_t major, minor, build;
    // These numbers are preferred because the reported ones can be lowered by compatibility mode.
    // Masking keeps the low 16 bits of the build: 0xF0004A65 becomes 0x4A65, which is 19045.
    if (in.HasNtVersionNumbers) {
        major = in.NtMajor;
        minor = in.NtMinor;
        // The call sets flag bits above the build number.
        build = in.NtBuild != 0 ? (in.NtBuild & 0xFFFF) : 0;
    } else {
        major = in.FileMajor;
        minor = in.FileMinor;
        build = std::max(in.FileBuild, in.ReportedBuild);
    }
    // Zero means that no build was found yet. The Winlogon number is tried first, then the larger
    // of the file and reported builds. The file-version branch has already tried that maximum, so
    // the last step only matters after the Nt numbers.
    if (build == 0 && in.WinlogonBuildNumber)
        build = *in.WinlogonBuildNumber;
    if (build == 0)
        build = std::max(in.FileBuild, in.ReportedBuild);
    r.TrueMajor = major;
    r.TrueMinor = minor;
    r.TrueBuild = build;
    r.TrueWindowsVersion = fmt::sprintf("%d.%d.%d", major, minor, build);
    // The three numbers are compared as one text, so a difference in any of them sets the flag: a
    // true 10.0.19045 against a reported 6.2.9200 does.
    r.CompatibilityMode =
        !SameText(r.TrueWindowsVersion, fmt::sprintf("%d.%d.%d", in.ReportedMajor, in.ReportedMinor, in.ReportedBuild));
    const bool x64 = in.NativeArchitecture == 9;
    r.Bits = x64 ? 64 : 32;
    switch (in.ProductType) {
    case 1: r.ProductType = ptWorkStation; break;
    case 2: r.ProductType = ptAdvancedServer; break;
    case 3: r.ProductType = ptServer; break;
    // Any other value, such as the default 0, is settled by the registry text. If that matches
    // none of the three words, the type stays ptUnknown.
    default:
        if (SameText(in.RegistryProductType, "WinNT"))
            r.ProductType = ptWorkStation;
        else if (SameText(in.RegistryProductType, "ServerNT"))
            r.ProductType = ptServer;
        else if (SameText(in.RegistryProductType, "LanmanNT"))
            r.ProductType = ptAdvancedServer;
        break;
    }
    // The table wins over the registry: build 18363 gives "19H2" whatever the registry says. The
    // registry text is used for unlisted builds.
    r.DisplayVersion = ReleaseNameOfBuild(build).value_or(in.RegistryDisplayVersion);

    // Edition: the product table first, the suite mask when the code is unknown.
    std::optional<std::string> fromTable;
    // The flag must be checked first, because an unset ProductInfo is 0 and would match the
    // table's row for code 0.
    if (in.HasProductInfo)
        fromTable = ProductEditionText(in.ProductInfo);
    // This edition is provisional. The 5.x branches below may replace it, and an unrecognised
    // version clears it.
    std::string edition = fromTable ? *fromTable : SuiteMaskEdition(in.SuiteMask);

    const bool w = in.ProductType == 1;
    std::string name, arch;
    TOSVersion os = osUnknown;
    if (major == 10) {
        if (w) {
            // Windows 11 still has major version 10, so the build decides. The limit of 20000 lies
            // between the last listed Windows 10 build, 19045, and the first Windows 11 one,
            // 22000.
            name = build <= 20000 ? "Windows 10" : "Windows 11";
            os = build <= 20000 ? osWin10 : osWin11;
        } else if (build >= 26100) {
            // The server tests give only a lower limit and must run from newest to oldest. Build
            // 20348 fails the 26100 test and stops at 20000, giving Windows Server 2022.
            name = "Windows Server 2025";
            os = os2K25;
        } else if (build >= 20000) {
            name = "Windows Server 2022";
            os = os2K22;
        } else if (build >= 17763) {
            name = "Windows Server 2019";
            os = os2K19;
        } else {
            name = "Windows Server 2016";
            os = os2K16;
        }
        arch = x64 ? "x64" : "";
    } else if (major == 6 && minor <= 3) {
        // The minor version is the row index, so the rows must stay in the order 6.0 to 6.3 and
        // the "minor <= 3" test must match their number. A 6.1 server takes row 1, "Windows Server
        // 2008 R2".
        static const struct {
            const char* Workstation;
            TOSVersion WorkstationOS;
            const char* Server;
            TOSVersion ServerOS;
        } kSix[] = {
            {"Windows Vista", osVista, "Windows Server 2008", os2K8},
            {"Windows 7", osSeven, "Windows Server 2008 R2", os2K8R2},
            {"Windows 8", osWin8, "Windows Server 2012", os2K12},
            {"Windows 8.1", osBlue, "Windows Server 2012 R2", os2K12R2},
        };
        name = w ? kSix[minor].Workstation : kSix[minor].Server;
        os = w ? kSix[minor].WorkstationOS : kSix[minor].ServerOS;
        arch = x64 ? "x64" : "";
    } else if (major == 5 && minor == 0) {
        os = os2K;
        if (w) {
            name = "Windows 2000";
            // The server branch keeps the edition found earlier, so "Datacenter" from the suite
            // mask gives "Windows 2000 Server Datacenter".
            edition = "Professional";
        } else {
            name = "Windows 2000 Server";
        }
    } else if (major == 5 && minor == 1) {
        os = osXP;
        name = "Windows XP";
        edition = (in.SuiteMask & 0x200) ? "Home" : "Professional";
        // The metrics override the Home or Professional choice, and the first match wins: Starter,
        // then Tablet PC, then Media Center.
        if (in.MetricStarter >= 1)
            edition = "Starter";
        else if (in.MetricTabletPC > 0)
            edition = "Tablet PC";
        else if (in.MetricMediaCenter > 0)
            edition = "Media Center";
    } else if (major == 5 && minor == 2) {
        // Version 5.2 is shared by the x64 edition of Windows XP and the Server 2003 family, so
        // the product type and architecture are both needed to part them.
        if (w && x64) {
            os = osXP;
            name = "Windows XP";
            edition = "Professional";
            arch = "x64";
        } else {
            os = os2K3;
            if (in.MetricServerR2 >= 1)
                name = "Windows Server 2003 R2";
            else if (in.SuiteMask & 0x2000)
                name = "Windows Storage Server 2003";
            else if (in.SuiteMask & 0x8000)
                name = "Windows Home Server";
            else
                name = "Windows Server 2003";
        }
    } else {
        // With no name to attach it to, an edition would stand alone, so it is dropped.
        edition.clear();
    }
    r.Name = name;
    r.Edition = edition;
    r.Architecture = arch;
    r.OS = os;

    // WinPE replaces just the final text; Name, Edition and OS keep the values decoded above. An
    // empty name leaves TrueWindowsName empty.
    if (in.WinPEVersion) {
        r.TrueWindowsName = "WinPE " + *in.WinPEVersion;
    } else if (!name.empty()) {
        r.TrueWindowsName = NormaliseOSName(Trim(fmt::sprintf("%s %s %s", name, edition, arch)));
    }
    return r;
}

// Blank lines, comments and lines without a key are skipped, so a malformed line does not stop the
// rest from being read.
std::map<std::string, std::string> ParseOsRelease(const std::string& text)
{
    std::map<std::string, std::string> out;
    for (const auto& raw : platform::splitLines(text)) {
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        // The split is at the first '=', so any later one belongs to the value. A position of 0
        // means an empty key.
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string v = line.substr(eq + 1);
        // Shell quoting: '...' literal, "..." with \" \\ \$ \` escapes, and
        // backslash escapes outside quotes.
        std::string value;
        // Holds the open quote character, or 0 outside quotes. Quoted and plain stretches join
        // into one value: a'b'"c" gives abc. A quote left open runs to the end of the line.
        char quote = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const char c = v[i];
            if (quote == '\'') {
                if (c == '\'')
                    quote = 0;
                else
                    value += c;
            } else if (quote == '"') {
                // Here a backslash is dropped only before one of the four listed characters;
                // before an n, for example, both characters are kept.
                if (c == '"')
                    quote = 0;
                else if (c == '\\' && i + 1 < v.size() && std::string("\"\\$`").find(v[i + 1]) != std::string::npos)
                    value += v[++i];
                else
                    value += c;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '\\' && i + 1 < v.size()) {
                // Advancing i consumes the escaped character, so an escaped quote does not open a
                // quoted stretch.
                value += v[++i];
            } else {
                value += c;
            }
        }
        // When a key is repeated, the last line wins.
        out[key] = value;
    }
    return out;
}

std::string OsReleaseDisplayName(const std::map<std::string, std::string>& osRelease,
                                 const std::string& machineArchitecture)
{
    std::string name;
    for (const char* key : {"PRETTY_NAME", "NAME"}) {
        const auto it = osRelease.find(key);
        // A blank value counts as missing, so an empty PRETTY_NAME falls through to NAME.
        if (it != osRelease.end() && !Trim(it->second).empty()) {
            name = it->second;
            break;
        }
    }
    // os-release(5): a missing NAME defaults to "Linux".
    if (name.empty())
        name = "Linux";
    const std::string arch = machineArchitecture == "x86_64" ? "x64" : "";
    // The shared clean-up applies here too: a name of "Foo Enterprise" on x86_64 becomes "Foo Ent
    // x64". With no mark, Trim removes the trailing space.
    return NormaliseOSName(Trim(fmt::sprintf("%s %s", name, arch)));
}
