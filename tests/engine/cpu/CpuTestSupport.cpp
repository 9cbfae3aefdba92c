/*
 * Writes the given files into a temporary recorded machine, refreshes a processor component over
 * it, and removes the tree when the result goes away.
 */
#include "CpuTestSupport.h"

#include <filesystem>

#include "TestSupport.h"

TReplayedCPU::~TReplayedCPU()
{
    // The component was given a bare pointer to the host, so it goes first.
    cpu.reset();
    host.reset();
    if (!dir.empty())
        std::filesystem::remove_all(dir);
}

std::unique_ptr<TReplayedCPU> ReplayMachine(const std::map<std::string, std::string>& files)
{
    auto r = std::make_unique<TReplayedCPU>();
    r->dir = MakeTempDir("cpu");
    for (const auto& [path, content] : files)
        WriteFileBytes(r->dir + "/" + path, content);
    r->host = platform::makeSnapshotHost(r->dir);
    r->cpu = std::make_unique<TTorvik_CPU>(nullptr, r->host.get());
    r->cpu->RefreshData();
    return r;
}

std::unique_ptr<TReplayedCPU> ReplayDump(const std::string& dumpFile)
{
    return ReplayMachine({{"raw/cpuid.txt", ReadFileBytes(SharedFixtures() + "/cpuid/" + dumpFile)}});
}
