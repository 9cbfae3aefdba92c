// Decode time of an SMBIOS table: the structure walk alone, and the walk with
// the whole decoding pass of the SMBIOS component.
//
//   build/bench/bench_smbios [dump file] [rounds]
//
// Without arguments it takes the largest table of the shared corpus.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/firmware/Zel_SMBIOS.h"

namespace {

using Clock = std::chrono::steady_clock;

// The corpus folder is opened with an error code, so a missing one ends the loop at once and the
// result is an empty name, which main reports as no table. The strict comparison starts from size
// 0: an empty .bin file is passed over, and of two equally large tables the first one met stays.
std::string LargestCorpusTable()
{
    std::string best;
    std::uintmax_t size = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::string(VINTREL_SHARED_FIXTURES) + "/smbios", ec))
        if (e.path().extension() == ".bin" && e.file_size() > size) {
            size = e.file_size();
            best = e.path().string();
        }
    return best;
}

// Returns the times in ascending order, which Print relies on when it picks its figures by
// position.
template <typename F>
std::vector<double> Time(int rounds, F&& fn)
{
    std::vector<double> us;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        fn();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    return us;
}

// `us` must be sorted and not empty. With 2000 samples the median is element 1000 and p90 element
// 1800; a single sample serves as all three figures.
void Print(const char* what, const std::vector<double>& us)
{
    std::printf("%-34s median %9.1f us   min %9.1f us   p90 %9.1f us\n", what, us[us.size() / 2], us.front(),
                us[us.size() * 9 / 10]);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string file = argc > 1 ? argv[1] : LargestCorpusTable();
    // atoi gives 0 for text that is no number; the lower bound turns this into one round, so Print
    // gets at least one sample.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    std::ifstream in(file, std::ios::binary);
    if (file.empty() || !in) {
        std::fprintf(stderr, "no table: pass a dump file (the shared corpus was not found)\n");
        return 1;
    }
    const TBytes stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    auto host = platform::makeSnapshotHost(std::filesystem::temp_directory_path().string() + "/vintrel-bench-none");
    TTorvik_SMBIOS s(nullptr, host.get());
    s.Reader().LoadFromStream(stream);
    s.DecodeReader();
    std::printf("table %s\n  %zu bytes, version %s, %d structures, %d memory devices, %d slots, %d ports\n",
                file.c_str(), static_cast<std::size_t>(s.Reader().Size()), s.VersionString().c_str(),
                s.Reader().TableCount(), s.MemoryDeviceCount(), s.SystemSlotCount(), s.PortCount());

    TSMBIOS reader;
    Print("load + structure walk", Time(rounds, [&] { reader.LoadFromStream(stream); }));
    Print("load + walk + full decoding pass", Time(rounds, [&] {
              s.Clear();
              s.Reader().LoadFromStream(stream);
              s.DecodeReader();
          }));
    // Leaves out only the LoadFromStream of the measurement above, so the gap between the two
    // figures is the load and walk.
    Print("decoding pass of a loaded table", Time(rounds, [&] {
              s.Clear();
              s.DecodeReader();
          }));
    return 0;
}
