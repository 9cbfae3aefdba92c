#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QTimeZone>
#include <QScrollBar>
#include <QXmlStreamReader>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/uReport.h"
#include "app/uTranslate.h"

namespace {

const QDateTime kStamp(QDate(2026, 3, 4), QTime(5, 6, 7));

QString Text(const QByteArray& bytes)
{
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    return QString::fromUtf8(bytes.mid(3));
}

// Whether a standard XML parser reads the whole report without error.
QString XmlError(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? reader.errorString() : QString();
}

TReportPage SamplePage()
{
    return {{"  CPU", {{"Name ", "Vendor <A&B> \"quoted\" 'x'"}, {" Display", "Screen 1\r\nScreen 2"}}},
            {"", {{"Only", "row"}}}};
}

// The C locale, UTC and a fixed time stamp, for reports compared byte for
// byte; the time stamp is the system's again afterwards.
struct TFixedReportClock {
    TFixedReportClock()
    {
        QLocale::setDefault(QLocale::c());
        qputenv("TZ", "UTC");
        qputenv("SOURCE_DATE_EPOCH", "1767225600");
    }
    ~TFixedReportClock() { qunsetenv("SOURCE_DATE_EPOCH"); }
};

// The TXT report of the recorded machine from a window made as tests make it.
QByteArray ShownWindowReport(TReportFormat format = rfTxt)
{
    TTestWindow f(RecordedMachine());
    return f->BuildReport(format);
}

}  // namespace

TEST(Report, EscapingTable)
{
    const struct {
        QString in, out;
    } rows[] = {
        {"a\"b", "a&quot;b"},  {"a&b", "a&amp;b"},     {"it's", "it&apos;s"},     {"<tag>", "&lt;tag&gt;"},
        {"tab\there", "tab\there"}, {"cr\r\nlf", "cr\r\nlf"}, {QString("nul") + QChar(0) + "x", QString("nul") + QChar(0xFFFD) + "x"},
        {QString(QChar(0x1B)) + "[0m", QString(QChar(0xFFFD)) + "[0m"}, {QString(QChar(0xFFFF)), QString(QChar(0xFFFD))},
        {"Größe €", "Größe €"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(XmlEscape(r.in), r.out) << r.in.toStdString();
}

TEST(Report, XmlLayout)
{
    TReportBuilder b(true, kStamp);
    b.AddPage("Summary", SamplePage());
    b.AddPage("Optical", {});
    const QByteArray bytes = b.Finish();
    EXPECT_EQ(Text(bytes),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
              "<systeminfo generated=\"2026-03-04T05:06:07\">\r\n"
              "  <section name=\"Summary\">\r\n"
              "    <group title=\"  CPU\">\r\n"
              "      <item name=\"Name\" value=\"Vendor &lt;A&amp;B&gt; &quot;quoted&quot; &apos;x&apos;\" />\r\n"
              "      <item name=\"Display\" value=\"Screen 1\r\nScreen 2\" />\r\n"
              "    </group>\r\n"
              "    <group>\r\n"
              "      <item name=\"Only\" value=\"row\" />\r\n"
              "    </group>\r\n"
              "  </section>\r\n"
              "  <section name=\"Optical\">\r\n"
              "  </section>\r\n"
              "</systeminfo>\r\n");
    EXPECT_EQ(XmlError(bytes), "");
    // Control characters would otherwise make the file unreadable.
    TReportBuilder bad(true, kStamp);
    bad.AddPage("S", {{"G", {{"n", QString("bell") + QChar(7)}}}});
    EXPECT_EQ(XmlError(bad.Finish()), "");
}

TEST(Report, TxtLayout)
{
    QLocale::setDefault(QLocale::c());
    TReportBuilder b(false, kStamp);
    b.AddPage("Summary", SamplePage());
    b.AddPage("Optical", {});
    b.AddPage("Audio", {{"  Only a grid", {}}});
    const QString rule(60, '=');
    EXPECT_EQ(Text(b.Finish()),
              "System Information Export\r\n"
              "Generated: 4 Mar 2026 05:06:07\r\n"
              "\r\n" +
                  rule + "\r\nSummary\r\n" + rule +
                  "\r\n\r\n"
                  "  CPU\r\n"
                  "\tName \tVendor <A&B> \"quoted\" 'x'\r\n"
                  "\t Display\tScreen 1\r\n"
                  "Screen 2\r\n"
                  "\r\n"
                  "\tOnly\trow\r\n"
                  "\r\n"
                  "\r\n" +
                  rule + "\r\nOptical\r\n" + rule +
                  "\r\n\r\n"
                  "No data.\r\n" +
                  rule + "\r\nAudio\r\n" + rule +
                  "\r\n\r\n"
                  "  Only a grid\r\n"
                  "\r\n"
                  "\r\n");
    EXPECT_EQ(FormatText("%s of %s, 100%%", {"a", "b"}), "a of b, 100%");
}

// A line break of any kind in a value (CR, LF, CR LF, several, at a value's
// end, before a page's end) ends a line of the file: the same lines as when
// the whole report is split again after each page.
TEST(Report, TxtBreaksInValuesAsTheWholeReportSplitAfterEachPage)
{
    const auto splitAll = [](const QString& text) {
        QStringList lines;
        QString cur;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != '\r' && text[i] != '\n') {
                cur += text[i];
                continue;
            }
            lines << cur;
            cur.clear();
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
        if (!cur.isEmpty())
            lines << cur;
        return lines.join("\r\n") + "\r\n";
    };
    const QString rule(60, '=');
    const QStringList values = {"a\rb", "c\n", "\r\n\rd", "e\r", "\n", "f\r\n\n", "plain"};
    TReportBuilder b(false, kStamp);
    QString expected = b.text;
    // Each value on a page of its own too, where no other row breaks a line.
    for (qsizetype p = 0; p < 2 * values.size(); ++p) {
        const QString& value = values[p / 2];
        const TReportPage page = p % 2 == 0 ? TReportPage {{"  G", {{"n", value}, {"m\r", "x"}}}}
                                            : TReportPage {{"  G", {{"n", value}}}};
        const QString name = QString("Page %1").arg(p);
        b.AddPage(name, page);
        expected = splitAll(expected + rule + "\r\n" + name + "\r\n" + rule + "\r\n\r\n" + TxtPageText(page) + "\r\n");
    }
    EXPECT_EQ(Text(b.Finish()), expected);
    EXPECT_TRUE(expected.contains("\ta\r\nb\r\n")) << "a lone CR breaks the line";
}

TEST(Report, ReadsTitlesRowsAndLiveRowsButNotGridsOrWrappedRows)
{
    TTestWindow f;
    f->ClearPage();
    f->AddGroup("CPU", true);
    f->AddRow("Name", "value");
    f->AddLiveRow("Usage", "5 %");
    f->AddWrappedRow("Wrapped", "not exported");
    f->AddGrid(3, {"A", "B"}, {50, 50})->SetCell(0, 1, "grid cell");
    f->AddGroup("Grid only", false);
    f->AddGrid(2, {"H"}, {50});
    f->StackGroups();
    const TReportPage page = ReadReportPage(f->PageContent());
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page[0].title, "  CPU");
    ASSERT_EQ(page[0].rows.size(), 2);
    EXPECT_EQ(page[0].rows[1].name, "Usage");
    EXPECT_EQ(page[0].rows[1].value, "5 %");
    EXPECT_EQ(page[1].title, "Grid only");
    EXPECT_TRUE(page[1].rows.isEmpty());
    const QStringList xml = XmlSectionLines("S", {page[1]});
    EXPECT_EQ(xml, (QStringList {"  <section name=\"S\">", "    <group title=\"Grid only\">", "    </group>",
                                 "  </section>"}));
}

TEST(Report, ExportWalksEveryPageAndComesBack)
{
    TTestWindow f;
    f->SectionButton(piRAM)->click();
    const QString dir = QString::fromStdString(MakeTempDir("export"));
    QString error;
    ASSERT_TRUE(f->ExportReport(true, dir + "/r.xml", &error)) << error.toStdString();
    EXPECT_EQ(f->PageTitle(), "RAM");
    EXPECT_TRUE(f->SectionButton(piRAM)->isChecked());
    QFile file(dir + "/r.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(XmlError(bytes), "");
    EXPECT_EQ(bytes.count("<section name="), 11);
    EXPECT_TRUE(bytes.contains("<section name=\"Optical\">"));

    EXPECT_EQ(f->StatusText(), "  Report saved to " + dir + "/r.xml");

    // A failed write names the file, leaves an existing report whole and
    // still brings the user back.
    f->SectionButton(piCPU)->click();
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    const bool rootCanWrite = QFile(dir + "/probe").open(QIODevice::WriteOnly);
    if (!rootCanWrite) {
        EXPECT_FALSE(f->ExportReport(false, dir + "/r.xml", &error));
        EXPECT_TRUE(error.contains("r.xml")) << error.toStdString();
        QFile again(dir + "/r.xml");
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), bytes);
    }
    EXPECT_FALSE(f->ExportReport(false, dir + "/missing/sub/r.txt", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(f->PageTitle(), "CPU");
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(dir).removeRecursively();
}

// After an export the user's page is back where it was scrolled to, built for
// the user again; the report holds the settled update history, and the pending
// list, which only feeds a grid, is not asked for.
TEST(Report, ExportKeepsTheUsersPlaceAndHoldsNoTransientState)
{
    TTestWindow m(RecordedMachine());
    m->SectionButton(piOperatingSystem)->click();
    ASSERT_TRUE(m->SettleHotfixWorkers(10000));
    QScrollBar* bar = m->PageSurface()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 300);
    bar->setValue(300);
    const QString dir = QString::fromStdString(MakeTempDir("export"));
    QString error;
    ASSERT_TRUE(m->ExportReport(false, dir + "/m.txt", &error)) << error.toStdString();
    EXPECT_EQ(bar->value(), 300);
    QFile txt(dir + "/m.txt");
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    const QByteArray bytes = txt.readAll();
    EXPECT_FALSE(bytes.contains("Loading...")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Installed Updates\r\n\tStatus\tReady"));
    EXPECT_TRUE(bytes.contains("Available Updates\r\n\tStatus\tNot included in reports"));
    ASSERT_TRUE(m->SettleHotfixWorkers(10000));
    for (const TReportGroup& g : ReadReportPage(m->PageContent()))
        if (g.title.trimmed() == "Available Updates") {
            EXPECT_EQ(g.rows.value(0).value, "Ready");
        }
    QDir(dir).removeRecursively();
}

// A target that is no regular file is written in place, never replaced by a
// renamed file; "-" is standard output.
TEST(Report, ExportOntoSpecialFilesWritesInPlace)
{
    TTestWindow f;
    const std::string dir = MakeTempDir("special");
    auto mode = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
    };
    QString error;

    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The read end is open before the export starts, so that neither side
    // waits for the other; a report renamed over the FIFO is never read.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::atomic<bool> exported {false};
    std::string read;
    std::thread reader([&] {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                read.append(buf, static_cast<size_t>(n));
            else if (n == 0 && exported)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EXPECT_TRUE(f->ExportReport(false, QString::fromStdString(fifo), &error)) << error.toStdString();
    exported = true;
    reader.join();
    ::close(fd);
    EXPECT_EQ(mode(fifo), static_cast<unsigned>(S_IFIFO));
    EXPECT_TRUE(read.rfind("\xEF\xBB\xBF", 0) == 0);
    EXPECT_NE(read.find("Network"), std::string::npos);

    // A character device of the test's own (the null device's numbers); only
    // root may make one.
    const std::string null = dir + "/null";
    if (::geteuid() == 0 && ::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        EXPECT_TRUE(f->ExportReport(true, QString::fromStdString(null), &error)) << error.toStdString();
        EXPECT_EQ(mode(null), static_cast<unsigned>(S_IFCHR));
    }

    testing::internal::CaptureStdout();
    const bool toStdout = f->ExportReport(true, "-", &error);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(toStdout) << error.toStdString();
    EXPECT_NE(out.find("<section name=\"Network\">"), std::string::npos);
    EXPECT_EQ(mode(dir + "/-"), 0u);
    QDir(QString::fromStdString(dir)).removeRecursively();
}

// The recorded machine's reports, byte for byte. After a reviewed change of
// what the pages show, regenerate them with VINTREL_REGENERATE=1.
TEST(Report, RecordedMachineMatchesExpectedReports)
{
    QLocale::setDefault(QLocale::c());
    qputenv("TZ", "UTC");
    TTestWindow f(RecordedMachine());
    for (const bool xml : {true, false}) {
        const std::string expected =
            TestFixtures() + "/reports/vm-kvm-debian12." + (xml ? "xml" : "txt");
        const QString out = QString::fromStdString(MakeTempDir("expected")) + "/report";
        QString error;
        TfrmMain& w = *f;
        // Fixed time stamp; everything else comes from the recording.
        qputenv("SOURCE_DATE_EPOCH", "1767225600");
        ASSERT_TRUE(w.ExportReport(xml, out, &error)) << error.toStdString();
        qunsetenv("SOURCE_DATE_EPOCH");
        const std::string actual = ReadFileBytes(out.toStdString());
        if (qEnvironmentVariableIsSet("VINTREL_REGENERATE"))
            WriteFileBytes(expected, actual);
        EXPECT_EQ(actual, ReadFileBytes(expected)) << expected;
    }
}

// A window made only for reports builds no page when shown and leaves the
// report's last page after a walk; its reports (whose plain rows are texts
// without controls) are the same bytes as those of a window a user looks at.
TEST(Report, ReportOnlyWindowBuildsEachPageOnce)
{
    const TFixedReportClock clock;
    const QByteArray shown = ShownWindowReport();
    const QByteArray shownJson = ShownWindowReport(rfJson);
    const QByteArray shownXml = ShownWindowReport(rfXml);
    TTestWindow f(RecordedMachine(), 96, false, [](TMainOptions& o) { o.reportOnly = true; });
    EXPECT_TRUE(f->PageContent()->findChildren<QWidget*>().isEmpty()) << "a page was built for nobody";
    int builds = 0;
    QByteArray report;
    f->WalkPages([&](int) { ++builds; });
    EXPECT_EQ(builds, 11);
    EXPECT_EQ(f->PageTitle(), "Network") << "the walk's last page stays";
    report = f->BuildReport(rfTxt);
    EXPECT_EQ(report, shown);
    EXPECT_EQ(f->BuildReport(rfJson), shownJson);
    EXPECT_EQ(f->BuildReport(rfXml), shownXml);
}

// The first refresh on a worker while the window is made reads the same
// machine as one run when the window is shown: the same report bytes, for
// the window a user looks at and for a report-only one.
TEST(Report, EarlyRefreshGivesTheSameReport)
{
    const TFixedReportClock clock;
    const QByteArray expected = ShownWindowReport();
    for (const bool reportOnly : {false, true}) {
        TTestWindow f(RecordedMachine(), 96, false, [reportOnly](TMainOptions& o) {
            o.earlyRefresh = true;
            o.reportOnly = reportOnly;
        });
        EXPECT_EQ(f->StatusText().trimmed(), "Ready") << reportOnly;
        EXPECT_EQ(f->BuildReport(rfTxt), expected) << "report only: " << reportOnly;
    }
}

// A report in Arabic keeps the fixed layout: laid out as the English one,
// line for line, and the same bytes whatever the window's direction.
TEST(Report, ArabicKeepsTheFixedLayout)
{
    QLocale::setDefault(QLocale::c());
    qputenv("TZ", "UTC");
    qputenv("SOURCE_DATE_EPOCH", "1767225600");
    auto shape = [](const QString& line) {
        if (line.startsWith("====") || line.isEmpty())
            return line;
        return QString("%1 tabs, starts %2").arg(line.count('\t')).arg(line.left(2) == "  " ? "blank" : line.left(1) == "\t" ? "tab" : "text");
    };
    LoadShippedTranslations("ar");
    {
        TTestWindow f(RecordedMachine());
        ASSERT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        const QByteArray txt = f->BuildReport(rfTxt), xml = f->BuildReport(rfXml);
        EXPECT_TRUE(Text(txt).contains(TranslateQ("Summary")));
        EXPECT_NE(TranslateQ("Summary"), "Summary");
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        EXPECT_EQ(f->BuildReport(rfTxt), txt);
        EXPECT_EQ(f->BuildReport(rfXml), xml);
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);

        const QStringList arabic = Text(txt).split("\r\n");
        const QStringList english =
            Text(QByteArray::fromStdString(ReadFileBytes(TestFixtures() + "/reports/vm-kvm-debian12.txt"))).split("\r\n");
        ASSERT_EQ(arabic.size(), english.size());
        for (int i = 2; i < arabic.size(); ++i)
            EXPECT_EQ(shape(arabic[i]), shape(english[i])) << "line " << i + 1 << ": " << arabic[i].toStdString();
    }
    qunsetenv("SOURCE_DATE_EPOCH");
    LoadShippedTranslations();
}
