#pragma once
#include "platform/UpdatesSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxUpdates final : public UpdatesSource {
public:
    explicit LinuxUpdates(Context ctx) : ctx_(ctx) {}

private:
    [[maybe_unused]] Context ctx_;
};

}  // namespace platform::linuxhost
