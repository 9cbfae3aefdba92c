#pragma once
// The start-up version check lives in a module of its own, vintrel-update.so:
// it links Qt Network and libcrypto, which nothing else needs. Linked into
// the program, they and what they pull in were loaded by every start and
// every report (2 MB, 2 ms), also with the check off. Both sides are built
// together; `build` tells a module of another build from this one's.

#include <string>

// What the module takes from the program: the translation of its texts in
// the program's current language.
struct UpdateModuleHost {
    std::string (*translate)(const std::string& text);
};

struct UpdateModuleTable {
    int version;
    const char* build;
    // Asks the server and shows the new-version dialog when it offers one.
    // 1: the program starts; 0: it ends here (the user left a mandatory
    // update); -1 with `error` when `site` (--update-url; empty for the
    // build's own) is no http or https address.
    int (*run)(const UpdateModuleHost& host, const std::string& site, std::string& error);
};

constexpr int kUpdateModuleVersion = 1;
constexpr const char* kUpdateModuleEntry = "vintrel_update_module";
constexpr const char* kUpdateModuleFile = "vintrel-update.so";

// The module in `file`, checked; nothing, with the reason, when it does not
// open, is no module of this program or belongs to another build.
const UpdateModuleTable* LoadUpdateModule(const std::string& file, std::string& error);

// The module beside the running program, opened on the first call (it stays
// open); nothing, with the reason, when none is usable.
const UpdateModuleTable* UpdateModule(std::string& error);

// Whether the start-up check runs: off with --no-update-check; otherwise the
// stored setting "CheckForUpdates", whose default is the build's choice; an
// explicit --update-url asks for it.
bool UpdateCheckWanted(bool noUpdateCheckOption, bool siteGiven);
