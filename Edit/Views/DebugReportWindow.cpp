// The debug report window: its queue, display and the shared instance.
#include "Edit/Views/DebugReportWindow.h"

#include "Utils/TestingNibs.h"
#include "platform/Foundation/NSBundle.h"

#include <mutex>

KR_DEFINE_CLASS(DebugReportWindow, NSObject)

KR_METHODS(DebugReportWindow) {
    cls.addMethod("nextAction:", &DebugReportWindow::nextAction);
    cls.addMethod("setDebugReportWindow:", &DebugReportWindow::setDebugReportWindow);
    cls.addMethod("awakeFromNib", &DebugReportWindow::awakeFromNib);
}

namespace {
std::mutex &classLock() {
    static std::mutex lock;
    return lock;
}
// Kept until the process ends (never destroyed at exit).
Ref<DebugReportWindow> &sharedInstance() {
    static auto *instance = new Ref<DebugReportWindow>();
    return *instance;
}
}  // namespace

DebugReportWindow::DebugReportWindow() : reports(std::make_unique<std::deque<ReportRecord>>()) {}

Ref<DebugReportWindow> DebugReportWindow::reportWindow() {
    auto report = makeRef<DebugReportWindow>();
    const bool loaded = TestingNibs::singleton()->loadDebugReportWithOwner(Ref<NSObject>(report));
    if (!loaded || !report->titleField) KRBuildDebugReportControls(*report);
    return report;
}

DebugReportWindow::~DebugReportWindow() {
    reports.reset();
    if (window) window->close();
}

void DebugReportWindow::create() {
    std::lock_guard<std::mutex> hold(classLock());
    if (!sharedInstance()) sharedInstance() = reportWindow();
}

DebugReportWindow *DebugReportWindow::shared() {
    std::lock_guard<std::mutex> hold(classLock());
    return sharedInstance().get();
}

void DebugReportWindow::show() {
    create();
    shared()->_show();
}

void DebugReportWindow::queueReportText(const Ref<NSString> &text, const Ref<NSString> &title, bool show) {
    create();
    shared()->_queueReportText(text, title, show);
}

void DebugReportWindow::nextReportIfTitle(const Ref<NSString> &title) {
    if (DebugReportWindow *instance = shared()) instance->_nextReportIfTitle(title);
}

void DebugReportWindow::_queueReportText(const Ref<NSString> &text, const Ref<NSString> &title, bool show) {
    reports->push_back({title ? title : ""_ns, text ? text : ""_ns});
    if (show) _show();
    _refresh();
}

void DebugReportWindow::_show() {
    if (window) window->makeKeyAndOrderFront(nullptr);
    _refresh();
}

void DebugReportWindow::_refresh() {
    Ref<NSString> shown = titleField ? titleField->stringValue() : nullptr;
    if (!shown || shown->length() == 0) nextAction(nullptr);
    else refreshStatus();
}

void DebugReportWindow::nextAction(const id &) {
    if (!reports->empty()) {
        ReportRecord record = reports->front();
        reports->pop_front();
        if (titleField) titleField->setStringValue(record.title);
        if (textView) textView->setString(record.text);
    }
    refreshStatus();
}

void DebugReportWindow::_nextReportIfTitle(const Ref<NSString> &title) {
    Ref<NSString> shown = titleField ? titleField->stringValue() : nullptr;
    if (shown && title && shown->isEqualToString(title)) nextAction(nullptr);
}

void DebugReportWindow::refreshStatus() {
    if (statusField)
        statusField->setStringValue(NSString::stringWithFormat("%d reports in queue"_ns, int(reports->size())));
}

void DebugReportWindow::setDebugReportWindow(const id &w) { window = kr_cast<NSWindow>(w); }

void DebugReportWindow::awakeFromNib() {
    if (window && !titleField) KRBuildDebugReportControls(*this);
}

// -- Layout

namespace {
Ref<NSTextField> label(NSView *in, NSRect frame) {
    auto field = makeRef<NSTextField>(frame);
    field->setEditable(false);
    field->setBordered(false);
    field->setDrawsBackground(false);
    in->addSubview(field);
    return field;
}
}  // namespace

void KRBuildDebugReportControls(DebugReportWindow &owner) {
    if (!owner.window) {
        owner.window = makeRef<NSWindow>(NSMakeRect(0, 0, 480, 320), NSTitledWindowMask | NSClosableWindowMask,
                                         NSBackingStoreBuffered, false);
        owner.window->setTitle(NSLocalizedString("DebugReportWindowTitle"_ns, nullptr));
        owner.window->setReleasedWhenClosed(false);
    }
    NSView *content = owner.window->contentView();
    const NSRect b = content->bounds();
    owner.titleField = label(content, NSMakeRect(12, b.size.height - 28, b.size.width - 24, 18));
    owner.statusField = label(content, NSMakeRect(12, 14, b.size.width - 120, 18));
    owner.textView = makeRef<NSTextView>(NSMakeRect(12, 44, b.size.width - 24, b.size.height - 80));
    owner.textView->setEditable(false);
    content->addSubview(owner.textView);
    owner.nextButton = makeRef<NSButton>(NSMakeRect(b.size.width - 96, 10, 84, 26));
    owner.nextButton->setTitle(NSLocalizedString("DebugReportNextButtonTitle"_ns, nullptr));
    owner.nextButton->setTarget(&owner);
    owner.nextButton->setAction(SEL("nextAction:"));
    content->addSubview(owner.nextButton);
}
