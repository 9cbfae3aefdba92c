// The key=value files of a recorded machine's raw/ folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/RawText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto values = platform::parseKeyValues(std::string(reinterpret_cast<const char*>(data), size));
    // Writing the values out and reading them again gives the same values.
    if (platform::parseKeyValues(platform::formatKeyValues(values)) != values)
        __builtin_trap();
    return 0;
}
