#pragma once

namespace platform {

// Raw values of the audio devices.
class AudioSource {
public:
    virtual ~AudioSource() = default;
};

}  // namespace platform
