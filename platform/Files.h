#pragma once
// Every file the platform reads goes through a FileReader, so that a recorded
// machine (a directory tree with the same paths) replays through the same code.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Large enough for any sysfs attribute, firmware table or /proc text we read.
inline constexpr std::size_t kDefaultReadLimit = 8u << 20;

struct DirEntry {
    std::string name;
    bool isDirectory = false;
    bool isSymlink = false;
};

class FileReader {
public:
    virtual ~FileReader() = default;
    // Paths are absolute within the machine ("/proc/stat"); the reader maps them
    // into its root. Nothing is returned for files outside the root.
    virtual std::optional<std::string> read(const std::string& path,
                                            std::size_t limit = kDefaultReadLimit) = 0;
    virtual std::optional<std::vector<DirEntry>> list(const std::string& path) = 0;
    virtual std::optional<std::string> readLink(const std::string& path) = 0;
    virtual bool exists(const std::string& path) = 0;
};

// Receives a copy of what the live machine gave, to write a recorded machine.
class Recorder {
public:
    virtual ~Recorder() = default;
    virtual void file(const std::string& path, const std::string& content) = 0;
    virtual void directory(const std::string& path) = 0;
    virtual void link(const std::string& path) = 0;  // the link itself, not its target
    // A non-file source, stored under raw/ in the tree.
    virtual void raw(const std::string& name, const std::string& content) = 0;
    // Writes that failed so far, and what the first of them was.
    virtual std::size_t failures() const { return 0; }
    virtual std::string firstFailure() const { return {}; }
};

// First line of a text, without its line break; for sysfs attributes.
std::string firstLine(const std::string& text);
// The text without trailing blanks and line breaks.
std::string trimRight(std::string text);

}  // namespace platform
