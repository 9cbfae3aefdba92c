#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "TestSupport.h"
#include "i18n/Translation.h"

namespace fs = std::filesystem;

namespace {

// Builds the text of a table file: the column count on the first line, then the cells row by row,
// one per line. The count is not compared with the cells, so a test can pass an incomplete last
// row.
std::string Table(int n, const std::vector<std::string>& lines)
{
    std::string t = std::to_string(n) + "\r\n";
    for (const auto& l : lines)
        t += l + "\r\n";
    return t;
}

// Loads `text` as transl.dt with the given environment and stored code.
void LoadWith(const std::string& text, std::map<std::string, std::string> env,
              std::optional<std::string> stored = std::nullopt, std::string* saved = nullptr)
{
    const std::string dir = MakeTempDir("tr");
    WriteFileBytes(dir + "/transl.dt", text);
    TTranslationSetup setup;
    // The first candidate does not exist, so every load through this helper also shows that the
    // loader goes on to the next path.
    setup.candidateFiles = {dir + "/missing.dt", dir + "/transl.dt"};
    setup.getEnv = [env](const char* name) -> std::optional<std::string> {
        const auto it = env.find(name);
        if (it == env.end())
            return std::nullopt;
        return it->second;
    };
    setup.loadStoredCode = [stored] { return stored; };
    // SaveLanguage runs this after LoadWith has returned, so the pointer is captured by value and
    // the caller's string must still exist when the language is saved.
    setup.saveStoredCode = [saved](const std::string& code) {
        if (saved)
            *saved = code;
        return true;
    };
    LoadTranslations(setup);
    // The lookups that follow run without the file, so the load must have taken in everything it
    // needs.
    fs::remove_all(dir);
}

// Six rows of three cells: language names, codes, then four rows of text. The " MHz" row has an
// empty French cell, and "Ready" appears twice with different translations to show which row is
// used.
const std::string kThree = Table(3, {"English", "Deutsch", "Français", "en", "de", "fr", "Refresh", "Aktualisieren",
                                     "Actualiser", " MHz", " MHz (de)", "", "Ready", "Bereit", "Prêt", "Ready",
                                     "Zweite", "Seconde"});

}  // namespace

TEST(TranslationTable, RowsPerColumnFromTheLineCount)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 3 * 40; ++i)
        lines.push_back("t" + std::to_string(i));
    TTranslationTable t;
    t.Load(Table(3, lines));
    EXPECT_EQ(t.ColumnCount(), 3);
    EXPECT_EQ(t.RowCount(), 40);
    lines.push_back("extra");
    t.Load(Table(3, lines));
    EXPECT_EQ(t.RowCount(), 40);
    EXPECT_EQ(t.columns[2][39], "t119");
    // The byte-order mark and any line-break style are accepted.
    t.Load("\xEF\xBB\xBF" "2\rEnglish\rDeutsch\nen\r\nde\n");
    EXPECT_EQ(t.codes, (std::vector<std::string> {"en", "de"}));
    // An empty line is an empty cell; a last line needs no break.
    t.Load("2\nEnglish\n\r\nen\nde");
    EXPECT_EQ(t.columns[1], (std::vector<std::string> {"", "de"}));
    EXPECT_EQ(t.codes, (std::vector<std::string> {"en", "de"}));
    EXPECT_THROW(t.Load("three\nx\n"), std::runtime_error);
    EXPECT_THROW(t.Load("0\nx\n"), std::runtime_error);
}

TEST(Translate, DetectedStoredAndFallbacks)
{
    // German environment, nothing stored: the "de" column.
    LoadWith(kThree, {{"LANG", "de_DE.UTF-8"}});
    EXPECT_EQ(CurrentLanguageIndex(), 1);
    EXPECT_EQ(Translate("Refresh"), "Aktualisieren");
    // The first matching row wins; an empty cell or an unknown text stays English.
    EXPECT_EQ(Translate("Ready"), "Bereit");
    EXPECT_EQ(Translate("Unknown text"), "Unknown text");
    EXPECT_EQ(Translate(" MHz"), " MHz (de)");
    // The leading blank is part of the key: without it no row matches and the text comes back as
    // it was given.
    EXPECT_EQ(Translate("MHz"), "MHz");
    // Rows 1 and 2 are searched like any other.
    EXPECT_EQ(Translate("English"), "Deutsch");

    // A stored code wins over the environment and is matched in any case.
    LoadWith(kThree, {{"LANG", "fr_FR.UTF-8"}}, std::string("DE"));
    EXPECT_EQ(CurrentLanguageIndex(), 1);
    // The code is reported in the spelling that was stored, not in the table's lower case.
    EXPECT_EQ(CurrentLanguageCode(), "DE");

    // A code the file does not list: English, the stored value untouched.
    LoadWith(kThree, {}, std::string("xx"));
    // Index and code part ways here: lookups use column 0, while the reported code stays the
    // stored one.
    EXPECT_EQ(CurrentLanguageIndex(), 0);
    EXPECT_EQ(CurrentLanguageCode(), "xx");
    EXPECT_EQ(Translate("Refresh"), "Refresh");
    EXPECT_EQ(Translate("English"), "English");

    // The French column has no " MHz" text.
    LoadWith(kThree, {{"LC_ALL", "fr_CA.UTF-8"}});
    EXPECT_EQ(Translate(" MHz"), " MHz");
}

TEST(Translate, BrokenFilesRunInEnglish)
{
    LoadWith("not a number\nEnglish\n", {{"LANG", "de_DE"}});
    EXPECT_EQ(CurrentLanguageIndex(), 0);
    EXPECT_FALSE(TranslationLoadError().empty());
    EXPECT_EQ(Translate("Refresh"), "Refresh");

    TTranslationSetup none;
    none.candidateFiles = {"/nonexistent/transl.dt"};
    LoadTranslations(none);
    EXPECT_EQ(CurrentLanguageIndex(), 0);
    EXPECT_EQ(TranslationLoadError(), "Cannot find translation file:/nonexistent/transl.dt");

    // A folder in the file's place says a size of its own, and reads nothing.
    const std::string folder = MakeTempDir("transl-folder");
    none.candidateFiles = {folder};
    LoadTranslations(none);
    EXPECT_EQ(CurrentLanguageIndex(), 0);
    EXPECT_EQ(TranslationLoadError(), "cannot read " + folder);
    std::filesystem::remove_all(folder);
}

TEST(Translate, ChoosingALanguageStoresItsCode)
{
    std::string saved;
    LoadWith(kThree, {}, std::nullopt, &saved);
    // Selecting changes the lookups, and SaveLanguage then hands over the code "fr" rather than
    // the column number 2.
    SelectLanguage(2);
    SaveLanguage();
    EXPECT_EQ(saved, "fr");
    EXPECT_EQ(Translate("Refresh"), "Actualiser");
    EXPECT_TRUE(SelectLanguageCode("DE"));
    EXPECT_EQ(Translate("Refresh"), "Aktualisieren");
    EXPECT_FALSE(SelectLanguageCode("jp"));
    SelectLanguage(99);  // out of range: no change
    // Still German: neither the unlisted code nor the index 99 moved the selection.
    EXPECT_EQ(CurrentLanguageIndex(), 1);
}

TEST(DetectUILanguage, WindowsLanguageIds)
{
    // The low ten bits of a Windows language id hold the primary language and the bits above them
    // the regional variant. 0x0407 and 0x0C07 both have 7 there, so both expect "de". The last
    // rows show that ids without a column of their own, and 0, end in "en".
    const std::pair<uint16_t, const char*> rows[] = {
        {0x0401, "ar"}, {0x0804, "cn"}, {0x0405, "cs"}, {0x0407, "de"}, {0x0C07, "de"}, {0x0408, "el"},
        {0x0C0A, "es"}, {0x040C, "fr"}, {0x040E, "hu"}, {0x0410, "it"}, {0x0411, "jp"}, {0x0412, "kr"},
        {0x0413, "nl"}, {0x0415, "pl"}, {0x0416, "pt"}, {0x041F, "tr"}, {0x0409, "en"}, {0x0419, "en"},
        {0x041D, "en"}, {0x0000, "en"},
    };
    for (const auto& [id, code] : rows)
        EXPECT_EQ(LanguageCodeFromLangId(id), code) << std::hex << id;
}

TEST(DetectUILanguage, LocaleVariables)
{
    struct Row {
        std::map<std::string, std::string> env;
        const char* code;
    };
    // Two rows traced: with LANGUAGE "sv:nb:pl" the first two entries have no column, so "pl" wins
    // although LANG is German. With LANGUAGE "sv" alone no entry is left, and LANG decides with
    // "de".
    const Row rows[] = {
        // Each language of the table from its usual locales.
        {{{"LANG", "en_US.UTF-8"}}, "en"},
        {{{"LANG", "de_DE.UTF-8"}}, "de"},
        {{{"LANG", "de_AT.UTF-8"}}, "de"},
        {{{"LANG", "fr_CA.UTF-8"}}, "fr"},
        {{{"LANG", "es_MX.UTF-8"}}, "es"},
        {{{"LANG", "it_CH.UTF-8"}}, "it"},
        {{{"LANG", "pt_BR"}}, "pt"},
        {{{"LANG", "pt_PT.UTF-8"}}, "pt"},
        {{{"LANG", "nl_BE.UTF-8"}}, "nl"},
        {{{"LANG", "pl_PL.UTF-8"}}, "pl"},
        {{{"LANG", "cs_CZ.UTF-8"}}, "cs"},
        {{{"LANG", "hu_HU.UTF-8"}}, "hu"},
        {{{"LANG", "el_GR.UTF-8"}}, "el"},
        {{{"LANG", "tr_TR.UTF-8"}}, "tr"},
        {{{"LANG", "ar_EG.UTF-8"}}, "ar"},
        {{{"LANG", "zh_CN.UTF-8"}}, "cn"},
        {{{"LANG", "zh_SG.GB2312"}}, "cn"},
        {{{"LANG", "zh"}}, "cn"},
        {{{"LANG", "ja_JP.UTF-8"}}, "jp"},
        {{{"LANG", "ko_KR.EUC-KR"}}, "kr"},
        // The Chinese column is simplified: traditional Chinese locales are not it.
        {{{"LANG", "zh_TW.UTF-8"}}, "en"},
        {{{"LANG", "zh_HK.UTF-8"}}, "en"},
        {{{"LANG", "zh-Hant-TW"}}, "en"},
        {{{"LANG", "zh_TW.UTF-8"}, {"LANGUAGE", "zh_TW:zh_CN"}}, "cn"},
        {{{"LANG", "sv_SE.UTF-8"}}, "en"},
        {{{"LANG", "sr_RS@latin"}}, "en"},
        // LC_ALL over LC_MESSAGES over LANG; LANGUAGE first, its first known entry.
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, "fr"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "it_IT.UTF-8"}}, "it"},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "nl:de"}}, "nl"},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "sv:nb:pl"}}, "pl"},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "sv"}}, "de"},
        // The C locale turns LANGUAGE off.
        {{{"LC_ALL", "C"}, {"LANGUAGE", "de"}}, "en"},
        {{{"LANG", "C.UTF-8"}}, "en"},
        {{}, "en"},
    };
    // On failure the message shows the value of the first variable in the map's name order, so
    // LANG's when LANG and LANGUAGE are both set. The empty environment needs its own text because
    // begin() of an empty map must not be dereferenced.
    for (const Row& row : rows) {
        const auto env = row.env;
        EXPECT_EQ(LanguageCodeFromEnvironment([&env](const char* n) -> std::optional<std::string> {
                      const auto it = env.find(n);
                      if (it == env.end())
                          return std::nullopt;
                      return it->second;
                  }),
                  row.code)
            << (row.env.empty() ? std::string("(none)") : row.env.begin()->second);
    }
    EXPECT_TRUE(LanguageIsRightToLeft("ar"));
    EXPECT_TRUE(LanguageIsRightToLeft("AR"));
    EXPECT_FALSE(LanguageIsRightToLeft("de"));
    EXPECT_FALSE(LanguageIsRightToLeft("jp"));
}

// The shipped table loads with the sixteen languages, and every text literal
// the program hands to the lookup has a row in it, translated in every
// language (an empty cell would show English). tools/transl.py check, the
// translation_table test, looks at each cell's placeholders and blanks.
TEST(ShippedTable, HoldsEveryTranslatedLiteral)
{
    const std::string text = ReadFileBytes(std::string(VINTREL_SOURCE_DIR) + "/data/transl.dt");
    TTranslationTable table;
    table.Load(text);
    const std::vector<std::string> codes {"en", "de", "fr", "es", "it", "pt", "nl", "pl",
                                          "cs", "hu", "el", "tr", "ar", "cn", "jp", "kr"};
    // This must stop the test on a mismatch, as the checks below index columns 12 and 15 directly.
    ASSERT_EQ(table.codes, codes);
    EXPECT_EQ(table.columns[1][0], "Deutsch");
    EXPECT_EQ(table.columns[12][0], "العربية");
    EXPECT_EQ(table.columns[15][0], "한국어");
    // No line left over: a cut-off last row would be dropped without a word.
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // One line for the column count plus one per cell: 10 rows of 16 languages would need 161 line
    // ends. The last cell must end in a line break too, or the count is one short.
    EXPECT_EQ(lines, 1 + codes.size() * static_cast<std::size_t>(table.RowCount()));

    // Maps each English text to its row. emplace keeps the first of two equal texts, the same row
    // the lookup would pick.
    std::map<std::string, int> rows;
    for (int r = 0; r < table.RowCount(); ++r)
        rows.emplace(table.columns[0][static_cast<std::size_t>(r)], r);

    // Matches a call whose only argument is a single string literal. An escaped character is
    // consumed as a pair, so \" inside the text does not end the literal. The word boundary keeps
    // longer names that merely end in Translate out.
    const std::regex literal(R"re(\b(?:TranslateQ|Translate|N_)\(\s*"((?:[^"\\]|\\.)*)"\s*\))re");
    // As sets, they report a text once per file name or language, however often it is used, and in
    // sorted order.
    std::set<std::string> missing, untranslated;
    // Rows 0 and 1 hold the language names and codes, so texts begin at row 2. Column 0 is the
    // English key itself and needs no translation.
    for (int r = 2; r < table.RowCount(); ++r)
        for (int c = 1; c < table.ColumnCount(); ++c)
            if (table.columns[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)].empty())
                untranslated.insert(table.columns[0][static_cast<std::size_t>(r)] + " (" +
                                    table.codes[static_cast<std::size_t>(c)] + ")");
    int found = 0;
    for (const char* top : {"app", "update", "i18n", "engine"}) {
        const fs::path dir = fs::path(VINTREL_SOURCE_DIR) / top;
        // The directory iterator would throw on a folder that is not there.
        if (!fs::exists(dir))
            continue;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            const std::string ext = e.path().extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            // The file is searched as one string, so a call broken over several lines is found as
            // well. The iterators point into it, so it has to outlive the loop.
            const std::string code = ReadFileBytes(e.path().string());
            for (std::sregex_iterator it(code.begin(), code.end(), literal), end; it != end; ++it) {
                // Hides the table text of the same name. The literal is captured as written in the
                // source, so its escapes must be undone before it can equal a table cell.
                std::string text = (*it)[1];
                // The sources hold no escapes in translated texts but \" and \\.
                text = std::regex_replace(text, std::regex(R"(\\(["\\]))"), "$1");
                ++found;
                if (rows.find(text) == rows.end())
                    missing.insert(e.path().filename().string() + ": " + text);
            }
        }
    }
    // If the pattern stopped matching, nothing would be missing and the test would pass without
    // checking a literal. This lower bound prevents that.
    EXPECT_GT(found, 20);
    for (const auto& m : missing)
        ADD_FAILURE() << "no row in data/transl.dt for " << m << " (tools/transl.py add ...)";
    for (const auto& u : untranslated)
        ADD_FAILURE() << "empty translation for " << u;
}
