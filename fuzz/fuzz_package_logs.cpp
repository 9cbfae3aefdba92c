// The package manager's texts and the operating-system files the engine
// reads: history logs (plain and gzip), apt.conf, environment files,
// os-release, and the recorded pending and timer lists.
// seeds: tests/fixtures/apt tests/fixtures/apt/history tests/fixtures/apt/apt.conf.d
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/os/Zel_MUS.h"
#include "engine/os/Zel_OSFacts.h"
#include "engine/os/Zel_OSName.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/LinuxUpdates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string log = text;
    if (const auto inflated = platform::linuxhost::gunzip(text, 1u << 20))
        log = *inflated;
    for (const auto& r : ParseAptHistory(log, true))
        if (r.ResultCode < orcNotStarted || r.ResultCode > orcAborted)
            __builtin_trap();
    ParseAptConfig({{"fuzz", text}});
    ParseEnvironmentFile(text);
    OsReleaseDisplayName(ParseOsRelease(text), "x86_64");
    NormaliseOSName(text);
    const auto pending = platform::linuxhost::parsePendingPackages(text);
    for (const auto& p : pending.packages)
        PendingPackageRecord(p);
    TimersAsTasks(platform::linuxhost::parseTimerList(text));
    return 0;
}
