/*
 * Decides whether a version check is wanted and loads the module that carries it out. UpdateModule
 * locates the file and hands it to LoadUpdateModule, which accepts a table only if it comes from
 * the same build as the program. The outcome, table or error, is then kept for the rest of the
 * process.
 */
#include "update/UpdateModule.h"

#include <QSettings>
#include <cstring>

#include "platform/linux/OptionalLibraries.h"
#include "update/UpdateConfig.h"

bool UpdateCheckWanted(bool noUpdateCheckOption, bool siteGiven)
{
    if (noUpdateCheckOption)
        return false;
    // A given site outranks the stored setting, but not noUpdateCheckOption, which was tested
    // first.
    if (siteGiven)
        return true;
    return QSettings().value("CheckForUpdates", VINTREL_UPDATE_CHECK_DEFAULT).toBool();
}

const UpdateModuleTable* LoadUpdateModule(const std::string& file, std::string& error)
{
    const auto* table = platform::linuxhost::openModuleTable<UpdateModuleTable>(
        file, kUpdateModuleEntry, "The version check module", error);
    if (!table)
        return nullptr;
    // The null test on build must precede strcmp, which needs a real string.
    if (table->version != kUpdateModuleVersion || !table->build ||
        std::strcmp(table->build, VINTREL_UPDATE_MODULE_BUILD) != 0 || !table->run) {
        error = "The version check module " + file + " belongs to another build of the program";
        return nullptr;
    }
    return table;
}

const UpdateModuleTable* UpdateModule(std::string& error)
{
    struct Loaded {
        const UpdateModuleTable* table = nullptr;
        std::string error;
    };
    // Initialised once, on the first call; a failure is kept too, so later calls report the same
    // error without another attempt.
    static const Loaded loaded = [] {
        Loaded l;
        std::string why;
        const std::string file = platform::linuxhost::privateModulePath(kUpdateModuleFile, why);
        if (file.empty())
            l.error = "The version check module " + why;
        else
            l.table = LoadUpdateModule(file, l.error);
        return l;
    }();
    if (!loaded.table)
        error = loaded.error;
    return loaded.table;
}
