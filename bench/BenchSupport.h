// Timing and tree-writing helpers shared by the benchmarks.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Wall milliseconds of one call.
template <class F>
double Ms(F&& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Microseconds on `clock`.
inline double Now(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

inline double ThreadCpuMs() { return Now(CLOCK_THREAD_CPUTIME_ID) / 1e3; }
inline double ProcessCpuMs() { return Now(CLOCK_PROCESS_CPUTIME_ID) / 1e3; }

// Thread processor milliseconds of one call.
template <class F>
double CpuMs(F&& f)
{
    const double t0 = ThreadCpuMs();
    f();
    return ThreadCpuMs() - t0;
}

struct TFigure {
    double cpu, wall;  // microseconds
};

// Medians of `runs` calls.
inline TFigure Measure(int runs, const std::function<void()>& f)
{
    std::vector<double> cpu, wall;
    for (int i = 0; i < runs; ++i) {
        const double c0 = Now(CLOCK_THREAD_CPUTIME_ID), w0 = Now(CLOCK_MONOTONIC);
        f();
        cpu.push_back(Now(CLOCK_THREAD_CPUTIME_ID) - c0);
        wall.push_back(Now(CLOCK_MONOTONIC) - w0);
    }
    return {Median(cpu), Median(wall)};
}

// Writes a file of a built tree, making its folders.
inline void Write(const std::filesystem::path& p, const std::string& text)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace bench
