// File > Export: every page is built in turn as the user would see it and
// read back from its controls.

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QFile>
#include <QFileDialog>
#include <QSaveFile>
#include <QScrollBar>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>

#include "app/uErrors.h"
#include "app/uMain.h"
#include "app/uReport.h"
#include "app/uReportJson.h"
#include "app/uSections.h"
#include "app/uTranslate.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/monitor/Zel_SysProcMon.h"

namespace {

// "Description (*.x)|*.x|..." as a Qt name filter list.
QString QtFilter(const QString& filter)
{
    const QStringList parts = filter.split('|');
    QStringList names;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        names << parts[i];
    return names.join(";;");
}

// Reproducible reports: SOURCE_DATE_EPOCH, when set, fixes the time stamp.
QDateTime ReportTime(const QDateTime& fixed)
{
    if (fixed.isValid())
        return fixed;
    bool ok = false;
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&ok);
    if (ok && epoch >= 0)
        return QDateTime::fromSecsSinceEpoch(epoch).toLocalTime();
    return QDateTime::currentDateTime();
}

[[noreturn]] void WriteFailed(const QString& fileName, const QString& why)
{
    throw std::runtime_error(QString("%1: %2").arg(fileName, why).toStdString());
}

// A target that exists and is no regular file (a device, a FIFO) is written
// in place: replacing it by a renamed file would destroy the node.
bool IsSpecialFile(const QString& fileName)
{
    struct stat st {};
    return ::stat(QFile::encodeName(fileName).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

void WriteReport(const QString& fileName, const QByteArray& bytes)
{
    if (fileName == "-") {
        if (std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) != static_cast<size_t>(bytes.size()) ||
            std::fflush(stdout) != 0)
            WriteFailed("standard output", QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (IsSpecialFile(fileName)) {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size())
            WriteFailed(fileName, file.errorString());
        file.close();
        if (file.error() != QFileDevice::NoError)
            WriteFailed(fileName, file.errorString());
        return;
    }
    // Written beside the target and renamed over it, so that a failed write
    // never leaves a truncated report in place of an existing one.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        WriteFailed(fileName, file.errorString());
}

}  // namespace

void TfrmMain::ExporttoXML1Click() { ExportToFile(rfXml); }
void TfrmMain::ExporttoTXT1Click() { ExportToFile(rfTxt); }
void TfrmMain::ExporttoJSON1Click() { ExportToFile(rfJson); }

void TfrmMain::ExportToFile(TReportFormat format)
{
    static const struct {
        const char* title;
        const char* filter;
        const char* suffix;
        const char* file;
    } kDialogs[] = {
        {N_("Export to XML"), N_("XML files (*.xml)|*.xml|All files (*.*)|*.*"), "xml", "SystemInfo.xml"},
        {N_("Export to TXT"), N_("Text files (*.txt)|*.txt|All files (*.*)|*.*"), "txt", "SystemInfo.txt"},
        {N_("Export to JSON"), N_("JSON files (*.json)|*.json|All files (*.*)|*.*"), "json", "SystemInfo.json"},
    };
    const auto& d = kDialogs[format];
    QFileDialog dialog(this);
    dialog.setWindowTitle(TranslateQ(d.title));
    dialog.setNameFilter(QtFilter(TranslateQ(d.filter)));
    dialog.setDefaultSuffix(d.suffix);
    dialog.selectFile(d.file);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // The report's language is chosen beside the file name, so the dialog is
    // Qt's own: a platform dialog takes no extra controls.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    auto* language = new QComboBox(&dialog);
    language->setObjectName("ReportLanguage");
    const TTranslationTable& table = TranslationTable();
    language->addItem(TranslateQ("As the window"), QString());
    for (int i = 0; i < table.ColumnCount() && i < static_cast<int>(table.codes.size()); ++i)
        language->addItem(QString::fromStdString(table.RowCount() > 0 ? table.columns[static_cast<std::size_t>(i)][0]
                                                                      : table.codes[static_cast<std::size_t>(i)]),
                          QString::fromStdString(table.codes[static_cast<std::size_t>(i)]));
    language->setCurrentIndex(std::max(0, language->findData(FReportLanguage)));
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(TranslateQ("Report language:"), &dialog), row, 0);
        grid->addWidget(language, row, 1);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    FReportLanguage = language->currentData().toString();
    QString error;
    if (!ExportReport(format, dialog.selectedFiles().first(), &error))
        ShowErrorBox(this, error);
}

bool TfrmMain::SetReportLanguage(const QString& code)
{
    if (!code.isEmpty() && LanguageIndexOfCode(code.toStdString()) < 0)
        return false;
    FReportLanguage = code;
    return true;
}

void TfrmMain::WalkPages(const std::function<void(int)>& onPage, int languageIndex,
                         const std::function<void()>& onStart, bool liveLast)
{
    const int remembered = CurrentPageIndex();
    const int windowLanguage = CurrentLanguageIndex();
    const std::string windowCode = CurrentLanguageCode();
    const bool switchLanguage = languageIndex >= 0 && languageIndex != windowLanguage;
    // The user's page comes back whatever happens below, built for the user
    // in the window's language and scrolled where it was.
    struct Restore {
        TfrmMain* f;
        int page;
        int scroll;
        bool language;
        int windowLanguage;
        std::string windowCode;
        ~Restore()
        {
            if (language)
                RestoreLanguage(windowLanguage, windowCode);
            f->FBuildingReport = false;
            f->FSectionButtons[page]->setChecked(true);
            if (f->FOptions.reportOnly)
                return;
            RunGuarded(f, [this] {
                f->ShowPage(f->FSectionButtons[page]);
                QCoreApplication::processEvents();
                f->sbContent->verticalScrollBar()->setValue(scroll);
            });
        }
    } restore {this, remembered, sbContent->verticalScrollBar()->value(), switchLanguage, windowLanguage, windowCode};

    if (switchLanguage)
        SelectLanguage(languageIndex);
    if (onStart)
        onStart();
    std::vector<int> order;
    for (int i = 0; i < kPageCount; ++i)
        if (!liveLast || i != piCPU)
            order.push_back(i);
    if (liveLast)
        order.push_back(piCPU);
    for (const int i : order) {
        FSectionButtons[i]->setChecked(true);
        ShowPage(FSectionButtons[i]);
        QCoreApplication::processEvents();
        if (onPage)
            onPage(i);
    }
}

qint64 ReportUsageWindowMs(int processors)
{
    // The system's idle total is at most one 10-ms tick off, so 500 ms of
    // processor time keep the usage within 2 %; never longer than 100 ms.
    return processors > 0 ? std::min<qint64>(100, (500 + processors - 1) / processors) : 100;
}

std::shared_ptr<TSysProcMonThread> TfrmMain::StartReportSampler(platform::Host& host)
{
    auto sampler = std::make_shared<TSysProcMonThread>(&host);
    sampler->SetEvaluateCPUTemp(true);
    // The report's own work is not the machine's load.
    sampler->SetExcludeOwnProcess(true);
    sampler->RunPass();
    return sampler;
}

QByteArray TfrmMain::BuildReport(TReportFormat format)
{
    const int language = FReportLanguage.isEmpty() ? -1 : LanguageIndexOfCode(FReportLanguage.toStdString());
    // One key per report: equal values are equal within it, and two reports
    // cannot be matched up by their hidden values.
    ResetRedaction();
    const QDateTime when = ReportTime(FOptions.reportTime);
    std::optional<TReportBuilder> report;
    std::optional<TJsonReportBuilder> json;
    // The live rows of a freshly built page are empty until the monitor's
    // next pass: the report takes them from samples of its own, the first
    // now (or before the start-up refresh) and the next when the page is
    // read, a window later. That page is built last, so the other pages take
    // up that time; the report keeps the pages' order.
    std::shared_ptr<TSysProcMonThread> primed = std::move(FReportSampler);
    auto since = FReportSamplerSince;
    if (!primed) {
        primed = StartReportSampler(SI->Host());
        since = std::chrono::steady_clock::now();
    }
    TSysProcMonThread& sampler = *primed;
    const auto sinceFirst = [&since] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
    };
    // One bound for the whole export, however many pages wait.
    QElapsedTimer waited;
    waited.start();
    FBuildingReport = true;
    std::vector<std::optional<std::pair<QString, QJsonArray>>> jsonPages(kPageCount);
    std::vector<std::optional<std::pair<QString, TReportPage>>> textPages(kPageCount);
    WalkPages(
        [&](int i) {
            // A finished report holds no transient state: what a worker is
            // still reading (milliseconds) is waited for.
            const qint64 budget = std::max<qint64>(0, 10000 - waited.elapsed());
            if (!SettleHotfixWorkers(static_cast<unsigned>(budget)))
                for (TValueEdit* status : {FUpdAvailStatus, FUpdHistStatus})
                    if (status && status->text() == TranslateQ("Loading..."))
                        status->setText(TranslateQ("Unavailable") + " (" + TranslateQ("timed out") + ")");
            if (FEdCPUUsage || FGridLogicalCPU) {
                // A recorded machine's times grow at their recorded rate with
                // any interval: a few milliseconds give the recorded usage.
                const qint64 window = SI->Host().recorded ? 5 : ReportUsageWindowMs(sampler.LogicalCPUCount());
                if (const qint64 left = window - sinceFirst(); left > 0)
                    QThread::msleep(static_cast<unsigned long>(left));
                sampler.RunPass();
                ShowMonitorSample(&sampler);
            }
            const QString name = TranslateQ(kSections[i].report);
            if (json)
                jsonPages[i] = {name, ReadJsonPage(FContent)};
            else
                textPages[i] = {name, ReadReportPage(FContent)};
        },
        language,
        [&] {
            if (format == rfJson)
                json.emplace(when, QString::fromStdString(CurrentLanguageCode()), FHidePersonal);
            else
                report.emplace(format == rfXml, when);
        },
        true);
    for (int i = 0; i < kPageCount; ++i) {
        if (json && jsonPages[i])
            json->AddPage(kSections[i].report, jsonPages[i]->first, jsonPages[i]->second);
        else if (report && textPages[i])
            report->AddPage(textPages[i]->first, textPages[i]->second);
    }
    return json ? json->Finish() : report->Finish();
}

bool TfrmMain::ExportReport(bool xml, const QString& fileName, QString* error)
{
    return ExportReport(xml ? rfXml : rfTxt, fileName, error);
}

bool TfrmMain::ExportReport(TReportFormat format, const QString& fileName, QString* error)
{
    bool ok = false;
    try {
        WriteReport(fileName, BuildReport(format));
        ok = true;
        SetStatus("  " + FormatText(TranslateQ("Report saved to %s"), {QDir::toNativeSeparators(fileName)}));
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    return ok;
}
