#pragma once
// Replaying processor dumps: a temporary recorded machine holding only the
// dump (and, where a test wants them, a few more files).

#include <map>
#include <memory>
#include <string>

#include "engine/cpu/Zel_CPU.h"
#include "platform/Host.h"

struct TReplayedCPU {
    std::string dir;
    std::unique_ptr<platform::Host> host;
    std::unique_ptr<TTorvik_CPU> cpu;
    ~TReplayedCPU();
};

// A machine tree from `files` (path inside the tree -> content), refreshed.
std::unique_ptr<TReplayedCPU> ReplayMachine(const std::map<std::string, std::string>& files);
// A shared dump of /work/shared/fixtures/cpuid, by its file name.
std::unique_ptr<TReplayedCPU> ReplayDump(const std::string& dumpFile);
