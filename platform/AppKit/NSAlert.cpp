#include "platform/AppKit/NSAlert.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/KRTerminalFrontEnd.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSAlert, NSObject)

KR_METHODS(NSAlert) { cls.addMethod("buttonPressed:", &NSAlert::buttonPressed); }

namespace {
NSUInteger gBeeps = 0;

constexpr CGFloat kAlertWidth = 440;
constexpr CGFloat kMargin = 20;
constexpr CGFloat kIconSize = 64;
constexpr CGFloat kButtonHeight = 24;

Ref<NSTextField> wrappingLabel(const Ref<NSString> &text, const Ref<NSFont> &font, NSRect frame) {
    auto label = NSTextField::labelWithString(text ? text : ""_ns);
    label->setFont(font);
    label->cell()->setWraps(true);
    label->setFrame(frame);
    return label;
}
}  // namespace

void NSBeep() {
    ++gBeeps;
    KRWindowServer::shared()->beep();
}

NSUInteger KRBeepCount() { return gBeeps; }

NSAlert::~NSAlert() {
    for (auto &b : mButtons) b->setTarget(nullptr);
}

Ref<NSAlert> NSAlert::alertWithMessageText(const Ref<NSString> &message, const Ref<NSString> &defaultButton,
                                           const Ref<NSString> &alternateButton, const Ref<NSString> &otherButton,
                                           const Ref<NSString> &informativeText) {
    auto alert = makeRef<NSAlert>();
    alert->setMessageText(message);
    alert->setInformativeText(informativeText);
    alert->addButtonWithTitle(defaultButton ? defaultButton : "OK"_ns);
    alert->mOldCodes.push_back(NSAlertDefaultReturn);
    if (alternateButton) {
        alert->addButtonWithTitle(alternateButton);
        alert->mOldCodes.push_back(NSAlertAlternateReturn);
    }
    if (otherButton) {
        alert->addButtonWithTitle(otherButton);
        alert->mOldCodes.push_back(NSAlertOtherReturn);
    }
    return alert;
}

Ref<NSAlert> NSAlert::alertWithError(const Ref<NSError> &error) {
    auto alert = makeRef<NSAlert>();
    if (error) {
        alert->setMessageText(error->localizedDescription());
        const Ref<NSDictionary> &info = error->userInfo();
        alert->setInformativeText(info ? kr_cast<NSString>(info->objectForKey("NSLocalizedRecoverySuggestion"_ns)) : nullptr);
    }
    alert->addButtonWithTitle("OK"_ns);
    return alert;
}

NSButton *NSAlert::addButtonWithTitle(const Ref<NSString> &title) {
    auto button = makeRef<NSButton>(NSMakeRect(0, 0, 90, kButtonHeight));
    button->setTitle(title ? title : ""_ns);
    button->setTarget(this);
    button->setAction(SEL("buttonPressed:"));
    button->setTag(static_cast<NSInteger>(NSAlertFirstButtonReturn + mButtons.size()));
    if (mButtons.empty()) button->setKeyEquivalent("\r"_ns);
    else if (title && title->isEqualToString("Cancel"_ns)) button->setKeyEquivalent("\x1b"_ns);
    mButtons.push_back(button);
    mLaidOut = false;
    return button.get();
}

Ref<NSArray> NSAlert::buttons() const {
    auto list = NSMutableArray::array();
    for (auto &b : mButtons) list->addObject(b);
    return list;
}

NSInteger NSAlert::returnCodeForButton(NSUInteger index) const {
    if (index < mOldCodes.size()) return mOldCodes[index];
    return static_cast<NSInteger>(NSAlertFirstButtonReturn + index);
}

NSPanel *NSAlert::window() {
    if (!mLaidOut) layout();
    return mPanel.get();
}

void NSAlert::layout() {
    if (mButtons.empty()) addButtonWithTitle("OK"_ns);
    Ref<NSImage> icon = mIcon ? mIcon : (NSApp ? NSApp->applicationIconImage() : nullptr);
    CGFloat textX = icon ? kMargin * 2 + kIconSize : kMargin;
    CGFloat textWidth = kAlertWidth - textX - kMargin;
    Ref<NSFont> messageFont = NSFont::boldSystemFontOfSize(13), infoFont = NSFont::systemFontOfSize(11);
    CGFloat messageHeight = kr::look::wrappedTextHeight(mMessageText, messageFont, textWidth);
    CGFloat infoHeight = kr::look::wrappedTextHeight(mInformativeText, infoFont, textWidth);
    CGFloat textHeight = messageHeight + (infoHeight > 0 ? 8 + infoHeight : 0);
    CGFloat height = kMargin + std::max(textHeight, icon ? kIconSize : 0) + kMargin + kButtonHeight + kMargin;
    mPanel = makeRef<NSPanel>(NSMakeRect(0, 0, kAlertWidth, height), NSTitledWindowMask, NSBackingStoreBuffered, false);
    mPanel->setTitle(""_ns);
    NSView *content = mPanel->contentView();
    CGFloat top = height - kMargin;
    if (icon) {
        auto iconView = makeRef<NSImageView>(NSMakeRect(kMargin, top - kIconSize, kIconSize, kIconSize));
        iconView->setImage(icon);
        iconView->setImageScaling(NSImageScaleProportionallyUpOrDown);
        content->addSubview(iconView);
    }
    content->addSubview(wrappingLabel(mMessageText, messageFont, NSMakeRect(textX, top - messageHeight, textWidth, messageHeight)));
    if (infoHeight > 0)
        content->addSubview(wrappingLabel(mInformativeText, infoFont,
                                          NSMakeRect(textX, top - messageHeight - 8 - infoHeight, textWidth, infoHeight)));
    layoutButtons(content);
    mPanel->setDefaultButtonCell(mButtons.front()->buttonCell());
    mLaidOut = true;
}

// The buttons from the right edge leftwards, the first (default) rightmost.
void NSAlert::layoutButtons(NSView *content) {
    CGFloat right = kAlertWidth - kMargin;
    for (size_t i = 0; i < mButtons.size() && i < 3; ++i) {
        NSButton *b = mButtons[i].get();
        CGFloat w = std::max<CGFloat>(84, b->cell()->cellSize().width);
        b->setFrame(NSMakeRect(right - w, kMargin, w, kButtonHeight));
        right -= w + 8;
        content->addSubview(mButtons[i]);
    }
}

NSInteger NSAlert::terminalAnswer(KRTerminalFrontEnd *front) {
    std::vector<std::string> titles;
    for (size_t i = 0; i < mButtons.size() && i < 3; ++i) titles.push_back(mButtons[i]->title()->UTF8String());
    return returnCodeForButton(front->answerAlert(mMessageText, mInformativeText, titles, 0));
}

NSInteger NSAlert::runModal() {
    Ref<NSAlert> keep(this);
    NSPanel *panel = window();
    if (KRTerminalFrontEnd *front = KRTerminalFrontEnd::current()) return terminalAnswer(front);
    panel->center();
    mAsSheet = false;
    NSInteger code = NSApplication::sharedApplication()->runModalForWindow(panel);
    panel->orderOut(nullptr);
    return code;
}

void NSAlert::buttonPressed(const id &sender) {
    auto *button = kr_cast<NSButton>(sender.get());
    if (!button) return;
    Ref<NSAlert> keep(this);
    NSInteger code = returnCodeForButton(static_cast<NSUInteger>(button->tag() - NSAlertFirstButtonReturn));
    if (mAsSheet) {
        NSApplication::sharedApplication()->endSheet(mPanel.get(), code);
        return;
    }
    NSApplication::sharedApplication()->stopModalWithCode(code);
}

void NSAlert::beginSheetModalForWindow(NSWindow *window, NSObject *delegate, SEL didEndSelector, void *contextInfo) {
    mSheetDelegate = delegate;
    mDidEndSelector = didEndSelector;
    mContextInfo = contextInfo;
    mCompletion = nullptr;
    beginSheetModalForWindow(window, std::function<void(NSInteger)>());
}

void NSAlert::beginSheetModalForWindow(NSWindow *window, std::function<void(NSInteger)> completion) {
    Ref<NSAlert> keep(this);
    if (completion) mCompletion = std::move(completion);
    NSPanel *panel = this->window();
    if (KRTerminalFrontEnd *front = KRTerminalFrontEnd::current()) {
        sheetEnded(terminalAnswer(front));
        return;
    }
    mAsSheet = true;
    NSApplication::sharedApplication()->beginSheet(panel, window, [keep](NSInteger code) { keep->sheetEnded(code); });
}

void NSAlert::sheetEnded(NSInteger code) {
    Ref<NSAlert> keep(this);
    mAsSheet = false;
    if (mPanel) mPanel->orderOut(nullptr);
    if (auto done = std::move(mCompletion)) {
        mCompletion = nullptr;
        done(code);
        return;
    }
    KRSendDidEnd(mSheetDelegate.get(), mDidEndSelector, this, code, mContextInfo);
}

// -- The old functions ----------------------------------------------------------------------------

namespace {
NSInteger runOldAlert(NSAlertStyle style, const Ref<NSString> &title, const Ref<NSString> &message,
                      const Ref<NSString> &defaultButton, const Ref<NSString> &alternateButton,
                      const Ref<NSString> &otherButton) {
    auto alert = NSAlert::alertWithMessageText(title, defaultButton, alternateButton, otherButton, message);
    alert->setAlertStyle(style);
    return alert->runModal();
}
}  // namespace

NSInteger NSRunAlertPanel(const Ref<NSString> &title, const Ref<NSString> &message, const Ref<NSString> &defaultButton,
                          const Ref<NSString> &alternateButton, const Ref<NSString> &otherButton) {
    return runOldAlert(NSWarningAlertStyle, title, message, defaultButton, alternateButton, otherButton);
}

NSInteger NSRunCriticalAlertPanel(const Ref<NSString> &title, const Ref<NSString> &message,
                                  const Ref<NSString> &defaultButton, const Ref<NSString> &alternateButton,
                                  const Ref<NSString> &otherButton) {
    return runOldAlert(NSCriticalAlertStyle, title, message, defaultButton, alternateButton, otherButton);
}

NSInteger NSRunInformationalAlertPanel(const Ref<NSString> &title, const Ref<NSString> &message,
                                       const Ref<NSString> &defaultButton, const Ref<NSString> &alternateButton,
                                       const Ref<NSString> &otherButton) {
    return runOldAlert(NSInformationalAlertStyle, title, message, defaultButton, alternateButton, otherButton);
}
