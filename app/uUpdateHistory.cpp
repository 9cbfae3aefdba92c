// The two update groups of the Operating System page and their worker.

#include "app/uUpdateHistory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QScrollBar>
#include <atomic>
#include <chrono>

#include "app/uDateTime.h"
#include "app/uFormat.h"
#include "app/uMain.h"
#include "app/uTranslate.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/os/Zel_MUS.h"

namespace {

// The group that holds `grid` ends 6 (unscaled) pixels below it. A report's
// grid has no size.
void FitGroupToGrid(TGridCells* cells, int gridHeight, bool growOnly)
{
    TStringGrid* grid = ShownGrid(cells);
    if (!grid)
        return;
    grid->resize(grid->width(), gridHeight);
    QWidget* group = grid->parentWidget();
    if (!group)
        return;
    // With the grid at y 60 and 100 high, the group ends at 166.
    const int bottom = grid->y() + gridHeight + 6;
    if (!growOnly || group->height() < bottom)
        group->resize(group->width(), bottom);
}

// Row count, header included, and height once a list is in the grid.
void SizeFilledGrid(TGridCells* grid)
{
    // At a row height of 20, five rows give 104 pixels; twelve would give 244 and are held to ten
    // rows, 200.
    const int rh = grid->DefaultRowHeight();
    FitGroupToGrid(grid, std::min(grid->RowCount() * rh + 4, 10 * rh), false);
}

// Blanks the single data row that stays below the header when a list is empty.
void ClearRow(TGridCells* grid, int row)
{
    for (int c = 0; c < grid->ColCount(); ++c)
        grid->SetCell(c, row, QString());
}

}  // namespace

// Copies the session's records into plain values that can leave the worker's thread. The stop
// request is asked for before each record; false means the lists are incomplete and must not be
// shown.
bool CollectUpdateResults(const TTorvik_MUS& session, const std::function<bool()>& terminated,
                          THotfixResults& results)
{
    results.Avail.clear();
    for (int i = 0; i < session.AvailableUpdateCount(); ++i) {
        if (terminated())
            return false;
        // The limit counts the updates kept, so installed ones skipped below do not use it up.
        if (results.Avail.size() >= kMaxUpdateRecords)
            break;
        const TUpdateEntryRecord r = session.GetAURecord(i);
        if (r.Installed)
            continue;
        TAvailUpdRec rec;
        rec.Title = QString::fromStdString(r.Title);
        // The size is unsigned: one above INT64_MAX is held there, as the cast would otherwise
        // make it negative.
        rec.SizeText = FormatBytes(static_cast<int64_t>(std::min<uint64_t>(r.Size, INT64_MAX)));
        rec.Severity = QString::fromStdString(r.Severity);
        rec.Downloaded = r.Downloaded;
        results.Avail.push_back(rec);
    }
    const int k = std::min(session.UpdateHistoryCount(), kMaxUpdateRecords);
    results.Hist.clear();
    results.Hist.reserve(k);
    for (int i = 0; i < k; ++i) {
        if (terminated())
            return false;
        const TUpdateHistoryRecord r = session.GetUHRecord(i);
        THistUpdRec rec;
        rec.Title = QString::fromStdString(r.Title);
        rec.InstallDate = r.InstallDate;
        // The code's name without its "orc" prefix, translated when shown.
        static const char* const kResultTexts[] = {N_("NotStarted"), N_("InProgress"), N_("Succeeded"),
                                                   N_("SucceededWithErrors"), N_("Failed"), N_("Aborted")};
        // The texts are indexed by result code, so their order must follow the codes; six texts
        // match a last code of 5.
        static_assert(std::size(kResultTexts) == orcAborted + 1);
        // A code without a name must not index the table. Its text stays empty and
        // ApplyUpdateResults shows "Unknown".
        if (!OperationResultCodeName(r.ResultCode).empty())
            rec.ResultText = kResultTexts[r.ResultCode];
        results.Hist.push_back(rec);
    }
    return true;
}

namespace {
std::atomic<int> gRunningWorkers {0};
}

// Counts the workers of all windows, from construction to Ended(). It is atomic because each
// window's link has its own lock.
int THotfixWorker::Running() { return gRunningWorkers.load(); }

THotfixWorker::THotfixWorker(TfrmMain* owner, int token, std::shared_ptr<THotfixLink> link, platform::Host& host,
                             bool historyOnly)
    : FOwner(owner), FToken(token), FLink(std::move(link)), FHost(host), FHistoryOnly(historyOnly)
{
    ++gRunningWorkers;
}

// When the base destructor runs, the link and the other members that Execute reads are already
// gone, so the stop belongs here.
THotfixWorker::~THotfixWorker() { Stop(); }

// Reads on the calling thread. A failed scan is reported in results.Error and does not make the
// return value false; only a stop request does.
bool ReadUpdateResults(platform::Host& host, bool historyOnly, const std::function<bool()>& terminated,
                       THotfixResults& results)
{
    results.HistoryOnly = historyOnly;
    // The session's own component, owned by no window.
    TTorvik_MUS session(nullptr, &host);
    session.SetName("MUS");
    session.SetScanOnlyHistory(historyOnly);
    // After an exception the code goes on, so that records read before it are still collected.
    try {
        session.RefreshData(kAllScanObjects);
    } catch (const std::exception& e) {
        results.Error = QString::fromUtf8(e.what());
    }
    // The exception's own message wins; the session's last error is used only when there is none.
    if (results.Error.isEmpty())
        results.Error = QString::fromStdString(session.LastError());
    return CollectUpdateResults(session, terminated, results);
}

void THotfixWorker::Execute()
{
    THotfixResults results;
    results.Token = FToken;
    const bool read = ReadUpdateResults(FHost, FHistoryOnly, [this] { return Terminated(); }, results);
    FError = results.Error;
    // Asked once more, since the stop may come after the last record was copied.
    if (read && !Terminated())
        Deliver(results);
}

void THotfixWorker::Deliver(const THotfixResults& results)
{
    std::lock_guard lock(FLink->Lock);
    // WaitForHotfixWorkers clears Owner under this same lock when the window is being destroyed,
    // so the pointer holds until the lock is released.
    TfrmMain* owner = FLink->Owner;
    if (!owner)
        return;
    // The results travel through the mailbox, which both sides touch only
    // under the lock; the queued call carries nothing of this thread's.
    // Posted while the window is known to exist; Qt drops the call if the
    // window is gone before it runs.
    FLink->Delivered.push_back(results);
    // The method is found by name at run time: renaming it does not fail the build here.
    QMetaObject::invokeMethod(owner, "TakeUpdateResults", Qt::QueuedConnection);
}

void THotfixWorker::Ended()
{
    std::lock_guard lock(FLink->Lock);
    // A newer worker may already have taken this place; only the worker's own entry is cleared.
    // Doing so under the lock keeps TerminateHotfixWorker from reaching a worker that has freed
    // itself.
    if (FLink->Owner && FLink->Owner->FHotfixThread == this)
        FLink->Owner->FHotfixThread = nullptr;
    // Matches the count AddUpdateGroups added before starting the worker; at zero,
    // WaitForHotfixWorkers can return.
    --FLink->Running;
    --gRunningWorkers;
    FLink->Ended.notify_all();
}

void TfrmMain::TerminateHotfixWorker()
{
    if (!FHotfixLink)
        return;
    // A recording keeps what the package manager answers: its worker runs to
    // its end even when the page goes (the token refuses its results), or
    // one stopped before its thread started would record nothing.
    if (SI && SI->Host().recorder)
        return;
    std::lock_guard lock(FHotfixLink->Lock);
    if (FHotfixThread)
        FHotfixThread->Terminate();
}

// Waits in slices of 20 ms and runs the event loop between them, so that queued deliveries reach
// the page meanwhile. Even a time-out of 0 makes one round.
bool TfrmMain::SettleHotfixWorkers(unsigned timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // Kept until the events have run: results posted just before the last worker ended are
        // then applied before this returns true.
        const bool ended = WaitForHotfixWorkers(20);
        QCoreApplication::processEvents();
        if (ended)
            return true;
        if (waited.elapsed() >= timeoutMs)
            return false;
    }
}

bool TfrmMain::WaitForHotfixWorkers(unsigned timeoutMs)
{
    if (!FHotfixLink)
        return true;
    std::unique_lock lock(FHotfixLink->Lock);
    // The wait gives up the lock while it sleeps, which lets workers deliver and end.
    const bool ended = FHotfixLink->Ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                                    [this] { return FHotfixLink->Running == 0; });
    // Done after a time-out too: a worker left running then finds no owner in Deliver and Ended.
    // The lock is held again here.
    if (FDestroying)
        FHotfixLink->Owner = nullptr;
    return ended;
}

void TfrmMain::AddUpdateGroups()
{
    // Raised before anything else, so that results of earlier workers no longer match: with the
    // token now 5, a late delivery marked 4 is dropped by ApplyUpdateResults.
    ++FHotfixToken;
    TerminateHotfixWorker();

    auto addGroup = [this](const char* title, TValueEdit*& status, TGridCells*& grid, const QStringList& headers,
                           const QList<int>& widths) {
        AddGroup(TranslateQ(title), true);
        status = AddLiveRow(TranslateQ("Status"), TranslateQ("Loading..."));
        grid = AddGrid(2, headers, widths);
        const int height = 4 * grid->DefaultRowHeight();
        // The same grid height plus 6 that FitGroupToGrid uses, so the next rows start below the
        // grid.
        FCurRowsTop += height + 6;
        FitGroupToGrid(grid, height, true);
    };
    // The order of the columns here is the one ApplyUpdateResults fills by number; change both
    // together, and the widths with them.
    addGroup(N_("Available Updates"), FUpdAvailStatus, FUpdAvailGrid,
             {TranslateQ("Title"), TranslateQ("Size"), TranslateQ("Severity"), TranslateQ("Downloaded")},
             {420, 90, 90, 90});
    addGroup(N_("Installed Updates"), FUpdHistStatus, FUpdHistGrid,
             {TranslateQ("Title"), TranslateQ("Install date"), TranslateQ("Result")}, {520, 140, 110});

    // One link serves all workers of this window. Each shares ownership, so the lock and mailbox
    // outlast the window if a worker does.
    if (!FHotfixLink) {
        FHotfixLink = std::make_shared<THotfixLink>();
        FHotfixLink->Owner = this;
    }
    // A report leaves the grids out, and the pending list can take the
    // package manager seconds: a page built for a report does not ask for it
    // (a recording does, to keep it).
    const bool historyOnly = FBuildingReport && !SI->Host().recorder;
    if (historyOnly)
        FUpdAvailStatus->setText(TranslateQ("Not included in reports"));
    // A history read already begun for the report replaces the worker. It must be over before its
    // results are touched; the copy is then marked with this page's token and applied at once.
    if (historyOnly && FReportHistoryRead.valid()) {
        FReportHistoryRead.wait();
        THotfixResults results = *FReportHistory;
        results.Token = FHotfixToken;
        ApplyUpdateResults(results);
        return;
    }
    auto* worker = new THotfixWorker(this, FHotfixToken, FHotfixLink, SI->Host(), historyOnly);
    {
        // Both are set before the worker starts. A quick one could otherwise reach Ended first,
        // taking the count to -1 and leaving FHotfixThread pointing at a freed worker.
        std::lock_guard lock(FHotfixLink->Lock);
        FHotfixThread = worker;
        ++FHotfixLink->Running;
    }
    worker->Resume();
    // From here on the worker frees itself when it ends.
    TWorkerThread::Release(worker);
}

void TfrmMain::TakeUpdateResults()
{
    if (!FHotfixLink)
        return;
    std::vector<THotfixResults> delivered;
    {
        std::lock_guard lock(FHotfixLink->Lock);
        // Emptied in one go, so no worker waits on the lock while the widgets are filled. If one
        // call takes two deliveries, the second call finds nothing to do.
        delivered.swap(FHotfixLink->Delivered);
    }
    for (const auto& results : delivered)
        ApplyUpdateResults(results);
}

void TfrmMain::ApplyUpdateResults(const THotfixResults& results)
{
    // A grid without a parent is not on a page.
    const auto placed = [](TGridCells* grid) { return grid && dynamic_cast<QObject*>(grid)->parent(); };
    if (FDestroying || !sbContent || results.Token != FHotfixToken || !placed(FUpdAvailGrid) || !placed(FUpdHistGrid))
        return;

    // A failure leaves what was read before it (the history is read first).
    const QString unavailable =
        results.Error.isEmpty() ? QString() : TranslateQ("Unavailable") + " (" + results.Error + ")";
    // The status keeps the "Not included in reports" that AddUpdateGroups gave it.
    if (results.HistoryOnly) {
        FUpdAvailGrid->SetRowCount(2);
        ClearRow(FUpdAvailGrid, 1);
    } else if (!results.Avail.isEmpty()) {
        if (FUpdAvailStatus)
            FUpdAvailStatus->setText(TranslateQ("Ready"));
        // One more row for the header, so record i goes to row i + 1.
        FUpdAvailGrid->SetRowCount(static_cast<int>(results.Avail.size()) + 1);
        for (int i = 0; i < results.Avail.size(); ++i) {
            const TAvailUpdRec& r = results.Avail[i];
            FUpdAvailGrid->SetCell(0, i + 1, r.Title);
            FUpdAvailGrid->SetCell(1, i + 1, r.SizeText);
            FUpdAvailGrid->SetCell(2, i + 1, r.Severity.isEmpty() ? QString() : TranslateQ(r.Severity));
            FUpdAvailGrid->SetCell(3, i + 1, r.Downloaded ? TranslateQ("True") : TranslateQ("False"));
        }
    } else {
        // The failure text appears only when there is no update to list.
        if (FUpdAvailStatus)
            FUpdAvailStatus->setText(unavailable.isEmpty() ? TranslateQ("No pending (not installed) updates")
                                                           : unavailable);
        FUpdAvailGrid->SetRowCount(2);
        ClearRow(FUpdAvailGrid, 1);
    }
    SizeFilledGrid(FUpdAvailGrid);

    if (!results.Hist.isEmpty()) {
        if (FUpdHistStatus)
            FUpdHistStatus->setText(TranslateQ("Ready"));
        FUpdHistGrid->SetRowCount(static_cast<int>(results.Hist.size()) + 1);
        for (int i = 0; i < results.Hist.size(); ++i) {
            const THistUpdRec& r = results.Hist[i];
            const QDateTime when = CivilDateTime(r.InstallDate);
            FUpdHistGrid->SetCell(0, i + 1, r.Title);
            // A date that cannot be read leaves the cell blank.
            FUpdHistGrid->SetCell(1, i + 1, when.isValid() ? FormatShortDateLongTime(when) : QString());
            FUpdHistGrid->SetCell(2, i + 1, TranslateQ(r.ResultText.isEmpty() ? QString("Unknown") : r.ResultText));
        }
    } else {
        if (FUpdHistStatus)
            FUpdHistStatus->setText(unavailable.isEmpty() ? TranslateQ("No update history reported") : unavailable);
        FUpdHistGrid->SetRowCount(2);
        ClearRow(FUpdHistGrid, 1);
    }
    SizeFilledGrid(FUpdHistGrid);

    // Re-stack where the user is: the groups below the grids move, the view
    // does not.
    QScrollBar* bar = sbContent->verticalScrollBar();
    const int position = bar->value();
    // Put back by a destructor, so that the page is drawn again even if StackGroups throws.
    struct Restore {
        QScrollArea* box;
        QScrollBar* bar;
        int position;
        ~Restore()
        {
            box->setUpdatesEnabled(true);
            // The bar holds the value within its range, so a page that became shorter ends at its
            // last position.
            bar->setValue(position);
            box->viewport()->update();
        }
    } restore {sbContent, bar, position};
    // Switched off before the bar moves, so that the jump to the top is not seen.
    sbContent->setUpdatesEnabled(false);
    bar->setValue(0);
    StackGroups();
}
