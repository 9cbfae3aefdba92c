// File > Export: every page is built in turn as the user would see it and
// read back from its controls.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QSaveFile>
#include <QScrollBar>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "app/uErrors.h"
#include "app/uMain.h"
#include "app/uReport.h"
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

void TfrmMain::ExporttoXML1Click() { ExportToFile(true); }
void TfrmMain::ExporttoTXT1Click() { ExportToFile(false); }

void TfrmMain::ExportToFile(bool xml)
{
    QFileDialog dialog(this);
    dialog.setWindowTitle(xml ? TranslateQ("Export to XML") : TranslateQ("Export to TXT"));
    dialog.setNameFilter(QtFilter(xml ? TranslateQ("XML files (*.xml)|*.xml|All files (*.*)|*.*")
                                      : TranslateQ("Text files (*.txt)|*.txt|All files (*.*)|*.*")));
    dialog.setDefaultSuffix(xml ? "xml" : "txt");
    dialog.selectFile(xml ? "SystemInfo.xml" : "SystemInfo.txt");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString error;
    if (!ExportReport(xml, dialog.selectedFiles().first(), &error))
        ShowErrorBox(this, error);
}

void TfrmMain::WalkPages(const std::function<void(int)>& onPage)
{
    const int remembered = CurrentPageIndex();
    // The user's page comes back whatever happens below, built for the user
    // and scrolled where it was.
    struct Restore {
        TfrmMain* f;
        int page;
        int scroll;
        ~Restore()
        {
            f->FBuildingReport = false;
            f->FSectionButtons[page]->setChecked(true);
            RunGuarded(f, [this] {
                f->ShowPage(f->FSectionButtons[page]);
                QCoreApplication::processEvents();
                f->sbContent->verticalScrollBar()->setValue(scroll);
            });
        }
    } restore {this, remembered, sbContent->verticalScrollBar()->value()};

    for (int i = 0; i < kPageCount; ++i) {
        FSectionButtons[i]->setChecked(true);
        ShowPage(FSectionButtons[i]);
        QCoreApplication::processEvents();
        if (onPage)
            onPage(i);
    }
}

bool TfrmMain::ExportReport(bool xml, const QString& fileName, QString* error)
{
    bool ok = false;
    try {
        TReportBuilder report(xml, ReportTime(FOptions.reportTime));
        // The live rows of a freshly built page are empty until the monitor's
        // next pass: the report takes them from samples of its own, the first
        // now and the next when the page is read, at least 100 ms later.
        TSysProcMonThread sampler(&SI->Host());
        sampler.SetEvaluateCPUTemp(true);
        sampler.RunPass();
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        // One bound for the whole export, however many pages wait.
        QElapsedTimer waited;
        waited.start();
        FBuildingReport = true;
        WalkPages([&](int i) {
            // A finished report holds no transient state: what a worker is
            // still reading (milliseconds) is waited for.
            const qint64 budget = std::max<qint64>(0, 10000 - waited.elapsed());
            if (!SettleHotfixWorkers(static_cast<unsigned>(budget)))
                for (TValueEdit* status : {FUpdAvailStatus, FUpdHistStatus})
                    if (status && status->text() == TranslateQ("Loading..."))
                        status->setText(TranslateQ("Unavailable") + " (" + TranslateQ("timed out") + ")");
            if (FEdCPUUsage || FGridLogicalCPU) {
                if (const qint64 left = 100 - sinceFirst.elapsed(); left > 0)
                    QThread::msleep(static_cast<unsigned long>(left));
                sampler.RunPass();
                ShowMonitorSample(&sampler);
            }
            report.AddPage(TranslateQ(kSections[i].report), ReadReportPage(FContent));
        });
        WriteReport(fileName, report.Finish());
        ok = true;
        SetStatus("  " + FormatText(TranslateQ("Report saved to %s"), {QDir::toNativeSeparators(fileName)}));
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    return ok;
}
