#pragma once
// A library opened at run time and never closed: the drivers a loader brings
// in keep threads and handlers of their own, and unloading them under those
// crashes later in unrelated places. Loading once per run costs nothing worth
// the risk.

#include <dlfcn.h>

#include <string>

namespace platform::linuxhost {

class DynamicLibrary {
public:
    explicit DynamicLibrary(const std::string& file) : handle_(::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        // The C library keeps the message of a failed open per thread until
        // it is fetched; a missing optional library is the usual case.
        if (!handle_) {
            const char* message = ::dlerror();
            error_ = message ? message : "cannot be opened";
            (void)::dlerror();
        }
    }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    explicit operator bool() const { return handle_ != nullptr; }
    // Why the open failed, as the dynamic loader says it.
    const std::string& error() const { return error_; }
    template <typename F>
    F get(const char* symbol) const
    {
        return handle_ ? reinterpret_cast<F>(::dlsym(handle_, symbol)) : nullptr;
    }
    // Sets `fn` to the symbol, or to nothing; false when it is missing.
    template <typename F>
    bool resolve(const char* symbol, F& fn) const
    {
        fn = get<F>(symbol);
        return fn != nullptr;
    }

private:
    void* handle_;
    std::string error_;
};

}  // namespace platform::linuxhost
