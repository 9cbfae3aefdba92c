/*
 * Scans the project's C++ sources as plain text and fails on lines that break a layering rule.
 * Each test passes folder names and a regular expression to one helper, which returns the
 * offending lines as "path:line: text". Every hit becomes a failure of its own, so one run lists
 * them all.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Lines of the sources under `folder` that match `pattern`.
std::vector<std::string> Matches(const std::string& folder, const std::regex& pattern)
{
    std::vector<std::string> hits;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(VINTREL_SOURCE_DIR) / folder)) {
        const std::string ext = e.path().extension().string();
        if (ext != ".cpp" && ext != ".h")
            continue;
        const std::string rel = fs::relative(e.path(), VINTREL_SOURCE_DIR).string();
        // rfind with position 0 can match only at the very start, so this tests for a prefix of
        // the path relative to the source root.
        if (rel.rfind("platform/linux/", 0) == 0)
            continue;
        std::istringstream in(ReadFileBytes(e.path().string()));
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            ++n;
            std::smatch m;
            // Comments may name a path as an example.
            const auto comment = line.find("//");
            // Only the first match in a line is compared with the comment's position: a hit before
            // the slashes counts, one after them does not.
            if (std::regex_search(line, m, pattern) &&
                (comment == std::string::npos || static_cast<std::size_t>(m.position(0)) < comment))
                hits.push_back(rel + ":" + std::to_string(n) + ": " + line);
        }
    }
    return hits;
}

}  // namespace

// System paths live in platform/linux only; the engine decodes what it is given.
TEST(Layering, NoSystemPathOutsideTheLinuxBackend)
{
    const std::regex path(R"re("/(sys|proc|etc|run|dev|var|usr|lib|boot)/)re");
    for (const char* folder : {"engine", "platform"})
        for (const auto& hit : Matches(folder, path))
            ADD_FAILURE() << hit;
}

TEST(Layering, EngineAndPlatformDoNotUseQt)
{
    // The name may end at a slash, so <QString> and <QtCore/QString> both match.
    const std::regex qt(R"re(#\s*include\s*[<"]Q[A-Za-z]*[>"/])re");
    for (const char* folder : {"engine", "platform", "i18n"})
        for (const auto& hit : Matches(folder, qt))
            ADD_FAILURE() << hit;
}
