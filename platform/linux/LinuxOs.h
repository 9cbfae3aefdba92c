#pragma once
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

private:
    Context ctx_;
    RawValues session_;
};

}  // namespace platform::linuxhost
