// The Audio page: the sound devices and the playback and recording endpoints.

#include <set>

#include "app/uFormat.h"
#include "app/uMain.h"
#include "engine/core/Zel_SystemInfo.h"
#include "app/uTranslate.h"

// Shows each device once in a merged list, then the playback and recording endpoints line by line.
void TfrmMain::BuildAudioPage()
{
    const TTorvik_Media& media = SI->Media();
    const auto q = [](const std::string& s) { return QString::fromStdString(s); };

    AddGroup(TranslateQ("Soundcards"), true);
    // Sorted, duplicates ignored, compared without case.
    const auto less = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    // An insert never replaces an equal entry, so the first spelling wins: "USB Audio" followed by
    // "usb audio" keeps the former.
    std::set<QString, decltype(less)> names(less);
    const auto add = [&](const std::string& line) {
        const QString clean = CleanAudioDeviceName(q(line));
        if (!clean.trimmed().isEmpty())
            names.insert(clean);
    };
    for (const auto& l : media.WAVEOut())
        add(l);
    for (const auto& l : media.WAVEIn())
        add(l);
    add(media.SoundCardName());
    // Tests the cleaned names, not the sources: lines that clean to blank count as no device.
    if (names.empty())
        AddRow(TranslateQ("Status"), TranslateQ("No audio devices detected"));
    for (const auto& n : names)
        AddRow(TranslateQ("Device"), n);

    // Unlike the list above, endpoints keep their source order, their duplicates and their full
    // text apart from outer spaces. title and none arrive untranslated and are translated here.
    const auto endpoints = [&](const char* title, const std::vector<std::string>& lines, const char* none) {
        AddGroup(TranslateQ(title), true);
        if (lines.empty()) {
            AddRow(TranslateQ("Status"), TranslateQ(none));
            return;
        }
        for (const auto& l : lines)
            if (!q(l).trimmed().isEmpty())
                AddRow(TranslateQ("Endpoint"), q(l).trimmed());
    };
    endpoints(N_("Playback endpoints"), media.WAVEOut(), N_("No playback devices detected"));
    endpoints(N_("Recording endpoints"), media.WAVEIn(), N_("No recording devices detected"));
}
