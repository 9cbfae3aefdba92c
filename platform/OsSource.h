#pragma once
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
};

}  // namespace platform
