#pragma once
#include "platform/DesktopSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxDesktop final : public DesktopSource {
public:
    explicit LinuxDesktop(Context ctx) : ctx_(ctx) {}

private:
    [[maybe_unused]] Context ctx_;
};

}  // namespace platform::linuxhost
