#pragma once
#include <string>
#include <vector>

#include "i18n/Translation.h"

// The translation set-up of the program: the stored language code in the
// user's settings (organisation and application "Vintrel", key
// "CurrentLanguage"), the locale from the environment, and the table files to try.
TTranslationSetup AppTranslationSetup(const std::vector<std::string>& candidateFiles);
// The application's layout direction from the current language: right to
// left for Arabic, else left to right.
void ApplyLayoutDirection();
