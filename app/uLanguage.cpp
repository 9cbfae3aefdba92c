// The Language menu and the texts of menus and toolbar hints.

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "app/uErrors.h"
#include "app/uLanguageSetup.h"
#include "app/uMain.h"
#include "app/uSections.h"
#include "app/uTranslate.h"

// Adds one item per table column, captioned with that column's first row. FormCreate runs it once;
// a second run would append the items again.
void TfrmMain::BuildLanguageMenu()
{
    const TTranslationTable& table = TranslationTable();
    // Exclusive items, drawn as radio items like the Section submenu's.
    auto* group = new QActionGroup(mmLanguage);
    group->setExclusive(true);
    for (int i = 0; i < table.ColumnCount(); ++i) {
        // A table without rows yields empty captions instead of reading row 0; the reference keeps
        // the temporary string alive.
        const std::string& name = table.RowCount() > 0 ? table.columns[static_cast<std::size_t>(i)][0] : std::string();
        QAction* item = mmLanguage->addAction(QString::fromStdString(name));
        item->setData(i);  // the column, as the item's tag
        item->setCheckable(true);
        item->setActionGroup(group);
        item->setChecked(i == CurrentLanguageIndex());
        connect(item, &QAction::triggered, this, &TfrmMain::LanguageItemClick);
    }
}

// Works only as a slot, because the chosen item comes from sender(); a direct call returns without
// effect.
void TfrmMain::LanguageItemClick()
{
    auto* item = qobject_cast<QAction*>(sender());
    if (!item)
        return;
    for (QAction* a : mmLanguage->actions())
        a->setChecked(false);
    // Selected before the texts are applied, since ApplyLayoutDirection reads the current language
    // index.
    SelectLanguage(item->data().toInt());
    item->setChecked(true);
    SaveLanguage();
    ApplyTranslations();
    // The menus are already translated here, so a failing refresh does not hold them back.
    // btnRefresh is no section button, so ShowPage falls back to the checked section and rebuilds
    // the page the user was on.
    RunGuarded(this, [this] {
        RefreshEngine();
        ShowPage(btnRefresh);
    });
}

void TfrmMain::ApplyTranslations()
{
    // Menus, toolbar and status bar follow at once; the page is mirrored
    // when it is built (StackGroups).
    ApplyLayoutDirection();
    // Needs the new direction: it reads panStatus's layout direction to choose the link's side.
    PlaceStatusParts();
    File1->setTitle(TranslateQ("File"));
    ExporttoXML1->setText(TranslateQ("Export to XML..."));
    ExporttoTXT1->setText(TranslateQ("Export to TXT..."));
    ExporttoJSON1->setText(TranslateQ("Export to JSON..."));
    Exit1->setText(TranslateQ("Exit"));
    View1->setTitle(TranslateQ("View"));
    Section1->setTitle(TranslateQ("Section"));
    // Replaces the captions from CreateMenu, including the separate one it gives the optical drive
    // item.
    for (int i = 0; i < kPageCount; ++i)
        FSectionItems[i]->setText(TranslateQ(kSections[i].title));
    ShowToolbar1->setText(TranslateQ("Show Toolbar"));
    HidePersonalData1->setText(TranslateQ("Hide personal data"));
    Refresh1->setText(TranslateQ("Refresh"));
    mmLanguage->setTitle(TranslateQ("Language"));
    Help1->setTitle(TranslateQ("Help"));
    VisitHomepage1->setText(TranslateQ("Visit Homepage"));
    ContactUs1->setText(TranslateQ("Contact Us"));
    About1->setText(TranslateQ("About..."));
    utorial1->setText(TranslateQ("Tutorial"));
    // The buttons show icons only, so the hint is their only visible name.
    for (int i = 0; i < kPageCount; ++i)
        FSectionButtons[i]->setToolTip(TranslateQ(kSections[i].title));
    btnRefresh->setToolTip(TranslateQ("Refresh"));
}
