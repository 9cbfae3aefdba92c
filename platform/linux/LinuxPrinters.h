#pragma once
#include "platform/PrintersSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxPrinters final : public PrintersSource {
public:
    explicit LinuxPrinters(Context ctx) : ctx_(ctx) {}

private:
    [[maybe_unused]] Context ctx_;
};

}  // namespace platform::linuxhost
