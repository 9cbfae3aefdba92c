#pragma once
#include "platform/WifiSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxWifi final : public WifiSource {
public:
    explicit LinuxWifi(Context ctx) : ctx_(ctx) {}

private:
    [[maybe_unused]] Context ctx_;
};

}  // namespace platform::linuxhost
