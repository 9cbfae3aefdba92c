/*
 * Draws and places the controls of pages laid out in plain pixels, without Qt layouts. Placement
 * rules live as dynamic properties on the child widgets: anchoring and mirroring write them, and
 * one shared event filter on the parents reads them back at a resize. The shown grid and the
 * text-only grid follow the same row numbering, with the header as row 0, and need their counts
 * set before cells are written. Header and cells of the shown grid are painted by one shared
 * routine, with the font size asked of the grid.
 */
#include "app/uWidgets.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

namespace {

// The gap in pixels between a stretching widget's right edge and its parent's. The property's
// presence is the switch, so a gap of 0 still anchors.
const char* const kRightMargin = "vintrelRightMargin";
// A mirrored widget of fixed width: its distance to the parent's right edge.
const char* const kRightOffset = "vintrelRightOffset";
// Set once a widget has been turned, so that a second mirroring does not turn it back.
const char* const kMirrored = "vintrelMirrored";

// Holds no state of its own: what to do is read from the children's properties, so one object can
// serve any number of parents.
class TAnchorFilter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            auto* parent = static_cast<QWidget*>(watched);
            for (QObject* child : parent->children()) {
                auto* w = qobject_cast<QWidget*>(child);
                if (!w)
                    continue;
                // Tested before the margin: a widget with an offset keeps its width and moves.
                // With a parent 400 wide, an offset of 10 and a width of 100, it lands at x = 290.
                if (const QVariant offset = w->property(kRightOffset); offset.isValid()) {
                    w->move(parent->width() - offset.toInt() - w->width(), w->y());
                    continue;
                }
                const QVariant margin = w->property(kRightMargin);
                if (!margin.isValid())
                    continue;
                // The left edge stays and the width takes up the change: a parent 400 wide, x = 10
                // and a margin of 10 give 380. A parent too narrow for both gives 0 rather than a
                // negative width.
                const int width = parent->width() - w->x() - margin.toInt();
                w->setGeometry(w->x(), w->y(), std::max(0, width), w->height());
            }
        }
        // Not consumed, so the parent still handles its own resize.
        return false;
    }
};

TAnchorFilter* AnchorFilter()
{
    // Made at the first anchoring and kept until the process ends, so no watched parent can
    // outlive it.
    static TAnchorFilter* filter = new TAnchorFilter;
    return filter;
}

}  // namespace

TPanel::TPanel(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
}

void TPanel::SetColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

TValueEdit::TValueEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setReadOnly(true);
    // Selectable and copyable with the mouse, but never reached by Tab.
    setFocusPolicy(Qt::ClickFocus);
    setTextMargins(0, 0, 0, 0);
    setAutoFillBackground(true);
}

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent)
{
    // Must come first: the header settings below apply to the header in place at that moment, and
    // a later replacement would lose them.
    setHorizontalHeader(new TGridHeader(this));
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setMinimumSectionSize(0);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::ClickFocus);
    setWordWrap(false);
    setItemDelegate(new TGridCellDelegate(this));
    setAutoFillBackground(true);
}

// `rows` counts the header, which the table does not hold as a row: 5 gives 4 table rows, while 0
// and 1 both give none.
void TStringGrid::SetRowCount(int rows) { setRowCount(std::max(0, rows - 1)); }

void TStringGrid::SetColCount(int cols)
{
    setColumnCount(std::max(0, cols));
    for (int c = 0; c < columnCount(); ++c)
        if (!horizontalHeaderItem(c))
            setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
}

QString TStringGrid::Cell(int col, int row) const
{
    // The row needs no check of its own, since item() returns null for one outside the table and
    // that reads as an empty text.
    if (col < 0 || col >= columnCount())
        return {};
    if (row == 0) {
        const QTableWidgetItem* h = horizontalHeaderItem(col);
        return h ? h->text() : QString();
    }
    const QTableWidgetItem* it = item(row - 1, col);
    return it ? it->text() : QString();
}

void TStringGrid::SetCell(int col, int row, const QString& shown, platform::TPersonalKind kind)
{
    // A write outside the current size is dropped without a sign, so the counts have to be set
    // before the cells are filled.
    if (col < 0 || col >= columnCount() || row < 0 || row >= RowCount())
        return;
    if (row == 0) {
        setHorizontalHeaderItem(col, new QTableWidgetItem(shown));
        return;
    }
    // The filter runs as the cell is written and only its result is stored; a filter set later
    // does not change cells already filled.
    const QString text = Filtered(kind, shown);
    if (QTableWidgetItem* it = item(row - 1, col))
        it->setText(text);
    else
        setItem(row - 1, col, new QTableWidgetItem(text));
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    // The base keeps the number that DefaultRowHeight() returns; the calls below bring the view in
    // line with it.
    TGridCells::SetDefaultRowHeight(height);
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setDefaultSectionSize(height);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setFixedHeight(height);
}

void TTextGrid::SetRowCount(int rows)
{
    // New rows arrive as empty lists and are widened to the header's length at once. Cell and
    // SetCell check a column against the header alone, so a shorter row would be indexed past its
    // end.
    FRows.resize(std::max(0, rows - 1));
    for (QStringList& r : FRows)
        r.resize(FHeader.size());
}

void TTextGrid::SetColCount(int cols)
{
    // The rows follow the header's new length; narrowing discards the texts of the columns cut
    // off.
    FHeader.resize(std::max(0, cols));
    for (QStringList& r : FRows)
        r.resize(FHeader.size());
}

QString TTextGrid::Cell(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return {};
    return row == 0 ? FHeader[col] : FRows[row - 1][col];
}

void TTextGrid::SetCell(int col, int row, const QString& shown, platform::TPersonalKind kind)
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return;
    if (row == 0)
        FHeader[col] = shown;
    else
        FRows[row - 1][col] = Filtered(kind, shown);
}

int TStringGrid::ClientWidth() const
{
    // The vertical bar takes its width from the client area when it shows.
    const QScrollBar* bar = verticalScrollBar();
    // Asks whether the bar would show if the grid did, so the answer also holds while the window
    // is still hidden.
    const bool barShown = bar && bar->isVisibleTo(this);
    return width() - (barShown ? bar->sizeHint().width() : 0);
}

void DrawGridCellText(QPainter* painter, const QRect& rect, const QString& text, const QFont& font,
                      const QColor& background, const QColor& textColor)
{
    painter->save();
    painter->fillRect(rect, background);
    painter->setFont(font);
    painter->setPen(textColor);
    // The padding and the text at the reading start: the right in a
    // right-to-left layout. The text itself reads in its own direction, as
    // an edit's does: "2596 MHz" stays so on an Arabic page.
    const bool rtl = painter->layoutDirection() == Qt::RightToLeft;
    const QRect textRect = rtl ? rect.adjusted(0, 0, -4, 0) : rect.adjusted(4, 0, 0, 0);
    // Measured with the same font the painter was given, or the ellipsis would come too early or
    // too late. A cell 100 pixels wide leaves 96 for the text.
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width());
    // From here the painter's direction is the text's, so the layout's had to be read before. The
    // absolute alignment below keeps Qt from swapping left and right on account of this change.
    painter->setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    painter->drawText(textRect, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine,
                      shown);
    painter->restore();
}

TGridCellDelegate::TGridCellDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

void TGridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Built anew at each paint, so a changed form font size shows at the next repaint. Bold is
    // switched off in case the grid's own font has it.
    QFont font = FGrid->font();
    font.setPixelSize(FGrid->FormFontPixelSize());
    font.setBold(false);
    DrawGridCellText(painter, option.rect, index.data().toString(), font,
                     FGrid->palette().color(QPalette::Base), FGrid->palette().color(QPalette::WindowText));
}

QString TCaptionLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void TCaptionLabel::paintEvent(QPaintEvent*)
{
    // QLabel's own painting is not called, so only plain text appears; a picture or rich text set
    // on the label would not be drawn as such.
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    // Placed by the layout's direction, read in the text's own, as QLabel does.
    const Qt::Alignment placed = QStyle::visualAlignment(layoutDirection(), alignment());
    painter.setLayoutDirection(text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(contentsRect(), static_cast<int>(placed | Qt::AlignAbsolute), ShownText());
}

int TStringGrid::HeaderFitWidth(int col) const
{
    // Has to stay the same font as in TGridHeader::paintSection, or a column of this width would
    // cut its header. A text 60 pixels wide asks for 68.
    QFont bold = font();
    bold.setPixelSize(FFormFontPixelSize);
    bold.setBold(true);
    const QTableWidgetItem* item = horizontalHeaderItem(col);
    // 4 pixels before the text (DrawGridCellText) and as many after it.
    return QFontMetrics(bold).horizontalAdvance(item ? item->text() : QString()) + 8;
}

TGridHeader::TGridHeader(TStringGrid* grid) : QHeaderView(Qt::Horizontal, grid), FGrid(grid) {}

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    QFont font = FGrid->font();
    font.setPixelSize(FGrid->FormFontPixelSize());
    font.setBold(true);
    const QTableWidgetItem* item = FGrid->horizontalHeaderItem(logicalIndex);
    DrawGridCellText(painter, rect, item ? item->text() : QString(), font,
                     FGrid->palette().color(QPalette::Base), FGrid->palette().color(QPalette::WindowText));
}

namespace {

void WatchResizes(QWidget* parent)
{
    // The mark on the parent lets siblings anchored later skip the installation.
    if (!parent->property("vintrelAnchorHost").toBool()) {
        parent->setProperty("vintrelAnchorHost", true);
        parent->installEventFilter(AnchorFilter());
    }
}

}  // namespace

void AnchorRight(QWidget* widget)
{
    QWidget* parent = widget->parentWidget();
    if (!parent)
        return;
    // Taken from the geometry of this moment, so parent and widget must already have their
    // intended sizes: a parent 400 wide and a widget from 10 to 390 give a margin of 10.
    widget->setProperty(kRightMargin, parent->width() - (widget->x() + widget->width()));
    WatchResizes(parent);
}

void MirrorRightToLeft(QWidget* parent)
{
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // A child that is a window of its own is positioned on the screen, not within the parent.
        if (!w || w->isWindow())
            continue;
        // A widget already turned keeps its place, yet a panel is still entered below, because
        // rows may have been added to it since the last call.
        if (!w->property(kMirrored).toBool()) {
            w->setProperty(kMirrored, true);
            const int left = w->x();
            if (const QVariant margin = w->property(kRightMargin); margin.isValid()) {
                // Both edges held: the margins change sides.
                w->setGeometry(margin.toInt(), w->y(), w->width(), w->height());
                // With a parent 400 wide, x = 20, a width of 370 and a margin of 10, the widget
                // moves to x = 10 and its margin becomes 20; the filter goes on stretching it.
                w->setProperty(kRightMargin, left);
            } else {
                // With a parent 400 wide, x = 20 and a width of 100, it moves to x = 280 and keeps
                // 20 as its distance from the right.
                w->move(parent->width() - left - w->width(), w->y());
                w->setProperty(kRightOffset, left);
                WatchResizes(parent);
            }
        }
        // Into the page's own panels only, not into the inner parts of
        // edits and grids, which follow the layout direction themselves.
        if (qobject_cast<TPanel*>(w))
            MirrorRightToLeft(w);
    }
}

void SetBoundsAnchored(QWidget* widget, int left, int top, int width, int height)
{
    // Placed before AnchorRight measures, so that the margin comes from the new bounds.
    widget->setGeometry(left, top, width, height);
    if (widget->property(kRightMargin).isValid())
        AnchorRight(widget);
    // Placed anew in the parent's own terms: a later mirroring mirrors it.
    widget->setProperty(kMirrored, QVariant());
    // An invalid value removes the property. Left in place, the old offset would pull the widget
    // back at the parent's next resize.
    widget->setProperty(kRightOffset, QVariant());
}
