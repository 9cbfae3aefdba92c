// View > Hide personal data: the rows that carry personal data show a keyed
// hash instead, on the pages and so in every report read from them.

#include <QRegularExpression>
#include <QSettings>

#include "app/Config.h"
#include "app/uErrors.h"
#include "app/uMain.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/firmware/Zel_Machine.h"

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

QString TfrmMain::Personal(platform::TPersonalKind kind, const QString& value) const
{
    if (!FHidePersonal || !FRedactor || value.isEmpty())
        return value;
    if (kind != platform::pkNone)
        return QString::fromStdString(FRedactor->redact(kind, value.toStdString()));
    // The host and user names turn up in paths, prompts and device names
    // that no row marks; they are hidden wherever they stand alone.
    QString out = value;
    for (const auto& [word, wordKind] : FIdentityWords)
        if (out.contains(word))
            out = ReplaceWord(out, word, QString::fromStdString(FRedactor->redact(wordKind, word.toStdString())));
    return out;
}

void TfrmMain::ResetRedaction()
{
    FRedactor = FOptions.redactKey ? std::make_unique<platform::TRedactor>(*FOptions.redactKey)
                                   : std::make_unique<platform::TRedactor>();
    FIdentityWords.clear();
    if (!SI)
        return;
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
