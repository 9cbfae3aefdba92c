#include "app/uLanguageSetup.h"

#include <QSettings>

#include "app/Config.h"

TTranslationSetup AppTranslationSetup(const std::vector<std::string>& candidateFiles)
{
    TTranslationSetup setup;
    setup.candidateFiles = candidateFiles;
    setup.loadStoredCode = []() -> std::optional<std::string> {
        QSettings settings(VINTREL_APP_TITLE, VINTREL_APP_TITLE);
        const QVariant v = settings.value("CurrentLanguage");
        if (!v.isValid())
            return std::nullopt;
        return v.toString().toUtf8().toStdString();
    };
    setup.saveStoredCode = [](const std::string& code) {
        QSettings settings(VINTREL_APP_TITLE, VINTREL_APP_TITLE);
        settings.setValue("CurrentLanguage", QString::fromUtf8(code.c_str()));
        settings.sync();
        return settings.status() == QSettings::NoError;
    };
    return setup;
}
