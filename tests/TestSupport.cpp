/*
 * Builds temporary folder trees from fixtures and runs real cupsd and pulseaudio processes for
 * tests that need a live server. Both server classes work alike: Start makes a folder, forks the
 * daemon into it, points the client's environment variable at the new socket and polls until the
 * server is up or has ended. The destructor stops the child, puts the variable back and removes
 * the folder. The variable belongs to the whole test process, so clients called anywhere in it
 * reach the private server meanwhile.
 */
#include "TestSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string SharedFixtures()
{
    const fs::path p(VINTREL_SHARED_FIXTURES);
    std::error_code ec;
    // The error_code overload makes a missing folder give false instead of throwing, which callers
    // see as an empty string.
    return fs::is_directory(p, ec) ? fs::canonical(p, ec).string() : std::string();
}

std::string TestFixtures() { return VINTREL_TEST_FIXTURES; }

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened adds nothing here, so the caller gets an empty string, the same
    // as for an empty file.
    s << in.rdbuf();
    return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    // An ofstream creates no folders, so the parents are made first.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string MakeTempDir(const std::string& tag)
{
    std::random_device rd;
    // The random number keeps tests that run in parallel with the same tag out of each other's
    // folders.
    const fs::path dir = fs::temp_directory_path() / ("vintrel-test-" + tag + "-" + std::to_string(rd()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string UnpackUsbRecording(const std::string& name)
{
    const std::string base = SharedFixtures() + "/usb_sysfs_udev/" + name;
    std::error_code ec;
    // Checked before the temporary folder is made, so this early return leaves nothing to remove.
    if (SharedFixtures().empty() || !fs::exists(base + ".sys.tar.gz", ec))
        return {};
    const std::string root = MakeTempDir("usb-" + name);
    const std::string cmd = "tar -xzf '" + base + ".sys.tar.gz' -C '" + root + "'";
    // The status is also non-zero when the shell finds no tar. Whatever was unpacked by then is
    // removed, and the caller gets an empty path.
    if (std::system(cmd.c_str()) != 0) {
        fs::remove_all(root, ec);
        return {};
    }
    // The copy below does not create the parents of its target, so run/udev has to exist first.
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
            // A stored link is a short text that starts with "../" and has no newline or NUL: the
            // 13 bytes "../../bus/usb" become a link, while "../x" with a newline after it stays a
            // file. The explicit length 2 keeps the NUL in the searched set, as a plain literal
            // would end before it.
            const bool link = bytes.size() < 4096 && bytes.rfind("../", 0) == 0 &&
                              bytes.find_first_of(std::string("\n\0", 2)) == std::string::npos;
            // The target is written as it stands and need not exist yet, so a link may be made
            // before the entry it points to is copied.
            if (link)
                fs::create_symlink(bytes, to, ec);
            else
                fs::copy_file(it->path(), to, ec);
        }
    }
    return root;
}

PrivateCupsd::PrivateCupsd() = default;

PrivateCupsd::~PrivateCupsd()
{
    // Start leaves -1 here when it has already reaped the child. The test matters because kill
    // with -1 would signal every process this user may signal. Waiting for the child's end comes
    // before the folder is removed, since the server writes its logs and spool there.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (hadServer_)
        ::setenv("CUPS_SERVER", oldServer_.c_str(), 1);
    else
        ::unsetenv("CUPS_SERVER");
    // With an error_code a failed removal is ignored rather than thrown out of the destructor.
    std::error_code ec;
    if (!dir_.empty())
        fs::remove_all(dir_, ec);
}

bool PrivateCupsd::Start(std::string& why)
{
    const char* candidates[] = {"/usr/sbin/cupsd", "/sbin/cupsd"};
    std::string cupsd;
    // The loop does not stop at a match, so /sbin/cupsd wins when both can be run.
    for (const char* c : candidates)
        if (::access(c, X_OK) == 0)
            cupsd = c;
    if (cupsd.empty()) {
        why = "cupsd is not installed (Debian package cups-daemon)";
        return false;
    }
    dir_ = MakeTempDir("cupsd");
    // The server drops to "lp" for its helpers; they must reach the folders.
    fs::permissions(dir_, fs::perms::all);
    for (const char* sub : {"etc", "spool", "tmp", "cache", "run", "log"}) {
        fs::create_directories(dir_ + "/" + sub);
        fs::permissions(dir_ + "/" + sub, fs::perms::all);
    }
    // The same path goes into the Listen line, CUPS_SERVER and the commands of Admin, so it is
    // fixed before any of them.
    socket_ = dir_ + "/run/cups.sock";
    // The server listens on this socket alone and asks for no login, so Admin can change printers
    // without a password prompt.
    WriteFileBytes(dir_ + "/etc/cupsd.conf",
                   "Listen " + socket_ + "\nWebInterface No\nBrowsing No\nLogLevel warn\n"
                   "DefaultAuthType None\n<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                   "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n</Policy>\n");
    // What the server writes is directed into the temporary folder, while its helper programs and
    // data come from the installed package.
    WriteFileBytes(dir_ + "/etc/cups-files.conf",
                   "ServerRoot " + dir_ + "/etc\nRequestRoot " + dir_ + "/spool\nTempDir " + dir_ +
                       "/tmp\nCacheDir " + dir_ + "/cache\nStateDir " + dir_ + "/run\nServerBin /usr/lib/cups\n"
                       "DataDir /usr/share/cups\nAccessLog " + dir_ + "/log/access_log\nErrorLog " + dir_ +
                       "/log/error_log\nPageLog " + dir_ + "/log/page_log\nFileDevice Yes\n"
                       "SystemGroup root lpadmin\n");
    const pid_t pid = ::fork();
    // The -f option keeps cupsd in the foreground, so the forked pid is the server itself and can
    // be signalled and waited for. If exec fails, _exit ends the child without running the test
    // program's exit handlers or flushing its copied buffers.
    if (pid == 0) {
        const std::string conf = dir_ + "/etc/cupsd.conf", files = dir_ + "/etc/cups-files.conf";
        ::execl(cupsd.c_str(), "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pid_ = pid;
    if (const char* old = ::getenv("CUPS_SERVER")) {
        hadServer_ = true;
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned.
        oldServer_ = old;
    }
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    // Ready once its socket answers a query; at most 10 s.
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        // WNOHANG gives 0 while the server runs and its pid once it has ended. That call also
        // reaps it, so pid_ is reset to keep the destructor from signalling a number the system
        // may have given to another process.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why = "cupsd ended at start: " + ReadFileBytes(dir_ + "/log/error_log");
            return false;
        }
        // Looking for the socket first avoids starting a shell and lpstat in the rounds before it
        // exists.
        if (fs::exists(socket_) && Admin("lpstat -r"))
            return true;
        ::usleep(50000);
    }
    // The server may still be running here; pid_ keeps its number, so the destructor stops it.
    why = "cupsd did not answer on " + socket_;
    return false;
}

bool PrivateCupsd::Admin(const std::string& arguments)
{
    // The text starts with the program's name, as in "lpstat -r", and goes through the shell.
    // Output is appended, so admin_log collects that of all commands so far.
    const std::string cmd = "CUPS_SERVER='" + socket_ + "' " + arguments + " >>'" + dir_ + "/log/admin_log' 2>&1";
    const bool ok = std::system(cmd.c_str()) == 0;
    // Setting the variable to any value turns this on. The print shows the whole log, earlier
    // commands included.
    if (!ok && ::getenv("VINTREL_TEST_VERBOSE"))
        std::fprintf(stderr, "%s failed:\n%s\n", arguments.c_str(), ReadFileBytes(dir_ + "/log/admin_log").c_str());
    return ok;
}

PrivateSoundServer::~PrivateSoundServer()
{
    // Stopped and reaped before its folder goes, as the daemon keeps its state and log there.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (hadServer_)
        ::setenv("PULSE_SERVER", oldServer_.c_str(), 1);
    else
        ::unsetenv("PULSE_SERVER");
    std::error_code ec;
    if (!dir_.empty())
        fs::remove_all(dir_, ec);
}

bool PrivateSoundServer::Start(std::string& why)
{
    const std::string daemon = "/usr/bin/pulseaudio";
    if (::access(daemon.c_str(), X_OK) != 0) {
        why = "pulseaudio is not installed (Debian package pulseaudio)";
        return false;
    }
    dir_ = MakeTempDir("pulse");
    const std::string socket = dir_ + "/native";
    const pid_t pid = ::fork();
    // These changes touch the child's copy of the environment, so the test process keeps its own
    // HOME and session.
    if (pid == 0) {
        // Its own folders, never the user's session; root is allowed with
        // --system=false when the runtime folder is its own.
        ::setenv("HOME", dir_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        ::setenv("PULSE_RUNTIME_PATH", dir_.c_str(), 1);
        ::setenv("PULSE_STATE_PATH", dir_.c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::unsetenv("DISPLAY");
        const std::string native = "module-native-protocol-unix socket=" + socket + " auth-anonymous=1";
        // No shell reads this string: the quotes reach PulseAudio, which needs them to keep the
        // space in the description.
        const std::string sink = "module-null-sink sink_name=vintrel_sink sink_properties='device.description=\"Test Speakers\"'";
        const std::string source = "module-null-source source_name=vintrel_source description='Test Microphone'";
        const std::string log = dir_ + "/log";
        // Start quotes this file when the daemon ends early. The daemon is started even if the log
        // cannot be opened.
        if (FILE* f = std::freopen(log.c_str(), "w", stderr))
            (void)f;
        ::execl(daemon.c_str(), "pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "-n",
                "--use-pid-file=no", "--log-target=stderr", "--disallow-exit", "--disallow-module-loading",
                // The socket last: once it exists the sink and source are there.
                ("--load=" + sink).c_str(), ("--load=" + source).c_str(), ("--load=" + native).c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pid_ = pid;
    if (const char* old = ::getenv("PULSE_SERVER")) {
        hadServer_ = true;
        oldServer_ = old;
    }
    ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    // 200 rounds of 50 ms give the daemon about 10 s.
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why = "pulseaudio ended at start: " + ReadFileBytes(dir_ + "/log");
            return false;
        }
        // The socket's presence is enough here, with no query as for cupsd, because its module is
        // loaded after the sink and source.
        if (fs::exists(socket))
            return true;
        ::usleep(50000);
    }
    why = "pulseaudio made no socket in " + dir_;
    return false;
}
