#include "TestSupport.h"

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
