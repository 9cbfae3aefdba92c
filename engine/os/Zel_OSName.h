#pragma once
// Naming the running operating system: the Windows decoding from the version
// numbers, product type, suite mask and product code, the normalisation of a
// displayed name, and the os-release text of other systems.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

enum TOSVersion : int {
    osUnknown = 0,
    os2K,
    osXP,
    os2K3,
    osVista,
    os2K8,
    osSeven,
    os2K8R2,
    osWin8,
    os2K12,
    osBlue,
    os2K12R2,
    osWin10,
    os2K16,
    os2K19,
    osWin11,
    os2K22,
    os2K25,
};

enum TNtProductType : int { ptUnknown = 0, ptWorkStation, ptServer, ptAdvancedServer, ptDataCenter, ptWeb };

// The raw inputs of the Windows name decoding.
struct TWindowsVersionInputs {
    // The extended version query, as the program sees it (compatibility mode
    // may lower it).
    uint32_t ReportedMajor = 0, ReportedMinor = 0, ReportedBuild = 0;
    std::string CSD;
    uint16_t SuiteMask = 0;
    uint8_t ProductType = 0;  // 1 = workstation, 2 = domain controller, 3 = server
    uint16_t NativeArchitecture = 0;  // 9 = x64
    // RtlGetNtVersionNumbers, when exported; the build carries flag bits.
    bool HasNtVersionNumbers = false;
    uint32_t NtMajor = 0, NtMinor = 0, NtBuild = 0;
    // File version of kernel32.dll.
    uint32_t FileMajor = 0, FileMinor = 0, FileBuild = 0;
    std::optional<uint32_t> WinlogonBuildNumber;
    // GetProductInfo, when exported.
    bool HasProductInfo = false;
    uint32_t ProductInfo = 0;
    // System metrics 89 (R2), 88 (Starter), 86 (Tablet PC), 87 (Media Center).
    int MetricServerR2 = 0, MetricStarter = 0, MetricTabletPC = 0, MetricMediaCenter = 0;
    std::optional<std::string> WinPEVersion;
    std::string RegistryDisplayVersion;
    std::string RegistryProductType;  // "WinNT", "ServerNT", "LanmanNT"
};

struct TWindowsName {
    uint32_t TrueMajor = 0, TrueMinor = 0, TrueBuild = 0;
    std::string TrueWindowsVersion;
    std::string Name, Edition, Architecture;
    std::string TrueWindowsName;
    TOSVersion OS = osUnknown;
    bool CompatibilityMode = false;
    uint8_t Bits = 32;
    TNtProductType ProductType = ptUnknown;
    std::string DisplayVersion;
};

TWindowsName DecodeWindowsName(const TWindowsVersionInputs& in);

// The edition text of a product-info code; nothing for codes outside the table.
std::optional<std::string> ProductEditionText(uint32_t code);
// The edition built from the suite-mask bits.
std::string SuiteMaskEdition(uint16_t suiteMask);
// The release name of a Windows 10/11 build ("23H2"); nothing when unlisted.
std::optional<std::string> ReleaseNameOfBuild(uint32_t build);
// The displayed-name clean-up: abbreviations, removed marks, single spaces.
std::string NormaliseOSName(const std::string& joined);

// os-release: KEY=value lines with shell-style quoting.
std::map<std::string, std::string> ParseOsRelease(const std::string& text);
// The displayed name of a system described by os-release: PRETTY_NAME (else
// NAME, else "Linux") with the x64 mark on x86-64, normalised like the
// Windows name.
std::string OsReleaseDisplayName(const std::map<std::string, std::string>& osRelease,
                                 const std::string& machineArchitecture);
