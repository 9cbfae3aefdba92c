/*
 * Gathers the machine's sound devices into text lists, one each for wave, MIDI and mixer devices,
 * and picks one device as the sound card. RefreshData drives it all: it empties the old results,
 * takes the media devices from the device source, then reads the audio source. Wave lines come
 * from the sound server if one runs and from ALSA's PCM list otherwise, while MIDI and mixer lines
 * come from ALSA either way. The parsers are free functions that keep no state and skip lines they
 * can't read, so they can be called on recorded text alone.
 */
#include "engine/audio/Zel_Media.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include <fmt/format.h>

#include "engine/core/TextUtils.h"
#include "engine/devices/Zel_Devices.h"

namespace {

// A newline at the end adds no empty entry, but empty lines in between are kept: "a\n\nb\n" gives
// "a", "" and "b". Empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// "name : rest" split at " : ".
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        // The separator needs a space on both sides, so the colon in "00-00: ID" doesn't split.
        // "00-00: ID : Name : playback 1" gives three fields. A line without a separator comes
        // back whole, so the result has at least one field.
        const auto at = line.find(" : ", start);
        out.push_back(Trim(line.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos)
            break;
        start = at + 3;
    }
    return out;
}

// The limit of 8 digits lets callers pass the text to atoi without overflow. Empty text, signs and
// spaces are refused.
bool Digits(const std::string& s)
{
    return !s.empty() && s.size() < 9 && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// The version holds the major number in bits 8 to 15 and the minor in the low byte: 0x0601 prints
// as "v6.1", and an unknown version of 0 as "v0.0".
std::string MultimediaLine(const std::string& product, uint32_t driverVersion)
{
    return fmt::format("{} v{}.{}", product, (driverVersion >> 8) & 0xFF, driverVersion & 0xFF);
}

// Keeps the order of arrival and the first spelling. Two devices with the same product and version
// therefore show as one line.
void AddMultimediaLine(std::vector<std::string>& list, const std::string& line)
{
    for (const auto& l : list)
        if (SameText(l, line))
            return;
    list.push_back(line);
}

std::vector<TAlsaPcm> ParseAlsaPcm(const std::string& text)
{
    std::vector<TAlsaPcm> out;
    for (const auto& line : Lines(text)) {
        const auto f = Fields(line);
        if (f.size() < 2 || f[0].size() < 5 || f[0].find('-') == std::string::npos)
            continue;
        const auto dash = f[0].find('-');
        const std::string card = f[0].substr(0, dash);
        // In "00-00: ID" the dash is at 2 and the colon at 5, so 5 - 2 - 1 = 2 characters are
        // taken. If a colon came before the dash it would end up in the card part, which Digits
        // then refuses.
        const std::string dev = f[0].substr(dash + 1, f[0].find(':') == std::string::npos ? std::string::npos
                                                                                           : f[0].find(':') - dash - 1);
        if (!Digits(card) || !Digits(dev))
            continue;
        TAlsaPcm p;
        p.card = std::atoi(card.c_str());
        p.device = std::atoi(dev.c_str());
        // "00-00: ID" then the name, then the directions that exist.
        const auto colon = f[0].find(':');
        p.id = colon == std::string::npos ? std::string() : Trim(f[0].substr(colon + 1));
        p.name = f.size() > 1 ? f[1] : std::string();
        for (std::size_t i = 2; i < f.size(); ++i) {
            p.playback |= StartsWith(f[i], "playback");
            p.capture |= StartsWith(f[i], "capture");
        }
        // Without a name, the direction has moved into f[1], where the name is expected, and would
        // be listed as a product.
        if (p.name == "playback 1" || p.name == "capture 1")  // a line with no name field
            continue;
        out.push_back(p);
    }
    return out;
}

std::vector<TAlsaCard> ParseAlsaCards(const std::string& text)
{
    std::vector<TAlsaCard> out;
    const auto lines = Lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        const auto open = l.find('['), close = l.find(']');
        // Only a card's first line has its id in brackets with a number before them; other text,
        // such as a notice that there are no cards, is dropped here or by the Digits test.
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        const std::string index = Trim(l.substr(0, open));
        if (!Digits(index))
            continue;
        TAlsaCard c;
        c.index = std::atoi(index.c_str());
        c.id = Trim(l.substr(open + 1, close - open - 1));
        std::string rest = l.substr(close + 1);
        if (StartsWith(rest, ":"))
            rest = rest.substr(1);
        // The spaces around the dash matter: "HDA-Intel - HDA Intel PCH" splits into driver
        // "HDA-Intel" and short name "HDA Intel PCH". Without a match the whole rest is the
        // driver.
        const auto dash = rest.find(" - ");
        c.driver = Trim(rest.substr(0, dash));
        c.shortName = dash == std::string::npos ? std::string() : Trim(rest.substr(dash + 3));
        // The deeply indented second line belongs to the card above. Advancing i consumes it, so
        // it isn't examined as a card of its own.
        if (i + 1 < lines.size() && StartsWith(lines[i + 1], "                      "))
            c.longName = Trim(lines[++i]);
        out.push_back(c);
    }
    return out;
}

// Packs major and minor the way MultimediaLine unpacks them: "k6.1.0-18-amd64" becomes 6 << 8 | 1,
// or 0x0601. Returns 0 if the marker, the dot or either number is missing.
uint32_t ParseAlsaVersion(const std::string& text)
{
    // "Advanced Linux Sound Architecture Driver Version k6.1.0-18-amd64."
    const auto at = text.find("Version k");
    std::string v = at == std::string::npos ? std::string() : text.substr(at + 9);
    const auto dot = v.find('.');
    if (dot == std::string::npos)
        return 0;
    const std::string major = v.substr(0, dot);
    std::size_t end = dot + 1;
    // The minor number ends at the first character that is no digit, so whatever follows it in the
    // kernel release is ignored.
    while (end < v.size() && std::isdigit(static_cast<unsigned char>(v[end])))
        ++end;
    const std::string minor = v.substr(dot + 1, end - dot - 1);
    if (!Digits(major) || !Digits(minor))
        return 0;
    return static_cast<uint32_t>((std::atoi(major.c_str()) & 0xFF) << 8 | (std::atoi(minor.c_str()) & 0xFF));
}

TSoundCardChoice ChooseSoundCard(const std::vector<TDevice>& media)
{
    TSoundCardChoice c;
    int32_t best = INT_MAX;
    for (const auto& d : media) {
        const bool audio = d.HardwareID.find("AUDIO") != std::string::npos;
        // A device with AUDIO in its hardware ID is taken whatever its function number. Other
        // devices need a PCI number and a function number strictly below the current best, so of
        // functions 3, 1 and 1 the second device is chosen and the tie changes nothing. An empty
        // list leaves the choice empty.
        if ((d.PCINumber >= 0 || audio) && (d.FunctionNumber < best || audio)) {
            c = {d.Description, d.Manufacturer, d.Location, d.HardwareID};
            best = d.FunctionNumber;
        }
    }
    return c;
}

void TTorvik_Media::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    // The lists below are only appended to, so without this a second refresh would keep devices
    // that are gone. A host lacking a source leaves that source's results empty.
    Clear();
    platform::Host& host = Host();
    if (host.devices) {
        std::vector<TDevice> media;
        for (auto& d : DecodeDevices(host.devices->udevDevices()))
            if (SameText(d.ClassName, "MEDIA"))
                media.push_back(std::move(d));
        for (const auto& d : media)
            FDevice.push_back(d.Description);
        const TSoundCardChoice c = ChooseSoundCard(media);
        FSCN = c.Name, FSCM = c.Manufacturer, FSCL = c.Location, FSCH = c.HardwareID;
    }
    if (host.audio) {
        platform::AudioSource& a = *host.audio;
        // An unreadable version file gives 0 and the lines still appear, ending in "v0.0".
        const uint32_t alsa = ParseAlsaVersion(a.soundCardFile("version").value_or(""));
        const auto server = a.soundServer();
        // Endpoints of the sound server when one runs; ALSA's devices otherwise.
        if (server.running) {
            FFromServer = true;
            // The ALSA version is claimed only for endpoints that sit on an ALSA card; the others
            // get 0.
            const auto version = [&](const platform::SoundEndpoint& e) { return e.alsaCard >= 0 ? alsa : 0u; };
            for (const auto& e : server.sinks)
                AddMultimediaLine(FWAVEOut, MultimediaLine(e.description.empty() ? e.name : e.description, version(e)));
            for (const auto& e : server.sources)
                AddMultimediaLine(FWAVEIn, MultimediaLine(e.description.empty() ? e.name : e.description, version(e)));
        } else {
            // A device with both directions is entered in both lists.
            for (const auto& p : ParseAlsaPcm(a.soundCardFile("pcm").value_or(""))) {
                if (p.playback)
                    AddMultimediaLine(FWAVEOut, MultimediaLine(p.name, alsa));
                if (p.capture)
                    AddMultimediaLine(FWAVEIn, MultimediaLine(p.name, alsa));
            }
        }
        const auto cards = ParseAlsaCards(a.soundCardFile("cards").value_or(""));
        for (const auto& card : cards) {
            const std::string folder = fmt::format("card{}", card.index);
            for (const auto& f : a.soundCardFiles(folder)) {
                // The order of the tests counts: the prefix guarantees four characters, and
                // substr(4) would throw on a shorter name. "midi0" passes; a bare "midi" leaves
                // empty text, which Digits refuses.
                if (!StartsWith(f, "midi") || !Digits(f.substr(4)))
                    continue;
                // The rawmidi text: its name, then "Output n" and "Input n" blocks.
                const std::string text = a.soundCardFile(folder + "/" + f).value_or("");
                const auto lines = Lines(text);
                const std::string name = lines.empty() || Trim(lines[0]).empty() ? card.shortName : Trim(lines[0]);
                // Only the presence of a direction counts, so a device with several Output blocks
                // still gives one line.
                bool out = false, in = false;
                for (const auto& l : lines) {
                    out |= StartsWith(l, "Output");
                    in |= StartsWith(l, "Input");
                }
                if (out)
                    AddMultimediaLine(FMIDIOut, MultimediaLine(name, alsa));
                if (in)
                    AddMultimediaLine(FMIDIIn, MultimediaLine(name, alsa));
            }
            // Every card has one control device, its mixer.
            AddMultimediaLine(FMixer, MultimediaLine(card.shortName.empty() ? card.id : card.shortName, alsa));
        }
    }
    // Reached on every refresh that runs to its end, even if the host has neither source.
    FDA = true;
}

void TTorvik_Media::Clear()
{
    // The loop goes over pointers so that the members themselves are emptied, not copies. A new
    // list filled by RefreshData has to be added here.
    for (auto* l : {&FDevice, &FAUX, &FMIDIIn, &FMixer, &FWAVEOut, &FWAVEIn, &FMIDIOut})
        l->clear();
    FSCL.clear(), FSCN.clear(), FSCM.clear(), FSCH.clear();
    FFromServer = false;
}

std::vector<TPublishedProperty> TTorvik_Media::PublishedProperties() const
{
    auto list = TTorvik_Component::PublishedProperties();
    const auto text = [](const std::string& s) { return std::optional<std::string>(s); };
    // The functions read the fields when called, so they give the values of the latest refresh,
    // and they must not outlive this object. With no sound card they return empty text, not an
    // empty optional.
    list.insert(list.end(), {
                                {"SoundCardName", [this, text] { return text(FSCN); }},
                                {"SoundCardManufacturer", [this, text] { return text(FSCM); }},
                                {"SoundCardLocation", [this, text] { return text(FSCL); }},
                                {"SoundCardHardwareID", [this, text] { return text(FSCH); }},
                            });
    return list;
}
