#pragma once
// Audio devices: the devices of the Media class, the sound card, and the
// playback, capture, MIDI, auxiliary and mixer devices.

#include <string>
#include <vector>

#include "engine/core/Zel_Common.h"

struct TDevice;

// One line of the six lists: "product v<major>.<minor>".
std::string MultimediaLine(const std::string& product, uint32_t driverVersion);
// Appends `line` unless the list holds it already (case-insensitive).
void AddMultimediaLine(std::vector<std::string>& list, const std::string& line);

struct TAlsaPcm {
    int card = -1, device = -1;
    std::string id, name;
    bool playback = false, capture = false;
};
// The lines of /proc/asound/pcm: "00-03: HDMI 0 : HDMI 0 : playback 1".
std::vector<TAlsaPcm> ParseAlsaPcm(const std::string& text);
struct TAlsaCard {
    int index = -1;
    std::string id, driver, shortName, longName;
};
// /proc/asound/cards: " 0 [PCH            ]: HDA-Intel - HDA Intel PCH", then the long name.
std::vector<TAlsaCard> ParseAlsaCards(const std::string& text);
// Major and minor of the kernel release in /proc/asound/version, as one
// driver-version number (major << 8 | minor); 0 when unreadable.
uint32_t ParseAlsaVersion(const std::string& text);

// The sound-card choice among the Media-class devices, in walk order.
struct TSoundCardChoice {
    std::string Name, Manufacturer, Location, HardwareID;
};
TSoundCardChoice ChooseSoundCard(const std::vector<TDevice>& media);

class TTorvik_Media : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;

    const std::string& SoundCardName() const { return FSCN; }
    const std::string& SoundCardManufacturer() const { return FSCM; }
    const std::string& SoundCardLocation() const { return FSCL; }
    const std::string& SoundCardHardwareID() const { return FSCH; }
    const std::vector<std::string>& Devices() const { return FDevice; }
    const std::vector<std::string>& WAVEOut() const { return FWAVEOut; }
    const std::vector<std::string>& WAVEIn() const { return FWAVEIn; }
    const std::vector<std::string>& MIDIOut() const { return FMIDIOut; }
    const std::vector<std::string>& MIDIIn() const { return FMIDIIn; }
    const std::vector<std::string>& AUX() const { return FAUX; }
    const std::vector<std::string>& Mixer() const { return FMixer; }
    // Whether the lists came from the sound server (else from ALSA).
    bool FromSoundServer() const { return FFromServer; }

    std::vector<TPublishedProperty> PublishedProperties() const override;

private:
    std::vector<std::string> FDevice, FAUX, FMIDIIn, FMixer, FWAVEOut, FWAVEIn, FMIDIOut;
    std::string FSCL, FSCN, FSCM, FSCH;
    bool FFromServer = false;
};
