#pragma once
// The main window: toolbar, menus, page surface and status bar; owns the
// engine and the monitor threads, and builds the eleven pages.

#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "app/uFormat.h"
#include "app/uWidgets.h"
#include "platform/RedactedRecording.h"
#include "platform/Secrets.h"

class QAction;
class QActionGroup;
class QButtonGroup;
class QMenu;
class QProgressBar;
class TTorvik_SystemInfo;
class TTorvik_Devices;
class TSharedRefresh;
class TTorvik_Component;
class TWorkerThread;
class TSysProcMonThread;
namespace platform {
struct Host;
}
class TPerfMonThread;
class TUiSynchronizer;
class THotfixWorker;
struct THotfixLink;
struct THotfixResults;

// Page indexes, as ShowPage dispatches on them.
enum TPageIndex : int {
    piSummary = 0,
    piOperatingSystem,
    piCPU,
    piRAM,
    piMotherboard,
    piGraphics,
    piStorage,
    piOpticalDrive,
    piAudio,
    piPeripherals,
    piNetwork,
    kPageCount
};

// One GPU row the live handler updates (matched by adapter LUID).
struct TGPUWatch {
    uint64_t Luid = 0;
    QPointer<QLabel> ValueLabel;
};

// The three report formats.
enum TReportFormat : int { rfXml, rfTxt, rfJson };

struct TMainOptions {
    bool headless = false;       // build pages without showing any window
    int pixelsPerInch = 0;       // 0: the screen's logical DPI
    bool startMonitors = true;   // tests may keep the monitor threads out
    QDateTime reportTime;        // the reports' time stamp; invalid: now
    // --redact: personal data hidden for this run, whatever is stored.
    bool hidePersonal = false;
    // Tests fix the key of the hidden values; unset: a random key per report.
    std::optional<std::array<uint64_t, 2>> redactKey;
    // --record with --redact: keep every value the pages hid, with its token.
    bool collectRedactions = false;
    // --report-language: the language of reports; empty: the window's.
    std::string reportLanguage;
    // The program ends with the window: update-list workers still asking the
    // package manager are abandoned (the process ends under them) instead of
    // waited for. Tests and recordings keep waiting.
    bool abandonWorkersOnExit = false;
    // The first refresh starts on a worker as the window is created and runs
    // while its controls, fonts and menus are made; showing the window waits
    // for it. Off: the refresh runs when the window is first shown.
    bool earlyRefresh = false;
    // A report's first processor sample on the default host, taken by the
    // program's entry before Qt starts; the window uses it for its first
    // report.
    std::shared_ptr<TSysProcMonThread> reportSampler;
    std::chrono::steady_clock::time_point reportSamplerSince;
    // The window exists only to write reports (--export-*, --record): the
    // first show refreshes the engine but builds no page, and a report walk
    // leaves its last page instead of building the user's again, since no
    // one will see either; each page is built once per report.
    bool reportOnly = false;
};

class TfrmMain final : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(const TMainOptions& options = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The first show's work (refresh, Summary page); run by showEvent, and by
    // headless callers that never show the window.
    void FormShow();
    TTorvik_SystemInfo& Engine() const { return *SI; }

    // Read by report export and tests.
    QScrollArea* PageSurface() const { return sbContent; }
    QWidget* PageContent() const { return FContent; }
    QString PageTitle() const { return lblTitle->text(); }
    QString StatusText() const { return FStatusCaption->text(); }
    int CurrentPageIndex() const;
    // How many pages were built since the window was made.
    int PageBuilds() const { return FPageBuilds; }
    QToolButton* SectionButton(int index) const { return FSectionButtons[index]; }
    QToolButton* RefreshButton() const { return btnRefresh; }
    void ShowPage(QToolButton* sender);
    void RefreshEngine();
    int Scale(int n) const;
    int PixelsPerInch() const;

    // Page builder (public for the pages' tests).
    void AddGroup(const QString& title, bool banner, platform::TPersonalKind kind = platform::pkNone);
    // A row whose value is personal data names its kind; the value is then
    // hidden while "Hide personal data" is on.
    void AddRow(const QString& caption, const QString& value, platform::TPersonalKind kind = platform::pkNone);
    TValueEdit* AddLiveRow(const QString& caption, const QString& value,
                           platform::TPersonalKind kind = platform::pkNone);
    QLabel* AddWrappedRow(const QString& caption, const QString& value,
                          platform::TPersonalKind kind = platform::pkNone);
    // The text as the page shows it: hidden when it is personal data of
    // `kind` and personal data is hidden. Host and user names are hidden in
    // every text, marked or not. For grid cells and composed values.
    QString Personal(platform::TPersonalKind kind, const QString& value) const;
    bool HidesPersonalData() const { return FHidePersonal; }
    void SetHidePersonalData(bool hide);
    // The values hidden so far with their tokens (collectRedactions).
    std::vector<platform::THiddenValue> HiddenValues() const { return FHiddenValues; }
    TGridCells* AddGrid(int rows, const QStringList& headers, const QList<int>& widths);
    void FitLastColumn(TStringGrid* grid);
    void StackGroups();
    // Widens the caption column of the page's rows, up to 300 pixels, where
    // a caption needs it to show whole (a translation longer than the
    // English); captions longer still keep their ellipsis.
    void FitCaptionColumn();
    // A status row in the current group when it holds no row or grid yet, so
    // that no group is shown empty.
    void AddStatusIfEmpty(const QString& status);
    void ClearPage();
    void ShowWait(const QString& message);
    void HideWait();
    // A group of the component's published properties whose names hold one
    // of the keywords (any letter case); nothing for no component.
    void AddSensorGroup(const TTorvik_Component* component, const QString& title, const QStringList& keywords);
    // The current group's panel; a report-only window's text group has none.
    TGroupPanel* CurrentGroup() const { return FCurGroup; }
    TGroupTexts* CurrentTexts() const
    {
        return FCurText ? static_cast<TGroupTexts*>(FCurText) : static_cast<TGroupTexts*>(FCurGroup);
    }
    int CurrentRowsTop() const { return FCurRowsTop; }
    void SetCurrentRowsTop(int top) { FCurRowsTop = top; }
    QWidget* WaitForm() const { return FWaitForm; }
    QProgressBar* WaitProgress() const { return FWaitProgress; }
    // The wait window's progress: `done` of `total` areas refreshed, shown
    // only while the wait window is up and `elapsedMs` has passed half a
    // second.
    void ShowWaitProgress(int done, int total, qint64 elapsedMs);

    // Report export (File menu): builds every page in turn through ShowPage,
    // then shows the user's page again, also after an error.
    bool ExportReport(bool xml, const QString& fileName, QString* error = nullptr);
    bool ExportReport(TReportFormat format, const QString& fileName, QString* error = nullptr);
    // The report as bytes, in the report language (see SetReportLanguage).
    QByteArray BuildReport(TReportFormat format);
    // A sampler for a report's live rows, its first pass taken.
    static std::shared_ptr<TSysProcMonThread> StartReportSampler(platform::Host& host);
    // Every page built in turn, `onPage` called after each; with a language
    // column >= 0 the pages are built in that language and the window's
    // comes back afterwards. `onStart` runs first, in that language. With
    // `liveLast` the CPU page, whose live rows need a second sample, comes
    // after the others.
    void WalkPages(const std::function<void(int)>& onPage, int languageIndex = -1,
                   const std::function<void()>& onStart = {}, bool liveLast = false);
    // The language of reports; empty: the window's. False for a code the
    // translation table does not list.
    bool SetReportLanguage(const QString& code);
    QString ReportLanguage() const { return FReportLanguage; }

    // The update-history view (uUpdateHistory.cpp; public for the tests): the
    // queued delivery of a worker, accepted only for the page it was started
    // for, and a wait for every worker still running.
    void ApplyUpdateResults(const THotfixResults& results);
    // Takes what the workers left in the link's mailbox; a worker asks for
    // it by name, so that nothing the worker made is read here but the
    // mailbox, under the link's lock.
    Q_INVOKABLE void TakeUpdateResults();
    bool WaitForHotfixWorkers(unsigned timeoutMs);
    // The same, delivering what the workers post meanwhile (the window stays
    // alive); true when all ended in time.
    bool SettleHotfixWorkers(unsigned timeoutMs);

    // A report-only window is never shown: showing it lays it out and runs
    // the first show's work, and its controls stay hidden, so that none of
    // the hundreds a report builds is polished or announced to assistive
    // technology for nobody.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void btnSummaryClick();
    void btnRefreshClick();
    void ShowToolbar1Click();
    void Exit1Click();
    void lbHomepageURLClick();
    void ContactUs1Click();
    void utorial1Click();
    void About1Click();
    void ExporttoXML1Click();
    void ExporttoTXT1Click();
    void ExporttoJSON1Click();
    void HidePersonalData1Click();
    void LanguageItemClick();

private:
    friend class TfrmMainTestAccess;
    friend class THotfixWorker;

    void CreateControls();
    void CreateMenu();
    void FormCreate();
    void FormClose();
    void FormDestroy();
    void SectionMenuClick(int index);
    void StopThread(TWorkerThread* thread);
    void BuildLanguageMenu();
    void ApplyTranslations();
    void SetStatus(const QString& text);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The status bar's caption and homepage link, the link at the end of the
    // reading direction.
    void PlaceStatusParts();
    void ExportToFile(TReportFormat format);
    // A new key for the hidden values and the host and user names to hide.
    void ResetRedaction();

    // The pages; each lives in its own file under app/pages/.
    void BuildSummaryPage();
    void BuildOperatingSystemPage();
    void BuildCPUPage();
    void BuildRAMPage();
    void BuildMotherboardPage();
    void BuildGraphicsPage();
    void BuildStoragePage();
    void BuildOpticalDrivesPage();
    void BuildAudioPage();
    void BuildPeripheralsPage();
    void BuildNetworkPage();
    void AddUpdateGroups();
    void TerminateHotfixWorker();
    // Creates and starts the monitor threads (FormCreate steps 5 and 6).
    void CreateMonitorThreads();
    // Live handlers of the monitor threads.
    void SysProcMonInterval(TSysProcMonThread* T);
    // Puts a monitor's sample into the page's live rows.
    void ShowMonitorSample(TSysProcMonThread* T);
    void PerfMonInterval();
    // The engine, its second device list and what starts with them.
    void CreateEngine();
    void StartEarlyRefresh();
    // The refresh of every area and the second device list, without a word
    // to the window; `beforeArea` gets the count of areas done so far.
    void RefreshAreas(const std::function<void(int)>& beforeArea);
    int RefreshAreaCount() const;

    TMainOptions FOptions;

    // Controls of the window.
    QWidget* PanelTop = nullptr;
    QWidget* PanelClient = nullptr;
    QWidget* PanelHeader = nullptr;
    QLabel* lblTitle = nullptr;
    QScrollArea* sbContent = nullptr;
    QWidget* FContent = nullptr;  // the scroll box's client area
    TPanel* panStatus = nullptr;
    QLabel* FStatusCaption = nullptr;
    QWidget* Shape1 = nullptr;
    QLabel* lbHomepageURL = nullptr;
    QToolButton* FSectionButtons[kPageCount] = {};
    QToolButton* btnRefresh = nullptr;
    QButtonGroup* FSectionGroup = nullptr;

    QMenu* File1 = nullptr;
    QAction* ExporttoXML1 = nullptr;
    QAction* ExporttoTXT1 = nullptr;
    QAction* ExporttoJSON1 = nullptr;
    QAction* HidePersonalData1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* View1 = nullptr;
    QMenu* Section1 = nullptr;
    QAction* FSectionItems[kPageCount] = {};
    QActionGroup* FSectionItemGroup = nullptr;
    QAction* ShowToolbar1 = nullptr;
    QAction* Refresh1 = nullptr;
    QMenu* mmLanguage = nullptr;
    QMenu* Help1 = nullptr;
    QAction* utorial1 = nullptr;
    QAction* ContactUs1 = nullptr;
    QAction* VisitHomepage1 = nullptr;
    QAction* About1 = nullptr;

    // Engine and threads.
    std::unique_ptr<TTorvik_SystemInfo> SI;
    std::unique_ptr<TTorvik_Devices> FDevices;
    TSysProcMonThread* FSysProcMon = nullptr;
    // The first refresh, when it runs on a worker (see earlyRefresh), and
    // whether its Display area was given the screens of its start.
    std::future<void> FEarlyRefresh;
    std::future<void> FFontsLoaded;
    std::atomic<int> FRefreshDone {0};
    QElapsedTimer FEarlyRefreshStarted;
    bool FEarlyScreens = false;
    // A report's first live sample, taken before the start-up refresh so that
    // the second one (a window later) needs no wait of its own.
    std::shared_ptr<TSysProcMonThread> FReportSampler;
    std::chrono::steady_clock::time_point FReportSamplerSince;
    // A report's update history, read beside the start-up refresh; every
    // report of the window takes it (the Operating System page waited ~7 ms
    // for a worker of its own).
    std::shared_ptr<THotfixResults> FReportHistory;
    // A window that only writes reports keeps what its refresh read (block
    // devices, device list, adapters) for its page builds: a report is one
    // moment, and the Optical Drives page's scan of its own read every block
    // device again.
    std::unique_ptr<TSharedRefresh> FReportHold;
    std::future<void> FReportHistoryRead;
    TUiSynchronizer* FSynchronizer = nullptr;  // owned by the window (a child object)
    TWorkerThread* FPM = nullptr;
    bool FGPUMonitoringActive = false;
    std::unique_ptr<QList<TValueEdit*>> FCoreUsageEdits;
    std::unique_ptr<QList<TValueEdit*>> FCoreClockEdits;
    int FHotfixToken = 0;
    TWorkerThread* FHotfixThread = nullptr;  // not owned: the worker frees itself
    // Shared with the workers; guards FHotfixThread and the window's lifetime.
    std::shared_ptr<THotfixLink> FHotfixLink;
    bool FClosing = false;
    bool FBuildingReport = false;  // pages are built to be read into a report
    bool FLoading = false;
    int FPageBuilds = 0;
    // The screen's density while a page is built: every row and group asks
    // for it several times, and the screen lookup behind it is a search of
    // the desktop's screens (a fifth of a page of 500 devices).
    int FBuildPixelsPerInch = 0;
    bool FDestroying = false;

    // Personal data.
    bool FHidePersonal = false;
    std::unique_ptr<platform::TRedactor> FRedactor;
    std::vector<std::pair<QString, platform::TPersonalKind>> FIdentityWords;
    mutable std::vector<platform::THiddenValue> FHiddenValues;
    void KeepHidden(platform::TPersonalKind kind, const std::string& value) const;
    // What a redacted recording holds instead of values, with their tokens.
    struct TStandIn {
        int kind;
        QString recorded, token;
    };
    std::vector<TStandIn> FStandIns;
    QString FReportLanguage;

    // Page building.
    TGroupPanel* FCurGroup = nullptr;
    TTextGroup* FCurText = nullptr;  // the current group while it has texts alone (report-only)
    // The current group's panel, made now from its texts if it had none.
    TGroupPanel* GroupPanel();
    int FCurRowsTop = 0;
    QWidget* FWaitForm = nullptr;
    QLabel* lblWait = nullptr;
    QProgressBar* FWaitProgress = nullptr;  // shown once a refresh takes half a second

    // Live-value references, forgotten by ClearPage.
    TValueEdit* FEdCPUUsage = nullptr;
    TValueEdit* FEdCurrentSpeed = nullptr;
    TValueEdit* FEdBusSpeed = nullptr;
    TValueEdit* FEdMultiplier = nullptr;
    TValueEdit* FEdCPUTemp = nullptr;
    TGridCells* FGridLogicalCPU = nullptr;
    std::vector<TGPUWatch> FGPUWatch;
    TGridCells* FUpdAvailGrid = nullptr;
    TGridCells* FUpdHistGrid = nullptr;
    TValueEdit* FUpdAvailStatus = nullptr;
    TValueEdit* FUpdHistStatus = nullptr;
};

// View > Hide personal data as the user left it.
bool StoredHidePersonalData();

// How long a live report's processor usage is measured over, in ms.
qint64 ReportUsageWindowMs(int processors);

// Colours of the pages ($00BBGGRR values in the original palette).
inline const QColor kFormColor(0xEB, 0xF6, 0xF9);
inline const QColor kGroupTitleColor(0x41, 0x5E, 0x96);
