#pragma once
// Helpers of the GUI tests.

#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/uMain.h"
#include "platform/Host.h"

// The shipped transl.dt, English chosen; LoadShippedTranslations("de") picks German.
void LoadShippedTranslations(const std::string& code = "en");

// A main window over a recorded machine (default: an empty one), shown
// offscreen, first refresh done. The monitor threads stay off unless asked.
struct TTestWindow {
    explicit TTestWindow(const std::string& machine = {}, int pixelsPerInch = 96, bool monitors = false,
                         const std::function<void(TMainOptions&)>& options = {});
    ~TTestWindow();
    TfrmMain* operator->() const { return window; }
    TfrmMain& operator*() const { return *window; }

    std::string emptyDir;
    TfrmMain* window = nullptr;
};

// The page shown, as the report reads it: "Title: caption=value; ..." per
// group, in page order.
std::vector<std::string> PageLines(const TfrmMain& f);
// The same by group title: "caption=value" lines; the titles in page order
// into `titles` when given.
QMap<QString, QStringList> PageRows(const TfrmMain& f, QStringList* titles = nullptr);

// The recorded machine of our test fixtures.
std::string RecordedMachine(const std::string& name = "vm-kvm-debian12");

// Holds the update-history workers of `host` at their first question to the
// package manager until Open(), so that a test decides when results arrive.
// Opens on destruction; the host keeps the wrapper.
class TUpdatesGate {
public:
    explicit TUpdatesGate(platform::Host& host);
    ~TUpdatesGate();
    void Open();
    // Waits until `count` workers have reached the gate.
    bool WaitForWaiting(int count, int timeoutMs = 10000);

    struct TState;

private:
    std::shared_ptr<TState> FState;
};
