// The disk-service client against real daemons on a private bus: the
// system's own udisksd for this machine's disks, and a small service that
// exports the same interfaces with the values of a real drive's sample, for
// the ATA and NVMe health this machine's virtual disk lacks.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "engine/storage/Zel_Storage.h"
#include "platform/Host.h"
#include "platform/linux/LinuxStorage.h"
#include "platform/linux/RootFs.h"

#ifdef VINTREL_HAVE_SDBUS
#include <systemd/sd-bus.h>
#endif

namespace fs = std::filesystem;
using namespace platform;

#ifdef VINTREL_HAVE_SDBUS
namespace {

// A dbus-daemon of our own: own configuration, socket and folder.
class TPrivateBus {
public:
    // The configuration is written before the fork because the daemon reads it at its start. The
    // constructor reports no failure itself: Address is filled in either way, so a test has to ask
    // Running() before it uses the bus.
    TPrivateBus()
    {
        FDir = MakeTempDir("bus");
        FSocket = FDir + "/bus";
        // The default policy lets everyone own any name and exchange every message type; a bus of
        // type system grants far less by itself, and the fake service could then not claim
        // org.freedesktop.UDisks2. No service folder is listed, so the daemon has nothing it could
        // start on demand.
        WriteFileBytes(FDir + "/bus.conf",
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>system</type><listen>unix:path=" + FSocket + "</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                       "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                       "<allow send_requested_reply=\"true\"/><allow receive_requested_reply=\"true\"/>"
                       "<allow send_type=\"method_call\"/><allow send_type=\"method_return\"/>"
                       "<allow send_type=\"signal\"/><allow send_type=\"error\"/>"
                       "<allow receive_type=\"method_call\"/><allow receive_type=\"method_return\"/>"
                       "<allow receive_type=\"signal\"/><allow receive_type=\"error\"/></policy></busconfig>\n");
        FPid = fork();
        if (FPid == 0) {
            // --nofork keeps the daemon in the forked process, so FPid stays the daemon's own pid
            // for the later signal and wait.
            execlp("dbus-daemon", "dbus-daemon", "--nofork", "--nopidfile", ("--config-file=" + FDir + "/bus.conf").c_str(),
                   static_cast<char*>(nullptr));
            // Reached only when exec failed, for instance with no dbus-daemon in the PATH. _exit
            // leaves without running the test program's exit handlers or flushing its copied
            // output buffers a second time.
            _exit(127);
        }
        // At most 200 steps of 10 ms, about two seconds. A daemon that could not be started costs
        // the whole wait, and Running() is then false because no socket appeared.
        for (int i = 0; i < 200 && !fs::exists(FSocket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Address = "unix:path=" + FSocket;
    }
    ~TPrivateBus()
    {
        // FPid is -1 when fork failed, and kill with -1 would signal every process the user may
        // reach. Waiting for the child leaves no zombie and makes sure the daemon has ended before
        // its folder goes.
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
        fs::remove_all(FDir);
    }
    bool Running() const { return FPid > 0 && fs::exists(FSocket); }
    std::string Address;

private:
    std::string FDir, FSocket;
    pid_t FPid = -1;
};

// Points the client at a bus for one test.
class TBusAddress {
public:
    // The environment belongs to the whole process, so two of these must end in the reverse order
    // of their creation, which plain scopes give.
    explicit TBusAddress(const std::string& address)
    {
        if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"))
            FOld = old;
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    ~TBusAddress()
    {
        if (FOld)
            setenv("DBUS_SYSTEM_BUS_ADDRESS", FOld->c_str(), 1);
        else
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

private:
    // Empty when the variable was not set at all, which is not the same as set to an empty text;
    // the destructor brings back either state.
    std::optional<std::string> FOld;
};

// The field widths follow the signature "ysqiiixi" in AtaAttributes: y for Id, q for Flags, x for
// Pretty, i for the rest. They are passed as variable arguments, so a Pretty of 32 bits would be
// misread without a compiler error.
struct TSampleAttribute {
    uint8_t Id;
    uint16_t Flags;
    int Value, Worst, Threshold;
    int64_t Pretty;
    int Unit;
};

// The fake service's data: one ATA drive with a real sample's attributes,
// one NVMe controller.
struct TServiceData {
    std::vector<TSampleAttribute> Attributes;
};

// Each path is used in three places that must agree: as the Drive property of a block device, as a
// key in the GetManagedObjects reply, and as the object that answers SmartGetAttributes.
const char* kAtaDrive = "/org/freedesktop/UDisks2/drives/SAMPLE_ATA";
const char* kNvmeDrive = "/org/freedesktop/UDisks2/drives/SAMPLE_NVME";

// Appends one property of a basic type. As sd-bus wants it, value is the text itself for 's' and
// 'o', and a pointer to the number for the other types. After a failure the remaining steps are
// skipped and the error is returned.
int AppendVariant(sd_bus_message* m, const char* key, char type, const void* value)
{
    int r = sd_bus_message_open_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv");
    if (r >= 0)
        r = sd_bus_message_append_basic(m, 's', key);
    // The variant's content signature has to be a text, so the single type character gets a
    // terminator: 't' becomes "t".
    const char sig[2] = {type, 0};
    if (r >= 0)
        r = sd_bus_message_open_container(m, SD_BUS_TYPE_VARIANT, sig);
    if (r >= 0)
        r = sd_bus_message_append_basic(m, type, value);
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    return r;
}

// The nesting is object path, then interfaces by name, then properties by name. Containers close
// in reverse order, so the closing calls at the end must match the opening ones one for one.
int AppendBlock(sd_bus_message* m, const char* path, const char* node, const char* drive)
{
    sd_bus_message_open_container(m, SD_BUS_TYPE_DICT_ENTRY, "oa{sa{sv}}");
    sd_bus_message_append_basic(m, 'o', path);
    sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "{sa{sv}}");
    sd_bus_message_open_container(m, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}");
    sd_bus_message_append_basic(m, 's', "org.freedesktop.UDisks2.Block");
    sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
    // AppendVariant handles basic types only, so the byte array is written out by hand. "/dev/sda"
    // goes out as nine bytes.
    sd_bus_message_open_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv");
    sd_bus_message_append_basic(m, 's', "Device");
    sd_bus_message_open_container(m, SD_BUS_TYPE_VARIANT, "ay");
    sd_bus_message_append_array(m, 'y', node, std::strlen(node) + 1);  // zero-terminated, as the service sends it
    sd_bus_message_close_container(m);
    sd_bus_message_close_container(m);
    AppendVariant(m, "Drive", 'o', drive);
    sd_bus_message_close_container(m);
    sd_bus_message_close_container(m);
    sd_bus_message_close_container(m);
    return sd_bus_message_close_container(m);
}

// Answers with all objects at once. The device names stand only in the block objects and the
// health only in the drive objects, so a client has to join the two through the Drive property.
int GetManagedObjects(sd_bus_message* call, void*, sd_bus_error*)
{
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(call, &reply);
    sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "{oa{sa{sv}}}");
    AppendBlock(reply, "/org/freedesktop/UDisks2/block_devices/sda", "/dev/sda", kAtaDrive);
    AppendBlock(reply, "/org/freedesktop/UDisks2/block_devices/nvme0n1", "/dev/nvme0n1", kNvmeDrive);

    // The ATA drive: its Drive.Ata properties.
    sd_bus_message_open_container(reply, SD_BUS_TYPE_DICT_ENTRY, "oa{sa{sv}}");
    sd_bus_message_append_basic(reply, 'o', kAtaDrive);
    sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "{sa{sv}}");
    sd_bus_message_open_container(reply, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}");
    sd_bus_message_append_basic(reply, 's', "org.freedesktop.UDisks2.Drive.Ata");
    sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "{sv}");
    // These are int and not bool because sd-bus reads a 'b' value through a pointer to int.
    const int yes = 1, no = 0;
    // 45 hours and two minutes make 162120 seconds. The client must give the seconds unchanged,
    // while the engine's whole hours must come out as 45.
    const uint64_t updated = 1766275200, seconds = 45 * 3600 + 120;
    // Kelvin as a double: 310.15 - 273.15 gives the 37 degrees Celsius expected of the engine.
    const double kelvin = 310.15;
    const int32_t failing = 0;
    AppendVariant(reply, "SmartSupported", 'b', &yes);
    AppendVariant(reply, "SmartEnabled", 'b', &yes);
    AppendVariant(reply, "SmartFailing", 'b', &no);
    AppendVariant(reply, "SmartUpdated", 't', &updated);
    AppendVariant(reply, "SmartPowerOnSeconds", 't', &seconds);
    AppendVariant(reply, "SmartTemperature", 'd', &kelvin);
    AppendVariant(reply, "SmartNumAttributesFailing", 'i', &failing);
    sd_bus_message_close_container(reply);
    sd_bus_message_close_container(reply);
    sd_bus_message_close_container(reply);
    sd_bus_message_close_container(reply);

    // The NVMe drive: its controller's health properties.
    sd_bus_message_open_container(reply, SD_BUS_TYPE_DICT_ENTRY, "oa{sa{sv}}");
    sd_bus_message_append_basic(reply, 'o', kNvmeDrive);
    sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "{sa{sv}}");
    sd_bus_message_open_container(reply, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}");
    sd_bus_message_append_basic(reply, 's', "org.freedesktop.UDisks2.NVMe.Controller");
    sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "{sv}");
    const uint64_t hours = 1234;
    // The NVMe interface gives whole kelvins in 16 bits, so the type is 'q' here and not 'd' as
    // for the ATA drive. 318 - 273 gives the expected 45 degrees.
    const uint16_t temperature = 318;
    AppendVariant(reply, "SmartUpdated", 't', &updated);
    AppendVariant(reply, "SmartPowerOnHours", 't', &hours);
    AppendVariant(reply, "SmartTemperature", 'q', &temperature);
    sd_bus_message_open_container(reply, SD_BUS_TYPE_DICT_ENTRY, "sv");
    sd_bus_message_append_basic(reply, 's', "SmartCriticalWarning");
    sd_bus_message_open_container(reply, SD_BUS_TYPE_VARIANT, "as");
    // sd_bus_message_append_strv takes a list of non-const strings ended by a null pointer, hence
    // the local array instead of a literal.
    char spare[] = "spare";
    char* warnings[] = {spare, nullptr};
    sd_bus_message_append_strv(reply, warnings);
    sd_bus_message_close_container(reply);
    sd_bus_message_close_container(reply);
    sd_bus_message_close_container(reply);
    sd_bus_message_close_container(reply);
    sd_bus_message_close_container(reply);
    sd_bus_message_close_container(reply);

    sd_bus_message_close_container(reply);
    // With a null bus the message goes out on the bus it belongs to, here the one the call came in
    // on. Our own reference is still ours to drop afterwards.
    const int r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    // A positive result tells sd-bus that the call is dealt with; 0 would let it go on to other
    // handlers of the path.
    return r < 0 ? r : 1;
}

// userdata is the service's FData, given at registration. The entries go out in the order of the
// list, which matters because the test compares them by index.
int AtaAttributes(sd_bus_message* call, void* userdata, sd_bus_error*)
{
    const auto* data = static_cast<const TServiceData*>(userdata);
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(call, &reply);
    sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "(ysqiiixia{sv})");
    for (const auto& a : data->Attributes) {
        sd_bus_message_open_container(reply, SD_BUS_TYPE_STRUCT, "ysqiiixia{sv}");
        sd_bus_message_append(reply, "ysqiiixi", a.Id, "attribute", a.Flags, a.Value, a.Worst, a.Threshold, a.Pretty,
                              a.Unit);
        // The last member of each struct is a dictionary. It has nothing to say here but must
        // still be opened and closed, or the struct would not match its signature.
        sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "{sv}");
        sd_bus_message_close_container(reply);
        sd_bus_message_close_container(reply);
    }
    sd_bus_message_close_container(reply);
    const int r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r < 0 ? r : 1;
}

// The method has the same name as the ATA one, but it belongs to another interface and returns a
// dictionary instead of an array of structs.
int NvmeAttributes(sd_bus_message* call, void*, sd_bus_error*)
{
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(call, &reply);
    sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "{sv}");
    const uint8_t percent = 9;
    // The service gives bytes, while an NVMe data unit is 1000 sectors of 512 bytes: 5120000000 /
    // 512000 gives the 10000 units the test expects.
    const uint64_t written = 5120000000ull, cycles = 321;
    AppendVariant(reply, "percent_used", 'y', &percent);
    AppendVariant(reply, "total_data_written", 't', &written);
    AppendVariant(reply, "power_cycles", 't', &cycles);
    sd_bus_message_close_container(reply);
    const int r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r < 0 ? r : 1;
}

// Sees whatever is sent to its path. Returning 0 for other messages leaves them to sd-bus's own
// handling.
int ManagerHandler(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    if (!sd_bus_message_is_method_call(m, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects"))
        return 0;
    return GetManagedObjects(m, userdata, error);
}
// sd-bus keeps pointing to these tables while the objects are registered, so they have static
// lifetime. The second signature is the reply's, and the handler has to build just that.
const sd_bus_vtable kAtaVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("SmartGetAttributes", "a{sv}", "a(ysqiiixia{sv})", AtaAttributes, 0),
    SD_BUS_VTABLE_END,
};
const sd_bus_vtable kNvmeVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("SmartGetAttributes", "a{sv}", "a{sv}", NvmeAttributes, 0),
    SD_BUS_VTABLE_END,
};

// The small service, on its own thread.
class TFakeDiskService {
public:
    // The objects are registered before the name is claimed, so a client that sees the name also
    // finds them. The thread starts last, so the connection is never used from two threads at
    // once. If the connection fails, there is no thread and Ready() is false.
    TFakeDiskService(const std::string& address, TServiceData data) : FData(std::move(data))
    {
        sd_bus_new(&FBus);
        sd_bus_set_address(FBus, address.c_str());
        // Makes the connection introduce itself to a message bus. Without it, it would speak as if
        // to a direct peer and could not claim a name.
        sd_bus_set_bus_client(FBus, 1);
        if (sd_bus_start(FBus) < 0)
            return;
        // sd-bus keeps the object-manager interface for itself, so the list
        // is answered by a plain handler of the path.
        sd_bus_add_object(FBus, nullptr, "/org/freedesktop/UDisks2", ManagerHandler, &FData);
        // The address of FData is handed out here, and the thread below holds this object's own,
        // so the service must stay in place until it is destroyed.
        sd_bus_add_object_vtable(FBus, nullptr, kAtaDrive, "org.freedesktop.UDisks2.Drive.Ata", kAtaVtable, &FData);
        sd_bus_add_object_vtable(FBus, nullptr, kNvmeDrive, "org.freedesktop.UDisks2.NVMe.Controller", kNvmeVtable,
                                 &FData);
        FReady = sd_bus_request_name(FBus, "org.freedesktop.UDisks2", 0) >= 0;
        FThread = std::thread([this] {
            while (!FStop) {
                // A positive result means that something was processed and more may be queued, so
                // the wait comes only after the queue is empty. Its 50 ms limit is also about how
                // long a stop request can go unnoticed.
                if (sd_bus_process(FBus, nullptr) > 0)
                    continue;
                sd_bus_wait(FBus, 50 * 1000);
            }
        });
    }
    ~TFakeDiskService()
    {
        // The thread must have left sd-bus before the connection is closed and freed. It is not
        // joinable when the constructor gave up early.
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        sd_bus_flush_close_unref(FBus);
    }
    bool Ready() const { return FReady; }

private:
    TServiceData FData;
    sd_bus* FBus = nullptr;
    std::atomic<bool> FStop {false};
    bool FReady = false;
    std::thread FThread;
};

// The attributes of a real drive's sample, as the service reports them:
// hour counters in milliseconds, temperatures in millikelvin.
TServiceData SampleData(TDeviceInfo& sample)
{
    TServiceData data;
    // The sample is filled for the caller too: the test decodes it again later as the expected
    // result, so both sides of the comparison come from the same two blocks.
    const std::string base = SharedFixtures() + "/ata_smart/INTEL_SSDSA2CW120G3--4PC10302";
    LoadSmartData(ReadFileBytes(base + ".smart-data.bin"), sample.SMART);
    LoadSmartData(ReadFileBytes(base + ".smart-thresholds.bin"), sample.SMARTThresholds);
    for (const auto& a : SmartAttributes(sample)) {
        TSampleAttribute s {a.Id, a.Flags, a.Current, a.Worst, a.Threshold, static_cast<int64_t>(a.Raw), 1};
        // The drive counts hours and the service milliseconds, so a raw value of 100 is sent as
        // 360000000. The engine has to undo this, as the test compares its raw values with the
        // drive's.
        if (a.Id == 9) {
            s.Pretty = static_cast<int64_t>(a.Raw) * 3600000;
            s.Unit = 2;
        }
        data.Attributes.push_back(s);
    }
    return data;
}

}  // namespace

TEST(DiskService, ClientReadsAtaAndNvmeHealthFromTheService)
{
    REQUIRE_SHARED_FIXTURES();
    // The order of these objects counts: at the end the environment is restored first, then the
    // service leaves the bus, and the daemon goes last.
    TPrivateBus bus;
    if (!bus.Running())
        GTEST_SKIP() << "skipped: dbus-daemon could not be started (install dbus through scripts/install-deps)";
    TDeviceInfo sample;
    TFakeDiskService service(bus.Address, SampleData(sample));
    ASSERT_TRUE(service.Ready());
    TBusAddress address(bus.Address);

    // The query runs on this thread and returns a finished list, so the service has to answer from
    // its own.
    const ServiceHealthList list = linuxhost::queryDiskService();
    ASSERT_TRUE(list.available) << list.error;
    ASSERT_EQ(list.drives.size(), 2u);
    // The kind picks the drive, so the order of the list does not matter here.
    const auto& ata = list.drives[0].kind == "ata" ? list.drives[0] : list.drives[1];
    const auto& nvme = list.drives[0].kind == "ata" ? list.drives[1] : list.drives[0];
    EXPECT_EQ(ata.device, "sda");
    EXPECT_TRUE(ata.smartSupported && ata.smartEnabled);
    EXPECT_EQ(ata.powerOnSeconds, 45u * 3600 + 120);
    EXPECT_EQ(ata.attributes.size(), SmartAttributes(sample).size());
    EXPECT_EQ(nvme.device, "nvme0n1");
    EXPECT_EQ(nvme.powerOnHours, 1234u);
    EXPECT_EQ(nvme.criticalWarnings, std::vector<std::string> {"spare"});
    EXPECT_EQ(nvme.nvmeValues.at("percent_used"), 9u);

    // Through the engine: a machine whose drives refuse the user; the
    // service's values fill the same fields the drive would, and a recording
    // replays them.
    const std::string root = MakeTempDir("service-machine");
    // The size is in sectors of 512 bytes, so this drive has about 120 GB.
    WriteFileBytes(root + "/sys/block/sda/size", "234441648\n");
    WriteFileBytes(root + "/sys/block/sda/dev", "8:0\n");
    // The udev record is found by device number: "8:0" in the dev file leads to b8:0, with b for a
    // block device.
    WriteFileBytes(root + "/run/udev/data/b8:0", "E:ID_ATA=1\nE:ID_MODEL=INTEL_SSDSA2CW120G3\n");
    WriteFileBytes(root + "/sys/block/nvme0n1/size", "1000215216\n");
    WriteFileBytes(root + "/sys/block/nvme0n1/dev", "259:0\n");
    const std::string rec = MakeTempDir("service-recording");
    auto host = makeSnapshotHost(root);
    linuxhost::TreeRecorder recorder(rec);
    // The tree's files, but the live requests and the live service.
    host->storage = std::make_unique<linuxhost::LinuxStorage>(linuxhost::Context {*host->files, false, &recorder});
    TTorvik_Storage S(nullptr, host.get());
    S.RefreshData();
    const TDeviceInfo d = S.GetPhysInfo(S.FindPhysicalByDevice("sda"));
    // The source tells that the values came over the bus, and since they did, the user need not be
    // asked for more rights.
    EXPECT_EQ(d.SmartSource, ssService);
    EXPECT_FALSE(d.SmartNeedsRights);
    EXPECT_EQ(d.PowerOnHours, 45u);
    EXPECT_EQ(d.Temperature, 37);
    const auto attrs = SmartAttributes(d);
    const auto expected = SmartAttributes(sample);
    ASSERT_EQ(attrs.size(), expected.size());
    for (std::size_t i = 0; i < attrs.size(); ++i) {
        EXPECT_EQ(attrs[i].Id, expected[i].Id);
        EXPECT_EQ(attrs[i].Current, expected[i].Current);
        EXPECT_EQ(attrs[i].Threshold, expected[i].Threshold);
        EXPECT_EQ(attrs[i].Raw, expected[i].Raw) << int(attrs[i].Id);
    }
    const TDeviceInfo n = S.GetPhysInfo(S.FindPhysicalByDevice("nvme0n1"));
    EXPECT_EQ(n.SmartSource, ssService);
    EXPECT_EQ(n.Temperature, 45);
    EXPECT_EQ(n.PowerOnHours, 1234u);
    // The service's word "spare" becomes bit 0 of the controller's own warning byte.
    EXPECT_EQ(n.NvmeCriticalWarning, 0x01);
    EXPECT_EQ(n.NvmePercentageUsed, 9);
    EXPECT_EQ(n.NvmeDataUnitsWritten, 10000u);
    EXPECT_EQ(n.PowerCycles, 321u);

    // This host reads the folder the recorder was given, not the tree in root.
    auto replay = makeSnapshotHost(rec);
    const ServiceHealthList again = replay->storage->serviceHealth();
    ASSERT_TRUE(again.available);
    ASSERT_EQ(again.drives.size(), 2u);
    // Compared index by index, so a replay that changed the order of the drives would fail as
    // well.
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(again.drives[k].device, list.drives[k].device);
        EXPECT_EQ(again.drives[k].attributes.size(), list.drives[k].attributes.size());
    }
    EXPECT_EQ(again.drives[1].nvmeValues, list.drives[1].nvmeValues);
    fs::remove_all(root);
    fs::remove_all(rec);
}

// Two failures are told apart: a bus on which nobody owns the service's name gives a fixed text,
// and a bus that cannot be reached gives some text, whose wording is left open.
TEST(DiskService, NoServiceOrNoBusIsAPlainError)
{
    TPrivateBus bus;
    if (!bus.Running())
        GTEST_SKIP() << "skipped: dbus-daemon could not be started (install dbus through scripts/install-deps)";
    {
        TBusAddress address(bus.Address);
        const ServiceHealthList list = linuxhost::queryDiskService();
        EXPECT_FALSE(list.available);
        EXPECT_EQ(list.error, "The disk service is not running");
    }
    TBusAddress none("unix:path=/nonexistent/vintrel-bus");
    const ServiceHealthList list = linuxhost::queryDiskService();
    EXPECT_FALSE(list.available);
    EXPECT_FALSE(list.error.empty());
}

TEST(DiskService, RealDaemonListsThisMachinesDrives)
{
    const char* daemon = "/usr/libexec/udisks2/udisksd";
    if (!fs::exists(daemon))
        GTEST_SKIP() << "skipped: udisksd is not installed (scripts/install-deps installs udisks2)";
    if (geteuid() != 0)
        GTEST_SKIP() << "skipped: udisksd runs as root only";
    TPrivateBus bus;
    if (!bus.Running())
        GTEST_SKIP() << "skipped: dbus-daemon could not be started";
    const pid_t pid = fork();
    if (pid == 0) {
        // Set in the child only, between fork and exec, so the daemon joins the private bus while
        // the test's own environment is still unchanged.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address.c_str(), 1);
        execl(daemon, "udisksd", static_cast<char*>(nullptr));
        _exit(127);
    }
    TBusAddress address(bus.Address);
    ServiceHealthList list;
    // The daemon needs time to claim its name, so the query is repeated until it succeeds, at most
    // 100 times with 100 ms before each.
    for (int i = 0; i < 100 && !list.available; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        list = linuxhost::queryDiskService();
    }
    // The daemon is ended before the assertion, because a failed ASSERT returns at once and would
    // leave it running.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(list.available) << list.error;
    // Every drive it reports with health is one of this machine's block devices.
    for (const auto& d : list.drives) {
        EXPECT_TRUE(d.kind == "ata" || d.kind == "nvme");
        // A drive without a known block device is accepted, and so is an empty list, as on a
        // machine whose disks report no health.
        EXPECT_TRUE(d.device.empty() || fs::exists("/sys/class/block/" + d.device)) << d.device;
    }
}
#endif
