/*
 * Turns the text of the version document and the change list into an offer and the message shown
 * for it. Both parsers split their body with SplitDocumentLines; DecideUpdate compares the parsed
 * numbers with the program's own, and BuildUpdateMessage words the result. No state is kept
 * between calls, and a malformed version document comes back as nullopt.
 */
#include "update/uVersionDocument.h"

#include <fmt/printf.h>

#include "i18n/Translation.h"

namespace {

std::string_view TrimBlanks(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Signs are refused like any other non-digit, so a result is never negative. Leading zeros pass,
// but count towards the nine-digit limit.
std::optional<int> ParseDecimal(std::string_view s)
{
    s = TrimBlanks(s);
    if (s.empty() || s.size() > 9)  // nine digits always fit an int
        return std::nullopt;
    int value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string FillVersion(const char* pattern, const std::string& version)
{
    const std::string translated = Translate(pattern);
    try {
        return fmt::sprintf(translated, version);
    } catch (const fmt::format_error&) {
        // A translation whose placeholder does not fit still gets its offer across.
        return fmt::sprintf(pattern, version);
    }
}

}  // namespace

std::vector<std::string> SplitDocumentLines(std::string_view body)
{
    if (body.substr(0, 3) == "\xEF\xBB\xBF")
        body.remove_prefix(3);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\r' && body[i] != '\n')
            continue;
        lines.emplace_back(body.substr(start, i - start));
        // Skips the LF of a CR LF pair, which would otherwise add an empty line. In "24/20\r\nx"
        // the CR at 5 ends the line, i moves to 6 and the next line starts at 7.
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // After a final break start equals the size, so nothing is added; an empty body gives no lines
    // at all.
    if (start < body.size())
        lines.emplace_back(body.substr(start));
    return lines;
}

std::optional<TPublishedVersion> ParseVersionDocument(std::string_view body)
{
    const std::vector<std::string> lines = SplitDocumentLines(body);
    if (lines.empty())
        return std::nullopt;
    const std::string_view line0 = lines[0];
    const auto slash = line0.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const auto latest = ParseDecimal(line0.substr(0, slash));
    // Only the first slash divides the line. In "24/20/1" this half is "20/1", which ParseDecimal
    // refuses.
    const auto minimum = ParseDecimal(line0.substr(slash + 1));
    if (!latest || !minimum)
        return std::nullopt;
    return TPublishedVersion{*latest, *minimum};
}

std::vector<std::string> ParseChangeList(std::string_view body)
{
    std::vector<std::string> changes;
    // Trimming only decides whether a line is kept; the line itself is moved over with its blanks,
    // so indentation survives.
    for (std::string& line : SplitDocumentLines(body))
        if (!TrimBlanks(line).empty())
            changes.push_back(std::move(line));
    return changes;
}

std::string VersionDisplayForm(int version)
{
    std::string digits = std::to_string(version < 0 ? 0 : version);
    if (digits.size() == 1)
        digits.insert(0, "0");
    // The padding above guarantees two digits, so one always stands before the dot: 123 becomes
    // "12.3".
    digits.insert(digits.size() - 1, ".");
    return digits;
}

TUpdateOffer DecideUpdate(const TPublishedVersion& published, int programVersion)
{
    // Must be tested first: with 25/24 published, program 23 is below both numbers, and the other
    // order would make the update optional.
    if (published.Minimum > programVersion)
        return uoMandatory;
    if (published.Latest > programVersion)
        return uoOptional;
    return uoNone;
}

std::string BuildUpdateMessage(TUpdateOffer offer, const TPublishedVersion& published,
                               const std::vector<std::string>& changes)
{
    if (offer == uoNone)
        return {};
    const std::string version = VersionDisplayForm(published.Latest);
    std::string message =
        offer == uoMandatory
            ? FillVersion(N_("This version of the software is out of date. You must download the current version %s to continue using the software."), version)
            : FillVersion(N_("The new version %s is available"), version);
    message += "\r\n\r\n" + Translate("What's new:") + "\r\n";
    for (const std::string& line : changes)
        message += line + "\r\n";
    return message;
}
