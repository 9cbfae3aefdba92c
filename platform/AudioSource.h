#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A playback or capture endpoint of the sound server.
struct SoundEndpoint {
    std::string name;         // the server's name ("alsa_output.pci-0000_00_1f.3.analog-stereo")
    std::string description;  // what users see ("Built-in Audio Analog Stereo")
    std::string driver;       // the server module behind it
    int alsaCard = -1;        // the sound card it plays through, -1 for none
};

struct SoundServerState {
    bool running = false;
    std::string error;        // why there is no server, when there is none
    std::string serverName;   // "pulseaudio", "PulseAudio (on PipeWire 0.3.65)"
    std::string serverVersion;
    std::vector<SoundEndpoint> sinks;
    std::vector<SoundEndpoint> sources;  // monitors of sinks left out
};

// Raw values of the audio devices.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // The user's sound server (PulseAudio, or PipeWire through its PulseAudio
    // service); never started on demand.
    virtual SoundServerState soundServer() { return {}; }
    // A text of the kernel's sound-card information ("cards", "pcm",
    // "version", "card0/midi0"); nothing when absent.
    virtual std::optional<std::string> soundCardFile(const std::string& name) { return std::nullopt; }
    // The entries of that information folder or one of its card folders.
    virtual std::vector<std::string> soundCardFiles(const std::string& folder) { return {}; }
};

}  // namespace platform
