// DebugReportWindow: a diagnostic window that shows text reports one at a
// time from a first-in first-out queue, with a title, the number of reports
// still waiting, the report's text and a button for the next one. One shared
// instance per process, made on first use; the editor queues its edit and
// rotation reports here while the hidden preference asks for them.
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <deque>
#include <memory>

class DebugReportWindow : public NSObject {
    KR_DECLARE_CLASS(DebugReportWindow, NSObject)
public:
    // An empty queue; reportWindow adds the window.
    DebugReportWindow();
    // A new instance with its window from the debug-report layout (or built
    // when the layout cannot be loaded).
    static Ref<DebugReportWindow> reportWindow();
    ~DebugReportWindow() override;

    // -- The shared instance
    static void create();
    static void show();
    static void queueReportText(const Ref<NSString> &text, const Ref<NSString> &title, bool show);
    static void nextReportIfTitle(const Ref<NSString> &title);
    // Null until the first create.
    static DebugReportWindow *shared();

    void _queueReportText(const Ref<NSString> &text, const Ref<NSString> &title, bool show);
    void _show();
    void _refresh();
    void _nextReportIfTitle(const Ref<NSString> &title);
    void nextAction(const id &sender);
    void refreshStatus();

    // The layout's outlet and wake-up: the fields are laid into its window.
    void setDebugReportWindow(const id &window);
    void awakeFromNib();

    size_t queuedReports() const { return reports ? reports->size() : 0; }

    struct ReportRecord {
        Ref<NSString> title, text;
    };
    std::unique_ptr<std::deque<ReportRecord>> reports;
    Ref<NSWindow> window;
    Ref<NSTextField> titleField;
    Ref<NSTextField> statusField;
    Ref<NSTextView> textView;
    Ref<NSButton> nextButton;
};

// Lays the title, status, text and button into the owner's window (making
// the window when it has none) and connects the button to nextAction:.
void KRBuildDebugReportControls(DebugReportWindow &owner);
