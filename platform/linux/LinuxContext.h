#pragma once
// What every live Linux source gets: the machine's files, whether it replays a
// recording, and the recorder while recording. Values that are not files are
// kept as small key=value files under raw/ (see RawValues).

#include <map>
#include <mutex>
#include <string>

#include "platform/Files.h"

namespace platform::linuxhost {

struct Context {
    FileReader& files;
    bool replay = false;
    Recorder* recorder = nullptr;
};

// One raw/<name> key=value file: read from a recording, or written while
// recording, value by value.
class RawValues {
public:
    RawValues(Context ctx, std::string name) : ctx_(ctx), name_(std::move(name)) {}
    // The recorded value, or nothing (replay only).
    std::optional<std::string> get(const std::string& key);
    // Remembers a live value so that the recording holds it.
    void put(const std::string& key, const std::string& value);

private:
    Context ctx_;
    std::string name_;
    std::mutex mutex_;
    bool loaded_ = false;
    std::map<std::string, std::string> values_;
};

}  // namespace platform::linuxhost
