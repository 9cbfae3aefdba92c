#pragma once
#include "platform/AudioSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxAudio final : public AudioSource {
public:
    explicit LinuxAudio(Context ctx) : ctx_(ctx) {}

private:
    [[maybe_unused]] Context ctx_;
};

}  // namespace platform::linuxhost
