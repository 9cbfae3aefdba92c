#pragma once
// Turning built pages into the XML and text reports.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

struct TReportRow {
    QString name;   // the caption, untrimmed
    QString value;  // the edit's text
};

struct TReportGroup {
    QString title;  // the first label's caption, banner spaces included
    QList<TReportRow> rows;
};

using TReportPage = QList<TReportGroup>;

// What the page surface holds: its group panels, and in each the rows that
// have both a caption label and a value edit.
TReportPage ReadReportPage(const QWidget* surface);

// Escapes the five markup characters; characters XML 1.0 cannot carry at
// all (most control characters) become U+FFFD.
QString XmlEscape(const QString& text);

QStringList XmlSectionLines(const QString& sectionName, const TReportPage& page);
QString TxtPageText(const TReportPage& page);

struct TReportBuilder {
    explicit TReportBuilder(bool xml, const QDateTime& generated);
    void AddPage(const QString& sectionName, const TReportPage& page);
    // The whole file: UTF-8 with byte-order mark, CR LF line ends.
    QByteArray Finish();

    bool xml;
    QString text;  // TXT: the text so far, line breaks as CR LF
    qsizetype asLines = 0;  // TXT: how much of `text` was taken as lines
    QStringList lines;
};

// "%s" in `pattern` replaced by the arguments in turn; "%%" is a percent sign.
QString FormatText(const QString& pattern, const QStringList& args);
