// Every page of every recorded machine (and of a machine that yields nothing)
// in every shipped language: no text may reach the lookup without a row, no
// shown text may be one of the table's English texts left untranslated, no
// grid header or translated row caption may be cut, and on the pages that
// promise it no group may be empty.
// This finds what the table's completeness check cannot see: texts passed
// through a variable and values put on screen without the lookup.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QToolButton>
#include <map>
#include <set>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/uSections.h"
#include "app/uTranslate.h"
#include "app/uWidgets.h"

namespace {

// Every text a user reads on the page surface.
QStringList ShownTexts(const QWidget* surface)
{
    QStringList texts;
    for (const QLabel* label : surface->findChildren<QLabel*>())
        texts << label->text();
    for (const QLineEdit* edit : surface->findChildren<QLineEdit*>())
        texts << edit->text();
    for (const TStringGrid* grid : surface->findChildren<TStringGrid*>()) {
        for (int c = 0; c < grid->ColCount(); ++c) {
            if (const QTableWidgetItem* header = grid->horizontalHeaderItem(c))
                texts << header->text();
            for (int r = 1; r < grid->RowCount(); ++r)
                texts << grid->Cell(c, r);
        }
    }
    return texts;
}

void AddMenuTexts(const QList<QAction*>& actions, QStringList& texts)
{
    for (const QAction* a : actions) {
        texts << a->text().remove('&');
        if (a->menu())
            AddMenuTexts(a->menu()->actions(), texts);
    }
}

struct TMisses {
    // text -> where it was seen
    std::map<std::string, std::set<std::string>> missing, untranslated, cutHeaders, cutCaptions, emptyGroups;

    std::string Report() const
    {
        std::string out;
        for (const auto& [text, where] : missing)
            out += "  no row: \"" + text + "\" (" + *where.begin() + ")\n";
        for (const auto& [text, where] : untranslated)
            out += "  shown in English: \"" + text + "\" (" + *where.begin() + ")\n";
        for (const auto& [text, where] : cutHeaders)
            out += "  header cut: \"" + text + "\" (" + *where.begin() + ")\n";
        for (const auto& [text, where] : cutCaptions)
            out += "  caption cut: \"" + text + "\" (" + *where.begin() + ")\n";
        for (const auto& [text, where] : emptyGroups)
            out += "  empty group: \"" + text + "\" (" + *where.begin() + ")\n";
        return out;
    }
};

// The shown texts that are English texts of the table with a different
// translation in the chosen language.
void CheckShown(const QStringList& texts, int column, const std::string& where, TMisses& misses)
{
    const TTranslationTable& table = TranslationTable();
    for (const QString& t : texts) {
        const std::string text = t.trimmed().toStdString();
        const auto it = table.index.find(text);
        if (it == table.index.end() || it->second < 2)
            continue;
        const std::string& cell = table.columns[static_cast<std::size_t>(column)][static_cast<std::size_t>(it->second)];
        if (!cell.empty() && cell != text)
            misses.untranslated[text].insert(where);
    }
}

// Grid headers are drawn bold in the form's font size after 4 pixels of
// padding, with an ellipsis when they do not fit.
void CheckHeaders(const QWidget* surface, const std::string& where, TMisses& misses)
{
    for (const TStringGrid* grid : surface->findChildren<TStringGrid*>()) {
        QFont bold = grid->font();
        bold.setPixelSize(grid->FormFontPixelSize());
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        for (int c = 0; c < grid->ColCount(); ++c) {
            const QString text = grid->Cell(c, 0);
            if (metrics.elidedText(text, Qt::ElideRight, grid->ColWidth(c) - 4) != text)
                misses.cutHeaders[text.toStdString()].insert(where);
        }
    }
}

// A row caption from the table shows whole in every language: the page
// widens its caption column for a long translation. Captions that are data
// (an environment variable's name) may still end with an ellipsis.
void CheckCaptions(const QWidget* surface, const std::set<std::string>& tableTexts, const std::string& where,
                   TMisses& misses)
{
    for (const TCaptionLabel* caption : surface->findChildren<TCaptionLabel*>()) {
        const std::string text = caption->text().trimmed().toStdString();
        if (caption->ShownText() != caption->text() && tableTexts.count(text))
            misses.cutCaptions[text].insert(where);
    }
}

// The pages whose every group shows at least a row or a grid (a status row
// where there is nothing to list).
bool GroupsNeverEmpty(int page)
{
    return page == piOperatingSystem || page == piCPU || page == piRAM || page == piMotherboard;
}

// A banner group with nothing in it may head the plain groups after it (the
// modules below "SPD"); one that heads none is empty.
void CheckGroups(const QWidget* surface, const std::string& where, TMisses& misses)
{
    QList<const TGroupPanel*> groups;
    for (const QObject* child : surface->children())
        if (const auto* group = qobject_cast<const TGroupPanel*>(child))
            groups << group;
    auto title = [](const TGroupPanel* g) {
        const QLabel* label = g->findChild<QLabel*>();
        return label ? label->text() : QString();
    };
    for (int i = 0; i < groups.size(); ++i) {
        const bool empty =
            groups[i]->findChildren<TRowPanel*>().isEmpty() && groups[i]->findChildren<TStringGrid*>().isEmpty();
        const bool headsOthers = i + 1 < groups.size() && !title(groups[i + 1]).startsWith("  ");
        if (empty && !headsOthers)
            misses.emptyGroups[title(groups[i]).trimmed().toStdString()].insert(where);
    }
}

std::vector<std::string> Machines()
{
    std::vector<std::string> machines {""};  // a machine that yields nothing
    const QDir dir(QString::fromStdString(TestFixtures() + "/machines"));
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        machines.push_back(RecordedMachine(name.toStdString()));
    return machines;
}

}  // namespace

TEST(TranslationCoverage, EveryPageOfEveryMachineInEveryLanguage)
{
    LoadShippedTranslations();
    const int languages = TranslationTable().ColumnCount();
    ASSERT_GE(languages, 2);
    for (int column = 1; column < languages; ++column) {
        SelectLanguage(column);
        const std::string code = CurrentLanguageCode();
        std::set<std::string> tableTexts;
        for (const std::string& cell : TranslationTable().columns[static_cast<std::size_t>(column)])
            tableTexts.insert(cell);
        for (const std::string& machine : Machines()) {
            const std::string name = machine.empty() ? "empty machine" : QDir(QString::fromStdString(machine)).dirName().toStdString();
            TMisses misses;
            std::string where = "start";
            // An empty cell is the table's own check's finding; here only
            // texts without a row count.
            SetTranslationMissHook([&](const std::string& text) {
                if (TranslationTable().index.count(text) == 0)
                    misses.missing[text].insert(where);
            });
            {
                TTestWindow f(machine);
                QStringList shell;
                AddMenuTexts(f->menuBar()->actions(), shell);
                for (int i = 0; i < kPageCount; ++i)
                    shell << f->SectionButton(i)->text() << f->SectionButton(i)->toolTip();
                CheckShown(shell, column, "menus and toolbar", misses);
                f->WalkPages([&](int page) {
                    where = kSections[page].title;
                    // Whatever a worker delivers to the page is part of it.
                    EXPECT_TRUE(f->WaitForHotfixWorkers(10000));
                    QCoreApplication::processEvents();
                    QStringList texts = ShownTexts(f->PageContent());
                    texts << f->PageTitle() << f->StatusText();
                    CheckShown(texts, column, where, misses);
                    CheckHeaders(f->PageContent(), where, misses);
                    CheckCaptions(f->PageContent(), tableTexts, where, misses);
                    if (GroupsNeverEmpty(page))
                        CheckGroups(f->PageContent(), where, misses);
                });
                where = "close";
            }
            SetTranslationMissHook(nullptr);
            EXPECT_TRUE(misses.missing.empty() && misses.untranslated.empty() && misses.cutHeaders.empty() &&
                        misses.cutCaptions.empty() && misses.emptyGroups.empty())
                << code << ", " << name << ":\n" << misses.Report();
        }
    }
    SetTranslationMissHook(nullptr);
    LoadShippedTranslations();
}
