#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "TestSupport.h"
#include "platform/Host.h"
#include "platform/RawText.h"
#include "platform/linux/RootFs.h"

namespace fs = std::filesystem;
using platform::linuxhost::RootFs;
using platform::linuxhost::TreeRecorder;

TEST(RootFs, LinksInARecordedTreeStayInsideIt)
{
    const std::string root = MakeTempDir("root");
    WriteFileBytes(root + "/usr/share/zoneinfo/Europe/Berlin", "tzdata");
    WriteFileBytes(root + "/sys/devices/virtual/net/lo/mtu", "65536\n");
    fs::create_directories(root + "/etc");
    fs::create_directories(root + "/sys/class/net");
    // Absolute and relative links, and one that climbs above the root.
    fs::create_symlink("/usr/share/zoneinfo/Europe/Berlin", root + "/etc/localtime");
    fs::create_symlink("../../devices/virtual/net/lo", root + "/sys/class/net/lo");
    fs::create_symlink("../../../../../../../../etc/passwd", root + "/sys/escape");

    RootFs files(root);
    EXPECT_EQ(files.read("/etc/localtime", 100).value_or(""), "tzdata");
    EXPECT_EQ(files.read("/sys/class/net/lo/mtu", 100).value_or(""), "65536\n");
    // Climbing stops at the tree's root, so the live /etc/passwd is never reached.
    EXPECT_FALSE(files.read("/sys/escape").has_value());
    EXPECT_FALSE(files.read("/../../etc/passwd").has_value());
    EXPECT_EQ(files.readLink("/sys/class/net/lo").value_or(""), "../../devices/virtual/net/lo");
    const auto entries = files.list("/sys/class/net");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_TRUE((*entries)[0].isSymlink);
    EXPECT_TRUE((*entries)[0].isDirectory);
    EXPECT_EQ(files.read("/sys/class/net/lo/mtu", 3).value_or(""), "655");
    fs::remove_all(root);
}

TEST(RootFs, RecordingMirrorsPathsLinksAndRawValues)
{
    const std::string live = MakeTempDir("live");
    const std::string rec = MakeTempDir("rec");
    WriteFileBytes(live + "/devices/cpu0/online", "1\n");
    fs::create_symlink(live + "/devices/cpu0", live + "/cpu0");

    TreeRecorder recorder(rec);
    RootFs files("/", &recorder);
    ASSERT_EQ(files.read(live + "/cpu0/online").value_or(""), "1\n");
    recorder.raw("session.txt", "uid=1000\n");

    // The recording replays the same path through the same link.
    RootFs replay(rec);
    EXPECT_EQ(replay.read(live + "/cpu0/online").value_or(""), "1\n");
    EXPECT_TRUE(fs::is_symlink(rec + live + "/cpu0"));
    EXPECT_EQ(platform::parseKeyValues(ReadFileBytes(rec + "/raw/session.txt")).at("uid"), "1000");
    // A listed folder survives as a folder even when it is empty, and the
    // marker that keeps it is not part of the replayed listing.
    fs::create_directories(live + "/class/power_supply");
    ASSERT_TRUE(files.list(live + "/class/power_supply"));
    EXPECT_TRUE(fs::exists(rec + live + "/class/power_supply/.vintrel-dir"));
    const auto replayed = replay.list(live + "/class/power_supply");
    ASSERT_TRUE(replayed);
    EXPECT_TRUE(replayed->empty());
    // raw/ names never leave the raw folder.
    recorder.raw("../evil", "x");
    EXPECT_FALSE(fs::exists(rec + "/evil"));
    fs::remove_all(live);
    fs::remove_all(rec);
}

// A relative folder is the working directory's, for the folder and for every
// file in it; every write that fails is counted and the first one named.
TEST(RootFs, RecordingFolderIsResolvedOnceAndFailuresCount)
{
    const std::string live = MakeTempDir("live");
    const std::string work = MakeTempDir("work");
    WriteFileBytes(live + "/online", "1\n");
    const fs::path before = fs::current_path();
    fs::current_path(work);
    {
        TreeRecorder recorder("rec/./");
        fs::current_path(before);  // a later change of directory moves nothing
        EXPECT_EQ(recorder.folder(), work + "/rec");
        RootFs files("/", &recorder);
        ASSERT_TRUE(files.read(live + "/online"));
        EXPECT_EQ(ReadFileBytes(work + "/rec" + live + "/online"), "1\n");
        EXPECT_EQ(recorder.failures(), 0u);
    }
    EXPECT_FALSE(fs::exists("/rec" + live));

    // Below a regular file nothing can be made, not even by root.
    WriteFileBytes(work + "/file", "");
    TreeRecorder blocked(work + "/file/rec");
    EXPECT_EQ(blocked.failures(), 1u);
    EXPECT_EQ(blocked.firstFailure(), work + "/file/rec: Not a directory");
    RootFs files("/", &blocked);
    ASSERT_TRUE(files.read(live + "/online"));
    blocked.raw("session.txt", "uid=0\n");
    EXPECT_GE(blocked.failures(), 3u);
    EXPECT_EQ(blocked.firstFailure(), work + "/file/rec: Not a directory");
    fs::remove_all(live);
    fs::remove_all(work);
}

TEST(SnapshotHost, ReadsNothingOfTheLiveMachine)
{
    // An empty recording: every source is unavailable, as a failed query is.
    const std::string empty = MakeTempDir("empty");
    auto host = platform::makeSnapshotHost(empty);
    EXPECT_FALSE(host->cpu->hasCpuid());
    EXPECT_TRUE(host->cpu->logicalProcessors().empty());
    EXPECT_FALSE(host->os->osReleaseText().has_value());
    EXPECT_EQ(host->os->hostName(), "");
    EXPECT_TRUE(host->os->hostAddressesV4().empty());
    EXPECT_EQ(host->os->sessionFacts().processUser, "");
    EXPECT_FALSE(host->firmware->dmiField("sys_vendor").has_value());
    EXPECT_TRUE(host->storage->driveIdentities().empty());
    fs::remove_all(empty);
}

TEST(KeyValues, EscapesLineBreaks)
{
    const std::map<std::string, std::string> v {{"a", "x\ny\\z"}, {"empty", ""}};
    EXPECT_EQ(platform::parseKeyValues(platform::formatKeyValues(v)), v);
    EXPECT_EQ(platform::parseKeyValues("# note\nk=v=w\n=bad\nnoequals\n"),
              (std::map<std::string, std::string> {{"k", "v=w"}}));
}

// Lines end at LF, CR or CRLF; a last line without its break counts, an
// empty one after the last break does not.
TEST(RawText, SplitLinesAtEveryKindOfBreak)
{
    using Lines = std::vector<std::string>;
    const std::pair<std::string, Lines> cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\rb\r", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"\r\n\r\nlast", {"", "", "last"}},
        {std::string("x\0y\nz", 5), {std::string("x\0y", 3), "z"}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(platform::splitLines(text), lines) << "[" << text << "]";
}

// Folders and links are looked up once per reader; files are not, so a file
// written after a first read through the same folders and links is found.
TEST(RootFs, KnownFoldersAndLinksStillSeeNewFiles)
{
    const std::string root = MakeTempDir("rootfs-known");
    WriteFileBytes(root + "/sys/devices/pci0000:00/0000:00:01.0/vendor", "0x8086\n");
    std::filesystem::create_directories(root + "/sys/bus/pci/devices");
    std::filesystem::create_symlink("../../../devices/pci0000:00/0000:00:01.0",
                                    root + "/sys/bus/pci/devices/0000:00:01.0");
    platform::linuxhost::RootFs files(root);
    const std::string dev = "/sys/bus/pci/devices/0000:00:01.0/";
    EXPECT_EQ(files.read(dev + "vendor"), "0x8086\n");
    EXPECT_EQ(files.read(dev + "device"), std::nullopt);
    WriteFileBytes(root + "/sys/devices/pci0000:00/0000:00:01.0/device", "0x1234\n");
    EXPECT_EQ(files.read(dev + "device"), "0x1234\n");
    EXPECT_EQ(files.resolve(dev + "vendor"), "/sys/devices/pci0000:00/0000:00:01.0/vendor");
    EXPECT_EQ(files.resolve(dev + "vendor"), "/sys/devices/pci0000:00/0000:00:01.0/vendor");
    std::filesystem::remove_all(root);
}

// A file in a folder read before is opened at once; a link there is still
// resolved inside the tree, and a file removed is gone.
TEST(RootFs, FilesInAKnownFolderOpenAtOnceAndLinksStayInside)
{
    const std::string root = MakeTempDir("rootfs-folder");
    const std::string real = root + "/sys/devices/pci0000:00/0000:00:02.0";
    WriteFileBytes(real + "/vendor", "0x8086\n");
    WriteFileBytes(real + "/class", "0x030000\n");
    WriteFileBytes(root + "/etc/inside", "recorded\n");
    std::filesystem::create_directories(root + "/sys/bus/pci/devices");
    std::filesystem::create_symlink("../../../devices/pci0000:00/0000:00:02.0",
                                    root + "/sys/bus/pci/devices/0000:00:02.0");
    // Absolute, and climbing above the root: both meet the tree's own files.
    std::filesystem::create_symlink("/etc/inside", real + "/absolute");
    std::filesystem::create_symlink("../../../../../../../../etc/hostname", real + "/climbing");
    RootFs files(root);
    const std::string dev = "/sys/bus/pci/devices/0000:00:02.0";
    ASSERT_EQ(files.read(dev + "/vendor"), "0x8086\n");  // the folder is known from here on
    EXPECT_EQ(files.read(dev + "/class"), "0x030000\n");
    EXPECT_EQ(files.read("/sys//bus/pci/devices/0000:00:02.0/class"), "0x030000\n");
    EXPECT_EQ(files.read(dev + "/absolute"), "recorded\n");
    EXPECT_EQ(files.read(dev + "/climbing"), std::nullopt);
    EXPECT_EQ(files.read(dev + "/./class"), "0x030000\n");
    EXPECT_EQ(files.read(dev + "/../0000:00:02.0/vendor"), "0x8086\n");
    std::filesystem::remove(real + "/class");
    EXPECT_EQ(files.read(dev + "/class"), std::nullopt);
    std::filesystem::remove_all(root);
}

// A recorded folder's links: their kind is that of their target inside the
// tree, the same when the folder is listed again and when the link is read
// afterwards; a file larger than one read comes whole.
TEST(RootFs, ListedLinksKnowTheirTargetInsideTheTree)
{
    const std::string root = MakeTempDir("rootfs-list");
    const std::string dev = root + "/sys/devices/platform/dev0";
    WriteFileBytes(dev + "/name", "dev0\n");
    std::string big(150000, ' ');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i * 7 % 26);
    WriteFileBytes(root + "/etc/big", big);
    fs::create_directories(root + "/sys/bus/platform/devices");
    fs::create_directories(root + "/home");
    const std::string links = root + "/sys/bus/platform/devices/";
    fs::create_symlink("../../../devices/platform/dev0", links + "folder");
    fs::create_symlink("../../../devices/platform/dev0/name", links + "file");
    fs::create_symlink("/sys/devices/platform", links + "absolute");
    fs::create_symlink("/home", links + "rooted");  // the tree's own /home
    fs::create_symlink("../../../../../../../../../bin", links + "climbing");
    fs::create_symlink("missing", links + "dangling");
    RootFs files(root);
    for (int pass = 0; pass < 2; ++pass) {
        const auto entries = files.list("/sys/bus/platform/devices");
        ASSERT_TRUE(entries);
        std::map<std::string, bool> folder;
        for (const auto& e : *entries) {
            EXPECT_TRUE(e.isSymlink) << e.name;
            folder[e.name] = e.isDirectory;
        }
        const std::map<std::string, bool> expected {{"absolute", true}, {"climbing", false}, {"dangling", false},
                                                    {"file", false},     {"folder", true},    {"rooted", true}};
        EXPECT_EQ(folder, expected) << "pass " << pass;
    }
    // A folder of hundreds of links (a large recording's PCI functions) is
    // resolved on a few threads: each entry still gets its own kind.
    const std::map<std::string, std::pair<std::string, bool>> kinds {
        {"folder", {"../../../devices/platform/dev0", true}},  {"file", {"../../../devices/platform/dev0/name", false}},
        {"absolute", {"/sys/devices/platform", true}},         {"rooted", {"/home", true}},
        {"climbing", {"../../../../../../../../../bin", false}}, {"dangling", {"missing", false}}};
    fs::create_directories(root + "/sys/bus/many/devices");
    std::map<std::string, bool> manyExpected;
    for (int i = 0; i < 600; ++i) {
        auto kind = kinds.begin();
        std::advance(kind, i % kinds.size());
        const std::string name = kind->first + "-" + std::to_string(i);
        fs::create_symlink(kind->second.first, root + "/sys/bus/many/devices/" + name);
        manyExpected[name] = kind->second.second;
    }
    WriteFileBytes(root + "/sys/bus/many/devices/plain", "x\n");
    fs::create_directories(root + "/sys/bus/many/devices/sub");
    manyExpected["plain"] = false;
    manyExpected["sub"] = true;
    for (int pass = 0; pass < 2; ++pass) {
        const auto entries = files.list("/sys/bus/many/devices");
        ASSERT_TRUE(entries);
        std::map<std::string, bool> folder;
        for (const auto& e : *entries) {
            EXPECT_EQ(e.isSymlink, e.name != "plain" && e.name != "sub") << e.name;
            folder[e.name] = e.isDirectory;
        }
        EXPECT_EQ(folder, manyExpected) << "pass " << pass;
        ASSERT_EQ(entries->size(), manyExpected.size());
        EXPECT_TRUE(std::is_sorted(entries->begin(), entries->end(),
                                   [](const auto& a, const auto& b) { return a.name < b.name; }));
    }
    // A file through one of them, its link known from the listing.
    const auto viaLink = std::find_if(manyExpected.begin(), manyExpected.end(),
                                      [](const auto& e) { return e.first.rfind("folder-", 0) == 0; });
    ASSERT_NE(viaLink, manyExpected.end());
    EXPECT_EQ(files.read("/sys/bus/many/devices/" + viaLink->first + "/name"), "dev0\n");

    EXPECT_EQ(files.readLink("/sys/bus/platform/devices/folder"), "../../../devices/platform/dev0");
    EXPECT_EQ(files.readLink("/sys/bus/platform/devices/climbing"), "../../../../../../../../../bin");
    EXPECT_EQ(files.read("/sys/bus/platform/devices/folder/name"), "dev0\n");
    EXPECT_EQ(files.read("/sys/bus/platform/devices/file"), "dev0\n");
    EXPECT_EQ(files.read("/etc/big", 1 << 20).value_or("").size(), 150000u);
    EXPECT_EQ(files.read("/etc/big", 70000).value_or("").size(), 70000u);
    EXPECT_EQ(files.read("/etc/big", 1 << 20), big);
    EXPECT_EQ(files.read("/etc/big", 70000), big.substr(0, 70000));
    fs::remove_all(root);
}

// The live sysfs: an attribute comes whole, a folder is no file.
TEST(RootFs, LiveSysfsAttributesAndFolders)
{
    RootFs live("/");
    const auto online = live.read("/sys/devices/system/cpu/online");
    ASSERT_TRUE(online);
    EXPECT_FALSE(online->empty());
    EXPECT_EQ(online->back(), '\n');
    EXPECT_FALSE(live.read("/sys/devices/system/cpu"));
    EXPECT_FALSE(live.read("/sys/devices/system/cpu/no-such-attribute"));
}
