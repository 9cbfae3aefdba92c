#pragma once
#include <cstdint>
#include <optional>
#include <string>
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
};

}  // namespace platform
