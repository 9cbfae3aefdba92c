#pragma once
#include "platform/MemorySource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxMemory final : public MemorySource {
public:
    explicit LinuxMemory(Context ctx) : ctx_(ctx) {}

private:
    [[maybe_unused]] Context ctx_;
};

}  // namespace platform::linuxhost
