#pragma once
// The application's default error handling: an exception that escapes a
// command is shown in a message box, and the program goes on.

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "app/Config.h"
#include "app/uTranslate.h"

inline void ShowErrorBox(QWidget* parent, const QString& message)
{
    if (qApp->property("vintrelHeadless").toBool()) {
        // Without a screen the message goes to standard error.
        qWarning("%s", qPrintable(message));
        return;
    }
    QMessageBox box(QMessageBox::Critical, VINTREL_APP_TITLE, message, QMessageBox::Ok, parent);
    box.exec();
}

template <typename F>
bool RunGuarded(QWidget* parent, F&& f)
{
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        ShowErrorBox(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorBox(parent, TranslateQ("Unknown error"));
    }
    return false;
}

// The hourglass for the lifetime of the object (or until restore()).
class TOverrideCursor {
public:
    TOverrideCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TOverrideCursor() { restore(); }
    void restore()
    {
        if (FActive)
            QApplication::restoreOverrideCursor();
        FActive = false;
    }
    TOverrideCursor(const TOverrideCursor&) = delete;
    TOverrideCursor& operator=(const TOverrideCursor&) = delete;

private:
    bool FActive = true;
};
