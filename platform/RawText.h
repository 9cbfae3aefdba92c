#pragma once
// The small text formats of the raw/ files in a recorded machine.

#include <map>
#include <string>
#include <vector>

namespace platform {

// "key=value" lines; '#' starts a comment line. Values keep inner blanks and
// may be empty; a backslash escapes line breaks and itself.
std::map<std::string, std::string> parseKeyValues(const std::string& text);
std::string formatKeyValues(const std::map<std::string, std::string>& values);

std::vector<std::string> splitLines(const std::string& text);
// The parts between `sep`, empty parts left out.
std::vector<std::string> splitNonEmpty(const std::string& text, char sep);
// The text without blanks, tabs and line breaks at either end.
std::string trimBoth(const std::string& text);
// A-Z to a-z; other bytes (UTF-8 included) unchanged.
std::string lowerAscii(std::string text);

}  // namespace platform
