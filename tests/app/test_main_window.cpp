/*
 * Drives the main window as a user would, through menu actions, toolbar buttons and window events,
 * and reads back titles, check marks, build counts and positions. Each test opens its own window
 * and finds widgets by object name. Pages are built within the click or trigger, so results are
 * read right after it; only the update history's grids arrive later, from workers that have to be
 * waited for. The language, the layout direction and the stored setting outlive a window, so tests
 * that change them go back to English at the end.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <string>

#include "AppTestSupport.h"
#include "app/uPictures.h"
#include "i18n/Translation.h"

namespace {

// Goes by the object name, which stays the same in every language, unlike the text of the action.
QAction* Item(TfrmMain& f, const char* name) { return f.findChild<QAction*>(name); }

// Separators appear as "-", so a comparison covers the grouping of the entries as well as their
// order.
QStringList MenuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QString("-") : a->text());
    return texts;
}

}  // namespace

TEST(MainWindow, ToolbarMenusAndStartState)
{
    TTestWindow f;
    EXPECT_EQ(f->windowTitle(), "Vintrel 2.3");
    EXPECT_EQ(f->minimumSize(), QSize(900, 520));
    EXPECT_EQ(f->centralWidget()->size(), QSize(978, 619));
    const auto buttons = f->findChild<QWidget*>("PanelTop")->findChildren<QToolButton*>();
    // Eleven sections and Refresh, which comes last.
    ASSERT_EQ(buttons.size(), 12);
    for (QToolButton* b : buttons) {
        EXPECT_EQ(b->size(), QSize(63, 75)) << b->objectName().toStdString();
        EXPECT_EQ(b->iconSize(), QSize(48, 48));
        EXPECT_FALSE(b->icon().pixmap(48, 48).isNull()) << "image of " << b->objectName().toStdString();
    }
    EXPECT_EQ(buttons.last()->objectName(), "btnRefresh");
    EXPECT_EQ(f->SectionButton(piNetwork)->toolTip(), "Network");
    // Started on the Summary page, wait window gone, status ready.
    EXPECT_TRUE(f->SectionButton(piSummary)->isChecked());
    EXPECT_EQ(f->PageTitle(), "Summary");
    EXPECT_EQ(f->StatusText(), "  Ready");
    EXPECT_FALSE(f->WaitForm()->isVisible());

    const QMenuBar* bar = f->menuBar();
    QStringList top;
    for (QAction* a : bar->actions())
        top << a->text();
    EXPECT_EQ(top, (QStringList {"File", "View", "Help"}));
    EXPECT_EQ(MenuTexts(f->findChild<QMenu*>("File1")), (QStringList {"Export to XML...", "Export to TXT...", "Export to JSON...", "-", "Exit"}));
    EXPECT_EQ(MenuTexts(f->findChild<QMenu*>("View1")),
              (QStringList {"Section", "Show Toolbar", "Hide personal data", "-", "Refresh", "-", "Language"}));
    EXPECT_EQ(MenuTexts(f->findChild<QMenu*>("Help1")),
              (QStringList {"Tutorial", "-", "Contact Us", "Visit Homepage", "-", "About..."}));
    EXPECT_EQ(MenuTexts(f->findChild<QMenu*>("Section1")),
              (QStringList {"Summary", "Operating System", "CPU", "RAM", "Motherboard", "Graphics", "Storage",
                            "Optical Drives", "Audio", "Peripherals", "Network"}));
    EXPECT_TRUE(Item(*f, "Summary1")->isChecked());
    EXPECT_TRUE(Item(*f, "ShowToolbar1")->isChecked());
    // Each language under its own name, the current one checked.
    QMenu* languages = f->findChild<QMenu*>("mmLanguage");
    EXPECT_EQ(MenuTexts(languages),
              (QStringList {"English", "Deutsch", "Français", "Español", "Italiano", "Português", "Nederlands", "Polski",
                            "Čeština", "Magyar", "Ελληνικά", "Türkçe", "العربية", "简体中文", "日本語", "한국어"}));
    QStringList checked;
    for (const QAction* a : languages->actions())
        if (a->isChecked())
            checked << a->text();
    // All checked entries are collected, so a second check mark would fail here too.
    EXPECT_EQ(checked, QStringList {"English"});
}

// The pictures are PNG at one and two times the density, read without
// asking Qt's image-format plugins: a window's start loads none of them and
// no SVG renderer, the menu bar's overflow button included.
TEST(MainWindow, PicturesLoadNoImagePlugin)
{
    TTestWindow f;
    for (QToolButton* b : f->findChild<QWidget*>("PanelTop")->findChildren<QToolButton*>()) {
        // An exact list: a missing double-density picture fails, and so does an additional size.
        EXPECT_EQ(b->icon().availableSizes(), (QList<QSize> {QSize(48, 48), QSize(96, 96)}))
            << b->objectName().toStdString();
    }
    EXPECT_EQ(ProgramIcon().availableSizes(),
              (QList<QSize> {QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(64, 64), QSize(128, 128)}));
    EXPECT_EQ(Picture("update-icon").pixmap(QSize(64, 64)).size(), QSize(64, 64));
    // A missing resource gives a null image and no error.
    EXPECT_TRUE(ReadPng(":/icons/no-such-picture.png").isNull());
    const auto* extension = f->menuBar()->findChild<QToolButton*>();
    // Looked up by type, as the overflow button is a child that the menu bar makes for itself.
    ASSERT_NE(extension, nullptr);
    EXPECT_FALSE(extension->icon().isNull());
    EXPECT_EQ(extension->icon().availableSizes().size(), 3);
    // The kernel lists here each file mapped into the process, loaded plugins included. The list
    // covers the whole life of the process, so a library pulled in by an earlier test would show
    // up as well.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        EXPECT_EQ(line.find("/imageformats/"), std::string::npos) << line;
        EXPECT_EQ(line.find("libQt6Svg"), std::string::npos) << line;
    }
}

TEST(MainWindow, SectionsFromMenuAndRefreshKeepThePage)
{
    TTestWindow f;
    // The first show builds the Summary page, once.
    EXPECT_EQ(f->PageTitle(), "Summary");
    // The baseline for the count below: a second build at the start would leave the same title and
    // go unnoticed otherwise.
    EXPECT_EQ(f->PageBuilds(), 1);
    Item(*f, "CPU1")->trigger();
    // The menu has to press the matching toolbar button, because Refresh goes by the button that
    // is down.
    EXPECT_TRUE(f->SectionButton(piCPU)->isChecked());
    EXPECT_EQ(f->PageTitle(), "CPU");
    EXPECT_TRUE(Item(*f, "CPU1")->isChecked());
    EXPECT_FALSE(Item(*f, "Summary1")->isChecked());
    // Refresh rebuilds the page whose button is down.
    f->RefreshButton()->click();
    EXPECT_EQ(f->PageTitle(), "CPU");
    // Summary at the start, CPU from the menu, CPU again from Refresh. A higher number would mean
    // that one step built its page twice.
    EXPECT_EQ(f->PageBuilds(), 3);
    EXPECT_TRUE(Item(*f, "CPU1")->isChecked());
    EXPECT_EQ(f->StatusText(), "  Ready");
    // A toolbar click moves the menu check mark as well.
    f->SectionButton(piOpticalDrive)->click();
    EXPECT_EQ(f->PageTitle(), "Optical Drives");
    EXPECT_TRUE(Item(*f, "OpticalDrive1")->isChecked());
    // The menu's Refresh has to keep the page just as the toolbar button does.
    Item(*f, "Refresh1")->trigger();
    EXPECT_EQ(f->PageTitle(), "Optical Drives");
}

TEST(MainWindow, HidingTheToolbarKeepsTheMenus)
{
    TTestWindow f;
    QAction* toggle = Item(*f, "ShowToolbar1");
    toggle->trigger();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(f->findChild<QWidget*>("PanelTop")->isVisible());
    // Sections can still be changed while the buttons are hidden, although the choice is kept in
    // those buttons.
    Item(*f, "RAM1")->trigger();
    EXPECT_EQ(f->PageTitle(), "RAM");
    toggle->trigger();
    EXPECT_TRUE(f->findChild<QWidget*>("PanelTop")->isVisible());
}

TEST(MainWindow, LanguageMenuSwitchesAndStores)
{
    TTestWindow f;
    // Leaves the start page first, so that a language change that fell back to Summary would be
    // noticed.
    Item(*f, "Motherboard1")->trigger();
    QMenu* languages = f->findChild<QMenu*>("mmLanguage");
    languages->actions()[1]->trigger();  // Deutsch
    // Read through a settings object of its own, so the choice must have been stored and not just
    // applied to the window.
    EXPECT_EQ(QSettings("Vintrel", "Vintrel").value("CurrentLanguage").toString(), "de");
    EXPECT_TRUE(languages->actions()[1]->isChecked());
    EXPECT_FALSE(languages->actions()[0]->isChecked());
    // Radio items, as in the Section submenu.
    for (QAction* a : languages->actions())
        EXPECT_TRUE(a->actionGroup() && a->actionGroup()->isExclusive()) << a->text().toStdString();
    // The menu is found under the same object name after the switch; only its title has changed.
    EXPECT_EQ(f->findChild<QMenu*>("File1")->title(), "Datei");
    EXPECT_EQ(Item(*f, "OpticalDrive1")->text(), "Optische Laufwerke");
    EXPECT_EQ(f->SectionButton(piMotherboard)->toolTip(), "Mainboard");
    EXPECT_EQ(f->RefreshButton()->toolTip(), "Aktualisieren");
    // The page was rebuilt in the new language.
    EXPECT_EQ(f->PageTitle(), "Mainboard");
    EXPECT_EQ(f->StatusText(), "  Bereit");
    // Switching back checks the other direction and also leaves English as the stored language for
    // the tests that follow.
    languages->actions()[0]->trigger();
    EXPECT_EQ(f->PageTitle(), "Motherboard");
    EXPECT_EQ(QSettings("Vintrel", "Vintrel").value("CurrentLanguage").toString(), "en");
}

TEST(MainWindow, AboutBoxNamesVersionAndSite)
{
    TTestWindow f;
    QString text;
    // The timer has to be set before the action is triggered: the About box runs its own event
    // loop and trigger() returns only once the box is closed. The timer fires inside that loop,
    // copies the text and closes the box. Should no message box be up, the text stays empty and
    // the check below fails.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    Item(*f, "About1")->trigger();
    EXPECT_TRUE(text.startsWith("Vintrel\nVersion: 2.3\n\nWebsite: ")) << text.toStdString();
    // The site is shown without its scheme.
    EXPECT_FALSE(text.contains("://"));
}

TEST(MainWindow, ClosingStopsEverything)
{
    TTestWindow f({}, 96, true);
    // close() takes effect before it returns, so no event processing is needed ahead of the check.
    f->close();
    EXPECT_FALSE(f->isVisible());
}

namespace {

// Where `w` sits in the window.
QRect InWindow(const QWidget* w, const QWidget* window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

// The first row of the page with a caption and a value edit.
std::pair<const TCaptionLabel*, const TValueEdit*> FirstRow(TfrmMain& f)
{
    // Rows lacking either part are passed over. The pointers belong to the page and die when it is
    // rebuilt, so they are looked up afresh for each check.
    for (const TRowPanel* row : f.PageContent()->findChildren<TRowPanel*>()) {
        const auto* caption = row->findChild<TCaptionLabel*>();
        const auto* edit = row->findChild<TValueEdit*>();
        if (caption && edit)
            return {caption, edit};
    }
    return {nullptr, nullptr};
}

}  // namespace

// Arabic turns the whole window right to left, page included; the next
// language turns it back.
TEST(MainWindow, ArabicIsLaidOutRightToLeft)
{
    // Set before the window exists, which tests a start in Arabic; the menu further down tests the
    // change in a running window.
    LoadShippedTranslations("ar");
    TTestWindow f(RecordedMachine());
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(f->layoutDirection(), Qt::RightToLeft);
    QMenuBar* bar = f->menuBar();
    const QList<QAction*> top = bar->actions();
    ASSERT_GE(top.size(), 2);
    // The first menu stands furthest right, so its x is the larger one.
    EXPECT_GT(bar->actionGeometry(top[0]).x(), bar->actionGeometry(top[1]).x());
    EXPECT_GT(InWindow(f->SectionButton(piSummary), &*f).x(), InWindow(f->SectionButton(piCPU), &*f).x());
    EXPECT_LT(InWindow(f->RefreshButton(), &*f).x(), InWindow(f->SectionButton(piNetwork), &*f).x());

    // Checks the current page in one direction; `where` says in a failure which stage it was.
    // ASSERT_TRUE leaves only this lambda, so the test itself goes on with its next stage.
    auto check = [&](bool rtl, const char* where) {
        const auto [caption, edit] = FirstRow(*f);
        ASSERT_TRUE(caption && edit) << where;
        const QWidget* row = caption->parentWidget();
        const QRect c = InWindow(caption, &*f), e = InWindow(edit, &*f), r = InWindow(row, &*f);
        if (rtl) {
            EXPECT_GT(c.x(), e.x()) << where;
            // QRect::right() is one less than left plus width, but on both sides of the
            // subtraction, so the difference is the plain margin of 6.
            EXPECT_EQ(r.right() - c.right(), 6) << where;
            EXPECT_TRUE(edit->alignment() & Qt::AlignRight) << where;
        } else {
            EXPECT_LT(c.x(), e.x()) << where;
            EXPECT_EQ(c.x() - r.x(), 6) << where;
        }
        // The distance from the row's reading start to the value: 6 of margin, 220 of caption and
        // 10 between them make 236, measured from the right edge in Arabic and from the left one
        // otherwise.
        EXPECT_EQ(std::abs((rtl ? r.right() - e.right() : e.x() - r.x()) - 236), 0) << where;
        // Grids put their first column at the reading start.
        for (const TStringGrid* grid : f->PageContent()->findChildren<TStringGrid*>())
            if (grid->ColCount() >= 2) {
                // With a single column there would be no order to compare. The positions are those
                // on the screen, so the first column lies further right exactly when the layout is
                // mirrored.
                const QHeaderView* h = grid->horizontalHeader();
                EXPECT_EQ(h->sectionViewportPosition(0) > h->sectionViewportPosition(1), rtl) << where;
            }
    };
    check(true, "Summary");
    // The page keeps its mirrored layout when the window grows.
    f->resize(f->width() + 200, f->height());
    // Lets the resize reach the page's layout before it is measured.
    QCoreApplication::processEvents();
    check(true, "Summary, wider");
    // The update history's grids come from a worker, after the page's build.
    f->SectionButton(piOperatingSystem)->click();
    // Waiting only sees the workers finish; the event processing after it lets their results reach
    // the page.
    ASSERT_TRUE(f->WaitForHotfixWorkers(10000));
    QCoreApplication::processEvents();
    check(true, "Operating System");
    // The check above also passes on a page without grids, so this makes sure that there was one
    // with two columns or more.
    bool grid = false;
    for (const TStringGrid* g : f->PageContent()->findChildren<TStringGrid*>())
        grid = grid || g->ColCount() >= 2;
    EXPECT_TRUE(grid) << "the page has no grid to look at";

    // German: left to right again, the rebuilt page as well.
    QMenu* languages = f->findChild<QMenu*>("mmLanguage");
    // The entry at index 1 is Deutsch.
    languages->actions()[1]->trigger();
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    // The same two menu actions as before the switch, now in the opposite order.
    EXPECT_LT(bar->actionGeometry(top[0]).x(), bar->actionGeometry(top[1]).x());
    EXPECT_LT(InWindow(f->SectionButton(piSummary), &*f).x(), InWindow(f->SectionButton(piCPU), &*f).x());
    ASSERT_TRUE(f->WaitForHotfixWorkers(10000));
    QCoreApplication::processEvents();
    check(false, "in German");
    // Index 12 is Arabic. The window that has just gone left to right has to mirror itself once
    // more.
    languages->actions()[12]->trigger();
    ASSERT_TRUE(f->WaitForHotfixWorkers(10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    check(true, "in Arabic again");
    // Choosing English in the menu turns the layout back and stores the language again.
    languages->actions()[0]->trigger();
    LoadShippedTranslations();
}
