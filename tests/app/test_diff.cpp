// --diff: a recording against itself in every format, a changed copy, live
// rows, repeated captions and malformed input.

#include <gtest/gtest.h>

#include <filesystem>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/uDiff.h"

namespace {

// A parse failure is recorded with the parser's own message and the report is returned as it
// stands, so the calling test carries on with it.
TDiffReport Parse(const QByteArray& bytes)
{
    TDiffReport r;
    QString error;
    EXPECT_TRUE(ParseReport(bytes, r, &error)) << error.toStdString();
    return r;
}

}  // namespace

TEST(Diff, RecordingAgainstItselfAndAgainstAChangedCopy)
{
    namespace fs = std::filesystem;
    // The change goes into a private copy, since the recording serves other tests too.
    // copy_symlinks copies links as links instead of following them to their targets.
    const std::string copy = MakeTempDir("changed");
    fs::copy(RecordedMachine(), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    std::string locale = ReadFileBytes(copy + "/raw/locale.txt");
    // 16 is the length of "currency_symbol=", so only the key is replaced and EUR lands in front
    // of whatever followed it. Were the key absent, find() would return npos and replace() would
    // throw.
    locale.replace(locale.find("currency_symbol="), 16, "currency_symbol=EUR");
    WriteFileBytes(copy + "/raw/locale.txt", locale);

    TDiffReport json, txt, xml, changed;
    {
        // One window writes all three formats. The scope ends its life before the window on the
        // changed copy opens.
        TTestWindow f(RecordedMachine());
        json = Parse(f->BuildReport(rfJson));
        txt = Parse(f->BuildReport(rfTxt));
        xml = Parse(f->BuildReport(rfXml));
    }
    {
        TTestWindow f(copy);
        changed = Parse(f->BuildReport(rfJson));
    }
    // Reports with no rows would be equal as well; the minimum size keeps the comparisons below
    // from passing on nothing.
    ASSERT_GT(json.size(), 50);
    const QSet<QString> live = LiveCaptions(json);
    EXPECT_FALSE(live.isEmpty());
    // One machine in three formats: equal whichever pair.
    for (const auto& [a, b] : {std::pair {&json, &txt}, {&txt, &xml}, {&xml, &json}, {&json, &json}})
        EXPECT_EQ(DiffText(DiffReports(*a, *b, live)), "");

    const QList<TDiffChange> changes = DiffReports(json, changed);
    // Stops here unless exactly one row differs, which also guards the changes[0] reads below.
    ASSERT_EQ(changes.size(), 1) << DiffText(changes).toStdString();
    EXPECT_EQ(changes[0].kind, TDiffChange::dkChanged);
    EXPECT_EQ(changes[0].where, "Operating System > TimeZone > Currency");
    EXPECT_EQ(changes[0].after, "EUR");
    EXPECT_EQ(DiffText(changes), "~ Operating System > TimeZone > Currency: \"\" -> \"EUR\"\n");
    fs::remove_all(copy);
}

// Repeated group titles and captions pair up by their position among
// equals; live rows are ignored; additions and removals are told apart.
TEST(Diff, RepeatedCaptionsLiveRowsAddedAndRemoved)
{
    const QByteArray a = "\xEF\xBB\xBFSystem Information Export\r\nGenerated: x\r\n\r\n"
                         "============================================================\r\nStorage\r\n"
                         "============================================================\r\n\r\n"
                         "  Disk\r\n\tModel\tA\r\n\tUsage\t5 %\r\n\r\n  Disk\r\n\tModel\tB\r\n\tNote\tline 1\r\nline 2\r\n\r\n";
    const QByteArray b = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<systeminfo generated=\"x\">\r\n"
                         "  <section name=\"Storage\">\r\n"
                         "    <group title=\"  Disk\">\r\n      <item name=\"Model\" value=\"A\" />\r\n"
                         "      <item name=\"Usage\" value=\"7 %\" />\r\n    </group>\r\n"
                         "    <group title=\"  Disk\">\r\n      <item name=\"Model\" value=\"C\" />\r\n"
                         "      <item name=\"Note\" value=\"line 1\r\nline 2\" />\r\n"
                         "      <item name=\"Model\" value=\"D\" />\r\n    </group>\r\n"
                         "  </section>\r\n</systeminfo>\r\n";
    // A live key is the section and the caption joined by U+001F, without the group title. It
    // hides Usage going from 5 % to 7 %. In the second Disk group the first Model pairs with the
    // first, B to C, and the extra Model has no partner, so it is an addition numbered (2).
    const QList<TDiffChange> changes = DiffReports(Parse(a), Parse(b), {QString("Storage") + QChar(0x1f) + "Usage"});
    EXPECT_EQ(DiffText(changes), "~ Storage > Disk (2) > Model: \"B\" -> \"C\"\n"
                                 "+ Storage > Disk (2) > Model (2): \"D\"\n");
    // With the sides swapped the addition becomes a removal, listed ahead of the change this time.
    EXPECT_EQ(DiffText(DiffReports(Parse(b), Parse(a), {QString("Storage") + QChar(0x1f) + "Usage"})),
              "- Storage > Disk (2) > Model (2): \"D\"\n~ Storage > Disk (2) > Model: \"C\" -> \"B\"\n");
}

TEST(Diff, MalformedInputIsAnError)
{
    // In turn: nothing at all, plain text, JSON of another format, JSON that breaks off, XML with
    // another root, XML cut off inside a section, and JSON that is no object. Each has to be
    // refused with a message, not just with false.
    for (const char* bytes : {"", "hello", "{\"format\": \"other\"}", "{broken", "<html><body/></html>",
                              "<?xml version=\"1.0\"?><systeminfo><section name=\"a\">", "[1, 2]"}) {
        TDiffReport r;
        QString error;
        EXPECT_FALSE(ParseReport(bytes, r, &error)) << bytes;
        EXPECT_FALSE(error.isEmpty()) << bytes;
    }
}
