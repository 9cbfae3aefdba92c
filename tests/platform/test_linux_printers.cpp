// Printers through a private printing server: two queues and the default read
// back through the library, a queue removed between listing and reading, a
// server that is not running, one that never answers, and the recording of
// the answers.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "engine/devices/Zel_Printers.h"
#include "platform/linux/LinuxPrinters.h"
#include "platform/linux/OptionalLibraries.h"
#include "platform/linux/RootFs.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// The server with a raw queue and a second queue that is the default.
class PrintersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!cupsd.Start(why))
            GTEST_SKIP() << "skipped: no private printing server: " << why;
        ASSERT_TRUE(cupsd.Admin("lpadmin -p rawq -E -v file:///dev/null -m raw -D 'Raw queue' -L 'Lab room 1' -o printer-is-shared=false"));
        ASSERT_TRUE(cupsd.Admin("lpadmin -p office -E -v 'ipp://user:secret@192.0.2.10/ipp/print' -m raw "
                                "-D 'Office laser' -L 'Second floor' -o printer-is-shared=true"));
        ASSERT_TRUE(cupsd.Admin("lpadmin -d office"));
    }
    PrivateCupsd cupsd;
};

}  // namespace

TEST_F(PrintersTest, QueuesAndDefaultThroughTheComponent)
{
    auto host = makeLiveHost();
    TTorvik_Printers printers(nullptr, host.get());
    printers.RefreshData();
    ASSERT_TRUE(printers.DataAvailable());
    ASSERT_EQ(printers.PrinterCount(), 2);
    EXPECT_EQ(printers.DefaultPrinter(), "office");
    const TPrinterInfo* office = nullptr;
    const TPrinterInfo* raw = nullptr;
    for (const auto& p : printers.Printers())
        (p.PrinterName == "office" ? office : raw) = &p;
    ASSERT_TRUE(office && raw);
    EXPECT_EQ(raw->PrinterName, "rawq");
    EXPECT_EQ(raw->PortName, "file:///dev/null");
    EXPECT_EQ(raw->Comment, "Raw queue");
    EXPECT_EQ(raw->Location, "Lab room 1");
    EXPECT_EQ(raw->ShareName, "");
    EXPECT_EQ(raw->Monitor, "file");
    EXPECT_EQ(raw->Status, "Idle");
    EXPECT_EQ(office->ShareName, "office");
    // The password in a device address is never kept.
    EXPECT_EQ(office->PortName.find("secret"), std::string::npos);
    EXPECT_EQ(office->Location, "Second floor");
}

TEST_F(PrintersTest, QueueGoneBetweenListingAndReading)
{
    const std::string dir = MakeTempDir("printers-record");
    auto recorder = std::make_unique<linuxhost::TreeRecorder>(dir);
    linuxhost::RootFs files("/", recorder.get());
    linuxhost::LinuxPrinters live(linuxhost::Context {files, false, recorder.get()});
    const PrinterList list = live.printers();
    ASSERT_TRUE(list.ok);
    ASSERT_EQ(list.destinations.size(), 2u);
    ASSERT_TRUE(cupsd.Admin("lpadmin -x rawq"));
    const auto& listed = list.destinations[0].name == "rawq" ? list.destinations[0] : list.destinations[1];
    const auto gone = live.printer("rawq", "");
    EXPECT_FALSE(gone.has_value());
    // What the list said stays; the details are empty.
    const TPrinterInfo p = PrinterFromDestination(listed, gone);
    EXPECT_EQ(p.PrinterName, "rawq");
    EXPECT_EQ(p.Comment, "Raw queue");
    EXPECT_EQ(p.Monitor, "");
    EXPECT_TRUE(live.printer("office", "").has_value());
    live.defaultDestination();

    // The recording answers the same.
    linuxhost::RootFs recorded(dir);
    linuxhost::LinuxPrinters replay(linuxhost::Context {recorded, true, nullptr});
    const PrinterList again = replay.printers();
    EXPECT_TRUE(again.ok);
    ASSERT_EQ(again.destinations.size(), 2u);
    EXPECT_EQ(again.destinations[0].name, list.destinations[0].name);
    EXPECT_EQ(again.destinations[0].options, list.destinations[0].options);
    EXPECT_FALSE(replay.printer("rawq", "").has_value());
    EXPECT_TRUE(replay.printer("office", "").has_value());
    EXPECT_EQ(replay.defaultDestination(), "office");
    fs::remove_all(dir);
}

TEST(PrintersNoServerTest, ServerNotRunning)
{
    const std::string dir = MakeTempDir("no-cupsd");
    ::setenv("CUPS_SERVER", (dir + "/none.sock").c_str(), 1);
    auto host = makeLiveHost();
    TTorvik_Printers printers(nullptr, host.get());
    printers.RefreshData();
    ::unsetenv("CUPS_SERVER");
    EXPECT_FALSE(printers.DataAvailable());
    EXPECT_EQ(printers.PrinterCount(), 0);
    EXPECT_EQ(printers.DefaultPrinter(), "");
    fs::remove_all(dir);
}

// A print server on the loopback that never answers: one that takes every
// connection and keeps quiet (a server that hangs), or one whose queue is
// full, so that the kernel drops the handshakes of more (as a network drops
// the packets to a server out of reach).
class SilentServer {
public:
    explicit SilentServer(bool takes)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd_, takes ? 16 : 0) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        port_ = ntohs(a.sin_port);
        if (takes) {
            taker_ = std::thread([this] {
                for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0;)
                    held_.push_back(c);
            });
        } else {
            // The queue of a socket listening with no backlog holds one.
            const int c = ::socket(AF_INET, SOCK_STREAM, 0);
            if (c >= 0 && ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                held_.push_back(c);
        }
    }
    ~SilentServer()
    {
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);
        if (taker_.joinable())
            taker_.join();
        for (int c : held_)
            ::close(c);
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Port() const { return port_; }

private:
    int fd_ = -1, port_ = 0;
    std::vector<int> held_;
    std::thread taker_;
};

TEST(PrintersNoServerTest, AServerThatNeverAnswersCostsSecondsNotMinutes)
{
    if (!linuxhost::cupsLibraryComplete("libcups.so.2"))
        GTEST_SKIP() << "skipped: the printing system's library is not installed";
    // The library's own connection waited two minutes for the first and 30 s
    // for the second.
    for (const bool takes : {true, false}) {
        SilentServer server(takes);
        ASSERT_NE(server.Port(), 0);
        ::setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(server.Port())).c_str(), 1);
        linuxhost::RootFs files("/");
        linuxhost::LinuxPrinters live(linuxhost::Context {files, false, nullptr});
        const auto began = std::chrono::steady_clock::now();
        const PrinterList list = live.printers();
        const auto took = std::chrono::steady_clock::now() - began;
        ::unsetenv("CUPS_SERVER");
        EXPECT_FALSE(list.ok) << takes;
        EXPECT_FALSE(list.error.empty()) << takes;
        EXPECT_TRUE(list.destinations.empty()) << takes;
        EXPECT_LT(took, std::chrono::seconds(20)) << takes;
    }
}

TEST(PrintersNoServerTest, UriMaskAndProfileDefault)
{
    const std::pair<const char*, const char*> uris[] = {
        {"smb://joe:pa55@server/laser", "smb://joe:****@server/laser"},
        {"ipp://printer.local:631/ipp/print", "ipp://printer.local:631/ipp/print"},
        {"socket://192.0.2.1:9100", "socket://192.0.2.1:9100"},
        {"usb://HP/LaserJet?serial=00A1@x", "usb://HP/LaserJet?serial=00A1@x"},  // "@" past the host part
        {"file:///dev/null", "file:///dev/null"},
    };
    for (const auto& [in, out] : uris)
        EXPECT_EQ(MaskUriPassword(in), out) << in;
    EXPECT_EQ(DefaultPrinterFromProfile("  Office Laser,winspool,Ne01:"), "Office Laser");
    EXPECT_EQ(DefaultPrinterFromProfile(""), "");
}
