#pragma once
// The published version and change list, as the maker's server writes them,
// and what the program makes of them. No Qt: the fuzz targets link this.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The first line of the version document, "L/M": the latest published version
// and the oldest one that may still be used, both as digits without the dot.
struct TPublishedVersion {
    int Latest = 0;
    int Minimum = 0;
};

enum TUpdateOffer { uoNone, uoOptional, uoMandatory };

// Lines as a string list reads them: CR, LF and CR LF all end a line, and a
// break at the very end opens no further line. A UTF-8 byte-order mark at the
// start is dropped.
std::vector<std::string> SplitDocumentLines(std::string_view body);

// nullopt when the body has no first line, or that line has no slash, or
// either side is not a decimal number (blanks around a number are allowed).
std::optional<TPublishedVersion> ParseVersionDocument(std::string_view body);

// The change list's lines in order, without the empty ones (a line of blanks
// reads as empty).
std::vector<std::string> ParseChangeList(std::string_view body);

// 24 -> "2.4", 101 -> "10.1", 5 -> "0.5".
std::string VersionDisplayForm(int version);

// Both comparisons are "greater than": a published 23/23 offers nothing to 23.
TUpdateOffer DecideUpdate(const TPublishedVersion& published, int programVersion);

// The dialog's message: the translated offer filled with the display form of
// the latest version, a blank line, "What's new:" and the change list, every
// line ended by CR LF. Empty for uoNone.
std::string BuildUpdateMessage(TUpdateOffer offer, const TPublishedVersion& published,
                               const std::vector<std::string>& changes);
