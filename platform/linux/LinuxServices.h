#pragma once
#include "platform/ServicesSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxServices final : public ServicesSource {
public:
    explicit LinuxServices(Context ctx) : ctx_(ctx) {}

private:
    [[maybe_unused]] Context ctx_;
};

}  // namespace platform::linuxhost
