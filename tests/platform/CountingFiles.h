#pragma once
// A reader that passes everything on to another and counts the reads and
// the listings of the paths a test picks: which reading a source used, and
// whether it read at all.

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Files.h"

class CountingFiles final : public platform::FileReader {
public:
    CountingFiles(platform::FileReader& files, std::function<bool(const std::string&)> counted)
        : files_(files), counted_(std::move(counted))
    {
    }
    std::atomic<int> reads {0}, listings {0};

    // How often the picked `path` was read.
    int readsOf(const std::string& path) const
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(readPaths_.begin(), readPaths_.end(), path));
    }

    std::optional<std::string> read(const std::string& path, std::size_t limit) override
    {
        if (counted_(path)) {
            ++reads;
            std::lock_guard lock(mutex_);
            readPaths_.push_back(path);
        }
        return files_.read(path, limit);
    }
    std::optional<std::vector<platform::DirEntry>> list(const std::string& path) override
    {
        if (counted_(path))
            ++listings;
        return files_.list(path);
    }
    std::optional<std::string> readLink(const std::string& path) override { return files_.readLink(path); }
    bool exists(const std::string& path) override { return files_.exists(path); }

private:
    platform::FileReader& files_;
    std::function<bool(const std::string&)> counted_;
    mutable std::mutex mutex_;
    std::vector<std::string> readPaths_;
};
