/*
 * Looks up a text's translation and returns it as a QString, converting through UTF-8 std::string
 * for each kind of argument.
 */
#pragma once
// The application's view of the translation lookup.

#include <QString>
#include <string>

#include "i18n/Translation.h"

inline QString TranslateQ(const char* text) { return QString::fromStdString(Translate(text)); }
inline QString TranslateQ(const std::string& text) { return QString::fromStdString(Translate(text)); }
inline QString TranslateQ(const QString& text) { return QString::fromStdString(Translate(text.toStdString())); }
