// The entry of vintrel-update.so: the version check and its dialog, with the
// program's translations.

#include <QString>

#include "i18n/Translation.h"
#include "update/UpdateModule.h"
#include "update/uNewVersionCheck.h"

namespace {

std::string (*gTranslate)(const std::string&) = nullptr;

int Run(const UpdateModuleHost& host, const std::string& site, std::string& error)
{
    gTranslate = host.translate;
    TUpdateSettings settings = TUpdateSettings::FromBuild();
    QString why;
    if (!site.empty() && !settings.UseSite(QString::fromStdString(site), &why)) {
        error = why.toStdString();
        return -1;
    }
    const TVersionCheck check = CheckForNewVersion(settings);
    if (!check.ShowDialog)
        return 1;
    TfrmNewVersion dialog(settings, check);
    dialog.exec();
    return dialog.Tag == 0 ? 0 : 1;
}

}  // namespace

// The module's texts go through the program's table, in its language.
std::string Translate(const std::string& text) { return gTranslate ? gTranslate(text) : text; }

extern "C" __attribute__((visibility("default"))) const UpdateModuleTable* vintrel_update_module()
{
    static const UpdateModuleTable table {kUpdateModuleVersion, VINTREL_UPDATE_MODULE_BUILD, &Run};
    return &table;
}
