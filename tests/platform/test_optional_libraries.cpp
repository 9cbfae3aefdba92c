// The libraries opened at run time: each loader takes only a library with
// every function its area calls, the APT module is found from where the test
// binary lies and refuses what is not a module of this build, and first
// uses on several threads at once (the refresh's and the update worker's)
// all get the one library.

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "platform/linux/LinuxUpdates.h"
#include "platform/linux/OptionalLibraries.h"

using namespace platform::linuxhost;

namespace {

#ifdef VINTREL_HAVE_CUPS
constexpr bool kCups = true;
#else
constexpr bool kCups = false;
#endif
#ifdef VINTREL_HAVE_PULSE
constexpr bool kPulse = true;
#else
constexpr bool kPulse = false;
#endif

std::atomic<int> gForks {0};

}  // namespace

TEST(OptionalLibraries, OnlyALibraryWithEveryFunctionIsTaken)
{
    struct Case {
        const char* file;
        bool cups, pulse;
    };
    const Case cases[] = {
        {"libvintrel-absent.so.0", false, false},
        // Opens, but has none of the functions.
        {"libc.so.6", false, false},
        {"libcups.so.2", kCups, false},
        {"libpulse.so.0", false, kPulse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cupsLibraryComplete(c.file), c.cups) << c.file;
        EXPECT_EQ(pulseLibraryComplete(c.file), c.pulse) << c.file;
    }
    EXPECT_EQ(cupsLibraryLoaded(), kCups);
    EXPECT_EQ(pulseLibraryLoaded(), kPulse);
}

TEST(OptionalLibraries, AptModuleFoundFromTheTestBinaryAndAnswers)
{
#ifndef VINTREL_HAVE_APT
    GTEST_SKIP() << "skipped: built without libapt-pkg";
#else
    std::string error;
    const AptModuleTable* apt = aptModule(error);
    ASSERT_NE(apt, nullptr) << error;
    // The answer comes without starting a process: the library would run dpkg
    // from the update worker while other threads hold locks a child needs.
    static std::once_flag counting;
    std::call_once(counting, [] { pthread_atfork([] { ++gForks; }, nullptr, nullptr); });
    gForks = 0;
    ASSERT_TRUE(aptAvailable(error)) << error;
    const platform::PendingPackages pending = aptPendingPackages();
    EXPECT_TRUE(pending.ok) << pending.error;
    EXPECT_EQ(gForks.load(), 0);
    for (const auto& p : pending.packages) {
        EXPECT_FALSE(p.name.empty());
        EXPECT_NE(p.currentVersion, p.candidateVersion) << p.name;
    }
#endif
}

TEST(OptionalLibraries, AptModuleRefusesWhatIsNotOneOfThisBuild)
{
    const std::string dir = MakeTempDir("apt-module");
    WriteFileBytes(dir + "/vintrel-apt.so", "not a shared object\n");
    struct Case {
        std::string file;
        const char* reason;
    };
    const Case cases[] = {
        {dir + "/absent/vintrel-apt.so", "could not be loaded"},
        {dir + "/vintrel-apt.so", "could not be loaded"},
        // A shared object without the entry point.
        {"libc.so.6", "is not a module of this program"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(loadAptModule(c.file, error), nullptr) << c.file;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.file << ": " << error;
    }
    // The folders are those of the running program, never the current one.
    for (const auto& folder : privateModuleFolders("/opt/x/bin"))
        EXPECT_EQ(folder.rfind("/opt/x/bin/", 0), 0u) << folder;
}

TEST(OptionalLibraries, FirstUsesOnSeveralThreads)
{
    std::vector<std::thread> threads;
    std::vector<int> seen(8, -1);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i, &seen] {
            std::string error;
            if (i % 2 == 0) {
                // The other order: the module first.
                const bool apt = aptModule(error) != nullptr;
                seen[i] = (pulseLibraryLoaded() ? 2 : 0) | (cupsLibraryLoaded() ? 1 : 0) | (apt ? 4 : 0);
                return;
            }
            seen[i] = (cupsLibraryLoaded() ? 1 : 0) | (pulseLibraryLoaded() ? 2 : 0) | (aptModule(error) ? 4 : 0);
        });
    for (auto& t : threads)
        t.join();
    std::string error;
    const int once = (cupsLibraryLoaded() ? 1 : 0) | (pulseLibraryLoaded() ? 2 : 0) | (aptModule(error) ? 4 : 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(seen[i], once) << "thread " << i;
}
