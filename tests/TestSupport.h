#pragma once
// Shared helpers of the tests: fixture folders and temporary trees.

#include <string>

// The captured real data beside the checkout, or empty when it is absent.
std::string SharedFixtures();
// Our own recorded machines and small built cases.
std::string TestFixtures();
std::string ReadFileBytes(const std::string& path);
// A fresh empty folder under the system's temporary folder.
std::string MakeTempDir(const std::string& tag);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Skips the current test with a plain message when the shared corpus is absent.
#define REQUIRE_SHARED_FIXTURES()                                                          \
    do {                                                                                   \
        if (SharedFixtures().empty())                                                      \
            GTEST_SKIP() << "skipped: ../shared/fixtures is not beside the checkout";      \
    } while (0)

// A temporary machine tree made from a shared recording: the sysfs tarball of
// usb_sysfs_udev/<name>.sys.tar.gz (its links kept) with <name>.run-udev-data
// as run/udev/data. Empty when the corpus or tar is missing. Remove it after.
std::string UnpackUsbRecording(const std::string& name);
// A temporary copy of a shared tree whose links were stored as small files
// holding the link target ("../../bus/usb"): such files become links again.
std::string RelinkedCopy(const std::string& tree);

// A private printing server for one test: its own configuration, spool and
// socket in a temporary folder; CUPS_SERVER points at its socket while it
// lives. `Start` says why it could not start (no cupsd installed, ...).
class PrivateCupsd {
public:
    PrivateCupsd();
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;
    bool Start(std::string& why);
    // Runs lpadmin (or lpstat) against this server; true on success.
    bool Admin(const std::string& arguments);
    const std::string& Socket() const { return socket_; }

private:
    std::string dir_, socket_, oldServer_;
    bool hadServer_ = false;
    int pid_ = -1;
};

// A private sound server for one test: PulseAudio with its own runtime and
// state folder, a socket there, a null sink "Test Speakers" and a null source
// "Test Microphone"; PULSE_SERVER points at it while it lives.
class PrivateSoundServer {
public:
    PrivateSoundServer() = default;
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;
    bool Start(std::string& why);

private:
    std::string dir_, oldServer_;
    bool hadServer_ = false;
    int pid_ = -1;
};
