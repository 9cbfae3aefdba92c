#include "app/uReport.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include "app/uDateTime.h"
#include "app/uTranslate.h"
#include "app/uWidgets.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Looks at direct children only, in child order, and gives null when none fits. A label inside a
// row panel is therefore not taken for the title of the group around it.
template <typename T>
T* FirstChild(const QObject* parent)
{
    for (QObject* child : parent->children())
        if (auto* c = qobject_cast<T*>(child))
            return c;
    return nullptr;
}

// Lines as a string list splits them: at CR LF, LF or CR; a break at the very
// end ends the last line rather than starting an empty one.
QStringList SplitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        lines << text.mid(start, i - start).toString();
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start).toString();
    return lines;
}

// Whether every line break of `text` is CR LF and it ends with one.
bool OnlyCrLfBreaks(QStringView text)
{
    if (!text.endsWith(kCrLf))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            return false;
        if (text[i] == '\r') {
            if (i + 1 >= text.size() || text[i + 1] != '\n')
                return false;
            ++i;
        }
    }
    return true;
}

bool XmlAllowed(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

TReportPage ReadReportPage(const QWidget* surface)
{
    TReportPage page;
    for (QObject* child : surface->children()) {
        const TGroupTexts* texts = GroupTexts(child);
        if (!texts)
            continue;
        TReportGroup g;
        if (texts->TextOnly)
            g.title = texts->Title;
        else if (const QLabel* title = FirstChild<QLabel>(child))
            g.title = title->text();
        VisitGroupRows(
            child, [&g](const TGroupTexts::TextRow& row) { g.rows << TReportRow {row.Caption, row.Value}; },
            [&g](QObject* part) {
                auto* row = qobject_cast<TRowPanel*>(part);
                if (!row)
                    return;
                const QLabel* caption = FirstChild<QLabel>(row);
                const QLineEdit* edit = FirstChild<QLineEdit>(row);
                if (caption && edit)
                    g.rows << TReportRow {caption->text(), edit->text()};
            });
        page << g;
    }
    return page;
}

QString XmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Goes by whole code points, so that a character beyond 16 bits is tested and written once,
    // not as two surrogates, which XmlAllowed refuses.
    const QList<uint> codes = text.toUcs4();
    for (uint u : codes) {
        const auto c = static_cast<char32_t>(u);
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            if (XmlAllowed(c))
                out += QString::fromUcs4(&c, 1);
            else
                out += QChar(0xFFFD);
        }
    }
    return out;
}

QStringList XmlSectionLines(const QString& sectionName, const TReportPage& page)
{
    QStringList lines;
    lines << QString("  <section name=\"%1\">").arg(XmlEscape(sectionName));
    for (const TReportGroup& g : page) {
        lines << (g.title.isEmpty() ? QString("    <group>")
                                    : QString("    <group title=\"%1\">").arg(XmlEscape(g.title)));
        // The two-argument arg() fills both places in one pass, so a name that itself contains
        // "%2" stays as it is. Chained calls would put the value into it.
        for (const TReportRow& r : g.rows)
            lines << QString("      <item name=\"%1\" value=\"%2\" />")
                         .arg(XmlEscape(r.name.trimmed()), XmlEscape(r.value));
        lines << "    </group>";
    }
    lines << "  </section>";
    return lines;
}

QString TxtPageText(const TReportPage& page)
{
    if (page.isEmpty())
        return TranslateQ("No data.");
    // Appended piece by piece: a row's "+" chain made four temporary
    // strings, for each of a large recording's 1,500 rows.
    QString text;
    for (const TReportGroup& g : page) {
        if (!g.title.isEmpty()) {
            text += g.title;
            text += kCrLf;
        }
        for (const TReportRow& r : g.rows) {
            text += QLatin1Char('\t');
            text += r.name;
            text += QLatin1Char('\t');
            text += r.value;
            text += kCrLf;
        }
        text += kCrLf;
    }
    return text;
}

QString FormatText(const QString& pattern, const QStringList& args)
{
    // Arguments are copied without being scanned, so a "%s" inside one stays. With the single
    // argument "x", "%s of %s, 5%%" gives "x of , 5%": a missing argument counts as empty.
    QString out;
    int next = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == 's') {
                out += next < args.size() ? args[next] : QString();
                ++next;
                ++i;
                continue;
            }
            if (pattern[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

TReportBuilder::TReportBuilder(bool asXml, const QDateTime& generated) : xml(asXml)
{
    if (xml) {
        lines << "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
        lines << QString("<systeminfo generated=\"%1\">")
                     .arg(XmlEscape(generated.toString("yyyy-MM-dd'T'HH:mm:ss")));
    } else {
        const QString stamp = FormatShortDateLongTime(generated);
        text += TranslateQ("System Information Export") + kCrLf;
        text += FormatText(TranslateQ("Generated: %s"), {stamp}) + kCrLf;
        text += kCrLf;
    }
}

void TReportBuilder::AddPage(const QString& sectionName, const TReportPage& page)
{
    if (xml) {
        lines << XmlSectionLines(sectionName, page);
        return;
    }
    const QString rule(60, '=');
    // The page text joins the report and the whole is taken as lines again.
    // What was taken as lines before ends with a line break and would split
    // into the same lines: only what came since is split (a report of 2,000
    // rows split itself whole eleven times, 1 ms).
    QString since = text.mid(asLines);
    for (const QString& part : {rule, kCrLf, sectionName, kCrLf, rule, kCrLf, kCrLf, TxtPageText(page), kCrLf})
        since += part;
    text.truncate(asLines);
    // Text whose every break is CR LF already is what splitting and joining
    // it gives (most pages: their values hold no line breaks).
    if (OnlyCrLfBreaks(since))
        text += since;
    else
        text += SplitLines(since).join(kCrLf) + kCrLf;
    asLines = text.size();
}

QByteArray TReportBuilder::Finish()
{
    QString whole;
    if (xml) {
        lines << "</systeminfo>";
        for (const QString& line : lines)
            whole += line + kCrLf;
    } else {
        whole = text.left(asLines);
        for (const QString& line : SplitLines(QStringView(text).mid(asLines)))
            whole += line + kCrLf;
    }
    return QByteArray("\xEF\xBB\xBF") + whole.toUtf8();
}
