#pragma once
#include "platform/DevicesSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxDevices final : public DevicesSource {
public:
    explicit LinuxDevices(Context ctx) : ctx_(ctx) {}

private:
    [[maybe_unused]] Context ctx_;
};

}  // namespace platform::linuxhost
