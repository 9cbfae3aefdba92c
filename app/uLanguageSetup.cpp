/*
 * Connects the translation code to the user's settings and to Qt's layout direction.
 * AppTranslationSetup only stores two callbacks; settings are read or written when these run, each
 * opening its own QSettings. ApplyLayoutDirection must run again after each language change.
 */
#include "app/uLanguageSetup.h"

#include <QGuiApplication>
#include <QSettings>

#include "app/Config.h"

TTranslationSetup AppTranslationSetup(const std::vector<std::string>& candidateFiles)
{
    TTranslationSetup setup;
    setup.candidateFiles = candidateFiles;
    setup.loadStoredCode = []() -> std::optional<std::string> {
        QSettings settings(VINTREL_APP_TITLE, VINTREL_APP_TITLE);
        const QVariant v = settings.value("CurrentLanguage");
        // A missing key gives nullopt, while a stored empty text comes back as an empty string.
        if (!v.isValid())
            return std::nullopt;
        return v.toString().toUtf8().toStdString();
    };
    setup.saveStoredCode = [](const std::string& code) {
        QSettings settings(VINTREL_APP_TITLE, VINTREL_APP_TITLE);
        settings.setValue("CurrentLanguage", QString::fromUtf8(code.c_str()));
        // Writes at once, so that status() can report a failed write.
        settings.sync();
        return settings.status() == QSettings::NoError;
    };
    return setup;
}

void ApplyLayoutDirection()
{
    const std::vector<std::string>& codes = TranslationTable().codes;
    const int i = CurrentLanguageIndex();
    const bool rtl = i >= 0 && static_cast<std::size_t>(i) < codes.size() && LanguageIsRightToLeft(codes[static_cast<std::size_t>(i)]);
    QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
}
