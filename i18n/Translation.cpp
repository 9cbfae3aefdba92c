/*
 * Turns the program's English texts into the chosen language, and shown texts back into English,
 * from one table held in memory. LoadTranslations comes first: it keeps the caller's callbacks,
 * settles the wanted language code, reads the first candidate file that opens and picks the
 * matching column. Translate and SourceText then work on that column, with column 0 as the English
 * source and as the state in which texts pass through unchanged. The Select functions and
 * RestoreLanguage change the column and code in the shared State but store nothing; SaveLanguage
 * hands the code to the caller's callback.
 */
#include "i18n/Translation.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace {

// The column index and the code are kept apart: after a failed load, or when the table has no such
// language, current is 0 while code still names the language that was wanted.
struct State {
    TTranslationTable table;
    int current = 0;
    std::string code;
    std::string error;
    TTranslationSetup setup;
};

// Built on first use, so calls made while other static objects are being set up find it ready.
State& S()
{
    static State s;
    return s;
}

// Guards the hook alone; the State is not under this lock.
std::mutex& MissLock()
{
    static std::mutex m;
    return m;
}

std::function<void(const std::string&)>& MissHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

// The hook runs with the lock held and the mutex is not recursive, so a hook must neither set
// another hook nor translate a text that could itself be missing.
void ReportMiss(const std::string& text)
{
    std::lock_guard lock(MissLock());
    if (MissHook())
        MissHook()(text);
}

std::string Lower(std::string s)
{
    // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Blank lines inside the text are kept, since a line's position decides its row and column:
// "a\r\n\r\nb" gives "a", "" and "b". A final line end adds no further line.
std::vector<std::string> Lines(const std::string& text)
{
    // A line ends at CR, LF or CR LF; a last line without an end counts when
    // it holds something. Each line is cut out whole (the shipped table's
    // 9,000 lines appended character by character were a third of a start's
    // loading).
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Skips a UTF-8 byte order mark, which would otherwise stick to the column count on the first
    // line and make it unreadable as a number.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;
    const char* const data = text.data();
    const std::size_t size = text.size();
    while (start < size) {
        std::size_t end = start;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        lines.emplace_back(data + start, end - start);
        if (end == size)
            break;
        start = end + (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// Accepts blanks around the number and one sign, so " +15 " gives 15. Anything else throws, which
// keeps atoi from quietly reading "15x" as 15.
int ParseCount(const std::string& line)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    std::size_t j = i;
    if (j < line.size() && (line[j] == '+' || line[j] == '-'))
        ++j;
    const std::size_t digits = j;
    while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j])))
        ++j;
    std::size_t k = j;
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t'))
        ++k;
    // Nine digits at most, as 999999999 still fits an int while ten digits may not.
    if (j == digits || k != line.size() || j - digits > 9)
        throw std::runtime_error("'" + line + "' is not a valid integer value");
    return std::atoi(line.c_str() + i);
}

}  // namespace

void TTranslationTable::Clear()
{
    columns.clear();
    codes.clear();
    index.clear();
}

// The first line gives the number of columns n; after it each row takes n lines, one per language.
// Throws on unusable input, and as the old content is cleared first, the table is then left empty.
void TTranslationTable::Load(const std::string& text)
{
    Clear();
    std::vector<std::string> lines = Lines(text);
    if (lines.empty())
        throw std::runtime_error("empty translation file");
    const int n = ParseCount(lines[0]);
    if (n <= 0)
        throw std::runtime_error("no language columns");
    // More columns than lines cannot hold a single row.
    if (static_cast<std::size_t>(n) > lines.size())
        throw std::runtime_error("too many language columns");
    // Lines that do not fill a last row are dropped: with 3 columns and 12 lines, 11 / 3 gives 3
    // rows and the last two lines are ignored.
    const std::size_t rows = (lines.size() - 1) / static_cast<std::size_t>(n);
    columns.assign(static_cast<std::size_t>(n), {});
    for (auto& col : columns)
        col.reserve(rows);
    // Cell (r, i) is at line r * n + i + 1, the 1 stepping over the count; with 3 columns, row 2
    // of column 1 is lines[8]. The lines are moved out and are empty afterwards.
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
            columns[i].push_back(std::move(lines[r * n + i + 1]));
    // The second row holds each column's language code, so an index into codes is also a column
    // index. With fewer than two rows there are no codes and no language can be found by code.
    if (rows >= 2)
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
            codes.push_back(columns[i][1]);
    // The first row holding a text wins, as a scan from the top would find it.
    index.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r)
        index.emplace(columns[0][r], static_cast<int>(r));
}

namespace {

// The latest lookups that translated, newest last: a text taken back from
// the screen is matched to the English it was made from, even where two
// English texts share one translation.
struct TRecent {
    std::string shown, source;
};
// One list per thread, so a text translated on another thread is not found here. A language change
// does not empty it, so texts made in the former language can still be matched.
thread_local std::vector<TRecent> tRecent;

void Remember(const std::string& shown, const std::string& source)
{
    constexpr std::size_t kKept = 64;
    // Drops the oldest 32 at once when 64 are held, so the rest is not shifted on each lookup.
    if (tRecent.size() >= kKept)
        tRecent.erase(tRecent.begin(), tRecent.begin() + kKept / 2);
    tRecent.push_back({shown, source});
}

}  // namespace

// A text without a row and a text with an empty cell are treated alike: reported as missing and
// returned as they came. Only real translations are remembered for SourceText.
std::string Translate(const std::string& text)
{
    const State& s = S();
    if (s.current <= 0 || s.current >= s.table.ColumnCount())
        return text;
    const auto it = s.table.index.find(text);
    if (it == s.table.index.end()) {
        ReportMiss(text);
        return text;
    }
    const std::string& cell = s.table.columns[static_cast<std::size_t>(s.current)][static_cast<std::size_t>(it->second)];
    if (cell.empty()) {
        ReportMiss(text);
        return text;
    }
    Remember(cell, text);
    return cell;
}

// Tries the surest match first: a recent lookup, a whole cell of the column, a recent text as the
// start, then one as the end. A text that none of them matches comes back unchanged.
std::string SourceText(const std::string& shown)
{
    const State& s = S();
    if (s.current <= 0 || s.current >= s.table.ColumnCount())
        return shown;
    for (auto it = tRecent.rbegin(); it != tRecent.rend(); ++it)
        if (it->shown == shown)
            return it->source;

    const auto& column = s.table.columns[static_cast<std::size_t>(s.current)];
    // The first row whose translation is the text, as Translate searches.
    for (std::size_t r = 0; r < column.size(); ++r)
        if (column[r] == shown)
            return s.table.columns[0][r];
    // A translated start and more after a blank: "Slot " and a number.
    const TRecent* best = nullptr;
    for (auto it = tRecent.rbegin(); it != tRecent.rend(); ++it) {
        const std::string& p = it->shown;
        // At least two characters and a blank at the seam keep a short word from matching inside a
        // longer one. The longest match wins, and the newest among equals. If "Slot " was shown as
        // "Steckplatz ", then "Steckplatz 3" becomes "Slot 3".
        if (p.size() >= 2 && p.size() < shown.size() && shown.compare(0, p.size(), p) == 0 &&
            (p.back() == ' ' || shown[p.size()] == ' ') && (!best || p.size() > best->shown.size()))
            best = &*it;
    }
    if (best)
        return best->source + shown.substr(best->shown.size());
    // More before a blank, then a translated end: "sshd (12) - " and a state.
    for (auto it = tRecent.rbegin(); it != tRecent.rend(); ++it) {
        const std::string& p = it->shown;
        if (p.size() >= 2 && p.size() < shown.size() && shown.compare(shown.size() - p.size(), p.size(), p) == 0 &&
            (p.front() == ' ' || shown[shown.size() - p.size() - 1] == ' ') && (!best || p.size() > best->shown.size()))
            best = &*it;
    }
    if (best)
        return shown.substr(0, shown.size() - best->shown.size()) + best->source;
    return shown;
}

// Ignores case; -1 when no column has the code, which includes an empty table.
int LanguageIndexOfCode(const std::string& code)
{
    const State& s = S();
    const std::string want = Lower(code);
    for (std::size_t i = 0; i < s.table.codes.size(); ++i)
        if (Lower(s.table.codes[i]) == want)
            return static_cast<int>(i);
    return -1;
}

void SetTranslationMissHook(std::function<void(const std::string&)> hook)
{
    std::lock_guard lock(MissLock());
    MissHook() = std::move(hook);
}

std::string LanguageCodeFromLangId(uint16_t langId)
{
    // The low byte is the language and the rest the region, so 0x0407 and 0x0C07 both give "de".
    switch (langId & 0xFF) {
    case 1: return "ar";
    case 4: return "cn";
    case 5: return "cs";
    case 7: return "de";
    case 8: return "el";
    case 10: return "es";
    case 12: return "fr";
    case 14: return "hu";
    case 16: return "it";
    case 17: return "jp";
    case 18: return "kr";
    case 19: return "nl";
    case 21: return "pl";
    case 22: return "pt";
    case 31: return "tr";
    default: return "en";
    }
}

// Gives the table's code for a locale, or an empty string when there is none, which lets the
// caller go on to its next choice. "de_AT.UTF-8" is cut to "de_at" and then to "de".
std::string LanguageCodeFromLocale(const std::string& locale)
{
    // language[_territory][.codeset][@modifier], or with dashes as in "zh-Hant-TW".
    const std::string name = Lower(locale.substr(0, locale.find_first_of(".@")));
    const std::size_t cut = name.find_first_of("_-");
    const std::string lang = name.substr(0, cut);
    if (lang == "zh") {
        // The Chinese column is simplified Chinese; Taiwan, Hong Kong and
        // Macau write traditional characters and other terms, and get English
        // (or the next language they list) rather than a script they do not use.
        std::size_t at = cut;
        // Looks at each part after the language, as the script may stand before the territory:
        // "zh-hant-tw" stops at "hant", while "zh_cn" and a bare "zh" run through to "cn".
        while (at != std::string::npos) {
            const std::size_t next = name.find_first_of("_-", at + 1);
            const std::string part = name.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            if (part == "tw" || part == "hk" || part == "mo" || part == "hant")
                return {};
            at = next;
        }
        return "cn";
    }
    if (lang == "ja")
        return "jp";
    if (lang == "ko")
        return "kr";
    // Languages whose table code equals the locale's; Chinese, Japanese and Korean differ and are
    // handled above.
    static const char* const kOwn[] = {"ar", "cs", "de", "el", "en", "es", "fr", "hu", "it", "nl", "pl", "pt", "tr"};
    for (const char* own : kOwn)
        if (lang == own)
            return lang;
    return {};
}

std::string LanguageCodeFromEnvironment(const std::function<std::optional<std::string>(const char*)>& getEnv)
{
    auto env = [&](const char* name) -> std::string {
        if (!getEnv)
            return {};
        return getEnv(name).value_or("");
    };
    // gettext's order: LANGUAGE counts unless the locale itself is C.
    std::string locale;
    // The first variable that is not empty decides; one set to an empty string counts as unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = env(name);
        if (!locale.empty())
            break;
    }
    // rfind from position 0 tests only the start, which catches "C.UTF-8" and the like.
    if (locale == "C" || locale == "POSIX" || Lower(locale).rfind("c.", 0) == 0)
        return "en";
    // The first language of the list that the program has, as gettext picks.
    const std::string list = env("LANGUAGE");
    // For "zh_TW:de" the first entry gives nothing, start moves to 6 and "de" is returned. An
    // empty list makes one pass that finds nothing, and the locale decides.
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t colon = std::min(list.find(':', start), list.size());
        if (const std::string code = LanguageCodeFromLocale(list.substr(start, colon - start)); !code.empty())
            return code;
        start = colon + 1;
    }
    const std::string code = LanguageCodeFromLocale(locale);
    return code.empty() ? "en" : code;
}

bool LanguageIsRightToLeft(const std::string& code) { return Lower(code) == "ar"; }

// Reads the environment through the setup's getEnv when there is one, so LoadTranslations must
// keep the setup before it calls this.
std::string DetectUILanguage()
{
    const auto& getEnv = S().setup.getEnv;
    if (getEnv)
        return LanguageCodeFromEnvironment(getEnv);
    return LanguageCodeFromEnvironment([](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v)
            return std::nullopt;
        return std::string(v);
    });
}

void LoadTranslations(const TTranslationSetup& setup)
{
    State& s = S();
    s.setup = setup;
    s.error.clear();
    s.code = DetectUILanguage();
    // A stored choice overrides the environment, but an empty one does not.
    if (setup.loadStoredCode)
        if (const auto stored = setup.loadStoredCode(); stored && !stored->empty())
            s.code = *stored;
    try {
        std::string path;
        for (const auto& candidate : setup.candidateFiles) {
            // The first candidate that opens is final: if reading or parsing it fails, later ones
            // are not tried.
            std::ifstream probe(candidate, std::ios::binary);
            if (probe) {
                path = candidate;
                break;
            }
        }
        if (path.empty())
            throw std::runtime_error("Cannot find translation file:" +
                                     (setup.candidateFiles.empty() ? std::string() : setup.candidateFiles.front()));
        // Read whole into a string of its size (through a stream buffer the
        // 180 KB were copied three times); a folder or device in its place
        // says any size.
        constexpr std::streamoff kMaxTableBytes = 16 << 20;
        // Opened at its end so that tellg gives the size; the seek back to 0 below is needed
        // before reading.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
        if (size < 0 || size > kMaxTableBytes)
            throw std::runtime_error("cannot read " + path);
        std::string text(static_cast<std::size_t>(size), '\0');
        in.seekg(0);
        if (!in.read(text.data(), size) || in.gcount() != size)
            throw std::runtime_error("cannot read " + path);
        s.table.Load(text);
        // Stays at the source column when no code matches; s.code is left as it was, so a later
        // SaveLanguage keeps the user's wish.
        s.current = 0;
        const std::string want = Lower(s.code);
        for (std::size_t i = 0; i < s.table.codes.size(); ++i)
            if (Lower(s.table.codes[i]) == want) {
                s.current = static_cast<int>(i);
                break;
            }
    } catch (const std::exception& e) {
        // Runs untranslated; nothing is shown.
        s.current = 0;
        s.error = e.what();
    }
}

void SaveLanguage()
{
    const State& s = S();
    if (s.setup.saveStoredCode)
        s.setup.saveStoredCode(s.code);
}

// These return references into the State: copy the code before selecting another language if it is
// to be restored later.
const TTranslationTable& TranslationTable() { return S().table; }
int CurrentLanguageIndex() { return S().current; }
const std::string& CurrentLanguageCode() { return S().code; }
const std::string& TranslationLoadError() { return S().error; }

void SelectLanguage(int index)
{
    State& s = S();
    if (index < 0 || index >= s.table.ColumnCount())
        return;
    s.current = index;
    // A table without a code row changes the column only, and the former code stays.
    if (static_cast<std::size_t>(index) < s.table.codes.size())
        s.code = s.table.codes[static_cast<std::size_t>(index)];
}

// Puts back a saved pair unchecked, because the code may have no column, such as index 0 with "de"
// after a failed load. Translate and SourceText check the index themselves.
void RestoreLanguage(int index, const std::string& code)
{
    State& s = S();
    s.current = index;
    s.code = code;
}

bool SelectLanguageCode(const std::string& code)
{
    State& s = S();
    const std::string want = Lower(code);
    for (std::size_t i = 0; i < s.table.codes.size(); ++i)
        if (Lower(s.table.codes[i]) == want) {
            s.current = static_cast<int>(i);
            // Takes the table's spelling, so asking for "DE" stores "de" if the table has it so.
            // An unknown code changes nothing and gives false.
            s.code = s.table.codes[i];
            return true;
        }
    return false;
}
