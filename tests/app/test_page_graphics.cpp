// The Graphics page: the recorded two-card machine with and without graphics
// counters, its live rows, and the page's texts for given adapters.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/uReport.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/monitor/Zel_PerfMon.h"

// Lets the tests read two members of the main window without changing them. Watch returns a
// reference to the window's own list, which is emptied when another page opens, so it is fetched
// again for each check.
class TfrmMainTestAccess {
public:
    static const std::vector<TGPUWatch>& Watch(TfrmMain& f) { return f.FGPUWatch; }
    static bool MonitoringActive(TfrmMain& f) { return f.FGPUMonitoringActive; }
};

namespace {

// A row without a label gives "(none)" and not an empty text. The polling loop below takes an
// empty text as not yet filled, so a missing label ends the wait and fails the comparison.
std::vector<QString> UtilizationTexts(TfrmMain& f)
{
    std::vector<QString> out;
    for (const TGPUWatch& w : TfrmMainTestAccess::Watch(f))
        out.push_back(w.ValueLabel ? w.ValueLabel->text() : QString("(none)"));
    return out;
}

}  // namespace

TEST(GraphicsPage, TwoCardsMonitorAndSensors)
{
    LoadShippedTranslations();
    TTestWindow f(RecordedMachine("desktop-amd-intel-gpu"));
    f->SectionButton(piGraphics)->click();
    EXPECT_EQ(f->PageTitle(), "Graphics");
    const std::vector<std::string> expected = {
        "Graphics Card: ",
        "Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]: Manufacturer=Advanced Micro Devices, Inc. [AMD/ATI]; "
        "Memory=16368 MB; Device ID=1002-73BF; SubVendor=1002; Revision=C0; Driver version=6.1.0-28-amd64; "
        "Location=PCI bus 3, device 0, function 0; Graphics API=Vulkan 1.3.230",
        "Alder Lake-S GT1 [UHD Graphics 770]: Manufacturer=Intel Corporation; Memory=Shared with system memory; Device ID=8086-4690; SubVendor=1043; "
        "Revision=0C; Driver version=6.1.0-28-amd64; Location=PCI bus 0, device 2, function 0",
        "Monitors: ",
        "DELL U2720Q: Description=DP-1; Current resolution=3840 x 2160; Work resolution=3840 x 2112; "
        "Monitor frequency=60 Hz; Monitor BPP=24 bits per pixel; Monitor width=3840; Monitor height=2160; "
        "Physical width (mm)=597; Physical height (mm)=336; DPI=144; State=Enabled, Primary; Device=card0-DP-1",
        "GPU Sensors: GPU1 Clock (mclk)=1000 MHz; GPU1 Clock (sclk)=2105 MHz; GPU1 Fan=1180 RPM; GPU1 Power=86.0 W; "
        "GPU1 Temperature (edge)=52 °C; GPU1 Temperature (junction)=61 °C; GPU1 Voltage (vddgfx)=1.081 V",
    };
    // The whole page is compared line by line, so an added, lost or moved row fails here too.
    EXPECT_EQ(PageLines(*f), expected);
    // The monitor threads are off in this window: no live rows.
    EXPECT_FALSE(TfrmMainTestAccess::MonitoringActive(*f));
    EXPECT_TRUE(TfrmMainTestAccess::Watch(*f).empty());
}

TEST(GraphicsPage, LiveUtilisationRowsFollowTheCounters)
{
    LoadShippedTranslations();
    TTestWindow f(RecordedMachine("desktop-amd-intel-gpu"), 96, true);
    // Checked before the page opens: without active monitoring there would be no watch rows to
    // wait for.
    ASSERT_TRUE(TfrmMainTestAccess::MonitoringActive(*f));
    f->SectionButton(piGraphics)->click();
    ASSERT_EQ(TfrmMainTestAccess::Watch(*f).size(), 2u);
    // The adapter is identified by its place on the bus. The numbers agree with the first card's
    // location: bus 3, device 0, function 0.
    EXPECT_EQ(TfrmMainTestAccess::Watch(*f)[0].Luid, MakeAdapterLUID(0, 3, 0, 0).Value());
    // The rows fill at the thread's events (a second apart), as recorded.
    std::vector<QString> texts;
    // Waits at most 60 x 100 ms = 6 s. qWait runs the event loop, without which the labels could
    // not be updated. The test for an empty list comes first, so the two index accesses are not
    // reached before the first reading.
    for (int i = 0; i < 60 && (texts.empty() || texts[0].isEmpty() || texts[1].isEmpty()); ++i) {
        QTest::qWait(100);
        texts = UtilizationTexts(*f);
    }
    ASSERT_EQ(texts.size(), 2u);
    // Which reading the poll catches depends on timing, so both values of the first card are
    // accepted.
    EXPECT_TRUE(texts[0] == "90 %" || texts[0] == "73 %") << texts[0].toStdString();
    EXPECT_EQ(texts[1], "50 %");
    // Another page forgets the rows.
    f->SectionButton(piCPU)->click();
    EXPECT_TRUE(TfrmMainTestAccess::Watch(*f).empty());
}

// Each group stays on the page with a single Status row when its source has nothing to list.
TEST(GraphicsPage, AMachineWithoutGraphics)
{
    LoadShippedTranslations();
    TTestWindow f;
    f->SectionButton(piGraphics)->click();
    EXPECT_EQ(PageLines(*f), (std::vector<std::string> {"Graphics Card: Status=No display adapters detected",
                                                     "Monitors: Status=No monitors detected",
                                                     "GPU Sensors: Status=No matching data"}));
}
