#pragma once
// The controls pages are made of: group and row panels, borderless value
// edits, the owner-drawn string grid, and right anchoring.

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QWidget>
#include <functional>

#include "platform/Secrets.h"

// A plain panel: no bevel, own background colour. A widget rather than a
// frame without a frame: a frame asks the style for its margins and width
// as it is made (a fifth of the cost of each of a large page's panels).
class TPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent);
    void SetColor(const QColor& color);
};

// What a page's reports read of a group.
struct TGroupTexts {
    bool Banner = false;  // a page's top-level group; the others belong to the banner group before them
    QString Key;          // the English title, for the JSON report
    // A group of a window that only writes reports holds its title as text,
    // as its title label would show it, without the label; and its plain
    // rows as texts, without a panel, a label and a field each (a report
    // reads nothing else). `Before` is the number of the group's children
    // when the row came: it keeps the row's place among the rows that are
    // controls (live and wrapped ones) and the grids.
    bool TextOnly = false;
    QString Title;
    struct TextRow {
        QString Key, Caption, Value;
        qsizetype Before = 0;
    };
    QList<TextRow> TextRows;
};

class TGroupPanel final : public TPanel, public TGroupTexts {
    Q_OBJECT
public:
    using TPanel::TPanel;
};

// A group of a window that only writes reports while it holds texts alone:
// no widget, which cost Qt's set-up and teardown for each of a large
// recording's 1,000 device groups. It becomes a panel when a control comes.
class TTextGroup final : public QObject, public TGroupTexts {
    Q_OBJECT
public:
    explicit TTextGroup(QObject* parent) : QObject(parent) { TextOnly = true; }
    int Height = 0;  // the panel's, when it becomes one
};

// The texts of a page's group, a panel or a text group; nullptr otherwise.
inline const TGroupTexts* GroupTexts(const QObject* object)
{
    if (const auto* panel = qobject_cast<const TGroupPanel*>(object))
        return panel;
    if (const auto* text = qobject_cast<const TTextGroup*>(object))
        return text;
    return nullptr;
}

// Calls `text` for each text row of `group` and `child` for each of its
// children, in the order they were added.
template <typename OnText, typename OnChild>
void VisitGroupRows(const QObject* group, OnText text, OnChild child)
{
    const TGroupTexts* texts = GroupTexts(group);
    if (!texts)
        return;
    const QObjectList& children = group->children();
    qsizetype next = 0;
    for (qsizetype i = 0; i < children.size(); ++i) {
        for (; next < texts->TextRows.size() && texts->TextRows[next].Before <= i; ++next)
            text(texts->TextRows[next]);
        child(children[i]);
    }
    for (; next < texts->TextRows.size(); ++next)
        text(texts->TextRows[next]);
}

class TRowPanel final : public TPanel {
    Q_OBJECT
public:
    using TPanel::TPanel;
    bool Live = false;  // updated by the monitor threads after the page is built
    QString Key;        // the English caption, for the JSON report
};

// The page's value field: read-only, selectable, no frame, not a tab stop.
// A row's caption: a text too long for its width ends with an ellipsis
// instead of being cut; text() keeps the whole caption (reports read it).
class TCaptionLabel final : public QLabel {
    Q_OBJECT
public:
    TCaptionLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}
    // The text as drawn at the current width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TValueEdit final : public QLineEdit {
    Q_OBJECT
public:
    explicit TValueEdit(QWidget* parent);
};

// What a page's grid holds: row 0 is the header row, rows 1.. are the cells.
// A shown window's grids are controls (TStringGrid); a window that only
// writes reports keeps their texts alone (TTextGrid).
class TGridCells {
public:
    virtual ~TGridCells() = default;
    virtual int RowCount() const = 0;  // the header row included
    virtual void SetRowCount(int rows) = 0;
    virtual int ColCount() const = 0;
    virtual void SetColCount(int cols) = 0;
    virtual QString Cell(int col, int row) const = 0;
    // A cell of personal data names its kind, as a row does.
    virtual void SetCell(int col, int row, const QString& text, platform::TPersonalKind kind = platform::pkNone) = 0;
    // What every cell below the header passes through before it is shown.
    using TCellFilter = std::function<QString(platform::TPersonalKind, const QString&)>;
    void SetCellFilter(TCellFilter filter) { FCellFilter = std::move(filter); }
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    virtual void SetDefaultRowHeight(int height) { FDefaultRowHeight = height; }
    QStringList HeaderKeys;  // the English headers, for the JSON report

protected:
    QString Filtered(platform::TPersonalKind kind, const QString& shown) const
    {
        return FCellFilter ? FCellFilter(kind, shown) : shown;
    }

private:
    TCellFilter FCellFilter;
    int FDefaultRowHeight = 22;
};

// A string grid in the VCL sense: row 0 is the fixed header row (drawn by the
// header view), rows 1.. are the cells.
class TStringGrid final : public QTableWidget, public TGridCells {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent);

    int RowCount() const override { return rowCount() + 1; }
    void SetRowCount(int rows) override;
    int ColCount() const override { return columnCount(); }
    void SetColCount(int cols) override;
    QString Cell(int col, int row) const override;
    void SetCell(int col, int row, const QString& text, platform::TPersonalKind kind = platform::pkNone) override;
    int ColWidth(int col) const { return columnWidth(col); }
    void SetColWidth(int col, int width) { setColumnWidth(col, width); }
    void SetDefaultRowHeight(int height) override;
    int ClientWidth() const;
    // Cells are drawn in the form's font size (pixels), whatever the grid's font.
    void SetFormFontPixelSize(int pixels) { FFormFontPixelSize = pixels; }
    int FormFontPixelSize() const { return FFormFontPixelSize; }
    // The width column `col` needs to show its header whole, as the header
    // draws it (bold, with its padding).
    int HeaderFitWidth(int col) const;

private:
    int FFormFontPixelSize = 12;
};

// A grid of a window that only writes reports: its texts, without the
// table view, its header view and delegate, which Qt set up and tore down
// for nobody (the update lists and the processors of every report).
class TTextGrid final : public QObject, public TGridCells {
    Q_OBJECT
public:
    explicit TTextGrid(QObject* parent) : QObject(parent) {}

    int RowCount() const override { return static_cast<int>(FRows.size()) + 1; }
    void SetRowCount(int rows) override;
    int ColCount() const override { return static_cast<int>(FHeader.size()); }
    void SetColCount(int cols) override;
    QString Cell(int col, int row) const override;
    void SetCell(int col, int row, const QString& text, platform::TPersonalKind kind = platform::pkNone) override;

private:
    QStringList FHeader;
    QList<QStringList> FRows;  // each ColCount() long
};

// The control of a grid; nullptr for a grid of texts, which has no size.
inline TStringGrid* ShownGrid(TGridCells* grid) { return dynamic_cast<TStringGrid*>(grid); }

// The grid that `object` is (shown or not); nullptr otherwise.
inline const TGridCells* GridCells(const QObject* object)
{
    if (const auto* grid = qobject_cast<const TStringGrid*>(object))
        return grid;
    if (const auto* grid = qobject_cast<const TTextGrid*>(object))
        return grid;
    return nullptr;
}

// Draws every cell, header included: background, 4 pixels of left padding,
// one line, vertically centred, ellipsis at the end; bold in the header row;
// selected cells look like the others.
class TGridCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TGridCellDelegate(TStringGrid* grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TStringGrid* FGrid;
};

class TGridHeader final : public QHeaderView {
    Q_OBJECT
public:
    explicit TGridHeader(TStringGrid* grid);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    TStringGrid* FGrid;
};

// Draws a grid cell's text the way the page's grids do.
void DrawGridCellText(QPainter* painter, const QRect& rect, const QString& text, const QFont& font,
                      const QColor& background, const QColor& textColor);

// Keeps `widget`'s distance to the right edge of its parent when the parent is
// resized (VCL's right anchor). Call again after moving the widget.
void AnchorRight(QWidget* widget);
void SetBoundsAnchored(QWidget* widget, int left, int top, int width, int height);
// Mirrors the children of `parent` (and of the panels among them) placed
// since the last call: what sat `d` pixels from the left edge sits `d`
// pixels from the right, and stays there on resize. For right-to-left
// layouts, which Qt applies to layouts but not to placed widgets.
void MirrorRightToLeft(QWidget* parent);
