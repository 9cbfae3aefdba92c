/*
 * Reads reports in three formats into one flat list of rows and compares two such lists.
 * ParseReport picks a reader by the first characters, and the readers share TNumbering, so a row
 * gets the same kind of identity from each format. DiffReports pairs rows by that identity and
 * leaves out the live ones, and DiffText prints one line per change.
 */
#include "app/uDiff.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

namespace {

// The separator keeps "AB" with "C" apart from "A" with "BC".
QString LiveKey(const QString& section, const QString& caption) { return section + QChar(0x1f) + caption; }

// The value is left out on purpose: a row whose value differs must still find its partner, to be
// reported as changed and not as removed and added.
QString Identity(const TDiffRow& r)
{
    return QStringList {r.section, r.group, QString::number(r.groupNo), r.caption, QString::number(r.rowNo)}.join(
        QChar(0x1f));
}

// Numbers the groups of one title within a section and the rows of one
// caption within a group, so that repeated titles and captions still pair up.
class TNumbering {
public:
    void Section(const QString& s)
    {
        FSection = s;
        FGroups.clear();
    }
    void Group(const QString& title)
    {
        FGroup = title;
        // A new title starts at 0 in the hash, so the first "Disk" group gets 0 and the second 1.
        // Row counts restart with each group, so a caption is numbered only within its own group.
        FGroupNo = FGroups[title]++;
        FRows.clear();
    }
    TDiffRow Row(const QString& caption, const QString& value, bool live)
    {
        return {FSection, FGroup, FGroupNo, caption, FRows[caption]++, value, live};
    }

private:
    QString FSection, FGroup;
    int FGroupNo = 0;
    QHash<QString, int> FGroups, FRows;
};

void JsonGroups(const QJsonArray& groups, TNumbering& n, TDiffReport& out)
{
    for (const QJsonValue& gv : groups) {
        const QJsonObject g = gv.toObject();
        n.Group(g["key"].toString());
        for (const QJsonValue& rv : g["rows"].toArray()) {
            const QJsonObject r = rv.toObject();
            // Wrapped rows are in no other format; comparing them with
            // a TXT or XML report would show them all as added.
            if (r["wrapped"].toBool())
                continue;
            out << n.Row(r["key"].toString(), r["value"].toString(), r["live"].toBool());
        }
        // Nested groups are flattened into the same section. The call replaces the current group
        // in `n`, so the parent's own rows have to be added before it.
        JsonGroups(g["groups"].toArray(), n, out);
    }
}

bool ParseJson(const QByteArray& bytes, TDiffReport& out, QString* error)
{
    QJsonParseError pe {};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    // Well-formed JSON without the expected format name is refused too. Further down, missing keys
    // simply read as empty strings or arrays.
    if (doc.isNull() || !doc.isObject() || doc.object()["format"].toString() != "vintrel-report") {
        *error = pe.error != QJsonParseError::NoError ? pe.errorString() : QString("not a report");
        return false;
    }
    TNumbering n;
    for (const QJsonValue& sv : doc.object()["sections"].toArray()) {
        const QJsonObject s = sv.toObject();
        n.Section(s["key"].toString());
        JsonGroups(s["groups"].toArray(), n, out);
    }
    return true;
}

// Only the root element is checked by name; unknown elements below it are passed over. Rows from
// this format carry no live mark, so DiffReports depends on the other report or on liveCaptions
// for that.
bool ParseXml(const QByteArray& bytes, TDiffReport& out, QString* error)
{
    QXmlStreamReader xml(bytes);
    TNumbering n;
    bool root = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        const QXmlStreamAttributes at = xml.attributes();
        if (!root) {
            if (name != QLatin1String("systeminfo")) {
                *error = "not a report";
                return false;
            }
            root = true;
        } else if (name == QLatin1String("section"))
            n.Section(at.value("name").toString());
        else if (name == QLatin1String("group"))
            n.Group(at.value("title").toString().trimmed());
        else if (name == QLatin1String("item"))
            out << n.Row(at.value("name").toString().trimmed(), at.value("value").toString(), false);
    }
    // A syntax error ends the loop like the end of the document does, so it has to be told apart
    // here. Rows read before the error stay in `out`.
    if (xml.hasError()) {
        *error = xml.errorString();
        return false;
    }
    return true;
}

bool ParseTxt(const QString& text, TDiffReport& out, QString* error)
{
    QStringList lines = text.split('\n');
    for (QString& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    const QString rule(60, '=');
    if (!lines.contains(rule)) {
        *error = "not a report";
        return false;
    }
    TNumbering n;
    bool inRow = false;  // the line before was a row: a line without tab continues its value
    for (int i = 0; i < lines.size(); ++i) {
        const QString& l = lines[i];
        if (l == rule && i + 2 < lines.size() && lines[i + 2] == rule) {
            n.Section(lines[i + 1]);
            i += 2;
            inRow = false;
            continue;
        }
        if (l.startsWith('\t')) {
            // The search starts behind the leading tab. For "\tModel\tX5" it finds 6, so the
            // caption is the 5 characters from 1 and the value starts at 7. Further tabs belong to
            // the value.
            const int tab = l.indexOf('\t', 1);
            const QString caption = tab < 0 ? l.mid(1) : l.mid(1, tab - 1);
            out << n.Row(caption.trimmed(), tab < 0 ? QString() : l.mid(tab + 1), false);
            inRow = true;
        } else if (l.isEmpty()) {
            // A blank line ends the value, so the next line without a tab is taken as a group
            // title.
            inRow = false;
        } else if (inRow && !out.isEmpty()) {
            out.last().value += "\r\n" + l;
        } else {
            n.Group(l.trimmed());
        }
    }
    return true;
}

}  // namespace

bool ParseReport(const QByteArray& raw, TDiffReport& out, QString* error)
{
    QString scratch;
    if (!error)
        error = &scratch;
    out.clear();
    // A UTF-8 byte order mark would hide the leading brace or angle bracket from the tests below.
    const QByteArray bytes = raw.startsWith("\xEF\xBB\xBF") ? raw.mid(3) : raw;
    const QByteArray head = bytes.left(64).trimmed();
    if (head.startsWith('{'))
        return ParseJson(bytes, out, error);
    if (head.startsWith("<?xml") || head.startsWith('<'))
        return ParseXml(bytes, out, error);
    return ParseTxt(QString::fromUtf8(bytes), out, error);
}

QSet<QString> LiveCaptions(const TDiffReport& report)
{
    QSet<QString> live;
    for (const TDiffRow& r : report)
        if (r.live)
            live << LiveKey(r.section, r.caption);
    return live;
}

QList<TDiffChange> DiffReports(const TDiffReport& a, const TDiffReport& b, const QSet<QString>& liveCaptions)
{
    QSet<QString> live = liveCaptions;
    // A caption marked live in one report is ignored in both. The key has no group, so it is
    // ignored in all groups of that section.
    live.unite(LiveCaptions(a)).unite(LiveCaptions(b));
    auto ignored = [&](const TDiffRow& r) { return live.contains(LiveKey(r.section, r.caption)); };
    auto where = [](const TDiffRow& r) {
        QStringList parts {r.section};
        // Numbers count from 0 inside and from 1 in the text: the second "Disk" group has groupNo
        // 1 and is shown as "Disk (2)".
        if (!r.group.isEmpty())
            parts << (r.groupNo ? QString("%1 (%2)").arg(r.group).arg(r.groupNo + 1) : r.group);
        parts << (r.rowNo ? QString("%1 (%2)").arg(r.caption).arg(r.rowNo + 1) : r.caption);
        return parts.join(" > ");
    };
    // The pointers lead into `a` and `b`, which do not change while the function runs.
    QHash<QString, const TDiffRow*> inA, inB;
    for (const TDiffRow& r : a)
        inA.insert(Identity(r), &r);
    for (const TDiffRow& r : b)
        inB.insert(Identity(r), &r);
    QList<TDiffChange> changes;
    // Removed rows come first, in the order of `a`; the pass over `b` then appends the added and
    // changed ones.
    for (const TDiffRow& r : a)
        if (!ignored(r) && !inB.contains(Identity(r)))
            changes << TDiffChange {TDiffChange::dkRemoved, where(r), r.value, {}};
    for (const TDiffRow& r : b) {
        if (ignored(r))
            continue;
        const auto it = inA.constFind(Identity(r));
        if (it == inA.constEnd())
            changes << TDiffChange {TDiffChange::dkAdded, where(r), {}, r.value};
        // XML readers turn a line break inside a value into a blank; so
        // blanks of any kind and number compare equal.
        else if ((*it)->value.simplified() != r.value.simplified())
            changes << TDiffChange {TDiffChange::dkChanged, where(r), (*it)->value, r.value};
    }
    return changes;
}

QString DiffText(const QList<TDiffChange>& changes)
{
    auto quoted = [](QString v) {
        // Backslashes are doubled first; done later, this would also double those that the other
        // replacements put in.
        v.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n").replace("\"", "\\\"");
        return "\"" + v + "\"";
    };
    QString out;
    for (const TDiffChange& c : changes) {
        switch (c.kind) {
        case TDiffChange::dkAdded: out += "+ " + c.where + ": " + quoted(c.after) + "\n"; break;
        case TDiffChange::dkRemoved: out += "- " + c.where + ": " + quoted(c.before) + "\n"; break;
        case TDiffChange::dkChanged:
            out += "~ " + c.where + ": " + quoted(c.before) + " -> " + quoted(c.after) + "\n";
            break;
        }
    }
    return out;
}
