#pragma once
// The eleven sections: button, menu item, title and image of each page.

#include "i18n/Translation.h"

struct TSectionInfo {
    const char* button;  // object name of the toolbar button
    const char* item;    // object name of the View > Section item
    const char* title;   // page title, hint and menu caption (translated when shown)
    const char* image;   // key of the toolbar image
    const char* report;  // section name in the reports
};

inline constexpr TSectionInfo kSections[] = {
    {"btnSummary", "Summary1", N_("Summary"), "laptop", N_("Summary")},
    {"btnOperatingSystem", "OperatingSystem1", N_("Operating System"), "os", N_("Operating System")},
    {"btnCPU", "CPU1", N_("CPU"), "cpu", N_("CPU")},
    {"btnRAM", "RAM1", N_("RAM"), "ram", N_("RAM")},
    {"btnMotherboard", "Motherboard1", N_("Motherboard"), "motherboard", N_("Motherboard")},
    {"btnGraphics", "Graphics1", N_("Graphics"), "high-definition", N_("Graphics")},
    {"btnStorage", "Storage1", N_("Storage"), "hard-disk", N_("Storage")},
    {"btnOpticalDrive", "OpticalDrive1", N_("Optical Drives"), "compact-disk", N_("Optical")},
    {"btnAudio", "Audio1", N_("Audio"), "speaker", N_("Audio")},
    {"btnPeripherals", "Peripherals1", N_("Peripherals"), "keyboard", N_("Peripherals")},
    {"btnNetwork", "Network1", N_("Network"), "wifi-router", N_("Network")},
};
static_assert(sizeof kSections / sizeof kSections[0] == 11);
