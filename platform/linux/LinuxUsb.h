#pragma once
#include "platform/UsbSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxUsb final : public UsbSource {
public:
    explicit LinuxUsb(Context ctx) : ctx_(ctx) {}

private:
    [[maybe_unused]] Context ctx_;
};

}  // namespace platform::linuxhost
