#pragma once
#include "platform/NetworkSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxNetwork final : public NetworkSource {
public:
    explicit LinuxNetwork(Context ctx) : ctx_(ctx) {}

private:
    [[maybe_unused]] Context ctx_;
};

}  // namespace platform::linuxhost
