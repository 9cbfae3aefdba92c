#pragma once
// The translation table: one lookup through which every shown text passes.
// The table comes from "transl.dt" (N language columns, N lines per row).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Marks a text literal that is translated later, where it is shown; the
// completeness check of transl.dt collects these as well as the literals
// passed to Translate.
#define N_(text) text

struct TTranslationTable {
    std::vector<std::vector<std::string>> columns;  // columns[i][r]: row r of column i
    std::vector<std::string> codes;                 // row 2, in column order
    std::unordered_map<std::string, int> index;     // column 1 text -> its first row

    int ColumnCount() const { return static_cast<int>(columns.size()); }
    int RowCount() const { return columns.empty() ? 0 : static_cast<int>(columns[0].size()); }
    // Fills the table from the file's text; throws std::runtime_error when the
    // first line is not a number.
    void Load(const std::string& text);
    void Clear();
};

// Where the stored language code lives and how the program's environment is
// read; the application supplies these.
struct TTranslationSetup {
    std::vector<std::string> candidateFiles;  // transl.dt beside the program, then the data folder
    std::function<std::optional<std::string>()> loadStoredCode;
    std::function<bool(const std::string&)> saveStoredCode;
    std::function<std::optional<std::string>(const char*)> getEnv;
};

std::string Translate(const std::string& text);
// The English text behind `shown`, a text of the current language: the
// source of the latest lookup that gave it (or gave its start), else the first
// row whose translation it is, else `shown` itself. Called right after the
// text was translated, it is the language-independent key of what is shown.
std::string SourceText(const std::string& shown);
// The column of a language code (letter case ignored), -1 when none.
int LanguageIndexOfCode(const std::string& code);
// Called with every text Translate finds no translation for while a language
// other than the first is chosen; none detaches it. For the tests that look
// for texts without a row.
void SetTranslationMissHook(std::function<void(const std::string&)> hook);
void LoadTranslations(const TTranslationSetup& setup);
std::string DetectUILanguage();
void SaveLanguage();

// The program's code for a Windows user-interface language id.
std::string LanguageCodeFromLangId(uint16_t langId);
// The program's code for one locale name ("de_DE.UTF-8", "zh_SG", "pt-BR"),
// empty when it is none of the program's languages.
std::string LanguageCodeFromLocale(const std::string& locale);
// The program's code for the locale the environment names (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), "en" when it names none of the program's languages.
std::string LanguageCodeFromEnvironment(const std::function<std::optional<std::string>(const char*)>& getEnv);
// Whether a language is written right to left.
bool LanguageIsRightToLeft(const std::string& code);

// State of the loaded table, for the language menu.
const TTranslationTable& TranslationTable();
int CurrentLanguageIndex();
const std::string& CurrentLanguageCode();
// Chooses column `index` (the menu item's tag) and its code.
void SelectLanguage(int index);
// Puts back a language taken with CurrentLanguageIndex and
// CurrentLanguageCode, after a report in another one.
void RestoreLanguage(int index, const std::string& code);
// For --language: use this code for the run without storing it.
bool SelectLanguageCode(const std::string& code);
// Why the last load failed, empty when it did not (never shown to the user).
const std::string& TranslationLoadError();
