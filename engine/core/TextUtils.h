#pragma once
// Text helpers with the C locale, shared by the decoders.

#include <string>
#include <vector>

std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);
std::string UpperCase(std::string s);
std::string LowerCase(std::string s);
bool StartsWith(const std::string& s, const std::string& prefix);
bool EndsWith(const std::string& s, const std::string& suffix);
bool SameText(const std::string& a, const std::string& b);
std::vector<std::string> SplitString(const std::string& s, char sep);
// Every occurrence of `from`, compared without regard to ASCII case, replaced by `to`.
std::string ReplaceAllNoCase(const std::string& text, const std::string& from, const std::string& to);
// Runs of blanks become one blank.
std::string CollapseSpaces(const std::string& s);
// Each byte as the character of the same code (Latin-1), encoded as UTF-8.
std::string Latin1ToUtf8(const std::string& bytes);
// Delphi's Round: to the nearest integer, halves to the even neighbour.
long long RoundHalfEven(double x);
