#pragma once
#include "platform/FirmwareSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxFirmware final : public FirmwareSource {
public:
    explicit LinuxFirmware(Context ctx) : ctx_(ctx) {}
    std::optional<std::string> dmiField(const std::string& name) override;

private:
    Context ctx_;
};

}  // namespace platform::linuxhost
