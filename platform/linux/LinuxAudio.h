#pragma once
#include "platform/AudioSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

// ALSA's /proc/asound texts through the machine's files; the sound server
// through libpulse (PulseAudio or PipeWire's PulseAudio service), its
// answers recorded in raw/sound_server.txt.
class LinuxAudio final : public AudioSource {
public:
    explicit LinuxAudio(Context ctx) : ctx_(ctx), raw_(ctx, "sound_server.txt") {}
    SoundServerState soundServer() override;
    std::optional<std::string> soundCardFile(const std::string& name) override;
    std::vector<std::string> soundCardFiles(const std::string& folder) override;

private:
    Context ctx_;
    RawValues raw_;
};

}  // namespace platform::linuxhost
