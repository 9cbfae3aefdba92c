/*
 * Checks the pure text side of the update check: reading the version document, deciding on an
 * offer, showing a version number, splitting the change list and composing the message. Version
 * numbers are whole numbers throughout, and the point appears only for display. No server or
 * window is involved.
 */
#include <gtest/gtest.h>

#include "i18n/Translation.h"
#include "update/uVersionDocument.h"

TEST(VersionDocument, FirstLineIsLatestSlashMinimum)
{
    struct Row {
        const char* body;
        bool ok;
        int latest, minimum;
    };
    // The byte order mark stands in a literal of its own, because a hex escape would swallow the
    // digits of "24" after it. 9999999999 is beyond a 32-bit int and has to be refused rather than
    // wrapped.
    const Row rows[] = {
        {"24/20", true, 24, 20},
        {"24/24\r\n", true, 24, 24},
        {"101/9\nsecond line/ignored", true, 101, 9},
        {" 24 / 20\t", true, 24, 20},
        {"\xEF\xBB\xBF" "24/20\n", true, 24, 20},
        {"24/20/1", false, 0, 0},  // the second part is "20/1"
        {"", false, 0, 0},
        {"\n24/20", false, 0, 0},  // only line 0 counts, and it is empty
        {"2420", false, 0, 0},
        {"24/", false, 0, 0},
        {"/20", false, 0, 0},
        {"2.4/2.0", false, 0, 0},
        {"-1/0", false, 0, 0},
        {"24/2x", false, 0, 0},
        {"9999999999/1", false, 0, 0},
        {"<html>24/20</html>", false, 0, 0},
    };
    for (const Row& row : rows) {
        const auto v = ParseVersionDocument(row.body);
        ASSERT_EQ(v.has_value(), row.ok) << row.body;
        if (row.ok) {
            EXPECT_EQ(v->Latest, row.latest) << row.body;
            EXPECT_EQ(v->Minimum, row.minimum) << row.body;
        }
    }
}

TEST(VersionDocument, OffersOnlyWhatIsGreaterThanTheProgram)
{
    // The minimum decides first: {23, 24} is mandatory for program 23 although the latest version
    // is no newer than it.
    EXPECT_EQ(DecideUpdate({24, 20}, 23), uoOptional);
    EXPECT_EQ(DecideUpdate({24, 24}, 23), uoMandatory);
    EXPECT_EQ(DecideUpdate({23, 23}, 23), uoNone);
    EXPECT_EQ(DecideUpdate({22, 10}, 23), uoNone);
    EXPECT_EQ(DecideUpdate({23, 24}, 23), uoMandatory);
}

TEST(VersionDocument, DisplayFormPutsThePointBeforeTheLastDigit)
{
    EXPECT_EQ(VersionDisplayForm(24), "2.4");
    EXPECT_EQ(VersionDisplayForm(101), "10.1");
    EXPECT_EQ(VersionDisplayForm(10), "1.0");
    // A single digit gets a leading zero.
    EXPECT_EQ(VersionDisplayForm(5), "0.5");
}

TEST(VersionDocument, LinesAndChangeList)
{
    EXPECT_EQ(SplitDocumentLines("a\r\n\r\nb\rc\n"), (std::vector<std::string>{"a", "", "b", "c"}));
    // A line end closes its line and opens no further one, so two of them give one empty line, not
    // two.
    EXPECT_EQ(SplitDocumentLines("a\n\n"), (std::vector<std::string>{"a", ""}));
    // Lines of nothing but spaces or tabs are dropped too.
    EXPECT_EQ(ParseChangeList("\n- Faster start\r\n\r\n  \n\t\n- New icons\n\n"),
              (std::vector<std::string>{"- Faster start", "- New icons"}));
    EXPECT_TRUE(ParseChangeList("").empty());
}

TEST(VersionDocument, MessageOfEachOffer)
{
    const std::vector<std::string> changes = {"Faster start", "New icons"};
    EXPECT_EQ(BuildUpdateMessage(uoOptional, {24, 20}, changes),
              "The new version 2.4 is available\r\n\r\nWhat's new:\r\nFaster start\r\nNew icons\r\n");
    EXPECT_EQ(BuildUpdateMessage(uoMandatory, {31, 30}, {}),
              "This version of the software is out of date. You must download the current version 3.1 to "
              "continue using the software.\r\n\r\nWhat's new:\r\n");
    EXPECT_EQ(BuildUpdateMessage(uoNone, {23, 23}, changes), "");

    // The language is shared state, so English is selected again below for tests that compare
    // English texts.
    ASSERT_TRUE(SelectLanguageCode("de"));
    EXPECT_EQ(BuildUpdateMessage(uoOptional, {24, 20}, {"x"}),
              "Die neue Version 2.4 ist verfügbar\r\n\r\nNeuerungen:\r\nx\r\n");
    SelectLanguageCode("en");
}
