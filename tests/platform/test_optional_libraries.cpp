// The libraries opened at run time: each loader takes only a library with
// every function its area calls, the APT module is found from where the test
// binary lies and refuses what is not a module of this build, and first
// uses on several threads at once (the refresh's and the update worker's)
// all get the one library.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "platform/linux/LinuxUpdates.h"
#include "platform/linux/OptionalLibraries.h"
#include "platform/linux/RootFs.h"

using namespace platform::linuxhost;

namespace {

#ifdef VINTREL_HAVE_CUPS
// The expected answers follow the build: a loader compiled without its library must report false
// even where the library is installed.
constexpr bool kCups = true;
#else
constexpr bool kCups = false;
#endif
#ifdef VINTREL_HAVE_PULSE
constexpr bool kPulse = true;
#else
constexpr bool kPulse = false;
#endif

// Global because the pthread_atfork handler takes no argument, and atomic because a fork may come
// from another thread.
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
    // Each file goes to both loaders, so a complete library of one area must be refused by the
    // other.
    for (const auto& c : cases) {
        EXPECT_EQ(cupsLibraryComplete(c.file), c.cups) << c.file;
        EXPECT_EQ(pulseLibraryComplete(c.file), c.pulse) << c.file;
    }
    // Without a file name the loaders look for the library themselves, so a build with an area
    // expects its library on the test machine.
    EXPECT_EQ(cupsLibraryLoaded(), kCups);
    EXPECT_EQ(pulseLibraryLoaded(), kPulse);
}

TEST(OptionalLibraries, ServersThatMayAnswerAreFoundAsTheLibrariesFindThem)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;  // in the tree; "" is a socket
        std::map<std::string, std::string> env;
        int listeningPort;
        bool printers, sound;
    };
    // Lines commented out with ; and # and a key that names no server, so the file must count as
    // naming none.
    const char* kCommented = "; default-server =\n# default-server = tcp:x\nautospawn = no\n";
    // In the last two cases port 8631 listens: IPP_PORT=8631 makes a print server likely, while
    // IPP_PORT=x is no port and must not count. The last case also has a sound socket under
    // /run/user/7, but XDG_RUNTIME_DIR names /run/user/8, so that socket must not count either.
    const Case cases[] = {
        {"nothing", {{"etc/pulse/client.conf", kCommented}, {"etc/cups/cupsd.conf", "x"}}, {}, 0, false, false},
        {"the servers named", {}, {{"CUPS_SERVER", "printhost"}, {"PULSE_SERVER", "tcp:soundhost"}}, 0, true, true},
        {"cupsd and the sound server on their sockets",
         {{"run/cups/cups.sock", ""}, {"run/user/7/pulse/native", ""}},
         {{"XDG_RUNTIME_DIR", "/run/user/7"}},
         0,
         true,
         true},
        {"DNS-SD for network printers; the system-wide sound server",
         {{"var/run/avahi-daemon/socket", ""}, {"var/run/pulse/native", ""}},
         {},
         0,
         true,
         true},
        {"the user's client.conf files", {{"home/u/.cups/client.conf", "ServerName p\n"},
                                           {"home/u/.config/pulse/client.conf", "  default-server = tcp:x\n"}},
         {{"HOME", "/home/u"}}, 0, true, true},
        {"the server root's client.conf; a drop-in default-server",
         {{"srv/client.conf", "ServerName p\n"}, {"etc/pulse/client.conf.d/01-x.conf", "default-server=unix:/s\n"}},
         {{"CUPS_SERVERROOT", "/srv"}},
         0,
         true,
         true},
        {"cupsd on localhost's port, another one named; the old runtime folder",
         {{"home/u/.config/pulse/0123-runtime/native", ""}},
         {{"HOME", "/home/u"}, {"IPP_PORT", "8631"}},
         8631,
         true,
         true},
        {"a socket elsewhere than the runtime folder named",
         {{"run/user/7/pulse/native", ""}},
         {{"XDG_RUNTIME_DIR", "/run/user/8"}, {"IPP_PORT", "x"}},
         8631,
         false,
         false},
    };
    for (const auto& c : cases) {
        const std::string dir = MakeTempDir("servers");
        for (const auto& [path, text] : c.files) {
            if (!text.empty()) {
                WriteFileBytes(dir + "/" + path, text);
                continue;
            }
            // WriteFileBytes is used to make the folders; the file is then removed because bind
            // refuses a path that exists.
            WriteFileBytes(dir + "/" + path, "");
            ::unlink((dir + "/" + path).c_str());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a {};
            a.sun_family = AF_UNIX;
            const std::string where = dir + "/" + path;
            // sun_path is a fixed array, so a long temporary path must stop the test before
            // strcpy; the strict comparison leaves room for the ending NUL.
            ASSERT_LT(where.size(), sizeof a.sun_path) << where;
            std::strcpy(a.sun_path, where.c_str());
            // bind creates the socket file, which stays after close. Nobody listens on it, so the
            // functions under test have to go by the file being there.
            ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << where;
            ::close(fd);
        }
        RootFs tree(dir);
        // nullopt stands for an unset variable, so the real environment has no say here; the port
        // check below is likewise answered from the case, without a real port.
        const EnvLookup env = [&c](const char* name) -> std::optional<std::string> {
            const auto it = c.env.find(name);
            return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        const auto listening = [&c](int port) { return port == c.listeningPort; };
        EXPECT_EQ(printServerMayAnswer(tree, env, listening), c.printers) << c.what;
        EXPECT_EQ(soundServerMayAnswer(tree, env), c.sound) << c.what;
        std::filesystem::remove_all(dir);
    }
    // A port that refuses is not a server; one that accepts is.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the kernel choose a free one, which getsockname then reports.
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const int port = ntohs(a.sin_port);
    // No accept is needed: the kernel completes connections to a listening socket by itself, up to
    // the backlog.
    EXPECT_TRUE(loopbackPortListening(port));
    ::close(fd);
    EXPECT_FALSE(loopbackPortListening(port));
    EXPECT_FALSE(loopbackPortListening(0));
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
    // Handlers of pthread_atfork cannot be removed, so call_once keeps a repeated run from adding
    // another and counting each fork twice.
    std::call_once(counting, [] { pthread_atfork([] { ++gForks; }, nullptr, nullptr); });
    // Set to zero after the module is loaded, so just the forks of the calls below count.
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
    // Sized before any thread starts: each thread writes only its own element, so no lock is
    // needed as long as the vector does not grow. -1 is no possible result and shows a thread that
    // wrote nothing.
    std::vector<int> seen(8, -1);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i, &seen] {
            std::string error;
            if (i % 2 == 0) {
                // The other order: the module first.
                const bool apt = aptModule(error) != nullptr;
                // Bit 1 is CUPS, 2 is PulseAudio and 4 the APT module, so all three give 7 and the
                // first two alone 3. aptModule runs in a statement of its own because the operands
                // of | have no fixed order of evaluation.
                seen[i] = (pulseLibraryLoaded() ? 2 : 0) | (cupsLibraryLoaded() ? 1 : 0) | (apt ? 4 : 0);
                return;
            }
            seen[i] = (cupsLibraryLoaded() ? 1 : 0) | (pulseLibraryLoaded() ? 2 : 0) | (aptModule(error) ? 4 : 0);
        });
    for (auto& t : threads)
        t.join();
    std::string error;
    // Asked again after the joins, on one thread: this is the answer that each thread must have
    // seen.
    const int once = (cupsLibraryLoaded() ? 1 : 0) | (pulseLibraryLoaded() ? 2 : 0) | (aptModule(error) ? 4 : 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(seen[i], once) << "thread " << i;
}
