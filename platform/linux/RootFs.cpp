#include "platform/linux/RootFs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/linux/InRuns.h"

namespace platform::linuxhost {

namespace {

constexpr int kMaxLinkHops = 40;

std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '/') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

std::string joinRoot(const std::string& root, const std::string& path)
{
    if (root == "/")
        return path;
    return root + path;
}

std::optional<std::string> readLinkAt(const std::string& hostPath)
{
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink(hostPath.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buf.size())
        return std::nullopt;
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

// Calls onEntry(name, d_type) for every entry of the folder `hostPath`;
// false when it cannot be opened. readdir's opendir asks the folder's size
// first (one call more for each of the thousands of folders a recording's
// device walk lists).
template <typename OnEntry>
bool forEachDirEntry(const std::string& hostPath, OnEntry onEntry)
{
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    alignas(dirent64) char buf[32768];
    for (;;) {
        const ssize_t n = ::getdents64(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buf + at);
            if (e->d_reclen == 0)
                break;
            onEntry(e->d_name, e->d_type);
            at += e->d_reclen;
        }
    }
    ::close(fd);
    return true;
}

bool makeDirs(const std::string& path)
{
    std::string cur;
    for (const auto& part : components(path)) {
        cur += "/" + part;
        struct stat st {};
        if (::lstat(cur.c_str(), &st) == 0)
            continue;
        if (::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Reads up to `size` bytes of `fd` into `data`; false on a failed read.
bool readKnownSize(int fd, std::size_t size, std::string& data)
{
    data.resize(size);
    std::size_t have = 0;
    while (have < size) {
        const ssize_t n = ::read(fd, data.data() + have, size - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            data.resize(have);
            return n == 0;
        }
        have += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads `fd` to its end, or up to `limit` bytes, into `data`; false on a
// failed read. Its buffer is on the stack of this call alone, not of every
// read's.
[[gnu::noinline]] bool readToEnd(int fd, std::size_t limit, std::string& data)
{
    char buf[65536];
    while (data.size() < limit) {
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - data.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// Walks `path` component by component below `root`, resolving links the way
// the kernel would but with `root` as "/". Calls onLink for every link met.
// `known` (may be null) remembers the folders and links already met;
// `isFolder` (may be null) tells whether the result is a folder.
template <typename OnLink>
std::string walk(const std::string& root, const std::string& path, bool followLast, OnLink onLink,
                 KnownEntries* known = nullptr, bool* isFolder = nullptr)
{
    std::vector<std::string> todo = components(path);
    // The folder the path names, as asked, when it has no "." or ".."; once
    // resolved, the next path in it starts there.
    std::string folderAsked;
    if (known && todo.size() > 1 &&
        std::none_of(todo.begin(), todo.end(), [](const std::string& p) { return p == "." || p == ".."; })) {
        for (std::size_t i = 0; i + 1 < todo.size(); ++i) {
            folderAsked += '/';
            folderAsked += todo[i];
        }
    }
    std::reverse(todo.begin(), todo.end());
    std::string done;  // resolved so far, relative to root, "" or "/a/b"
    if (known && !folderAsked.empty()) {
        if (auto resolved = known->folder(folderAsked)) {
            done = std::move(*resolved);
            todo.resize(1);
            folderAsked.clear();
        }
    }
    bool doneIsFolder = true;  // "" is the root
    int hops = 0;
    while (!todo.empty()) {
        // Only the path's own last name is left: what is done is its folder.
        if (todo.size() == 1 && !folderAsked.empty()) {
            if (known && doneIsFolder)
                known->addFolder(folderAsked, done);
            folderAsked.clear();
        }
        std::string part = todo.back();
        todo.pop_back();
        if (part == ".")
            continue;
        if (part == "..") {
            const auto slash = done.rfind('/');
            done = slash == std::string::npos ? std::string() : done.substr(0, slash);
            doneIsFolder = true;
            continue;
        }
        const std::string candidate = done + "/" + part;
        const bool last = todo.empty();
        std::optional<KnownEntries::Entry> entry;
        bool entryIsFolder = false;
        if (known)
            entry = known->find(candidate);
        if (entry) {
            entryIsFolder = !entry->isLink;  // only folders and links are kept
        } else {
            const std::string hostPath = joinRoot(root, candidate);
            struct stat st {};
            if (::lstat(hostPath.c_str(), &st) != 0)
                return {};
            if (S_ISLNK(st.st_mode)) {
                const auto target = readLinkAt(hostPath);
                if (!target || target->empty())
                    return {};
                entry = KnownEntries::Entry {true, *target};
            } else {
                entry = KnownEntries::Entry {false, {}};
                entryIsFolder = S_ISDIR(st.st_mode);
            }
            // Files may come and go under a reader (tests write trees as they
            // go); folders and links of a recording stay what they are.
            if (known && (entry->isLink || S_ISDIR(st.st_mode)))
                known->add(candidate, *entry);
        }
        if (entry->isLink && (!last || followLast)) {
            if (++hops > kMaxLinkHops)
                return {};
            const std::optional<std::string> target = entry->target;
            onLink(candidate, *target);
            auto more = components(*target);
            for (auto it = more.rbegin(); it != more.rend(); ++it)
                todo.push_back(*it);
            if ((*target)[0] == '/') {
                done.clear();
                doneIsFolder = true;
            }
            continue;
        }
        done = candidate;
        doneIsFolder = entryIsFolder;
    }
    if (isFolder)
        *isFolder = doneIsFolder;
    return done.empty() ? std::string("/") : done;
}

// A shard is held for a lookup or an insert, well under a microsecond: a
// reader that finds it taken tries again for a moment before it sleeps. On
// a virtual machine, a sleeping reader often waited far longer for its wake
// than the holder held the lock.
template <typename Lock>
Lock acquire(std::shared_mutex& mutex)
{
    Lock lock(mutex, std::defer_lock);
    for (int i = 0; i < 100; ++i) {
        if (lock.try_lock())
            return lock;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    lock.lock();
    return lock;
}

}  // namespace

std::string normalisePath(const std::string& path)
{
    std::vector<std::string> out;
    for (const auto& part : components(path)) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (!out.empty())
                out.pop_back();
            continue;
        }
        out.push_back(part);
    }
    std::string result;
    for (const auto& p : out)
        result += "/" + p;
    return result.empty() ? "/" : result;
}

RootFs::RootFs(std::string root, Recorder* recorder)
    : root_(std::move(root)), recorder_(recorder)
{
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
    if (root_.empty())
        root_ = "/";
    live_ = root_ == "/";
}

std::optional<KnownEntries::Entry> KnownEntries::find(const std::string& path) const
{
    const Shard& s = shards_[shardOf(path)];
    const auto lock = acquire<std::shared_lock<std::shared_mutex>>(s.mutex);
    const auto it = s.entries.find(path);
    if (it == s.entries.end())
        return std::nullopt;
    return it->second;
}

void KnownEntries::add(const std::string& path, const Entry& entry)
{
    Shard& s = shards_[shardOf(path)];
    const auto lock = acquire<std::unique_lock<std::shared_mutex>>(s.mutex);
    if (s.entries.size() < kMaxKnownEntries)
        s.entries.emplace(path, entry);
}

std::optional<std::string> KnownEntries::folder(const std::string& asked) const
{
    const Shard& s = shards_[shardOf(asked)];
    const auto lock = acquire<std::shared_lock<std::shared_mutex>>(s.mutex);
    const auto it = s.folders.find(asked);
    if (it == s.folders.end())
        return std::nullopt;
    return it->second;
}

void KnownEntries::addFolder(const std::string& asked, const std::string& resolved)
{
    Shard& s = shards_[shardOf(asked)];
    const auto lock = acquire<std::unique_lock<std::shared_mutex>>(s.mutex);
    if (s.folders.size() < kMaxKnownEntries)
        s.folders.emplace(asked, resolved);
}

std::string RootFs::resolve(const std::string& path, bool followLast) const
{
    return walk(
        root_, path, followLast, [](const std::string&, const std::string&) {}, live_ ? nullptr : &known_);
}

std::string RootFs::host(const std::string& path, bool followLast) const
{
    if (live_)
        return normalisePath(path);
    const std::string real = resolve(path, followLast);
    return real.empty() ? std::string() : joinRoot(root_, real);
}

std::optional<int> RootFs::openInKnownFolder(const std::string& path) const
{
    const auto slash = path.rfind('/');
    if (live_ || slash == std::string::npos || slash == 0 || slash + 1 == path.size())
        return std::nullopt;
    const std::string name = path.substr(slash + 1);
    if (name == "." || name == "..")
        return std::nullopt;
    // The folder's key as the walk makes it: its names, each after one slash.
    // A path as the sources write it already is that; only one with doubled
    // slashes or dots is taken apart (a read's key was a vector of its names).
    const std::string_view dir(path.data(), slash);
    const bool plain = dir[0] == '/' && dir.back() != '/' && dir.find("//") == std::string_view::npos &&
                       dir.find("/.") == std::string_view::npos;
    std::string asked;
    if (plain) {
        asked.assign(dir);
    } else {
        for (const auto& part : components(path.substr(0, slash))) {
            if (part == "." || part == "..")
                return std::nullopt;
            asked += '/';
            asked += part;
        }
    }
    const auto folder = known_.folder(asked);
    if (!folder)
        return std::nullopt;
    const std::string p = joinRoot(root_, *folder + "/" + name);
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    // A link is resolved inside the tree by the walk.
    if (fd < 0 && errno == ELOOP)
        return std::nullopt;
    return fd;
}

std::optional<std::string> RootFs::read(const std::string& path, std::size_t limit)
{
    // In a folder met before, the file is opened at once: the kernel walks
    // its path once, where the walk's lstat and then the open walked it twice.
    int fd = -1;
    // The live sysfs holds only attributes (a folder fails its read all the
    // same) and says 4096 for the size of each, so its files are not asked
    // for their kind: one system call fewer for each of a refresh's 900.
    bool sysfs = false;
    if (const auto known = openInKnownFolder(path)) {
        fd = *known;
    } else {
        const std::string p = host(path);
        if (p.empty())
            return std::nullopt;
        sysfs = live_ && p.compare(0, 5, "/sys/") == 0;
        fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    }
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (!sysfs && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
                   S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
        ::close(fd);
        return std::nullopt;
    }
    // Once a regular file's size is in, it is read straight into a string
    // of that size, and the read that would only say "end" is left out.
    // sysfs and procfs give 4096 or 0 whatever an attribute holds: there the
    // short read is followed by that last read.
    const std::size_t known = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    std::string data;
    const bool failed = known > 0 ? !readKnownSize(fd, std::min(known, limit), data) : !readToEnd(fd, limit, data);
    ::close(fd);
    // A sysfs attribute that refuses to be read (EIO, EINVAL, ...) is absent.
    if (failed && data.empty())
        return std::nullopt;
    if (recorder_)
        recorder_->file(normalisePath(path), data);
    return data;
}

std::optional<std::vector<DirEntry>> RootFs::list(const std::string& path)
{
    // In a recorded tree the folder's real place is kept, so that its links
    // can be remembered under the names the walk looks them up by.
    const std::string real = live_ ? std::string() : resolve(path);
    const std::string p = live_ ? normalisePath(path) : real.empty() ? std::string() : joinRoot(root_, real);
    if (p.empty())
        return std::nullopt;
    const std::string asked = normalisePath(path);
    // What an entry's name is put after: its place on this system, its
    // place inside the tree (the walk's key) and its path as asked.
    const std::string hostFolder = p == "/" ? std::string("/") : p + "/";
    const std::string treeFolder = (real == "/" ? std::string() : real) + "/";
    const std::string askedFolder = (asked == "/" ? std::string() : asked) + "/";
    std::vector<DirEntry> entries;
    // Links of a recorded tree, resolved after the folder is read.
    std::vector<std::size_t> links;
    const bool opened = forEachDirEntry(p, [&](const char* entryName, unsigned char entryType) {
        const std::string name = entryName;
        if (name == "." || name == ".." || (!live_ && name == kDirectoryMarker))
            return;
        DirEntry entry;
        entry.name = name;
        // The entry's type from the directory itself; a lookup only where the
        // file system does not say, or for a link's target.
        unsigned char type = entryType;
        const std::string child = hostFolder + name;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::lstat(child.c_str(), &st) == 0)
                type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        entry.isSymlink = type == DT_LNK;
        if (entry.isSymlink && live_) {
            struct stat target {};
            entry.isDirectory = ::stat(child.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
        } else if (entry.isSymlink) {
            links.push_back(entries.size());
        } else {
            entry.isDirectory = type == DT_DIR;
            // A folder walk lists each folder it finds next: the listing
            // already told what it is.
            if (!live_ && entry.isDirectory)
                known_.add(treeFolder + name, KnownEntries::Entry {false, {}});
        }
        entries.push_back(entry);
    });
    if (!opened)
        return std::nullopt;
    // Inside a recorded tree a link's target is looked up in the tree. The
    // link is known from here on: the walk reads it no more, and knows the
    // target's kind without another look. A folder of a large recording
    // (/sys/bus/pci/devices with 500 functions) has one link per device,
    // so they are resolved on a few threads.
    forEachInRuns(links.size(), [&](std::size_t i) {
        DirEntry& entry = entries[links[i]];
        const std::string key = treeFolder + entry.name;
        if (!known_.find(key))
            if (const auto target = readLinkAt(hostFolder + entry.name); target && !target->empty())
                known_.add(key, KnownEntries::Entry {true, *target});
        bool isFolder = false;
        const std::string resolved = walk(
            root_, askedFolder + entry.name, true, [](const std::string&, const std::string&) {}, &known_, &isFolder);
        entry.isDirectory = !resolved.empty() && isFolder;
    });
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    if (recorder_)
        recorder_->directory(asked);
    return entries;
}

std::optional<std::string> RootFs::readLink(const std::string& path)
{
    std::optional<std::string> target;
    if (live_) {
        target = readLinkAt(normalisePath(path));
    } else {
        // A link of a recorded tree that was met before is not read again.
        const std::string real = resolve(path, false);
        if (real.empty())
            return std::nullopt;
        const auto known = known_.find(real);
        target = known && known->isLink ? known->target : readLinkAt(joinRoot(root_, real));
    }
    if (target && recorder_)
        recorder_->link(normalisePath(path));
    return target;
}

bool RootFs::exists(const std::string& path)
{
    const std::string p = host(path);
    if (p.empty())
        return false;
    struct stat st {};
    const bool found = ::stat(p.c_str(), &st) == 0;
    if (found && recorder_ && S_ISDIR(st.st_mode))
        recorder_->directory(normalisePath(path));
    return found;
}

TreeRecorder::TreeRecorder(std::string folder)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    folder_ = (ec ? std::filesystem::path(folder) : absolute).lexically_normal().string();
    while (folder_.size() > 1 && folder_.back() == '/')
        folder_.pop_back();
    std::lock_guard lock(mutex_);
    makeDirsOrFail(folder_);
}

std::size_t TreeRecorder::failures() const
{
    std::lock_guard lock(mutex_);
    return failures_;
}

std::string TreeRecorder::firstFailure() const
{
    std::lock_guard lock(mutex_);
    return firstFailure_;
}

void TreeRecorder::fail(const std::string& path, int error)
{
    if (failures_++ == 0)
        firstFailure_ = path + ": " + std::strerror(error);
}

void TreeRecorder::makeDirsOrFail(const std::string& path)
{
    if (!makeDirs(path))
        fail(path, errno);
}

void TreeRecorder::symlinkOrFail(const std::string& target, const std::string& inTree)
{
    if (::symlink(target.c_str(), inTree.c_str()) != 0 && errno != EEXIST)
        fail(inTree, errno);
}

std::string TreeRecorder::mirror(const std::string& path, bool followLast)
{
    return walk("/", path, followLast, [this](const std::string& link, const std::string& target) {
        const std::string inTree = folder_ + link;
        struct stat st {};
        if (::lstat(inTree.c_str(), &st) == 0)
            return;
        const auto slash = inTree.rfind('/');
        makeDirsOrFail(inTree.substr(0, slash));
        symlinkOrFail(target, inTree);
    });
}

void TreeRecorder::writeWhole(const std::string& file, const std::string& content)
{
    const std::string dir = file.substr(0, file.rfind('/'));
    if (!makeDirs(dir))
        return fail(dir, errno);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(file, errno);
    std::size_t done = 0;
    int error = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        fail(file, error);
}

void TreeRecorder::file(const std::string& path, const std::string& content)
{
    std::lock_guard lock(mutex_);
    const std::string real = mirror(path, true);
    if (real.empty() || real == "/")
        return;
    writeWhole(folder_ + real, content);
}

void TreeRecorder::directory(const std::string& path)
{
    std::lock_guard lock(mutex_);
    const std::string real = mirror(path, true);
    if (real.empty())
        return;
    makeDirsOrFail(folder_ + real);
    // Version control keeps no empty folders; an empty folder still tells
    // (no batteries, no sensors), so it carries a marker that replay hides.
    const std::string marker = folder_ + real + "/" + kDirectoryMarker;
    struct stat st {};
    if (::lstat(marker.c_str(), &st) != 0)
        writeWhole(marker, "");
}

void TreeRecorder::link(const std::string& path)
{
    std::lock_guard lock(mutex_);
    const std::string real = mirror(path, false);
    if (real.empty() || real == "/")
        return;
    if (const auto target = readLinkAt(real)) {
        const std::string inTree = folder_ + real;
        struct stat st {};
        if (::lstat(inTree.c_str(), &st) != 0) {
            makeDirsOrFail(inTree.substr(0, inTree.rfind('/')));
            symlinkOrFail(*target, inTree);
        }
    }
}

void TreeRecorder::raw(const std::string& name, const std::string& content)
{
    std::lock_guard lock(mutex_);
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos)
        return;
    writeWhole(folder_ + "/raw/" + name, content);
}

}  // namespace platform::linuxhost
