#pragma once
// How the program presents itself to the desktop: names, version, the
// desktop entry it belongs to and its icon.

#include <string>
#include <vector>

class QString;

// Call right after the QApplication exists. A run that shows no window (a
// report, a recording) sets no window icon.
void SetUpApplicationIdentity(bool shown = true);

// The translation tables to try, first match wins: beside the executable
// (the build tree), the installed data folder seen from the executable, then
// the configured absolute one.
std::vector<std::string> TranslationFileCandidates(const QString& applicationDir);
