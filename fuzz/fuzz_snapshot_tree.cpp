// The recorded-machine reader: a tree of files and links taken from the input
// (one entry per line: "f PATH", "d PATH" or "l PATH TARGET"), then reads of
// the paths of the last lines. Whatever the links say, nothing outside the
// tree may be reached: a canary file beside the tree must never be read.
// seeds: tests/fixtures/fuzz/snapshot_tree
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/linux/RootFs.h"

namespace fs = std::filesystem;

namespace {
const fs::path& Scratch()
{
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("vintrel-fuzz-tree-" + std::to_string(getpid()));
        fs::create_directories(d);
        std::ofstream(d / "canary") << "CANARY";
        return d;
    }();
    return dir;
}

bool Inside(const std::string& p) { return !p.empty() && p.find('\0') == std::string::npos && p.size() < 200; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path root = Scratch() / "root";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root, ec);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    std::vector<std::string> reads;
    int entries = 0;
    while (std::getline(in, line) && entries++ < 64) {
        std::istringstream words(line);
        std::string kind, path, target;
        words >> kind >> path >> target;
        if (!Inside(path))
            continue;
        const fs::path p = root / fs::path(path).relative_path();
        // Entries are made only inside the tree; a link's target may say anything.
        if (fs::path(path).lexically_normal().string().find("..") != std::string::npos)
            continue;
        if (kind == "f") {
            fs::create_directories(p.parent_path(), ec);
            std::ofstream(p) << "data";
        } else if (kind == "d") {
            fs::create_directories(p, ec);
        } else if (kind == "l" && Inside(target)) {
            fs::create_directories(p.parent_path(), ec);
            fs::create_symlink(target, p, ec);
        } else if (kind == "r") {
            reads.push_back(path);
        }
    }
    platform::linuxhost::RootFs files(root.string());
    for (const auto& r : reads) {
        if (const auto text = files.read(r, 64); text && *text == "CANARY")
            __builtin_trap();
        files.list(r);
        files.readLink(r);
        files.exists(r);
    }
    return 0;
}
