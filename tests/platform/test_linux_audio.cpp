// Audio devices: a private sound server with a null sink and source read back
// through the library and replayed from the recording, a server that is not
// running with ALSA's texts as the source, and the texts themselves.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "engine/audio/Zel_Media.h"
#include "platform/linux/LinuxAudio.h"
#include "platform/linux/RootFs.h"

namespace fs = std::filesystem;
using namespace platform;

// The same server is read three ways: live through LinuxAudio with a recorder, from the recording
// alone, and through the media component on a live host.
TEST(SoundServerTest, NullSinkAndSourceLiveAndRecorded)
{
    PrivateSoundServer server;
    std::string why;
    if (!server.Start(why))
        GTEST_SKIP() << "skipped: no private sound server: " << why;
    const std::string dir = MakeTempDir("audio-record");
    // Made before files and live, which both hold its plain pointer, so that it is destroyed after
    // them.
    auto recorder = std::make_unique<linuxhost::TreeRecorder>(dir);
    linuxhost::RootFs files("/", recorder.get());
    linuxhost::LinuxAudio live(linuxhost::Context {files, false, recorder.get()});
    const SoundServerState s = live.soundServer();
    ASSERT_TRUE(s.running) << s.error;
    EXPECT_FALSE(s.serverVersion.empty());
    ASSERT_EQ(s.sinks.size(), 1u);
    EXPECT_EQ(s.sinks[0].description, "Test Speakers");
    // A null sink has no sound card behind it, and -1 says so; 0 would be a valid ALSA card.
    EXPECT_EQ(s.sinks[0].alsaCard, -1);
    ASSERT_EQ(s.sources.size(), 1u);  // the sink's monitor is no recording device
    EXPECT_EQ(s.sources[0].description, "Test Microphone");

    // The recording folder now serves as the root, and the context's second value marks it as a
    // recording. With no recorder given, the replay writes nothing back.
    linuxhost::RootFs recorded(dir);
    linuxhost::LinuxAudio replay(linuxhost::Context {recorded, true, nullptr});
    const SoundServerState again = replay.soundServer();
    EXPECT_TRUE(again.running);
    EXPECT_EQ(again.serverVersion, s.serverVersion);
    ASSERT_EQ(again.sinks.size(), 1u);
    EXPECT_EQ(again.sinks[0].name, s.sinks[0].name);
    EXPECT_EQ(again.sources[0].description, "Test Microphone");

    // Through the component: a null device has no driver version.
    auto host = makeLiveHost();
    TTorvik_Media media(nullptr, host.get());
    media.RefreshData();
    EXPECT_TRUE(media.FromSoundServer());
    EXPECT_EQ(media.WAVEOut(), std::vector<std::string> {"Test Speakers v0.0"});
    EXPECT_EQ(media.WAVEIn(), std::vector<std::string> {"Test Microphone v0.0"});
    EXPECT_TRUE(media.AUX().empty());
    fs::remove_all(dir);
}

namespace {

// A desktop with an HD-audio card (HDMI outputs, one capture-only device)
// and a USB MIDI keyboard.
const char* const kCards =
    " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
    "                      HDA Intel PCH at 0xf7f10000 irq 131\n"
    " 1 [KeyStation     ]: USB-Audio - Keystation 49\n"
    "                      M-Audio Keystation 49 at usb-0000:00:14.0-3, full speed\n";
// Each line starts with card and device number, and a direction is named only if the device has
// it. Device 00-02 therefore belongs in the recording list alone, and the two HDMI devices in the
// playback list alone.
const char* const kPcm =
    "00-00: ALC887-VD Analog : ALC887-VD Analog : playback 1 : capture 1\n"
    "00-02: ALC887-VD Alt Analog : ALC887-VD Alt Analog : capture 1\n"
    "00-03: HDMI 0 : HDMI 0 : playback 1\n"
    "00-07: HDMI 1 : HDMI 1 : playback 1\n";
const char* const kVersion = "Advanced Linux Sound Architecture Driver Version k6.1.0-18-amd64.\n";
// The first line is the device's name. An Output and an Input section follow, so the keyboard must
// show up in both MIDI lists.
const char* const kMidi =
    "Keystation 49\n\nOutput 0\n  Tx bytes     : 0\nInput 0\n  Rx bytes     : 0\n";

}  // namespace

TEST(SoundServerTest, NotRunningFallsBackToAlsa)
{
    const std::string root = MakeTempDir("asound");
    WriteFileBytes(root + "/proc/asound/cards", kCards);
    WriteFileBytes(root + "/proc/asound/pcm", kPcm);
    WriteFileBytes(root + "/proc/asound/version", kVersion);
    WriteFileBytes(root + "/proc/asound/card1/midi0", kMidi);
    WriteFileBytes(root + "/proc/asound/card1/id", "KeyStation\n");
    ::setenv("PULSE_SERVER", ("unix:" + root + "/no-server").c_str(), 1);
    // The server address set above names a socket that does not exist, so the connection has to
    // fail even where a sound server is running.
    linuxhost::RootFs files(root);
    linuxhost::LinuxAudio live(linuxhost::Context {files, false, nullptr});
    const SoundServerState s = live.soundServer();
    ::unsetenv("PULSE_SERVER");
    EXPECT_FALSE(s.running);
    EXPECT_FALSE(s.error.empty());

    // A recording of this machine replays the same lists.
    WriteFileBytes(root + "/raw/sound_server.txt", "running=0\nerror=Connection refused\n");
    // The running=0 written above is what sends the component to the ALSA texts in the same tree.
    auto host = makeSnapshotHost(root);
    TTorvik_Media media(nullptr, host.get());
    media.RefreshData();
    EXPECT_FALSE(media.FromSoundServer());
    // The version behind each name is the driver's from kVersion: k6.1.0-18-amd64 is cut to major
    // and minor, 6.1.
    EXPECT_EQ(media.WAVEOut(), (std::vector<std::string> {"ALC887-VD Analog v6.1", "HDMI 0 v6.1", "HDMI 1 v6.1"}));
    EXPECT_EQ(media.WAVEIn(), (std::vector<std::string> {"ALC887-VD Analog v6.1", "ALC887-VD Alt Analog v6.1"}));
    EXPECT_EQ(media.MIDIOut(), std::vector<std::string> {"Keystation 49 v6.1"});
    EXPECT_EQ(media.MIDIIn(), std::vector<std::string> {"Keystation 49 v6.1"});
    // One mixer per card, under the card's short name and not the long one with its address and
    // interrupt.
    EXPECT_EQ(media.Mixer(), (std::vector<std::string> {"HDA Intel PCH v6.1", "Keystation 49 v6.1"}));
    fs::remove_all(root);
}

TEST(AlsaTextsTest, CardsPcmVersionAndLines)
{
    // A card takes two lines: index, id, driver and short name on the first, the long name on the
    // second. The id comes without the spaces that pad it inside the brackets.
    const auto cards = ParseAlsaCards(kCards);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[1].index, 1);
    EXPECT_EQ(cards[1].id, "KeyStation");
    EXPECT_EQ(cards[1].driver, "USB-Audio");
    EXPECT_EQ(cards[1].shortName, "Keystation 49");
    EXPECT_EQ(cards[1].longName, "M-Audio Keystation 49 at usb-0000:00:14.0-3, full speed");
    // The kernel's text for a machine without cards is no error but an empty list.
    EXPECT_TRUE(ParseAlsaCards("--- no soundcards ---\n").empty());

    const auto pcm = ParseAlsaPcm(kPcm);
    ASSERT_EQ(pcm.size(), 4u);
    EXPECT_TRUE(pcm[1].capture);
    EXPECT_FALSE(pcm[1].playback);  // capture only: no playback field at all
    EXPECT_EQ(pcm[2].device, 3);
    // A line that does not start with two numbers is skipped: "0x-00" has the right shape but no
    // valid card number.
    EXPECT_TRUE(ParseAlsaPcm("garbage\n0x-00: a : b\n\n").empty());

    // The major version goes into the high byte and the minor into the low one, so 6.18.3 gives
    // 0x0612, as 18 is 0x12, and the 3 is dropped. A text without a readable version gives 0.
    const std::pair<const char*, uint32_t> versions[] = {
        {kVersion, 0x0601}, {"Advanced Linux Sound Architecture Driver Version k6.18.3.", 0x0612}, {"", 0},
        {"Driver Version kx.y", 0},
    };
    for (const auto& [text, v] : versions)
        EXPECT_EQ(ParseAlsaVersion(text), v) << text;

    // One line per product and version, compared without case.
    std::vector<std::string> list;
    // 0x0A03 reads as 10.3. The second line differs in case only, so it is dropped and the first
    // spelling stays.
    AddMultimediaLine(list, MultimediaLine("Speakers (USB Audio)", 0x0A03));
    AddMultimediaLine(list, MultimediaLine("speakers (usb audio)", 0x0A03));
    EXPECT_EQ(list, std::vector<std::string> {"Speakers (USB Audio) v10.3"});
}
