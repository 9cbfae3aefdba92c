#pragma once
// The update-history view of the Operating System page: a worker asks the
// update session on its own thread and hands the lists to the window by a
// queued call, which only the page it was started for accepts.

#include <QString>
#include <QVector>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/DateTime.h"
#include "engine/monitor/Zel_Thread.h"

class TfrmMain;
class TTorvik_MUS;
namespace platform {
struct Host;
}

struct TAvailUpdRec {
    QString Title;
    QString SizeText;
    QString Severity;
    bool Downloaded = false;
};

struct THistUpdRec {
    QString Title;
    TDateTime InstallDate = 0;
    QString ResultText;  // empty: the result code has no name ("Unknown" when shown)
};

// What a worker delivers; a copy travels with the queued call, so that it
// stays valid after the worker has freed itself.
struct THotfixResults {
    int Token = 0;
    QString Error;
    bool HistoryOnly = false;
    QVector<TAvailUpdRec> Avail;
    QVector<THistUpdRec> Hist;
};

// The tie between the window and its workers. The window clears Owner when it
// goes; a worker leaves its results in Delivered, asks the window to take
// them and ends its life, each under Lock.
struct THotfixLink {
    std::mutex Lock;
    std::condition_variable Ended;
    TfrmMain* Owner = nullptr;
    int Running = 0;
    // In the order delivered: a late worker of an earlier page must not
    // overwrite the results of the current one (the token tells them apart).
    std::vector<THotfixResults> Delivered;
};

// At most this many records of each list are shown.
inline constexpr int kMaxUpdateRecords = 50;

// The worker's reading of a refreshed session: pending updates that are not
// installed and the history, each at most 50 records. False when `terminated`
// said so between two records (nothing is to be delivered then).
bool CollectUpdateResults(const TTorvik_MUS& session, const std::function<bool()>& terminated,
                          THotfixResults& results);

// What the update groups show, read from the package manager through `host`:
// the session's refresh (an error lands in results.Error) and its records.
// False when `terminated` said so.
bool ReadUpdateResults(platform::Host& host, bool historyOnly, const std::function<bool()>& terminated,
                       THotfixResults& results);

class THotfixWorker final : public TWorkerThread {
public:
    // `historyOnly`: the pending list is not asked for (a page built for a
    // report, which leaves grids out).
    THotfixWorker(TfrmMain* owner, int token, std::shared_ptr<THotfixLink> link, platform::Host& host,
                  bool historyOnly = false);
    ~THotfixWorker() override;
    // Workers of any window that have not ended yet.
    static int Running();

protected:
    void Execute() override;
    // Clears the window's reference and counts the worker out, also when a
    // Terminate came before Execute could start.
    void Ended() override;

private:
    void Deliver(const THotfixResults& results);

    TfrmMain* FOwner;
    int FToken;
    std::shared_ptr<THotfixLink> FLink;
    platform::Host& FHost;
    bool FHistoryOnly;
    QString FError;
};
