#pragma once
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <string>

#include "platform/Files.h"

namespace platform::linuxhost {

// In a recorded tree, the file that keeps a listed folder even when it is
// empty; replay never shows it.
inline constexpr const char* kDirectoryMarker = ".vintrel-dir";

// Reads files of a machine through a root folder: "/" for the live machine, a
// recorded tree otherwise. In a recorded tree, symbolic links (also absolute
// ones) are resolved inside the tree, so replay never reaches the live files.
// The folders and links of a recorded tree met while resolving paths, so that
// each is looked up once rather than once per path through it.
class KnownEntries {
public:
    struct Entry {
        bool isLink = false;
        std::string target;  // of a link
    };
    std::optional<Entry> find(const std::string& path) const;
    void add(const std::string& path, const Entry& entry);
    // A folder as it was asked for ("/sys/bus/pci/devices/0000:00:02.0") and
    // where it resolved to, so that reading a file in it looks up one name
    // instead of walking the folder's path again.
    std::optional<std::string> folder(const std::string& asked) const;
    void addFolder(const std::string& asked, const std::string& resolved);

private:
    // Read by every reader of a refresh at once, and written as they go: in
    // parts by the path's hash, so that the readers seldom wait on one lock
    // (one lock was a tenth of a large recording's worker time, sleeping).
    static constexpr std::size_t kShards = 32;
    static constexpr std::size_t kMaxKnownEntries = (1u << 20) / kShards;  // each
    struct Shard {
        mutable std::shared_mutex mutex;
        std::unordered_map<std::string, Entry> entries;
        std::unordered_map<std::string, std::string> folders;
    };
    static std::size_t shardOf(const std::string& path) { return std::hash<std::string>()(path) % kShards; }
    Shard shards_[kShards];
};

class RootFs final : public FileReader {
public:
    explicit RootFs(std::string root, Recorder* recorder = nullptr);

    std::optional<std::string> read(const std::string& path, std::size_t limit = kDefaultReadLimit) override;
    std::optional<std::vector<DirEntry>> list(const std::string& path) override;
    std::optional<std::string> readLink(const std::string& path) override;
    bool exists(const std::string& path) override;

    // The real path of `path` inside the root, with every link resolved and
    // never above the root. Empty when a component is missing.
    std::string resolve(const std::string& path, bool followLast = true) const;
    const std::string& root() const { return root_; }
    // Where `path` of the machine is on this system (its links resolved
    // inside a recorded tree); empty when a component is missing. For readers
    // that walk a folder themselves, with the *at calls.
    std::string hostPath(const std::string& path, bool followLast = true) const { return host(path, followLast); }

private:
    std::string host(const std::string& path, bool followLast = true) const;
    // The file `path` opened for reading when its folder was resolved before
    // and its own name is no link (-1 when it cannot be opened); nothing when
    // the walk has to find it.
    std::optional<int> openInKnownFolder(const std::string& path) const;

    std::string root_;
    bool live_;
    Recorder* recorder_;
    mutable KnownEntries known_;
};

// Writes what the live machine gave into a folder, as a recorded machine:
// the same paths, the same symbolic links, and raw/ for non-file sources.
class TreeRecorder final : public Recorder {
public:
    // A relative folder is taken from the working directory, once.
    explicit TreeRecorder(std::string folder);
    const std::string& folder() const { return folder_; }
    std::size_t failures() const override;
    std::string firstFailure() const override;
    void file(const std::string& path, const std::string& content) override;
    void directory(const std::string& path) override;
    void link(const std::string& path) override;
    void raw(const std::string& name, const std::string& content) override;

private:
    // Mirrors the links along `path` and returns the real path it names.
    std::string mirror(const std::string& path, bool followLast);
    // The calls below count what fails; `mutex_` is held.
    void makeDirsOrFail(const std::string& path);
    void writeWhole(const std::string& file, const std::string& content);
    void symlinkOrFail(const std::string& target, const std::string& inTree);
    void fail(const std::string& path, int error);

    std::string folder_;
    mutable std::mutex mutex_;
    std::size_t failures_ = 0;
    std::string firstFailure_;
};

// Normalises "a/./b/../c" into "/a/c"; never climbs above "/".
std::string normalisePath(const std::string& path);

}  // namespace platform::linuxhost
