/*
 * Turns key=value text into a map and back, and holds small helpers for splitting, trimming and
 * lower-casing strings. Reading cuts the text into lines before it undoes the escapes in the
 * values, so a value that held line breaks comes back whole. No state is kept between calls.
 */
#include "platform/RawText.h"

namespace platform {

namespace {
std::string unescape(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept; before other characters
        // than n and r it just drops out.
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Carriage returns are escaped too, because splitLines ends a line at a lone one.
std::string escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}
}  // namespace

std::vector<std::string> splitLines(const std::string& text)
{
    // Each line is made from its range at once: appended a character at a
    // time and then copied, a recorded CPUID dump's 2,900 lines took 0.6 ms.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        // Text that ends in a line break never gets here, so it yields no extra empty line.
        if (end == text.size()) {
            lines.emplace_back(text, start);
            break;
        }
        lines.emplace_back(text, start, end - start);
        start = end + 1;
        // CR LF counts as one break: "a\r\n\nb" gives "a", "" and "b".
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

std::vector<std::string> splitNonEmpty(const std::string& text, char sep)
{
    std::vector<std::string> items;
    std::string cur;
    for (char c : text) {
        if (c == sep) {
            if (!cur.empty())
                items.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        items.push_back(cur);
    return items;
}

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

std::string trimBoth(const std::string& text)
{
    const auto b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

std::map<std::string, std::string> parseKeyValues(const std::string& text)
{
    std::map<std::string, std::string> values;
    for (const auto& line : splitLines(text)) {
        if (line.empty() || line[0] == '#')
            continue;
        const auto eq = line.find('=');
        // The first '=' splits, so "a=b=c" gives key "a" and value "b=c".
        if (eq == std::string::npos || eq == 0)
            continue;
        // A repeated key keeps its last value.
        values[line.substr(0, eq)] = unescape(line.substr(eq + 1));
    }
    return values;
}

std::string formatKeyValues(const std::map<std::string, std::string>& values)
{
    std::string out;
    // Keys are written unescaped, so they must hold no '=' or line break and not start with '#'.
    for (const auto& [k, v] : values)
        out += k + "=" + escape(v) + "\n";
    return out;
}

}  // namespace platform
