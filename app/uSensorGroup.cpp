// The sensor group of the Motherboard and Graphics pages: a component's
// published properties picked by keywords in their names.

#include <algorithm>

#include "app/uMain.h"
#include "app/uTranslate.h"
#include "engine/core/Zel_Common.h"

// Writes a row for each property whose name contains one of the keywords and that gives a
// non-blank value at this moment. A null component leaves nothing behind, not even the title; one
// without properties gets the title and a status row.
void TfrmMain::AddSensorGroup(const TTorvik_Component* component, const QString& title, const QStringList& keywords)
{
    if (!component)
        return;
    AddGroup(title, true);
    std::vector<TPublishedProperty> properties = component->PublishedProperties();
    if (properties.empty()) {
        AddRow(TranslateQ("Status"), TranslateQ("Unavailable"));
        return;
    }
    // Case is ignored, so the rows come out alphabetically whatever order the component publishes
    // them in; names that differ only in case keep that order.
    std::stable_sort(properties.begin(), properties.end(), [](const TPublishedProperty& a, const TPublishedProperty& b) {
        return QString::fromStdString(a.Name).compare(QString::fromStdString(b.Name), Qt::CaseInsensitive) < 0;
    });
    bool added = false;
    for (const auto& p : properties) {
        const QString name = QString::fromStdString(p.Name);
        const QString upper = name.toUpper();
        const bool match = std::any_of(keywords.begin(), keywords.end(),
                                       [&](const QString& k) { return upper.contains(k.toUpper()); });
        // Value is tested before it is called, since a property may come without one.
        if (!match || !p.Value)
            continue;
        const std::optional<std::string> value = p.Value();
        if (!value)
            continue;
        const QString text = QString::fromStdString(*value).trimmed();
        if (text.isEmpty())
            continue;
        AddRow(name, text);
        added = true;
    }
    if (!added)
        AddRow(TranslateQ("Status"), TranslateQ("No matching data"));
}
