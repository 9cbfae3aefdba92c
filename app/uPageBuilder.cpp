// Building a page: groups of caption/value rows and grids, stacked in the
// scroll box. Lengths are 96-DPI pixels passed through Scale unless a comment
// says they are unscaled.

#include <QProgressBar>
#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <cmath>
#include <utility>
#include <QScreen>
#include <QScrollBar>

#include "app/uMain.h"
#include "app/uTranslate.h"
#include "engine/monitor/Zel_SysProcMon.h"

namespace {

QColor SurfaceColor(const QWidget* surface) { return surface->palette().color(QPalette::Window); }

int TextHeight(const QFont& font) { return QFontMetrics(font).height(); }

// The English text behind a shown caption or title: the JSON report's key.
QString SourceKey(const QString& shown)
{
    // In the first language every text is its own source: no trip through
    // UTF-8 and back for each of a large recording's 1,600 rows and groups.
    if (CurrentLanguageIndex() <= 0)
        return shown.trimmed();
    return QString::fromStdString(SourceText(shown.trimmed().toStdString()));
}

// Where a text starts in `w`'s reading direction, whatever the text's own.
Qt::Alignment ReadingStart(const QWidget* w)
{
    return w->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft;
}

}  // namespace

void TfrmMain::AddGroup(const QString& shownTitle, bool banner, platform::TPersonalKind kind)
{
    // A title can be personal data too: a Wi-Fi network's name.
    const QString title = kind == platform::pkNone ? shownTitle : Personal(kind, shownTitle);
    FCurRowsTop = Scale(24);
    if (FOptions.reportOnly) {
        // As for its rows: a title label laid out its text for nobody (a
        // large recording's 1,000 device groups), and so did the panel.
        auto* text = new TTextGroup(FContent);
        text->Banner = banner;
        text->Key = SourceKey(title);
        text->Title = banner ? "  " + title : title;
        text->Height = Scale(26);
        FCurGroup = nullptr;
        FCurText = text;
        return;
    }
    auto* group = new TGroupPanel(FContent);
    group->setGeometry(Scale(10), Scale(10), FContent->width() - Scale(20), Scale(26));
    group->Banner = banner;
    group->Key = SourceKey(title);
    FCurGroup = group;
    FCurText = nullptr;
    // Rows and value fields take their colours and font from the group, so
    // that each of the hundreds of them needs no palette or font of its own.
    const QColor surface = SurfaceColor(FContent);
    QPalette colours = group->palette();
    colours.setColor(QPalette::Window, surface);
    colours.setColor(QPalette::Base, surface);
    group->setPalette(colours);
    AnchorRight(group);

    auto* caption = new QLabel(title, group);
    QFont bold = font();
    bold.setBold(true);
    caption->setFont(bold);
    QPalette p = caption->palette();
    p.setColor(QPalette::WindowText, kGroupTitleColor);
    caption->setPalette(p);
    caption->move(Scale(6), Scale(4));
    caption->adjustSize();
    if (banner) {
        caption->setText("  " + title);
        const int height = static_cast<int>(std::nearbyint(TextHeight(bold) * 1.3));
        caption->setAutoFillBackground(true);
        p.setColor(QPalette::Window, kFormColor);
        caption->setPalette(p);
        caption->setAlignment(ReadingStart(group) | Qt::AlignVCenter);
        caption->setGeometry(0, 0, group->width(), height);
        AnchorRight(caption);
    }
    group->show();
}

TGroupPanel* TfrmMain::GroupPanel()
{
    if (!FCurGroup && !FCurText)
        AddGroup(TranslateQ("Information"), true);
    if (FCurGroup)
        return FCurGroup;
    // The text group is the page's last child; its panel takes that place.
    auto* group = new TGroupPanel(FContent);
    static_cast<TGroupTexts&>(*group) = std::move(static_cast<TGroupTexts&>(*FCurText));
    group->setGeometry(Scale(10), Scale(10), FContent->width() - Scale(20), FCurText->Height);
    // Its grids, in their order: the text rows' places count them.
    for (QObject* child : QObjectList(FCurText->children()))
        child->setParent(group);
    delete std::exchange(FCurText, nullptr);
    FCurGroup = group;
    return group;
}

namespace {

struct TRowParts {
    TRowPanel* row;
    TCaptionLabel* caption;
};

TRowParts NewRow(TfrmMain& f, TGroupPanel* group, int top, int height, const QString& captionText)
{
    auto* row = new TRowPanel(group);
    row->Key = SourceKey(captionText);
    row->setGeometry(0, top, group->width(), height);
    AnchorRight(row);
    auto* caption = new TCaptionLabel(captionText, row);
    caption->setGeometry(f.Scale(6), f.Scale(2), f.Scale(220), TextHeight(group->font()));
    return {row, caption};
}

// A plain row's caption sits 2 pixels below the row's top, a live row's is
// centred; the value's text lines up with it either way.
TValueEdit* NewValueEdit(TRowPanel* row, int left, int margin, const QString& value, bool centred)
{
    auto* edit = new TValueEdit(row);
    // An edit aligns by its text's own direction; a Latin value on a
    // right-to-left page still starts beside its caption.
    const Qt::Alignment start = ReadingStart(row);
    if (centred) {
        edit->setAlignment(start | Qt::AlignVCenter);
    } else {
        edit->setAlignment(start | Qt::AlignTop);
        edit->setTextMargins(0, 1, 0, 0);
    }
    edit->setGeometry(left, 0, row->width() - left - margin, row->height());
    AnchorRight(edit);
    edit->setText(value);
    edit->setCursorPosition(0);
    return edit;
}

void AdvanceRow(TGroupPanel* group, int& rowsTop, int rowHeight, int gap, int bottomMargin)
{
    rowsTop += gap + rowHeight;
    if (group->height() < rowsTop + bottomMargin)
        group->resize(group->width(), rowsTop + bottomMargin);
}

void AdvanceRow(TTextGroup* group, int& rowsTop, int rowHeight, int gap, int bottomMargin)
{
    rowsTop += gap + rowHeight;
    group->Height = std::max(group->Height, rowsTop + bottomMargin);
}

}  // namespace

void TfrmMain::AddRow(const QString& caption, const QString& value, platform::TPersonalKind kind)
{
    if (!FCurGroup && !FCurText)
        AddGroup(TranslateQ("Information"), true);
    if (FOptions.reportOnly) {
        // A label and a field laid out their texts for nobody (two thirds of
        // a large recording's report went on them), and their panel cost a
        // fifth of what was left.
        // What a field would keep of the value: its default maximum length.
        CurrentTexts()->TextRows.append({SourceKey(caption), caption, Personal(kind, value).left(32767),
                                         FCurText ? FCurText->children().size() : FCurGroup->children().size()});
        if (FCurText)
            AdvanceRow(FCurText, FCurRowsTop, Scale(22), Scale(2), Scale(6));
        else
            AdvanceRow(FCurGroup, FCurRowsTop, Scale(22), Scale(2), Scale(6));
        return;
    }
    const int m = Scale(6), w = Scale(220);
    const TRowParts parts = NewRow(*this, FCurGroup, FCurRowsTop, Scale(22), caption);
    NewValueEdit(parts.row, m + w + Scale(10), m, Personal(kind, value), false);
    parts.row->show();
    AdvanceRow(FCurGroup, FCurRowsTop, parts.row->height(), Scale(2), Scale(6));
}

TValueEdit* TfrmMain::AddLiveRow(const QString& caption, const QString& value, platform::TPersonalKind kind)
{
    GroupPanel();
    const int m = Scale(6), w = Scale(220);
    const int h = std::max(TextHeight(font()) + Scale(8), Scale(22));
    const TRowParts parts = NewRow(*this, FCurGroup, FCurRowsTop, h, caption);
    parts.caption->move(parts.caption->x(), (h - parts.caption->height()) / 2);
    TValueEdit* edit = NewValueEdit(parts.row, m + w + Scale(10), m, Personal(kind, value), true);
    parts.row->Live = true;
    parts.row->show();
    AdvanceRow(FCurGroup, FCurRowsTop, h, Scale(2), Scale(6));
    return edit;
}

QLabel* TfrmMain::AddWrappedRow(const QString& caption, const QString& value, platform::TPersonalKind kind)
{
    GroupPanel();
    const int m = Scale(6), w = Scale(220);
    const TRowParts parts = NewRow(*this, FCurGroup, FCurRowsTop, Scale(22), caption);
    auto* label = new QLabel(Personal(kind, value), parts.row);
    label->setWordWrap(false);
    label->setAlignment(ReadingStart(parts.row) | Qt::AlignTop);
    // Lines its text up with the edits' text in the rows around it.
    if (parts.row->layoutDirection() == Qt::RightToLeft)
        label->setContentsMargins(0, 0, 2, 0);
    else
        label->setContentsMargins(2, 0, 0, 0);
    const int left = m + w + Scale(10);
    label->setGeometry(left, Scale(2), parts.row->width() - left - m, parts.row->height() - Scale(2));
    AnchorRight(label);
    parts.row->show();
    AdvanceRow(FCurGroup, FCurRowsTop, parts.row->height(), Scale(2), Scale(6));
    return label;
}

TGridCells* TfrmMain::AddGrid(int rows, const QStringList& headers, const QList<int>& widths)
{
    if (FOptions.reportOnly) {
        if (!FCurGroup && !FCurText)
            AddGroup(TranslateQ("Information"), true);
        auto* cells = new TTextGrid(FCurText ? static_cast<QObject*>(FCurText) : FCurGroup);
        cells->SetCellFilter(
            [this](platform::TPersonalKind kind, const QString& text) { return Personal(kind, text); });
        cells->SetColCount(static_cast<int>(headers.size()));
        cells->SetRowCount(rows);
        for (int i = 0; i < headers.size(); ++i) {
            cells->SetCell(i, 0, headers[i]);
            cells->HeaderKeys << SourceKey(headers[i]);
        }
        cells->SetDefaultRowHeight(std::max(TextHeight(font()) + Scale(8), Scale(22)));
        return cells;
    }
    GroupPanel();
    const int m = Scale(6);
    auto* grid = new TStringGrid(FCurGroup);
    grid->SetCellFilter([this](platform::TPersonalKind kind, const QString& text) { return Personal(kind, text); });
    grid->setFont(FCurGroup->font());
    grid->SetFormFontPixelSize(font().pixelSize());
    QPalette p = grid->palette();
    const QColor surface = SurfaceColor(FContent);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::Window, surface);
    p.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    grid->setPalette(p);
    grid->horizontalHeader()->setPalette(p);
    // 120 is a new grid's height until the page sizes it.
    grid->setGeometry(m, FCurRowsTop + Scale(2), FCurGroup->width() - 2 * m, Scale(120));
    AnchorRight(grid);
    grid->SetColCount(static_cast<int>(headers.size()));
    grid->SetRowCount(rows);
    for (int i = 0; i < headers.size(); ++i) {
        grid->SetCell(i, 0, headers[i]);
        grid->HeaderKeys << SourceKey(headers[i]);
    }
    grid->SetDefaultRowHeight(std::max(TextHeight(grid->font()) + Scale(8), Scale(22)));
    // The given widths, widened where a header (a translation, a larger
    // font) would be cut.
    for (int i = 0; i < grid->ColCount(); ++i)
        grid->SetColWidth(i, std::max(i < widths.size() ? Scale(widths[i]) : grid->ColWidth(i), grid->HeaderFitWidth(i)));
    FitLastColumn(grid);
    grid->show();
    return grid;
}

void TfrmMain::FitLastColumn(TStringGrid* grid)
{
    if (!grid || grid->ColCount() == 0)
        return;
    int sum = 0;
    for (int i = 0; i < grid->ColCount(); ++i)
        sum += grid->ColWidth(i);
    const int client = grid->ClientWidth();
    if (sum < client) {
        const int last = grid->ColCount() - 1;
        grid->SetColWidth(last, grid->ColWidth(last) + client - sum);
    }
}

void TfrmMain::AddStatusIfEmpty(const QString& status)
{
    if (FCurText) {
        if (FCurText->TextRows.isEmpty() && FCurText->children().isEmpty())
            AddRow(TranslateQ("Status"), status);
        return;
    }
    if (FCurGroup && FCurGroup->TextRows.isEmpty() && FCurGroup->findChildren<TRowPanel*>().isEmpty() &&
        FCurGroup->findChildren<TStringGrid*>().isEmpty() && FCurGroup->findChildren<TTextGrid*>().isEmpty())
        AddRow(TranslateQ("Status"), status);
}

void TfrmMain::FitCaptionColumn()
{
    const int column = Scale(220), widest = Scale(300);
    int need = column;
    const QList<TRowPanel*> rows = FContent->findChildren<TRowPanel*>();
    for (const TRowPanel* row : rows)
        if (const auto* caption = row->findChild<TCaptionLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Fractional advances add up past the rounded width: one pixel more.
            const int width = static_cast<int>(std::ceil(QFontMetricsF(caption->font()).horizontalAdvance(caption->text()))) +
                              1 + caption->width() - caption->contentsRect().width();
            // Wider than the widest column it would be cut all the same.
            if (width > need && width <= widest)
                need = width;
        }
    const int delta = need - column;
    if (delta <= 0)
        return;
    for (TRowPanel* row : rows) {
        auto* caption = row->findChild<TCaptionLabel*>(QString(), Qt::FindDirectChildrenOnly);
        if (!caption || caption->width() != column)
            continue;
        for (QObject* child : row->children()) {
            auto* value = qobject_cast<QWidget*>(child);
            if (value && value != caption && value->x() >= caption->x() + column)
                SetBoundsAnchored(value, value->x() + delta, value->y(), std::max(0, value->width() - delta), value->height());
        }
        caption->resize(need, caption->height());
    }
}

void TfrmMain::StackGroups()
{
    // Unscaled on purpose: the stack keeps 10-pixel margins at every DPI.
    int y = 8;
    const int width = FContent->width() - 20;
    for (QObject* child : FContent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow())
            continue;
        SetBoundsAnchored(w, 10, y, width, w->height());
        y += w->height() + 10;
    }
    FContent->resize(sbContent->viewport()->width(), y);
    if (FContent->layoutDirection() == Qt::RightToLeft)
        MirrorRightToLeft(FContent);
}

void TfrmMain::ClearPage()
{
    if (FSysProcMon && !FClosing)
        FSysProcMon->Suspend();
    if (FPM && !FClosing)
        FPM->Suspend();
    struct Resume {
        TfrmMain* f;
        ~Resume()
        {
            if (f->FSysProcMon && !f->FClosing)
                f->FSysProcMon->Resume();
            if (f->FPM && !f->FClosing && f->FGPUMonitoringActive)
                f->FPM->Resume();
        }
    } resume {this};

    const QObjectList children = FContent->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (qobject_cast<QWidget*>(*it) || qobject_cast<TTextGroup*>(*it))
            delete *it;
    FCurGroup = nullptr;
    FCurText = nullptr;
    FCurRowsTop = 0;

    FEdCPUUsage = nullptr;
    FEdCurrentSpeed = nullptr;
    FEdBusSpeed = nullptr;
    FEdMultiplier = nullptr;
    FEdCPUTemp = nullptr;
    FGridLogicalCPU = nullptr;
    if (FCoreUsageEdits)
        FCoreUsageEdits->clear();
    if (FCoreClockEdits)
        FCoreClockEdits->clear();
    FGPUWatch.clear();
    FUpdAvailGrid = nullptr;
    FUpdHistGrid = nullptr;
    FUpdAvailStatus = nullptr;
    FUpdHistStatus = nullptr;

    ++FHotfixToken;
    TerminateHotfixWorker();
}

void TfrmMain::ShowWait(const QString& message)
{
    if (!FWaitForm) {
        FWaitForm = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        FWaitForm->setObjectName("WaitForm");
        if (FOptions.headless) {
            FWaitForm->setAttribute(Qt::WA_DontShowOnScreen);
            FWaitForm->setUpdatesEnabled(false);
        }
        QPalette p = FWaitForm->palette();
        p.setColor(QPalette::Window, kFormColor);
        FWaitForm->setPalette(p);
        FWaitForm->setAutoFillBackground(true);
        FWaitForm->resize(Scale(260), Scale(70));
        lblWait = new QLabel(FWaitForm);
        lblWait->setObjectName("lblWait");
        lblWait->setAlignment(Qt::AlignCenter);
        QFont f("Segoe UI");
        f.setStyleHint(QFont::SansSerif);
        f.setPixelSize(MulDiv(9, PixelsPerInch(), 72));
        lblWait->setFont(f);
        lblWait->setGeometry(Scale(10), Scale(10), FWaitForm->width() - Scale(20), FWaitForm->height() - Scale(20));
        FWaitProgress = new QProgressBar(FWaitForm);
        FWaitProgress->setObjectName("pbWait");
        FWaitProgress->setTextVisible(false);
        FWaitProgress->setGeometry(Scale(20), FWaitForm->height() - Scale(18), FWaitForm->width() - Scale(40),
                                   Scale(8));
        FWaitProgress->hide();
        if (const QScreen* s = QGuiApplication::primaryScreen())
            FWaitForm->move(s->geometry().center() - FWaitForm->rect().center());
    }
    lblWait->setText(message);
    FWaitForm->show();
    if (!FOptions.headless)
        FWaitForm->repaint();
    QCoreApplication::processEvents();
}

void TfrmMain::ShowWaitProgress(int done, int total, qint64 elapsedMs)
{
    // A quick refresh shows no bar at all; a slow one says how far it got.
    if (!FWaitForm || !FWaitProgress || !FWaitForm->isVisible() || elapsedMs < 500 || total <= 0)
        return;
    FWaitProgress->setRange(0, total);
    FWaitProgress->setValue(std::clamp(done, 0, total));
    if (!FWaitProgress->isVisible()) {
        // The label moves up to leave the bar its room.
        lblWait->setGeometry(lblWait->x(), lblWait->y(), lblWait->width(), FWaitForm->height() - Scale(34));
        FWaitProgress->show();
    }
    if (!FOptions.headless)
        FWaitForm->repaint();
}

void TfrmMain::HideWait()
{
    if (FWaitProgress && FWaitProgress->isVisible()) {
        FWaitProgress->hide();
        lblWait->setGeometry(Scale(10), Scale(10), FWaitForm->width() - Scale(20), FWaitForm->height() - Scale(20));
    }
    if (FWaitForm) {
        FWaitForm->hide();
        FWaitForm->repaint();
    }
}
