#pragma once
#include "platform/DisplaySource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxDisplay final : public DisplaySource {
public:
    explicit LinuxDisplay(Context ctx) : ctx_(ctx) {}

private:
    [[maybe_unused]] Context ctx_;
};

}  // namespace platform::linuxhost
