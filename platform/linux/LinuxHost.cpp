/*
 * Assembles a Host for Linux: one object per subject, such as memory, network or display, held
 * behind the platform's source interfaces. The live and the snapshot entry points both end in
 * build() and differ in the root folder, the replay flag and the recorder. The sources share one
 * RootFs and at most one recorder through a Context, so those two are put into the Host before the
 * first source is made.
 */
#include "platform/Host.h"
#include "platform/linux/LinuxAudio.h"
#include "platform/linux/LinuxCpu.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/LinuxDevices.h"
#include "platform/linux/LinuxDisplay.h"
#include "platform/linux/LinuxFirmware.h"
#include "platform/linux/LinuxMemory.h"
#include "platform/linux/LinuxNetwork.h"
#include "platform/linux/LinuxOs.h"
#include "platform/linux/LinuxPrinters.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/LinuxStorage.h"
#include "platform/linux/LinuxUpdates.h"
#include "platform/linux/LinuxUsb.h"
#include "platform/linux/LinuxWifi.h"
#include "platform/linux/RootFs.h"

namespace platform {

namespace {

std::unique_ptr<Host> build(const std::string& root, bool replay, std::unique_ptr<Recorder> recorder)
{
    using namespace linuxhost;
    auto host = std::make_unique<Host>();
    host->origin = root;
    host->recorded = replay;
    host->recorder = std::move(recorder);
    // RootFs and the Context take the recorder as a plain pointer, which stays valid because the
    // Host already owns it.
    host->files = std::make_unique<RootFs>(root, host->recorder.get());
    const Context ctx {*host->files, replay, host->recorder.get()};
    host->firmware = std::make_unique<LinuxFirmware>(ctx);
    host->cpu = std::make_unique<LinuxCpu>(ctx);
    host->memory = std::make_unique<LinuxMemory>(ctx);
    host->storage = std::make_unique<LinuxStorage>(ctx);
    host->devices = std::make_unique<LinuxDevices>(ctx);
    host->usb = std::make_unique<LinuxUsb>(ctx);
    // The Host outlives its sources and may have its device source replaced.
    host->display = std::make_unique<LinuxDisplay>(ctx, [h = host.get()] {
        // A Host without a device source answers nothing, the same as classes not read yet.
        return h->devices ? h->devices->pciClassesIfRead() : std::nullopt;
    });
    host->audio = std::make_unique<LinuxAudio>(ctx);
    host->network = std::make_unique<LinuxNetwork>(ctx);
    host->wifi = std::make_unique<LinuxWifi>(ctx);
    host->os = std::make_unique<LinuxOs>(ctx);
    host->printers = std::make_unique<LinuxPrinters>(ctx);
    host->services = std::make_unique<LinuxServices>(ctx);
    host->updates = std::make_unique<LinuxUpdates>(ctx);
    host->desktop = std::make_unique<LinuxDesktop>(ctx);
    return host;
}

}  // namespace

std::unique_ptr<Host> makeLiveHost(const std::string& recordInto)
{
    std::unique_ptr<Recorder> recorder;
    // An empty folder name means no recording, and build() then gets a null recorder.
    if (!recordInto.empty())
        recorder = std::make_unique<linuxhost::TreeRecorder>(recordInto);
    return build("/", false, std::move(recorder));
}

std::unique_ptr<Host> makeSnapshotHost(const std::string& folder)
{
    return build(folder, true, nullptr);
}

}  // namespace platform
