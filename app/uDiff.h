#pragma once
// Comparing two reports by page, group and caption: "what changed after I
// replaced the disk".

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

struct TDiffRow {
    QString section;
    QString group;    // the title, without banner spaces
    int groupNo = 0;  // among the section's groups of that title, from 0
    QString caption;
    int rowNo = 0;    // among the group's rows of that caption, from 0
    QString value;
    bool live = false;
};

using TDiffReport = QList<TDiffRow>;

// A report's rows from its bytes: JSON, XML or TXT, told by the content.
// False with `error` set for anything else or a malformed report.
bool ParseReport(const QByteArray& bytes, TDiffReport& out, QString* error);

struct TDiffChange {
    enum TKind { dkAdded, dkRemoved, dkChanged } kind;
    QString where;  // "Section > Group > Caption"
    QString before, after;
};

// The rows added, removed and changed from `a` to `b`, in the order of `b`
// with the removed ones where they stood in `a`. A row is ignored when it is
// live in either report, or its section and caption are in `liveCaptions`
// ("Section\x1fCaption", for reports that do not say which rows are live).
QList<TDiffChange> DiffReports(const TDiffReport& a, const TDiffReport& b, const QSet<QString>& liveCaptions = {});
QString DiffText(const QList<TDiffChange>& changes);
QSet<QString> LiveCaptions(const TDiffReport& report);
