#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

std::string SharedFixtures()
{
    const fs::path p(VINTREL_SHARED_FIXTURES);
    std::error_code ec;
    return fs::is_directory(p, ec) ? fs::canonical(p, ec).string() : std::string();
}

std::string TestFixtures() { return VINTREL_TEST_FIXTURES; }

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string MakeTempDir(const std::string& tag)
{
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("vintrel-test-" + tag + "-" + std::to_string(rd()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string UnpackUsbRecording(const std::string& name)
{
    const std::string base = SharedFixtures() + "/usb_sysfs_udev/" + name;
    std::error_code ec;
    if (SharedFixtures().empty() || !fs::exists(base + ".sys.tar.gz", ec))
        return {};
    const std::string root = MakeTempDir("usb-" + name);
    const std::string cmd = "tar -xzf '" + base + ".sys.tar.gz' -C '" + root + "'";
    if (std::system(cmd.c_str()) != 0) {
        fs::remove_all(root, ec);
        return {};
    }
    fs::create_directories(root + "/run/udev");
    fs::copy(base + ".run-udev-data", root + "/run/udev/data", fs::copy_options::recursive, ec);
    return root;
}

std::string RelinkedCopy(const std::string& tree)
{
    const std::string root = MakeTempDir("relinked");
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(tree, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path rel = fs::relative(it->path(), tree);
        const fs::path to = fs::path(root) / rel;
        if (it->is_symlink()) {
            fs::create_directories(to.parent_path());
            fs::copy_symlink(it->path(), to, ec);
        } else if (it->is_directory()) {
            fs::create_directories(to);
        } else if (it->is_regular_file()) {
            fs::create_directories(to.parent_path());
            const std::string bytes = ReadFileBytes(it->path().string());
            const bool link = bytes.size() < 4096 && bytes.rfind("../", 0) == 0 &&
                              bytes.find_first_of(std::string("\n\0", 2)) == std::string::npos;
            if (link)
                fs::create_symlink(bytes, to, ec);
            else
                fs::copy_file(it->path(), to, ec);
        }
    }
    return root;
}
