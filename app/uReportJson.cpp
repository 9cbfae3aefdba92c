/*
 * Reads a built page's widgets into JSON and gathers the pages into one report document.
 * ReadJsonPage walks the surface's children and hands each group to ReadGroup, which collects the
 * rows and grids below it. The builder gets finished arrays and keeps values, not widgets, so a
 * page has to be read while it still stands but may go before Finish is called.
 */
#include "app/uReportJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>

#include "app/uTranslate.h"
#include "app/uWidgets.h"

namespace {

// The English text behind a shown one, so that a key reads the same in
// every language; texts the table does not know are their own key.
QString Key(const QString& shown)
{
    return QString::fromStdString(SourceText(shown.trimmed().toStdString()));
}

// The first label is the caption; a second one is the value only when there is no edit. An
// incomplete row gives an empty object, which ReadGroup leaves out.
QJsonObject ReadRow(const TRowPanel* row)
{
    const QLabel* captionLabel = nullptr;
    const QLabel* valueLabel = nullptr;
    const QLineEdit* edit = nullptr;
    for (QObject* child : row->children()) {
        if (auto* e = qobject_cast<QLineEdit*>(child); e && !edit)
            edit = e;
        else if (auto* l = qobject_cast<QLabel*>(child)) {
            if (!captionLabel)
                captionLabel = l;
            else if (!valueLabel)
                valueLabel = l;
        }
    }
    if (!captionLabel || (!edit && !valueLabel))
        return {};
    QJsonObject r;
    r["key"] = row->Key;
    r["caption"] = captionLabel->text().trimmed();
    r["value"] = edit ? edit->text() : valueLabel->text();
    r["live"] = row->Live;
    // True when the value came from a label instead of an edit.
    r["wrapped"] = !edit;
    return r;
}

// Rows kept as text have no widgets to read; they get the same five fields as ReadRow's.
QJsonObject ReadTextRow(const TGroupTexts::TextRow& row)
{
    return QJsonObject {{"key", row.Key},   {"caption", row.Caption.trimmed()}, {"value", row.Value},
                        {"live", false},    {"wrapped", false}};
}

QJsonObject ReadGrid(const TGridCells* grid)
{
    QJsonArray columns;
    for (int c = 0; c < grid->ColCount(); ++c) {
        const QString header = grid->Cell(c, 0);
        // A header the page changed after AddGrid has no key of its own.
        const bool kept = c < grid->HeaderKeys.size() && grid->HeaderKeys.size() == grid->ColCount();
        // The stored keys are used for all columns or for none: with three keys and four columns,
        // even the first three go through Key().
        columns.append(QJsonObject {{"key", kept ? grid->HeaderKeys[c] : Key(header)}, {"caption", header}});
    }
    QJsonArray rows;
    // Row 0 is the header, already in `columns`.
    for (int r = 1; r < grid->RowCount(); ++r) {
        QJsonArray cells;
        for (int c = 0; c < grid->ColCount(); ++c)
            cells.append(grid->Cell(c, r));
        rows.append(cells);
    }
    return QJsonObject {{"columns", columns}, {"rows", rows}};
}

QJsonObject ReadGroup(const QObject* object, const TGroupTexts* group)
{
    QString title = group->Title;
    // Only direct children count, or a row's caption could be taken for the title. Without such a
    // label the stored title stays.
    if (!group->TextOnly)
        if (const QLabel* l = object->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            title = l->text();
    QJsonArray rows, grids;
    VisitGroupRows(
        object, [&rows](const TGroupTexts::TextRow& row) { rows.append(ReadTextRow(row)); },
        [&rows, &grids](QObject* child) {
            if (auto* row = qobject_cast<TRowPanel*>(child)) {
                const QJsonObject r = ReadRow(row);
                if (!r.isEmpty())
                    rows.append(r);
            } else if (const TGridCells* grid = GridCells(child)) {
                grids.append(ReadGrid(grid));
            }
        });
    return QJsonObject {{"key", group->Key}, {"title", title.trimmed()}, {"banner", group->Banner},
                        {"rows", rows},      {"grids", grids},           {"groups", QJsonArray()}};
}

}  // namespace

QJsonArray ReadJsonPage(const QWidget* surface)
{
    QJsonArray groups;
    QJsonObject open;  // the banner group that takes the groups after it
    auto close = [&] {
        if (!open.isEmpty())
            groups.append(open);
        open = {};
    };
    for (QObject* child : surface->children()) {
        const TGroupTexts* group = GroupTexts(child);
        if (!group)
            continue;
        QJsonObject g = ReadGroup(child, group);
        // Banner A, plain B, plain C, banner D gives A holding B and C, then D. A plain group with
        // no banner open before it stands at the top level itself.
        if (group->Banner || open.isEmpty() || !open["banner"].toBool()) {
            close();
            open = g;
        } else {
            // toArray() gives a copy, so the longer array has to be written back.
            QJsonArray sub = open["groups"].toArray();
            sub.append(g);
            open["groups"] = sub;
        }
    }
    // The last group is still open when the children run out.
    close();
    return groups;
}

TJsonReportBuilder::TJsonReportBuilder(const QDateTime& when, const QString& lang, bool hidden)
    : generated(when), language(lang), personalDataHidden(hidden)
{
}

void TJsonReportBuilder::AddPage(const QString& key, const QString& name, const QJsonArray& groups)
{
    sections.append(QJsonObject {{"key", key}, {"name", name}, {"groups", groups}});
}

QByteArray TJsonReportBuilder::Finish() const
{
    // QJsonObject sorts its keys, so the file's order is alphabetical, not the one written here.
    const QJsonObject root {{"format", "vintrel-report"},
                            {"version", kJsonReportVersion},
                            {"generated", generated.toString("yyyy-MM-dd'T'HH:mm:ss")},
                            {"language", language},
                            {"personalDataHidden", personalDataHidden},
                            {"sections", sections}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
