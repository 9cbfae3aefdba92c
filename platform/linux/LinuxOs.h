#pragma once
#include <map>

#include "platform/OsSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxOs final : public OsSource {
public:
    explicit LinuxOs(Context ctx) : ctx_(ctx), session_(ctx, "session.txt") {}
    std::optional<std::string> osReleaseText() override;
    std::string kernelRelease() override;
    std::string machineArchitecture() override;
    std::string hostName() override;
    std::vector<std::string> hostAddressesV4() override;
    SessionFacts sessionFacts() override;

    // ---- machine facts (firmware, machine and memory area)
    std::optional<uint64_t> millisecondsSinceBoot() override;
    std::optional<int64_t> bootTimeUnix() override;
    std::optional<int64_t> lastShutdownUnix() override;
    LockKeyStates lockKeys() override;
    DomainFacts domainFacts() override;
    ComputerFacts computerFacts() override;
    std::vector<ThermalZoneReading> thermalZones() override;

private:
    Context ctx_;
    RawValues session_;
    // ---- machine facts
    RawValues machineFacts_ {ctx_, "machine.txt"};
};

// The [global] section of a Samba configuration: lower-case key to value.
std::map<std::string, std::string> parseSambaGlobals(const std::string& text);

}  // namespace platform::linuxhost
