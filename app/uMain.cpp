#include "app/uMain.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Config.h"
#include "app/uErrors.h"
#include "app/uPictures.h"
#include "app/uSections.h"
#include "app/uTranslate.h"
#include "app/uUpdateHistory.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/devices/Zel_Devices.h"
#include "engine/monitor/Zel_SysProcMon.h"

namespace {

QString StripScheme(const QString& url)
{
    const int at = url.indexOf("://");
    return at >= 0 ? url.mid(at + 3) : url;
}

void OpenUrl(const char* url) { QDesktopServices::openUrl(QUrl(QString::fromUtf8(url))); }

}  // namespace

// The images live in the application library, which a static link would
// otherwise drop.
// The screens of the session in device pixels, for the monitor area.
static std::vector<platform::ScreenInfo> DesktopScreens()
{
    std::vector<platform::ScreenInfo> out;
    // Asked from the engine on the UI thread during a refresh.
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens()) {
        const double r = s->devicePixelRatio();
        const QRect g = s->geometry(), w = s->availableGeometry();
        platform::ScreenInfo i;
        i.name = s->name().toStdString();
        i.manufacturer = s->manufacturer().toStdString();
        i.model = s->model().toStdString();
        i.serialNumber = s->serialNumber().toStdString();
        i.left = int(g.left() * r);
        i.top = int(g.top() * r);
        i.width = int(g.width() * r);
        i.height = int(g.height() * r);
        i.workLeft = int(w.left() * r);
        i.workTop = int(w.top() * r);
        i.workWidth = int(w.width() * r);
        i.workHeight = int(w.height() * r);
        i.refreshRate = s->refreshRate();
        i.depth = s->depth();
        i.logicalDpi = s->logicalDotsPerInchX() * r;
        i.physicalWidthMm = s->physicalSize().width();
        i.physicalHeightMm = s->physicalSize().height();
        i.primary = s == primary;
        out.push_back(std::move(i));
    }
    return out;
}

static void InitResources() { Q_INIT_RESOURCE(icons); }

TfrmMain::TfrmMain(const TMainOptions& options, QWidget* parent) : QMainWindow(parent), FOptions(options)
{
    InitResources();
    // Before any control exists: a style set later polishes every control again.
    if (!FOptions.reportOnly)
        UsePlainStandardIcons();
    setObjectName("frmMain");
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (FOptions.reportOnly) {
        // A window that is never shown has no screen of its own, and each
        // control's font asked Qt to look for one by its position (a sixth
        // of a large Peripherals page): it is the one that look finds.
        QScreen* at = QGuiApplication::screenAt(geometry().center());
        setScreen(at ? at : QGuiApplication::primaryScreen());
    }
    if (FOptions.headless) {
        setAttribute(Qt::WA_DontShowOnScreen);
        // Nobody looks: the pages are read from their controls, never from
        // pixels, so no update paints.
        setUpdatesEnabled(false);
    }
    if (FOptions.earlyRefresh) {
        CreateEngine();
        StartEarlyRefresh();
    }
    // "Segoe UI" is asked for; the system's sans-serif takes its place where it
    // is missing. Sizes follow the window's DPI as points do. Set before the
    // controls exist, they are made with it: set later, the change reached
    // every control and the menu bar measured all its menus again (5 ms).
    QFont formFont("Segoe UI");
    formFont.setStyleHint(QFont::SansSerif);
    formFont.setPixelSize(MulDiv(9, PixelsPerInch(), 72));
    // The first text measured starts the font configuration and loads the
    // font (about 9 ms); a worker does it while the controls are made, and
    // the window's first measure takes what it loaded.
    FFontsLoaded = std::async(std::launch::async, [formFont] {
        QFont bold = formFont;
        bold.setBold(true);
        for (const QFont& f : {formFont, bold})
            QFontMetrics(f).horizontalAdvance(QStringLiteral("Operating System"));
    });
    setFont(formFont);
    CreateControls();
    CreateMenu();
    FHidePersonal = FOptions.hidePersonal || StoredHidePersonalData();
    HidePersonalData1->setChecked(FHidePersonal);
    if (!FOptions.reportLanguage.empty())
        SetReportLanguage(QString::fromStdString(FOptions.reportLanguage));
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // A window destroyed before it was shown: its first refresh still uses
    // the engine.
    if (FEarlyRefresh.valid())
        FEarlyRefresh.wait();
    if (FFontsLoaded.valid())
        FFontsLoaded.wait();
    if (FReportHistoryRead.valid())
        FReportHistoryRead.wait();
    FReportHold.reset();
    FormDestroy();
    // An update-history worker still asking the package manager uses the
    // engine's host; it ends before the host can go, unless the process ends
    // first (its delivery is refused from here on either way).
    WaitForHotfixWorkers(FOptions.abandonWorkersOnExit ? 0 : 8000);
    // Threads that StopThread did not end free themselves once they end.
    try {
        if (FSysProcMon) {
            FSysProcMon->Terminate();
            TWorkerThread::Release(FSysProcMon);
            FSysProcMon = nullptr;
        }
        if (FPM) {
            FPM->Terminate();
            TWorkerThread::Release(FPM);
            FPM = nullptr;
        }
        FCoreUsageEdits.reset();
        FCoreClockEdits.reset();
    } catch (...) {
    }
    delete FWaitForm;
    FWaitForm = nullptr;
}

int TfrmMain::PixelsPerInch() const
{
    if (FOptions.pixelsPerInch > 0)
        return FOptions.pixelsPerInch;
    if (FBuildPixelsPerInch > 0)
        return FBuildPixelsPerInch;
    const QScreen* s = screen();
    return s ? qRound(s->logicalDotsPerInch()) : 96;
}

int TfrmMain::Scale(int n) const { return MulDiv(n, PixelsPerInch(), 96); }

void TfrmMain::CreateControls()
{
    QPalette formPalette = palette();
    formPalette.setColor(QPalette::Window, kFormColor);
    setPalette(formPalette);

    auto* central = new QWidget(this);
    central->setObjectName("frmMainClient");
    central->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    PanelTop = new QWidget(central);
    PanelTop->setObjectName("PanelTop");
    PanelTop->setFixedHeight(75);
    PanelTop->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(PanelTop);
    bar->setContentsMargins(8, 0, 8, 0);
    bar->setSpacing(0);
    FSectionGroup = new QButtonGroup(this);
    FSectionGroup->setExclusive(true);
    auto makeButton = [&](const char* name, const char* image) {
        auto* b = new QToolButton(PanelTop);
        b->setObjectName(name);
        b->setFixedSize(63, 75);
        b->setAutoRaise(true);
        // Nobody sees a report's window: its buttons need no pictures.
        if (!FOptions.reportOnly)
            b->setIcon(Picture(image));
        b->setIconSize(QSize(48, 48));
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        return b;
    };
    for (int i = 0; i < kPageCount; ++i) {
        QToolButton* b = makeButton(kSections[i].button, kSections[i].image);
        b->setCheckable(true);
        FSectionGroup->addButton(b, i);
        FSectionButtons[i] = b;
        bar->addWidget(b);
        connect(b, &QToolButton::clicked, this, &TfrmMain::btnSummaryClick);
    }
    FSectionButtons[piSummary]->setChecked(true);
    bar->addStretch(1);
    btnRefresh = makeButton("btnRefresh", "sync");
    bar->addWidget(btnRefresh);
    connect(btnRefresh, &QToolButton::clicked, this, &TfrmMain::btnRefreshClick);
    PanelTop->setAttribute(Qt::WA_StyledBackground);
    PanelTop->setStyleSheet(
        "QWidget#PanelTop { background-color: #EBF6F9; }"
        "QToolButton { border: 1px solid transparent; border-radius: 3px; background: transparent; }"
        "QToolButton:hover { border-color: #9DB9D6; background: #F4FAFC; }"
        "QToolButton:checked { border-color: #9DB9D6; background: #D6E8F0; }");
    column->addWidget(PanelTop);

    PanelClient = new QWidget(central);
    PanelClient->setObjectName("PanelClient");
    PanelClient->setAutoFillBackground(true);
    QPalette windowPalette = PanelClient->palette();
    windowPalette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Base));
    PanelClient->setPalette(windowPalette);
    auto* clientColumn = new QVBoxLayout(PanelClient);
    clientColumn->setContentsMargins(0, 0, 0, 0);
    clientColumn->setSpacing(0);
    PanelHeader = new QWidget(PanelClient);
    PanelHeader->setObjectName("PanelHeader");
    PanelHeader->setFixedHeight(44);
    lblTitle = new QLabel(PanelHeader);
    lblTitle->setObjectName("lblTitle");
    lblTitle->move(13, 12);
    clientColumn->addWidget(PanelHeader);

    sbContent = new QScrollArea(PanelClient);
    sbContent->setObjectName("sbContent");
    sbContent->setFrameShape(QFrame::NoFrame);
    sbContent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbContent->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sbContent->setWidgetResizable(false);
    sbContent->setPalette(windowPalette);
    sbContent->viewport()->setPalette(windowPalette);
    sbContent->viewport()->setAutoFillBackground(true);
    FContent = new QWidget;
    FContent->setObjectName("sbContentClient");
    FContent->setPalette(windowPalette);
    FContent->setAutoFillBackground(true);
    sbContent->setWidget(FContent);
    sbContent->viewport()->installEventFilter(this);
    clientColumn->addWidget(sbContent, 1);
    column->addWidget(PanelClient, 1);

    panStatus = new TPanel(central);
    panStatus->setObjectName("panStatus");
    panStatus->setFixedHeight(40);
    panStatus->SetColor(kFormColor);
    FStatusCaption = new QLabel("  Ready", panStatus);
    FStatusCaption->setObjectName("panStatusCaption");
    FStatusCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Shape1 = new QWidget(panStatus);
    Shape1->setObjectName("Shape1");
    Shape1->setAutoFillBackground(true);
    QPalette strip = Shape1->palette();
    strip.setColor(QPalette::Window, Qt::white);
    Shape1->setPalette(strip);
    lbHomepageURL = new QLabel(panStatus);
    lbHomepageURL->setObjectName("lbHomepageURL");
    lbHomepageURL->setCursor(Qt::PointingHandCursor);
    lbHomepageURL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette link = lbHomepageURL->palette();
    link.setColor(QPalette::WindowText, kGroupTitleColor);
    lbHomepageURL->setPalette(link);
    lbHomepageURL->installEventFilter(this);
    panStatus->installEventFilter(this);
    column->addWidget(panStatus);
}

void TfrmMain::CreateMenu()
{
    // A report's window has its menus (a report language checks its item)
    // but no bar: a menu bar loads every image format plugin for its ">>"
    // button's picture and measures all its menus (together 6 ms).
    QMenuBar* bar = FOptions.reportOnly ? nullptr : menuBar();
    if (bar)
        bar->setObjectName("MainMenu1");
    auto addMenu = [this, bar](const char* title) { return bar ? bar->addMenu(title) : new QMenu(title, this); };
    File1 = addMenu("File");
    File1->setObjectName("File1");
    ExporttoXML1 = File1->addAction("Export to XML...", this, &TfrmMain::ExporttoXML1Click);
    ExporttoXML1->setObjectName("ExporttoXML1");
    ExporttoTXT1 = File1->addAction("Export to TXT...", this, &TfrmMain::ExporttoTXT1Click);
    ExporttoTXT1->setObjectName("ExporttoTXT1");
    ExporttoJSON1 = File1->addAction("Export to JSON...", this, &TfrmMain::ExporttoJSON1Click);
    ExporttoJSON1->setObjectName("ExporttoJSON1");
    File1->addSeparator();
    Exit1 = File1->addAction("Exit", this, &TfrmMain::Exit1Click);
    Exit1->setObjectName("Exit1");

    View1 = addMenu("View");
    View1->setObjectName("View1");
    Section1 = View1->addMenu("Section");
    Section1->setObjectName("Section1");
    FSectionItemGroup = new QActionGroup(this);
    FSectionItemGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int i = 0; i < kPageCount; ++i) {
        QAction* item = Section1->addAction(i == piOpticalDrive ? "Optical Drive" : kSections[i].title);
        item->setObjectName(kSections[i].item);
        item->setCheckable(true);
        FSectionItemGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, i] { SectionMenuClick(i); });
        FSectionItems[i] = item;
    }
    FSectionItems[piSummary]->setChecked(true);
    ShowToolbar1 = View1->addAction("Show Toolbar", this, &TfrmMain::ShowToolbar1Click);
    ShowToolbar1->setObjectName("ShowToolbar1");
    ShowToolbar1->setCheckable(true);
    ShowToolbar1->setChecked(true);
    HidePersonalData1 = View1->addAction("Hide personal data", this, &TfrmMain::HidePersonalData1Click);
    HidePersonalData1->setObjectName("HidePersonalData1");
    HidePersonalData1->setCheckable(true);
    View1->addSeparator();
    Refresh1 = View1->addAction("Refresh", this, &TfrmMain::btnRefreshClick);
    Refresh1->setObjectName("Refresh1");
    View1->addSeparator();
    mmLanguage = View1->addMenu("Language");
    mmLanguage->setObjectName("mmLanguage");

    Help1 = addMenu("Help");
    Help1->setObjectName("Help1");
    utorial1 = Help1->addAction("Tutorial", this, &TfrmMain::utorial1Click);
    utorial1->setObjectName("utorial1");
    Help1->addSeparator();
    ContactUs1 = Help1->addAction("Contact Us", this, &TfrmMain::ContactUs1Click);
    ContactUs1->setObjectName("ContactUs1");
    VisitHomepage1 = Help1->addAction("Visit Homepage", this, &TfrmMain::lbHomepageURLClick);
    VisitHomepage1->setObjectName("VisitHomepage1");
    Help1->addSeparator();
    About1 = Help1->addAction("About...", this, &TfrmMain::About1Click);
    About1->setObjectName("About1");
}

void TfrmMain::CreateEngine()
{
    SI = std::make_unique<TTorvik_SystemInfo>();
    // The monitors join the desktop's screens; headless platforms have none.
    const QString qpa = QGuiApplication::platformName();
    if (SI->Host().desktop && qpa != "offscreen" && qpa != "minimal") {
        SI->Host().desktop->setScreenProvider(DesktopScreens);
        FEarlyScreens = FOptions.earlyRefresh;
    }
    if (FOptions.reportOnly)
        FReportHold = std::make_unique<TSharedRefresh>(SI->Host());
    // The device list and the USB devices are the slowest sources of the
    // first refresh; they are read while the rest of the window is made.
    platform::prefetchSlowSources(SI->Host());
    // A run that only writes a report reads the processor's usage over its
    // own start rather than sleeping for a second sample.
    if (FOptions.reportOnly && FOptions.reportSampler) {
        FReportSampler = std::move(FOptions.reportSampler);
        FReportSamplerSince = FOptions.reportSamplerSince;
    } else if (FOptions.reportOnly) {
        FReportSampler = StartReportSampler(SI->Host());
        FReportSamplerSince = std::chrono::steady_clock::now();
    }
    // A recording asks for the whole update list when its page is built.
    if (FOptions.reportOnly && !SI->Host().recorder) {
        FReportHistory = std::make_shared<THotfixResults>();
        FReportHistoryRead = std::async(std::launch::async, [&host = SI->Host(), results = FReportHistory] {
            ReadUpdateResults(host, true, [] { return false; }, *results);
        });
    }
    FOptions.reportSampler.reset();
    FDevices = std::make_unique<TTorvik_Devices>(SI.get(), &SI->Host());
    FDevices->SetName("Devices");
    FDevices->SetCheckControl(false);
}

void TfrmMain::FormCreate()
{
    lbHomepageURL->setText(VINTREL_HOMEPAGE_URL);
    setWindowTitle(QString(VINTREL_APP_TITLE) + " " + VINTREL_PROGRAM_VERSION);

    const QFont formFont = font();
    QFont titleFont("Segoe UI");
    titleFont.setStyleHint(QFont::SansSerif);
    titleFont.setPixelSize(Scale(18));
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    QFont linkFont("Tahoma");
    linkFont.setStyleHint(QFont::SansSerif);
    linkFont.setPixelSize(formFont.pixelSize());
    linkFont.setBold(true);
    lbHomepageURL->setFont(linkFont);

    // Client size 978 x 619 below the menu bar; the minimum counts the whole window.
    setMinimumSize(900, 520);
    resize(978, 619 + (menuWidget() ? menuWidget()->sizeHint().height() : 0));
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        move(area.center() - rect().center());
    }

    // With the first refresh already running, the wait window comes only if
    // it is still running a moment after the window wants to show: a quick
    // start shows no window that flashes for a tenth of a second (mapping
    // it costs 10 ms under X).
    if (!FOptions.earlyRefresh) {
        ShowWait(TranslateQ("Loading, please wait..."));
        QCoreApplication::processEvents();
    }

    if (!SI)
        CreateEngine();
    FCoreUsageEdits = std::make_unique<QList<TValueEdit*>>();
    FCoreClockEdits = std::make_unique<QList<TValueEdit*>>();

    if (FOptions.startMonitors)
        CreateMonitorThreads();

    BuildLanguageMenu();
    ApplyTranslations();
}

void TfrmMain::setVisible(bool visible)
{
    if (!FOptions.reportOnly || !visible) {
        QMainWindow::setVisible(visible);
        return;
    }
    // What a show does to the layouts, top down: each sets its children's
    // geometry, which the next one in the tree lays out.
    ensurePolished();
    layout()->activate();
    for (QWidget* w : findChildren<QWidget*>())
        if (w->layout())
            w->layout()->activate();
    FormShow();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmMain::FormShow()
{
    if (FLoading)
        return;
    FLoading = true;
    RunGuarded(this, [this] {
        struct Finally {
            TfrmMain* f;
            ~Finally()
            {
                f->HideWait();
                f->FLoading = false;
            }
        } finally {this};
        RefreshEngine();
        if (FOptions.reportOnly)
            return;
        // The Summary page once: built as the Refresh button's page and then
        // again as its own, it was built twice for one look (2 ms).
        ShowPage(FSectionButtons[piSummary]);
        FSectionButtons[piSummary]->setChecked(true);
    });
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TfrmMain::FormClose()
{
    FClosing = true;
    StopThread(FSysProcMon);
    FSysProcMon = nullptr;
    StopThread(FPM);
    FPM = nullptr;
}

void TfrmMain::FormDestroy()
{
    if (FDestroying)
        return;
    FDestroying = true;
    FClosing = true;
    ClearPage();
}

int TfrmMain::CurrentPageIndex() const
{
    const int id = FSectionGroup->checkedId();
    return id >= 0 ? id : piSummary;
}

void TfrmMain::SetStatus(const QString& text)
{
    FStatusCaption->setText(text);
    // Shown at once while the page builds; a window that is on no screen
    // would only render pixels nobody sees.
    if (!FOptions.headless)
        panStatus->repaint();
}

void TfrmMain::ShowPage(QToolButton* sender)
{
    ClearPage();
    int index = CurrentPageIndex();
    for (int i = 0; i < kPageCount; ++i)
        if (sender == FSectionButtons[i])
            index = i;
    FSectionItems[index]->setChecked(true);

    // The hourglass goes whatever the page build does.
    TOverrideCursor hourglass;
    SetStatus("  " + TranslateQ("Gathering info. Please wait..."));
    QCoreApplication::processEvents();

    lblTitle->setText(TranslateQ(kSections[index].title));
    // Sizing the title laid out its text in the title font, which a report
    // uses nowhere else: the font's first match and load (1 ms) for nobody.
    if (!FOptions.reportOnly) {
        lblTitle->adjustSize();
        SetBoundsAnchored(lblTitle, 13, 12, lblTitle->width(), lblTitle->height());
        if (PanelHeader->layoutDirection() == Qt::RightToLeft)
            MirrorRightToLeft(PanelHeader);
    }
    if (!FOptions.headless)
        lblTitle->repaint();
    ++FPageBuilds;
    struct Density {
        int& held;
        ~Density() { held = 0; }
    } density {FBuildPixelsPerInch};
    FBuildPixelsPerInch = PixelsPerInch();
    switch (index) {
    case piSummary: BuildSummaryPage(); break;
    case piOperatingSystem: BuildOperatingSystemPage(); break;
    case piCPU: BuildCPUPage(); break;
    case piRAM: BuildRAMPage(); break;
    case piMotherboard: BuildMotherboardPage(); break;
    case piGraphics: BuildGraphicsPage(); break;
    case piStorage: BuildStoragePage(); break;
    case piOpticalDrive: BuildOpticalDrivesPage(); break;
    case piAudio: BuildAudioPage(); break;
    case piPeripherals: BuildPeripheralsPage(); break;
    case piNetwork: BuildNetworkPage(); break;
    default: break;
    }
    FitCaptionColumn();
    StackGroups();
    hourglass.restore();
    SetStatus("  " + TranslateQ("Ready"));
}

namespace {
// How long the window's first show waits for the first refresh before the
// wait window comes.
constexpr qint64 kWaitWindowDelayMs = 200;
}  // namespace

int TfrmMain::RefreshAreaCount() const
{
    int total = 0;
    for (int i = 0; i < kScanObjectCount; ++i)
        total += HasScan(kProgramScanObjects, static_cast<TScanObject>(i)) ? 1 : 0;
    return total;
}

void TfrmMain::RefreshAreas(const std::function<void(int)>& beforeArea)
{
    SI->OS().SetDetectUpdatesAndHotfixes(false);
    // The second device component reads the list the aggregate read.
    const TSharedRefresh shared(SI->Host());
    int done = 0;
    SI->OnBeforeAreaRefresh = [&](TScanObject) { beforeArea(done++); };
    struct Unhook {
        TTorvik_SystemInfo& si;
        ~Unhook() { si.OnBeforeAreaRefresh = nullptr; }
    } unhook {*SI};
    try {
        SI->RefreshData(kProgramScanObjects);
    } catch (const EConvertError& e) {
        // Some time-zone data make the conversion of a transition date fail;
        // the rest of the refresh is still good.
        if (std::string(e.what()).find("DayOfWeekInMonth") == std::string::npos)
            throw;
    }
    if (FDevices) {
        try {
            FDevices->RefreshData(kAllScanObjects);
        } catch (...) {
        }
    }
}

void TfrmMain::StartEarlyRefresh()
{
    // Qt answers for the screens on this thread only: the worker's Display
    // area gets them as they are now; later refreshes ask Qt again.
    if (FEarlyScreens) {
        const auto now = DesktopScreens();
        SI->Host().desktop->setScreenProvider([now] { return now; });
    }
    FRefreshDone = 0;
    FEarlyRefreshStarted.start();
    // The window's thread builds controls meanwhile and touches neither the
    // engine nor the host until RefreshEngine takes the result.
    FEarlyRefresh = std::async(std::launch::async, [this] { RefreshAreas([this](int done) { FRefreshDone = done; }); });
}

void TfrmMain::RefreshEngine()
{
    TOverrideCursor hourglass;
    SetStatus("  " + TranslateQ("Refreshing..."));
    const int total = RefreshAreaCount();
    if (FEarlyRefresh.valid()) {
        QElapsedTimer waiting;
        waiting.start();
        while (FEarlyRefresh.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready) {
            if (waiting.elapsed() >= kWaitWindowDelayMs && (!FWaitForm || !FWaitForm->isVisible())) {
                ShowWait(TranslateQ("Loading, please wait..."));
                QCoreApplication::processEvents();
            }
            ShowWaitProgress(FRefreshDone, total, FEarlyRefreshStarted.elapsed());
        }
        std::future<void> early = std::move(FEarlyRefresh);
        if (FEarlyScreens)
            SI->Host().desktop->setScreenProvider(DesktopScreens);
        early.get();  // what it threw, as a refresh on this thread would
    } else {
        QElapsedTimer started;
        started.start();
        RefreshAreas([&](int done) { ShowWaitProgress(done, total, started.elapsed()); });
    }
    ResetRedaction();
    SetStatus("  " + TranslateQ("Ready"));
}

void TfrmMain::btnSummaryClick()
{
    auto* button = qobject_cast<QToolButton*>(sender());
    RunGuarded(this, [&] { ShowPage(button); });
}

void TfrmMain::btnRefreshClick()
{
    RunGuarded(this, [this] {
        RefreshEngine();
        ShowPage(btnRefresh);
    });
}

void TfrmMain::SectionMenuClick(int index)
{
    FSectionButtons[index]->setChecked(true);
    RunGuarded(this, [&] { ShowPage(FSectionButtons[index]); });
}

void TfrmMain::ShowToolbar1Click()
{
    // The item's own check mark toggled already when it was triggered.
    PanelTop->setVisible(ShowToolbar1->isChecked());
}

void TfrmMain::Exit1Click() { close(); }

void TfrmMain::lbHomepageURLClick() { OpenUrl(VINTREL_HOMEPAGE_URL); }
void TfrmMain::ContactUs1Click() { OpenUrl(VINTREL_CONTACT_URL); }
void TfrmMain::utorial1Click() { OpenUrl(VINTREL_TUTORIAL_URL); }

void TfrmMain::About1Click()
{
    const QString text = QString(VINTREL_APP_TITLE) + "\n" + TranslateQ("Version:") + " " +
                         VINTREL_PROGRAM_VERSION + "\n\n" + TranslateQ("Website:") + " " +
                         StripScheme(VINTREL_HOMEPAGE_URL);
    QMessageBox box(QMessageBox::Information, VINTREL_APP_TITLE, text, QMessageBox::Ok, this);
    box.exec();
}

void TfrmMain::PlaceStatusParts()
{
    // Nobody sees a report's status bar; measuring its link waited for the
    // fonts' loading on the worker (5-9 ms of a report's start).
    if (FOptions.reportOnly)
        return;
    const int w = panStatus->width(), h = panStatus->height();
    FStatusCaption->setGeometry(0, 0, w, h);
    Shape1->setGeometry(0, 0, w, 5);
    const int linkWidth = lbHomepageURL->sizeHint().width() + 4;
    const bool rtl = panStatus->layoutDirection() == Qt::RightToLeft;
    // A label aligns by its text's own direction unless told.
    FStatusCaption->setAlignment((rtl ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft) | Qt::AlignVCenter);
    lbHomepageURL->setGeometry(rtl ? 15 : w - 15 - linkWidth, 0, linkWidth, h);
    lbHomepageURL->raise();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sbContent->viewport() && event->type() == QEvent::Resize) {
        // The client area of the scroll box is as wide as its viewport.
        FContent->resize(sbContent->viewport()->width(), std::max(FContent->height(), 0));
    } else if (watched == panStatus && event->type() == QEvent::Resize) {
        PlaceStatusParts();
    } else if (watched == lbHomepageURL) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            QFont f = lbHomepageURL->font();
            f.setBold(true);
            f.setUnderline(event->type() == QEvent::Enter);
            lbHomepageURL->setFont(f);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            lbHomepageURLClick();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::StopThread(TWorkerThread* thread)
{
    if (!thread)
        return;
    thread->SetOnInterval(nullptr);
    thread->Terminate();
    if (thread->Suspended())
        thread->Resume();
    // Keep running synchronised calls, so that a thread waiting for this one
    // can finish its pass.
    QElapsedTimer waited;
    waited.start();
    bool ended = false;
    while (!(ended = thread->WaitFor(50))) {
        QCoreApplication::processEvents();
        if (waited.elapsed() > 8000)
            break;
    }
    if (ended)
        delete thread;
    else
        TWorkerThread::Release(thread);
}
