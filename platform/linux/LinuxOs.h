#pragma once
#include <map>

#include "platform/OsSource.h"
#include "platform/linux/LinuxContext.h"
#include "platform/linux/SharedLookup.h"

namespace platform::linuxhost {

class LinuxOs final : public OsSource {
public:
    explicit LinuxOs(Context ctx)
        : ctx_(ctx), session_(ctx, "session.txt"), os_(ctx, "os.txt"), zone_(ctx, "timezone.txt"),
          locale_(ctx, "locale.txt")
    {
    }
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

    // ---- operating-system facts (Operating System page)
    std::optional<std::vector<std::pair<std::string, std::string>>> processEnvironment() override;
    std::optional<std::string> machineEnvironmentText() override;
    TimeZoneFacts timeZone() override;
    LocaleFacts userLocale() override;
    std::optional<std::vector<PowerSupply>> powerSupplies() override;
    InstallDateFacts installDate() override;
    SystemFolders systemFolders() override;
    std::vector<std::string> userGroups() override;
    AccessControlFacts accessControl() override;
    FirewallFiles firewallFiles() override;
    std::vector<RuntimeFramework> dotnetRuntimes() override;
    std::optional<std::string> powerShellVersion() override;
    WebBrowserFacts defaultWebBrowser() override;

private:
    std::string environmentValue(const std::string& name);

    Context ctx_;
    RawValues session_;
    // ---- machine facts
    RawValues machineFacts_ {ctx_, "machine.txt"};
    // ---- operating-system facts
    RawValues os_;
    RawValues zone_;
    RawValues locale_;
    // The host name's addresses, asked once for a refresh and its pages.
    SharedLookup<std::vector<std::string>> addresses_;
};

// The [global] section of a Samba configuration: lower-case key to value.
std::map<std::string, std::string> parseSambaGlobals(const std::string& text);

// The installation date from its candidates, in this order: the oldest time
// in the installer's log folder, the root file system's birth, the machine
// id's birth; times before 2000 (images built without a clock report 1970)
// or after `now` are no installation date.
InstallDateFacts chooseInstallDate(const std::vector<int64_t>& installerLogTimes, std::optional<int64_t> rootBirth,
                                   std::optional<int64_t> machineIdBirth, int64_t now);

}  // namespace platform::linuxhost
