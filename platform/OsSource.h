#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct SessionFacts {
    std::string processUser;  // name of the effective user of this process
    std::string userId;       // that user's numeric id as text
    std::string sessionUser;  // user of the login session, when the system tracks one
    bool remote = false;      // the session was opened from another machine
    bool administrator = false;
};

// ---- machine facts (firmware, machine and memory area)
struct LockKeyStates {
    std::optional<bool> capsLock, numLock, scrollLock;  // nothing when no keyboard tells
};
struct DomainFacts {
    bool member = false;  // joined to a directory domain
    std::string name;     // the domain, or the workgroup when not joined
};
struct ComputerFacts {
    bool acpi = false;            // the firmware describes the machine through ACPI
    std::string deviceTreeModel;  // the model of a device-tree machine
};
struct ThermalZoneReading {
    std::string name;
    int64_t milliCelsius = 0;
};

// ---- operating-system facts (Operating System page)
// The zone of the C library (TZ honoured).
struct TimeZoneFacts {
    bool available = false;
    std::string zoneId;        // "Europe/Berlin"; empty when TZ holds a bare rule
    std::string standardName;  // the abbreviation of standard time ("CET")
    std::string daylightName;
    int biasMinutes = 0;       // UTC = local standard time + bias
};

// The user's locale, as the C library resolves it from the environment.
struct LocaleFacts {
    bool available = false;
    std::string name;             // "de_DE.UTF-8"
    std::string languageName;     // in the language itself ("Deutsch")
    std::string countryName;      // in the language itself ("Deutschland")
    std::string englishLanguage;  // "German"
    std::string currencySymbol;   // "€"
    std::string dateFormat;       // strftime pattern of the date ("%d.%m.%Y")
    std::string timeFormat;       // strftime pattern of the time ("%T")
};

struct InstallDateFacts {
    std::optional<int64_t> unixSeconds;  // UTC
    std::string source;                  // what gave it, for the record
};

// Folders of the system and of the user; empty when unknown.
struct SystemFolders {
    std::string root;       // where the system is installed
    std::string system;     // the system's programs
    std::string temp;       // the temporary-files folder, with a trailing delimiter
    std::string home;
    std::string desktop;
    std::string documents;
    std::string config;     // per-user configuration
    std::string data;       // per-user data
};

// One power supply: its kernel properties without their POWER_SUPPLY_ prefix
// ("TYPE", "ONLINE", "CAPACITY", "STATUS", "ENERGY_NOW", ...).
struct PowerSupply {
    std::string name;
    std::map<std::string, std::string> properties;
};

// What the kernel says about the mandatory access control modules.
struct AccessControlFacts {
    std::optional<std::string> activeModules;  // comma-separated list of the active security modules
    std::optional<bool> apparmorEnabled;
    std::optional<int> selinuxEnforce;         // 1 enforcing, 0 permissive
};

// Configuration files of the firewall front ends; nullopt when absent.
struct FirewallFiles {
    std::optional<std::string> ufwConf;
    bool firewalldInstalled = false;
    bool nftablesConfigured = false;
};

struct RuntimeFramework {
    std::string name;                   // "Microsoft.NETCore.App"
    std::vector<std::string> versions;  // in ascending order
};

struct WebBrowserFacts {
    std::string desktopId;  // "firefox-esr.desktop"
    std::string name;       // the entry's Name ("Firefox ESR")
};

class OsSource {
public:
    virtual ~OsSource() = default;
    virtual std::optional<std::string> osReleaseText() = 0;  // os-release key=value text
    virtual std::string kernelRelease() = 0;
    virtual std::string machineArchitecture() = 0;           // "x86_64", "aarch64", ...
    virtual std::string hostName() = 0;
    // IPv4 addresses the host's own name resolves to, in resolver order, dotted.
    virtual std::vector<std::string> hostAddressesV4() = 0;
    virtual SessionFacts sessionFacts() = 0;

    // ---- machine facts (firmware, machine and memory area)
    // Milliseconds since the system started.
    virtual std::optional<uint64_t> millisecondsSinceBoot() { return std::nullopt; }
    // When the system started and when it last shut down in order, seconds
    // since 1970-01-01 UTC.
    virtual std::optional<int64_t> bootTimeUnix() { return std::nullopt; }
    virtual std::optional<int64_t> lastShutdownUnix() { return std::nullopt; }
    virtual LockKeyStates lockKeys() { return {}; }
    virtual DomainFacts domainFacts() { return {}; }
    virtual ComputerFacts computerFacts() { return {}; }
    virtual std::vector<ThermalZoneReading> thermalZones() { return {}; }

    // ---- operating-system facts (Operating System page), read when it is built

    // The variables of the running program, as they are; nothing when a
    // recording holds none.
    virtual std::optional<std::vector<std::pair<std::string, std::string>>> processEnvironment() = 0;
    // The machine-wide environment file, or nothing when there is none.
    virtual std::optional<std::string> machineEnvironmentText() = 0;
    virtual TimeZoneFacts timeZone() = 0;
    virtual LocaleFacts userLocale() = 0;
    // Nothing when the system has no power-supply information at all.
    virtual std::optional<std::vector<PowerSupply>> powerSupplies() = 0;
    virtual InstallDateFacts installDate() = 0;
    virtual SystemFolders systemFolders() = 0;
    // Names of the groups of the process's user.
    virtual std::vector<std::string> userGroups() = 0;
    virtual AccessControlFacts accessControl() = 0;
    virtual FirewallFiles firewallFiles() = 0;
    virtual std::vector<RuntimeFramework> dotnetRuntimes() = 0;
    virtual std::optional<std::string> powerShellVersion() = 0;
    virtual WebBrowserFacts defaultWebBrowser() = 0;
};

}  // namespace platform
