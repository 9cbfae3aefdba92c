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
