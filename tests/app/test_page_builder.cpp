/*
 * Builds pages by hand in an offscreen main window and checks where groups, rows and grids land,
 * in pixels, and what the report and JSON readers get back from them. A test usually clears what
 * the first refresh drew, opens a group, adds rows or grids to it, and calls StackGroups once the
 * content is complete. Each added row moves the current rows top, which places the next one. The
 * last tests build the same page in a shown and in a report-only window and demand equal readings.
 */
#include <gtest/gtest.h>

#include <QProgressBar>

#include <QApplication>
#include <QLabel>
#include <QJsonDocument>
#include <QLineEdit>

#include "AppTestSupport.h"
#include "app/uReport.h"
#include "app/uReportJson.h"
#include "app/uTranslate.h"

namespace {

// Direct children only: the panels and labels nested inside a group must not be searched or
// counted as groups.
QList<TGroupPanel*> Groups(TfrmMain& f) { return f.PageContent()->findChildren<TGroupPanel*>(QString(), Qt::FindDirectChildrenOnly); }

}  // namespace

TEST(PageBuilder, RowsAndGroupsAt96Dpi)
{
    TTestWindow f;
    f->ClearPage();
    f->AddGroup(TranslateQ("CPU"), true);
    TGroupPanel* group = f->CurrentGroup();
    // An empty banner group is 26 high, with its first row due at 24. Each row then takes 22 and a
    // gap of 2, so three rows stand at 24, 48 and 72.
    EXPECT_EQ(group->height(), 26);
    EXPECT_EQ(f->CurrentRowsTop(), 24);
    for (int i = 0; i < 3; ++i)
        f->AddRow("Caption", "Value");
    const auto rows = group->findChildren<TRowPanel*>();
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]->y(), 24 + 24 * i);
        EXPECT_EQ(rows[i]->height(), 22);
        EXPECT_EQ(rows[i]->width(), group->width());
    }
    // Three rows make 24 + 72 + 6 = 102, the 6 being the margin under the last row.
    EXPECT_EQ(group->height(), 24 + 24 * 3 + 6);
    // Caption 220 wide at 6; the value edit starts 10 further and reaches to 6
    // before the row's right edge.
    const auto* caption = rows[0]->findChild<QLabel*>();
    const auto* edit = rows[0]->findChild<QLineEdit*>();
    EXPECT_EQ(caption->geometry().left(), 6);
    EXPECT_EQ(caption->width(), 220);
    // 6 + 220 + 10: the caption's left edge, its width and the gap.
    EXPECT_EQ(edit->x(), 236);
    EXPECT_EQ(edit->width(), rows[0]->width() - 236 - 6);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_FALSE(edit->hasFrame());
    // The Tab key must pass over the values, though they are edit controls.
    EXPECT_EQ(edit->focusPolicy() & Qt::TabFocus, 0);

    // A banner title is a band of the form colour with two leading spaces.
    const auto* title = group->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(title->text(), "  CPU");
    EXPECT_EQ(title->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(title->width(), group->width());

    // A subordinate group keeps its title as plain text at (6, 4).
    f->AddGroup("Sub", false);
    const auto* plain = f->CurrentGroup()->findChild<QLabel*>();
    EXPECT_EQ(plain->text(), "Sub");
    EXPECT_EQ(plain->pos(), QPoint(6, 4));
    EXPECT_TRUE(plain->font().bold());
    EXPECT_EQ(plain->palette().color(QPalette::WindowText), QColor(0x41, 0x5E, 0x96));

    f->StackGroups();
    const auto groups = Groups(*f);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->y(), 8);
    // With the first group 102 high, the second starts at 8 + 102 + 10 = 120.
    EXPECT_EQ(groups[1]->y(), 8 + groups[0]->height() + 10);
}

TEST(PageBuilder, StackingIsUnscaledAt144Dpi)
{
    TTestWindow f({}, 144);
    f->ClearPage();
    f->AddGroup("G", true);
    TGroupPanel* group = f->CurrentGroup();
    // At 144 dpi sizes grow by half while the page is built: the margin of 10 becomes 15, the
    // empty group 26 becomes 39, a row 22 becomes 33 and its gap 2 becomes 3.
    EXPECT_EQ(group->x(), 15);
    EXPECT_EQ(group->width(), f->PageContent()->width() - 30);
    EXPECT_EQ(group->height(), 39);
    EXPECT_EQ(f->CurrentRowsTop(), 36);
    f->AddRow("a", "b");
    EXPECT_EQ(group->findChild<TRowPanel*>()->height(), 33);
    EXPECT_EQ(f->CurrentRowsTop(), 36 + 33 + 3);
    f->StackGroups();
    // Stacking places the group anew with plain pixels, 10 from the side and 8 from the top,
    // whatever the resolution.
    EXPECT_EQ(group->x(), 10);
    EXPECT_EQ(group->y(), 8);
    EXPECT_EQ(group->width(), f->PageContent()->width() - 20);
    // The right anchor keeps that width as the window grows.
    f->resize(f->width() + 100, f->height());
    // Lets pending layout and resize events run before the width is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(group->width(), f->PageContent()->width() - 20);
}

TEST(PageBuilder, RowOnEmptyPageGetsInformationGroup)
{
    TTestWindow f;
    f->ClearPage();
    // No group is open here, so the row has to open one itself.
    f->AddRow("Name", "");
    const auto groups = Groups(*f);
    ASSERT_EQ(groups.size(), 1);
    // The row captions are labels too, but lie inside the row panels; a search among direct
    // children finds the title.
    EXPECT_EQ(groups[0]->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)->text(), "  Information");
    // An empty value still makes a row.
    EXPECT_EQ(groups[0]->findChildren<TRowPanel*>().size(), 1);
}

// A caption longer than its column ends with an ellipsis; the report keeps it
// whole.
TEST(PageBuilder, LongCaptionsEndWithAnEllipsis)
{
    TTestWindow f;
    f->ClearPage();
    const QString longName = "DBUS_SESSION_BUS_ADDRESS_OF_A_VERY_LONG_ENVIRONMENT_VARIABLE_NAME";
    f->AddRow(longName, "x");
    f->AddRow("HOME", "/root");
    const QList<TCaptionLabel*> captions = f->PageContent()->findChildren<TCaptionLabel*>();
    ASSERT_EQ(captions.size(), 2);
    EXPECT_TRUE(captions[0]->ShownText().endsWith(QChar(0x2026))) << captions[0]->ShownText().toStdString();
    EXPECT_EQ(captions[0]->text(), longName);
    EXPECT_EQ(captions[1]->ShownText(), "HOME");
    // value(0) gives an empty entry when the group or row is missing, so the comparison fails
    // instead of the test crashing.
    EXPECT_EQ(ReadReportPage(f->PageContent()).value(0).rows.value(0).name, longName);
}

// A caption a little too long for its column (a long translation) widens
// the column for the whole page, values moving along; a much longer one
// keeps its ellipsis and widens nothing.
TEST(PageBuilder, ACaptionTooLongWidensTheColumnOfThePage)
{
    TTestWindow f;
    f->ClearPage();
    f->AddGroup("G", true);
    f->AddRow("Short", "a");
    // The captions must be measured in the font they are drawn with, or the length built below
    // would not match the column.
    const QFontMetrics metrics(f->PageContent()->findChild<TGroupPanel*>()->font());
    QString longer = "Caption";
    // Grows the caption to at least 250 pixels, past the usual 220 but far short of the
    // environment variable's name below.
    while (metrics.horizontalAdvance(longer) < 250)
        longer += " x";
    f->AddRow(longer, "b");
    f->AddRow("DBUS_SESSION_BUS_ADDRESS_OF_A_VERY_LONG_ENVIRONMENT_VARIABLE_NAME", "c");
    // Fitting comes after the last row, since the width depends on all the captions of the page.
    f->FitCaptionColumn();
    f->StackGroups();
    const QList<TCaptionLabel*> captions = f->PageContent()->findChildren<TCaptionLabel*>();
    const QList<TValueEdit*> values = f->PageContent()->findChildren<TValueEdit*>();
    ASSERT_EQ(captions.size(), 3);
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(captions[1]->ShownText(), longer);
    EXPECT_TRUE(captions[2]->ShownText().endsWith(QChar(0x2026)));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(captions[i]->width(), captions[1]->width());
        EXPECT_EQ(values[i]->x(), captions[i]->x() + captions[i]->width() + 10) << i;
        EXPECT_EQ(values[i]->x() + values[i]->width(), values[i]->parentWidget()->width() - 6) << i;
    }
    // 236 is where values start with the usual column, so even the row with the short caption has
    // moved.
    EXPECT_GT(values[0]->x(), 236);
}

TEST(PageBuilder, LiveRowsAndWrappedRows)
{
    TTestWindow f;
    f->ClearPage();
    f->AddGroup("G", true);
    TValueEdit* live = f->AddLiveRow("Usage", "5 %");
    ASSERT_NE(live, nullptr);
    // A live row follows the font: a font 15 high gives 23, and the next row starts at 24 + 23 + 2
    // = 49. Below a font height of 14 the minimum of 22 holds.
    const int h = std::max(QFontMetrics(f->font()).height() + 8, 22);
    EXPECT_EQ(live->height(), h);
    EXPECT_EQ(f->CurrentRowsTop(), 24 + h + 2);
    QLabel* wrapped = f->AddWrappedRow("Display", "A\nB");
    EXPECT_EQ(wrapped->text(), "A\nB");
    // Counted from the label's own parent, not from the group, whose rows start at 24.
    EXPECT_EQ(wrapped->y(), 2);
    EXPECT_EQ(wrapped->height(), 20);
}

TEST(PageBuilder, GridColumnsFitTheWidth)
{
    TTestWindow f;
    f->ClearPage();
    f->AddGroup("G", true);
    // Two headings against three widths: the headings decide the number of columns. The row count
    // of 3 includes the heading row, and cells are addressed by column, then row.
    TStringGrid* narrow = ShownGrid(f->AddGrid(3, {"A", "B"}, {100, 100, 500}));
    EXPECT_EQ(narrow->ColCount(), 2);
    EXPECT_EQ(narrow->RowCount(), 3);
    EXPECT_EQ(narrow->Cell(1, 0), "B");
    EXPECT_EQ(narrow->x(), 6);
    EXPECT_EQ(narrow->y(), 24 + 2);
    EXPECT_EQ(narrow->width(), f->CurrentGroup()->width() - 12);
    EXPECT_EQ(narrow->ColWidth(0), 100);
    // The last column takes what is left; the surplus width is ignored.
    EXPECT_EQ(narrow->ColWidth(0) + narrow->ColWidth(1), narrow->ClientWidth());
    EXPECT_EQ(narrow->DefaultRowHeight(), std::max(QFontMetrics(narrow->font()).height() + 8, 22));
    EXPECT_FALSE(narrow->showGrid());

    TStringGrid* wide = ShownGrid(f->AddGrid(2, {"A", "B"}, {900, 900}));
    // Wide columns keep the widths asked for; the last one is not cut down to the space left.
    EXPECT_EQ(wide->ColWidth(0), 900);
    EXPECT_EQ(wide->ColWidth(1), 900);
    // A grid neither moves the row top nor grows the group.
    EXPECT_EQ(f->CurrentRowsTop(), 24);
    EXPECT_EQ(f->CurrentGroup()->height(), 26);
    wide->SetCell(0, 1, "cell");
    EXPECT_EQ(wide->Cell(0, 1), "cell");
    // Reading a column that does not exist gives an empty text.
    EXPECT_EQ(wide->Cell(5, 1), "");
}

TEST(PageBuilder, ClearPageEmptiesTheSurface)
{
    TTestWindow f;
    f->AddGroup("G", true);
    f->AddRow("a", "b");
    f->ClearPage();
    EXPECT_TRUE(Groups(*f).isEmpty());
    // The current group must be forgotten with its panel; a later row would otherwise go into a
    // deleted one.
    EXPECT_EQ(f->CurrentGroup(), nullptr);
    EXPECT_EQ(f->CurrentRowsTop(), 0);
}

TEST(PageBuilder, WaitWindowIsReused)
{
    TTestWindow f;
    QWidget* wait = f->WaitForm();
    ASSERT_NE(wait, nullptr);
    EXPECT_FALSE(wait->isVisible());
    EXPECT_EQ(wait->size(), QSize(260, 70));
    f->ShowWait("second");
    EXPECT_EQ(f->WaitForm(), wait);
    EXPECT_EQ(wait->findChild<QLabel*>("lblWait")->text(), "second");
    f->HideWait();
    EXPECT_FALSE(wait->isVisible());
}

// The refresh's progress appears only once it has taken half a second, and
// goes with the wait window.
TEST(PageBuilder, WaitWindowShowsProgressOfASlowRefresh)
{
    TTestWindow f;
    QProgressBar* bar = f->WaitProgress();
    ASSERT_NE(bar, nullptr);
    f->ShowWait("Loading");
    // Steps done, steps in all, then the milliseconds elapsed: 499 is still too early, 500 is
    // enough.
    f->ShowWaitProgress(3, 13, 499);
    EXPECT_FALSE(bar->isVisible());
    f->ShowWaitProgress(4, 13, 500);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), 4);
    EXPECT_EQ(bar->maximum(), 13);
    f->ShowWaitProgress(20, 13, 900);  // never past the end
    EXPECT_EQ(bar->value(), 13);
    f->HideWait();
    EXPECT_FALSE(bar->isVisible());
    f->ShowWaitProgress(5, 13, 900);  // no wait window, no bar
    EXPECT_FALSE(bar->isVisible());
}

// A window that only writes reports keeps plain rows as texts; they keep
// their places among the rows that stay controls and the grids, so that
// both windows read the same.
TEST(PageBuilder, TextRowsKeepTheirPlaceInAReportOnlyWindow)
{
    auto build = [](TfrmMain& f) {
        f.ClearPage();
        f.AddGroup("G", true);
        f.AddLiveRow("live first", "1");
        f.AddRow("plain a", "2");
        f.AddWrappedRow("wrapped", "3");
        f.AddRow("plain b", "4");
        f.AddGrid(2, {"H"}, {60});
        f.AddRow("plain c", "5");
        f.AddGroup("Plain", false);
        f.AddRow("only", "7");
        // A row kept as text has to count as content, or the report-only window would add a status
        // here that the shown one lacks.
        f.AddStatusIfEmpty("not shown");
        f.AddGroup("Empty", false);
        f.AddStatusIfEmpty("shown");
        // This control turns a group that so far held only a text into a panel; the status must
        // still be read before it.
        f.AddLiveRow("live last", "6");
    };
    auto captions = [](const TReportPage& page) {
        QStringList out;
        for (const TReportGroup& g : page)
            for (const TReportRow& r : g.rows)
                out << r.name + "=" + r.value;
        return out;
    };
    TTestWindow shown;
    build(*shown);
    TTestWindow reportOnly({}, 96, false, [](TMainOptions& o) { o.reportOnly = true; });
    build(*reportOnly);
    EXPECT_FALSE(reportOnly->PageContent()->findChildren<TRowPanel*>().isEmpty()) << "live rows stay controls";
    // The two live rows and the wrapped one.
    EXPECT_EQ(reportOnly->PageContent()->findChildren<TCaptionLabel*>().size(), 3) << "plain rows have none";
    EXPECT_EQ(Groups(*reportOnly).size(), 2) << "a group of texts alone is no panel";
    // The wrapped row is missing on purpose: the report's rows do not include it, in either
    // window.
    const QStringList expected {"live first=1", "plain a=2", "plain b=4", "plain c=5",
                                "only=7",       "Status=shown", "live last=6"};
    EXPECT_EQ(captions(ReadReportPage(shown->PageContent())), expected);
    EXPECT_EQ(captions(ReadReportPage(reportOnly->PageContent())), expected);
    EXPECT_EQ(ReadJsonPage(reportOnly->PageContent()), ReadJsonPage(shown->PageContent()));
}

// A report-only window's grids are texts: they keep their cells (hidden
// personal data included), their place among the group's rows, and go with
// their group when a later control makes it a panel.
TEST(PageBuilder, GridsOfAReportOnlyWindowReadAsShownOnes)
{
    auto build = [](TfrmMain& f, bool hide) {
        f.SetHidePersonalData(hide);
        f.ClearPage();
        f.AddGroup("Texts", true);
        f.AddRow("before", "1");
        TGridCells* grid = f.AddGrid(2, {"Name", "Serial"}, {60, 60});
        grid->SetCell(0, 1, "disk");
        grid->SetCell(1, 1, "S3R14L", platform::pkSerial);
        // The grid grows after cells were filled, and the earlier ones must survive.
        grid->SetRowCount(3);
        grid->SetCell(0, 2, "second");
        // Column 5 lies outside the two columns, so the text must leave no trace in the result.
        grid->SetCell(5, 2, "outside");
        f.AddRow("after", "2");
        f.AddStatusIfEmpty("not shown");
        f.AddGroup("Grid first", false);
        f.AddGrid(2, {"Only"}, {60})->SetCell(0, 1, "cell");
        // A grid alone also counts as content, so no status is added.
        f.AddStatusIfEmpty("not shown either");
        f.AddRow("between", "3");
        // The first control of this group comes after a grid and a text row, which must both move
        // into the new panel in their order.
        f.AddLiveRow("live", "4");
        f.AddRow("last", "5");
    };
    const auto rows = [](const TReportPage& page) {
        QStringList out;
        for (const TReportGroup& g : page)
            for (const TReportRow& r : g.rows)
                out << g.title.trimmed() + ": " + r.name + "=" + r.value;
        return out;
    };
    const QStringList expected {"Texts: before=1", "Texts: after=2", "Grid first: between=3", "Grid first: live=4",
                                "Grid first: last=5"};
    TTestWindow shown;
    build(*shown, false);
    TTestWindow reportOnly({}, 96, false, [](TMainOptions& o) { o.reportOnly = true; });
    build(*reportOnly, false);
    EXPECT_TRUE(reportOnly->PageContent()->findChildren<TStringGrid*>().isEmpty());
    EXPECT_EQ(reportOnly->PageContent()->findChildren<TTextGrid*>().size(), 2);
    const QJsonArray groups = ReadJsonPage(reportOnly->PageContent());
    EXPECT_EQ(groups, ReadJsonPage(shown->PageContent()));
    EXPECT_EQ(rows(ReadReportPage(shown->PageContent())), expected);
    EXPECT_EQ(rows(ReadReportPage(reportOnly->PageContent())), expected);
    // The group added without a banner makes no entry of its own at the top level.
    ASSERT_EQ(groups.size(), 1);
    // The heading row is not among the rows, and the serial never set in the second row reads as
    // an empty text.
    EXPECT_EQ(groups[0]["grids"][0]["rows"].toArray(),
              (QJsonArray {QJsonArray {"disk", "S3R14L"}, QJsonArray {"second", ""}}));

    // Its cells pass through the window's hiding of personal data.
    build(*reportOnly, true);
    const QJsonArray hidden = ReadJsonPage(reportOnly->PageContent());
    const QJsonValue serial = hidden[0]["grids"][0]["rows"][0][1];
    EXPECT_EQ(serial, reportOnly->Personal(platform::pkSerial, "S3R14L"));
    // Needed beside the check above, which would also hold if Personal returned the serial
    // unchanged.
    EXPECT_NE(serial, "S3R14L");
}
