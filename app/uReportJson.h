#pragma once
// The JSON report: the same walk as the XML and text reports, with grids,
// banners and nesting, and keys that do not change with the language.

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QString>

class QWidget;

inline constexpr int kJsonReportVersion = 1;

// The groups of the page surface: each banner group holds the groups without
// banner that follow it.
QJsonArray ReadJsonPage(const QWidget* surface);

struct TJsonReportBuilder {
    TJsonReportBuilder(const QDateTime& generated, const QString& language, bool personalDataHidden);
    void AddPage(const QString& key, const QString& name, const QJsonArray& groups);
    // UTF-8 without byte-order mark, LF line ends.
    QByteArray Finish() const;

    QDateTime generated;
    QString language;
    bool personalDataHidden;
    QJsonArray sections;
};
