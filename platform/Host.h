#pragma once
// One implementation of every platform interface. The engine reaches the
// operating system only through a Host; a recorded machine is just another Host.

#include <memory>
#include <string>

#include "platform/AudioSource.h"
#include "platform/CpuSource.h"
#include "platform/DesktopSource.h"
#include "platform/DevicesSource.h"
#include "platform/DisplaySource.h"
#include "platform/Files.h"
#include "platform/FirmwareSource.h"
#include "platform/MemorySource.h"
#include "platform/NetworkSource.h"
#include "platform/OsSource.h"
#include "platform/PrintersSource.h"
#include "platform/ServicesSource.h"
#include "platform/StorageSource.h"
#include "platform/UpdatesSource.h"
#include "platform/UsbSource.h"
#include "platform/WifiSource.h"

namespace platform {

struct Host {
    // Where this host's data comes from: "/" for the live machine, the folder of
    // a recorded machine otherwise. Shown nowhere; useful in messages.
    std::string origin;
    bool recorded = false;

    std::unique_ptr<FileReader> files;
    std::unique_ptr<Recorder> recorder;  // only while recording

    std::unique_ptr<FirmwareSource> firmware;
    std::unique_ptr<CpuSource> cpu;
    std::unique_ptr<MemorySource> memory;
    std::unique_ptr<StorageSource> storage;
    std::unique_ptr<DevicesSource> devices;
    std::unique_ptr<UsbSource> usb;
    std::unique_ptr<DisplaySource> display;
    std::unique_ptr<AudioSource> audio;
    std::unique_ptr<NetworkSource> network;
    std::unique_ptr<WifiSource> wifi;
    std::unique_ptr<OsSource> os;
    std::unique_ptr<PrintersSource> printers;
    std::unique_ptr<ServicesSource> services;
    std::unique_ptr<UpdatesSource> updates;
    std::unique_ptr<DesktopSource> desktop;
};

// The live machine. With `recordInto` set, every value read is also written
// into that folder as a recorded machine.
std::unique_ptr<Host> makeLiveHost(const std::string& recordInto = {});
// A recorded machine: nothing is read from the live one.
std::unique_ptr<Host> makeSnapshotHost(const std::string& folder);

// Starts the slow sources of a first refresh (the device list, the PCI
// listing, the USB devices) on threads of their own; the refresh takes
// what they read when it asks within a second.
void prefetchSlowSources(Host& host);

// The host that components use when none is given: the live machine unless
// the program was told otherwise (--snapshot). Set once at start-up.
Host& defaultHost();
void setDefaultHost(std::unique_ptr<Host> host);

}  // namespace platform
