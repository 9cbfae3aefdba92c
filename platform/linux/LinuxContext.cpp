/*
 * Serves values that have no file of their own from one key=value text: get() parses the recorded
 * text once, on first use, and put() rewrites the whole text with each value, doing nothing
 * without a recorder.
 */
#include "platform/linux/LinuxContext.h"

#include "platform/RawText.h"

namespace platform::linuxhost {

std::optional<std::string> RawValues::get(const std::string& key)
{
    std::lock_guard lock(mutex_);
    if (!loaded_) {
        loaded_ = true;
        if (const auto text = ctx_.files.read("/raw/" + name_))
            values_ = parseKeyValues(*text);
    }
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

void RawValues::put(const std::string& key, const std::string& value)
{
    if (!ctx_.recorder)
        return;
    std::lock_guard lock(mutex_);
    values_[key] = value;
    ctx_.recorder->raw(name_, formatKeyValues(values_));
}

}  // namespace platform::linuxhost
