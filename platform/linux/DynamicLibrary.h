#pragma once
// A library opened at run time and never closed: the drivers a loader brings
// in keep threads and handlers of their own, and unloading them under those
// crashes later in unrelated places. Loading once per run costs nothing worth
// the risk.

#include <dlfcn.h>

#include <optional>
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

// A table of a C library's functions, each typed from its declaration in the
// library's header; LIST(X) names them as X(function). Declares the struct
// `Name` and `resolve##Name(file)`: the table when the file opens and every
// function resolves, else nothing (a table is never used half filled).
#define VINTREL_TABLE_MEMBER_(f) decltype(&::f) f = nullptr;
#define VINTREL_TABLE_RESOLVE_(f) all = lib.resolve(#f, table.f) && all;
#define VINTREL_LIBRARY_TABLE(Name, LIST)                                  \
    struct Name {                                                          \
        LIST(VINTREL_TABLE_MEMBER_)                                        \
    };                                                                     \
    inline std::optional<Name> resolve##Name(const std::string& file)      \
    {                                                                      \
        const ::platform::linuxhost::DynamicLibrary lib(file);             \
        if (!lib)                                                          \
            return std::nullopt;                                           \
        Name table;                                                        \
        bool all = true;                                                   \
        LIST(VINTREL_TABLE_RESOLVE_)                                       \
        if (!all)                                                          \
            return std::nullopt;                                           \
        return table;                                                      \
    }
