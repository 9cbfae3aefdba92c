// View > Hide personal data: the rows that carry personal data show a keyed
// hash instead, on the pages and so in every report read from them.

#include <QRegularExpression>
#include <QSettings>
#include <algorithm>

#include "app/Config.h"
#include "app/uErrors.h"
#include "app/uMain.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/firmware/Zel_Machine.h"
#include "platform/RedactedRecording.h"

namespace {

const char* const kHideKey = "HidePersonalData";

// `word` in `text` where it stands alone: not inside a longer name.
QString ReplaceWord(const QString& text, const QString& word, const QString& by)
{
    const QRegularExpression re("(?<![\\p{L}\\p{N}_.-])" + QRegularExpression::escape(word) + "(?![\\p{L}\\p{N}_-])");
    QString out = text;
    return out.replace(re, by);
}

}  // namespace

bool StoredHidePersonalData() { return QSettings(VINTREL_APP_TITLE, VINTREL_APP_TITLE).value(kHideKey, false).toBool(); }

QString TfrmMain::Personal(platform::TPersonalKind kind, const QString& input) const
{
    // A redacted recording's binary files hold stand-ins of the tokens'
    // length; they read as the tokens, hidden or not.
    QString value = input;
    if (kind != platform::pkNone)
        for (const TStandIn& s : FStandIns)
            if ((s.kind < 0 || s.kind == kind) && value.contains(s.recorded))
                value = ReplaceWord(value, s.recorded, s.token);
    if (!FHidePersonal || !FRedactor || value.isEmpty())
        return value;
    if (kind != platform::pkNone) {
        KeepHidden(kind, value.toStdString());
        return QString::fromStdString(FRedactor->redact(kind, value.toStdString()));
    }
    // The host and user names turn up in paths, prompts and device names
    // that no row marks; they are hidden wherever they stand alone.
    QString out = value;
    for (const auto& [word, wordKind] : FIdentityWords)
        if (out.contains(word)) {
            KeepHidden(wordKind, word.toStdString());
            out = ReplaceWord(out, word, QString::fromStdString(FRedactor->redact(wordKind, word.toStdString())));
        }
    return out;
}

void TfrmMain::KeepHidden(platform::TPersonalKind kind, const std::string& value) const
{
    if (!FOptions.collectRedactions)
        return;
    std::vector<std::pair<std::string, std::string>> pieces;
    FRedactor->pieces(kind, value, pieces);
    for (auto& [from, to] : pieces)
        FHiddenValues.push_back({kind, std::move(from), std::move(to)});
}

void TfrmMain::ResetRedaction()
{
    FRedactor = FOptions.redactKey ? std::make_unique<platform::TRedactor>(*FOptions.redactKey)
                                   : std::make_unique<platform::TRedactor>();
    FIdentityWords.clear();
    FStandIns.clear();
    if (!SI)
        return;
    if (SI->Host().recorded && SI->Host().files)
        if (const auto text = SI->Host().files->read(std::string("/raw/") + platform::kRedactionFile))
            for (const auto& s : platform::RecordedStandIns(*text))
                FStandIns.push_back({s.kind, QString::fromStdString(s.recorded), QString::fromStdString(s.token)});
    // Longest first, so that a stand-in inside a longer one is not cut.
    std::stable_sort(FStandIns.begin(), FStandIns.end(),
                     [](const TStandIn& a, const TStandIn& b) { return a.recorded.size() > b.recorded.size(); });
    auto add = [this](const std::string& word, platform::TPersonalKind kind) {
        // Names of one or two letters would hide pieces of ordinary text.
        if (word.size() > 2)
            FIdentityWords.emplace_back(QString::fromStdString(word), kind);
    };
    add(SI->Machine().MachineName(), platform::pkHostName);
    add(SI->Machine().User(), platform::pkUserName);
}

void TfrmMain::SetHidePersonalData(bool hide)
{
    FHidePersonal = hide;
    if (HidePersonalData1)
        HidePersonalData1->setChecked(hide);
}

void TfrmMain::HidePersonalData1Click()
{
    SetHidePersonalData(HidePersonalData1->isChecked());
    QSettings(VINTREL_APP_TITLE, VINTREL_APP_TITLE).setValue(kHideKey, FHidePersonal);
    RunGuarded(this, [this] { ShowPage(nullptr); });
}
