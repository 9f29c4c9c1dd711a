#include "ui/controls/Alerts.h"

#include "platform/AppKit/NSCursor.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <cmath>

namespace {
const CGFloat kButtonPadding = 48, kButtonGap = 60, kCheckboxGap = 14;

// The system font size of a control size (regular 13, small 11, mini 9).
CGFloat fontSizeForControlSize(NSControlSize size) {
    return size == NSSmallControlSize ? 11 : size == NSMiniControlSize ? 9 : 13;
}

Ref<NSButton> makeButton(NSRect frame, const char *title, NSObject *target, const char *action, const char *key) {
    auto button = makeRef<NSButton>(frame);
    button->setTitle(NSSTR(title));
    button->setTarget(target);
    button->setAction(SEL(action));
    if (key) button->setKeyEquivalent(NSSTR(key));
    return button;
}

Ref<NSTextField> makeLabel(NSRect frame, CGFloat size, bool bold) {
    auto field = makeRef<NSTextField>(frame);
    field->setEditable(false);
    field->setSelectable(false);
    field->setBordered(false);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    field->setFont(bold ? NSFont::boldSystemFontOfSize(size) : NSFont::systemFontOfSize(size));
    field->cell()->setWraps(true);  // the layout grows the field to the wrapped text's height
    return field;
}

// The wrapped height of a text in a field's width with its font.
CGFloat neededHeight(NSTextField *field, const Ref<NSString> &text) {
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(field->font(), NSFontAttributeName);
    NSRect box = NSAttributedString::attributedStringWithString(text, attributes)
                     ->boundingRectWithSize(NSMakeSize(field->frame().size.width, 1e7), NSStringDrawingUsesLineFragmentOrigin);
    return std::ceil(box.size.height);
}

CGFloat titleWidth(const Ref<NSString> &title, const Ref<NSFont> &font) {
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(font, NSFontAttributeName);
    return std::ceil(NSAttributedString::attributedStringWithString(title, attributes)->size().width);
}

// The option alert's layout: the default one and the callers' variants, which
// share it. Unknown names have none.
bool buildOptionAlertLayout(OptionAlert *alert, const std::string &name, NSMutableArray *topLevel) {
    static const char *const known[] = {"OptionAlert", "OptionAlert_TrashFlagged", "OptionAlert_Merge",
                                        "OptionAlert_Unname"};
    if (std::find_if(std::begin(known), std::end(known), [&](const char *k) { return name == k; }) == std::end(known))
        return false;
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 420, 160), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    NSView *content = window->contentView();
    auto icon = makeRef<NSImageView>(NSMakeRect(20, 80, 64, 64));
    auto title = makeLabel(NSMakeRect(100, 126, 300, 17), 13, true);
    auto message = makeLabel(NSMakeRect(100, 96, 300, 14), 11, false);
    auto checkbox = makeRef<NSButton>(NSMakeRect(100, 58, 300, 18));
    checkbox->setButtonType(NSSwitchButton);
    checkbox->setTarget(alert);
    checkbox->setAction(SEL("hitOption:"));
    auto ok = makeButton(NSMakeRect(320, 12, 82, 32), "OK", alert, "hitOK:", "\r");
    auto cancel = makeButton(NSMakeRect(238, 12, 82, 32), "Cancel", alert, "hitCancel:", "\x1b");
    auto other = makeButton(NSMakeRect(100, 12, 82, 32), "Other", alert, "hitOther:", nullptr);
    for (const Ref<NSView> &v : {Ref<NSView>(icon), Ref<NSView>(title), Ref<NSView>(message), Ref<NSView>(checkbox),
                                 Ref<NSView>(ok), Ref<NSView>(cancel), Ref<NSView>(other)})
        content->addSubview(v);
    // The icon and the texts keep to the top edge as the window grows to fit
    // the texts (or shrinks without the check box); the check box and the
    // buttons keep to the bottom edge.
    for (NSView *v : {static_cast<NSView *>(icon.get()), static_cast<NSView *>(title.get()), static_cast<NSView *>(message.get())})
        v->setAutoresizingMask(NSViewMinYMargin);
    alert->mAlertWindow = window.get();
    alert->mIcon = icon.get();
    alert->mTitle = title.get();
    alert->mMessage = message.get();
    alert->mOptionCheckbox = checkbox.get();
    alert->mOKButton = ok.get();
    alert->mCancelButton = cancel.get();
    alert->mOtherButton = other.get();
    topLevel->addObject(window);
    return true;
}
}  // namespace

// ---- OptionAlert

KR_DEFINE_CLASS(OptionAlert, NSObject)
KR_METHODS(OptionAlert) {
    cls.addMethod("hitOK:", &OptionAlert::hitOK);
    cls.addMethod("hitCancel:", &OptionAlert::hitCancel);
    cls.addMethod("hitOther:", &OptionAlert::hitOther);
    cls.addMethod("hitOption:", &OptionAlert::hitOption);
}

OptionAlert::~OptionAlert() {
    if (mAlertWindow && mAlertWindow->isVisible()) mAlertWindow->orderOut(nullptr);
}

Ref<OptionAlert> OptionAlert::beginOptionAlertInWindow(NSWindow *window, const Ref<NSString> &title,
                                                       const Ref<NSString> &message, const Ref<NSString> &option,
                                                       const Ref<NSString> &okButton,
                                                       const Ref<NSString> &cancelButton, NSObject *modalDelegate,
                                                       SEL didEndSelector, const id &contextInfo,
                                                       const Ref<NSString> &nibName) {
    return beginOptionAlertInWindow(window, title, message, option, false, okButton, cancelButton, nullptr, 1,
                                    modalDelegate, didEndSelector, contextInfo, nibName);
}

Ref<OptionAlert> OptionAlert::beginOptionAlertInWindow(NSWindow *window, const Ref<NSString> &title,
                                                       const Ref<NSString> &message, const Ref<NSString> &option,
                                                       bool optionDefault, const Ref<NSString> &okButton,
                                                       const Ref<NSString> &cancelButton, NSObject *modalDelegate,
                                                       SEL didEndSelector, const id &contextInfo,
                                                       const Ref<NSString> &nibName) {
    return beginOptionAlertInWindow(window, title, message, option, optionDefault, okButton, cancelButton, nullptr, 1,
                                    modalDelegate, didEndSelector, contextInfo, nibName);
}

Ref<OptionAlert> OptionAlert::beginOptionAlertInWindow(NSWindow *window, const Ref<NSString> &title,
                                                       const Ref<NSString> &message, const Ref<NSString> &option,
                                                       bool optionDefault, const Ref<NSString> &okButton,
                                                       const Ref<NSString> &cancelButton,
                                                       const Ref<NSString> &otherButton, int defaultReturn,
                                                       NSObject *modalDelegate, SEL didEndSelector,
                                                       const id &contextInfo, const Ref<NSString> &nibName) {
    auto alert = makeRef<OptionAlert>();
    alert->initInWindow(window, title, message, option, optionDefault, okButton, cancelButton, otherButton,
                        defaultReturn, modalDelegate, didEndSelector, contextInfo, nibName);
    return alert;
}

bool OptionAlert::_ensureNib(const Ref<NSString> &name) {
    if (mAlertWindow) return true;
    mOptionAlertNibObjects = NSMutableArray::array();
    Ref<NSString> file = name ? name : "OptionAlert.nib"_ns;
    if (file->hasSuffix(".nib"_ns)) file = file->substringToIndex(file->length() - 4);
    return buildOptionAlertLayout(this, file->UTF8String(), mOptionAlertNibObjects.get());
}

void OptionAlert::initInWindow(NSWindow *window, const Ref<NSString> &title, const Ref<NSString> &message,
                               const Ref<NSString> &option, bool optionDefault, const Ref<NSString> &okButton,
                               const Ref<NSString> &cancelButton, const Ref<NSString> &otherButton, int defaultReturn,
                               NSObject *modalDelegate, SEL didEndSelector, const id &contextInfo,
                               const Ref<NSString> &nibName) {
    if (!_ensureNib(nibName)) {
        NSLog("The alert layout %@ is missing", nibName ? nibName : "OptionAlert.nib"_ns);
        return;
    }
    Ref<NSFont> f = NSFont::systemFontOfSize(fontSizeForControlSize(mOKButton->buttonCell()->controlSize()));
    NSRect ok = mOKButton->frame(), cancel = mCancelButton ? mCancelButton->frame() : NSZeroRect;
    NSRect other = mOtherButton ? mOtherButton->frame() : NSZeroRect;
    CGFloat okRight = NSMaxX(ok);
    auto widthFor = [&](const Ref<NSString> &t, NSRect nib) { return t ? std::max(nib.size.width, titleWidth(t, f) + kButtonPadding) : 0; };
    CGFloat okWidth = widthFor(okButton, ok), cancelWidth = widthFor(cancelButton, cancel);
    CGFloat otherWidth = mOtherButton ? widthFor(otherButton, other) : 0;
    if (!cancelButton && mCancelButton) {
        mCancelButton->removeFromSuperview();
        mCancelButton = nullptr;
    }
    CGFloat growth = other.origin.x + otherWidth + kButtonGap + cancelWidth + okWidth - okRight;
    CGFloat widthGrowth = growth > 1.1920929e-7 ? growth : 0;
    if (mOtherButton) {
        if (otherButton) {
            mOtherButton->setFrame(NSMakeRect(other.origin.x, other.origin.y, otherWidth, other.size.height));
            mOtherButton->setTitle(otherButton);
        } else {
            mOtherButton->setHidden(true);
        }
    }
    if (mCancelButton) {
        mCancelButton->setFrame(NSMakeRect(okRight - (okWidth + cancelWidth), cancel.origin.y, cancelWidth, cancel.size.height));
        mCancelButton->setTitle(cancelButton);
    }
    if (okButton) {
        mOKButton->setFrame(NSMakeRect(okRight - okWidth, ok.origin.y, okWidth, ok.size.height));
        mOKButton->setTitle(okButton);
    }
    auto place = [](NSTextField *field, const Ref<NSString> &text, CGFloat above) {
        NSRect r = field->frame();
        CGFloat needed = neededHeight(field, text);
        field->setFrame(KRFloorRect(NSMakeRect(r.origin.x, r.origin.y + r.size.height - needed - above, r.size.width, needed)));
        field->setStringValue(text);
        return needed - r.size.height;
    };
    CGFloat titleGrowth = place(mTitle, title ? title : ""_ns, 0);
    CGFloat total = titleGrowth + place(mMessage, message ? message : ""_ns, titleGrowth);
    if (option) {
        mOptionCheckbox->setTitle(option);
        mOptionCheckbox->setState(optionDefault ? NSOnState : NSOffState);
    } else {
        mOptionCheckbox->setHidden(true);
        total -= kCheckboxGap + mOptionCheckbox->frame().size.height;
    }
    mContextInfo = contextInfo;
    NSRect frame = mAlertWindow->frame();
    mAlertWindow->contentView()->setNeedsDisplay(true);
    mAlertWindow->setFrame(NSMakeRect(frame.origin.x, frame.origin.y - total, frame.size.width + widthGrowth,
                                      frame.size.height + total), true, true);
    if (defaultReturn == -2 && mCancelButton) {
        mOKButton->setKeyEquivalent(""_ns);
        mCancelButton->setKeyEquivalent("\r"_ns);
    }
    mModalDelegate = modalDelegate;
    mDidEnd = modalDelegate ? didEndSelector : SEL("_optionAlertDidEnd:returnCode:contextInfo:");
    mSelfWhileUp = Ref<OptionAlert>(this);  // alive until the did-end has been delivered
    if (window) NSApplication::sharedApplication()->beginSheet(mAlertWindow, window, this, mDidEnd, this);
}

void OptionAlert::modalDidEnd(SEL, NSObject *sheet, NSInteger returnCode, void *) {
    Ref<OptionAlert> keep = mSelfWhileUp;
    mSelfWhileUp = nullptr;
    if (NSObject *delegate = mModalDelegate.get())
        KRSendDidEnd(delegate, mDidEnd, sheet, returnCode, this);
    else
        close();  // its own delegate: the alert goes with the sheet
}

bool OptionAlert::option() const {
    return mOptionCheckbox && !mOptionCheckbox->isHidden() && mOptionCheckbox->state() == NSOnState;
}

void OptionAlert::close() {
    if (mAlertWindow) mAlertWindow->orderOut(nullptr);
}

void OptionAlert::endWith(NSInteger code) {
    if (mAlertWindow) NSApplication::sharedApplication()->endSheet(mAlertWindow, code);
}

void OptionAlert::hitOK(const id &) { endWith(1); }
void OptionAlert::hitCancel(const id &) { endWith(0); }
void OptionAlert::hitOther(const id &) { endWith(-1); }

// ---- SXAlertController

KR_DEFINE_CLASS(SXAlertController, NSWindowController)
KR_METHODS(SXAlertController) {
    cls.addMethod("defaultAction:", &SXAlertController::defaultAction);
    cls.addMethod("alternateAction:", &SXAlertController::alternateAction);
    cls.addMethod("otherAction:", &SXAlertController::otherAction);
}

Ref<SXAlertController> SXAlertController::initWithTitle(const Ref<NSString> &title,
                                                        const Ref<NSAttributedString> &message,
                                                        const Ref<NSString> &defaultButtonTitle,
                                                        const Ref<NSString> &alternateButtonTitle,
                                                        const Ref<NSString> &otherButtonTitle, const id &delegate) {
    auto controller = makeRef<SXAlertController>();
    controller->mTitle = title;
    controller->mMessage = message;
    controller->mDefaultButtonTitle = defaultButtonTitle;
    controller->mAlternateButtonTitle = alternateButtonTitle;
    controller->mOtherButtonTitle = otherButtonTitle;
    controller->mDelegate = delegate;
    return controller;
}

Ref<SXAlertController> SXAlertController::showSheetForWindow(NSWindow *window, const Ref<NSString> &title,
                                                             const Ref<NSAttributedString> &message,
                                                             const Ref<NSString> &defaultButtonTitle,
                                                             const Ref<NSString> &alternateButtonTitle,
                                                             const Ref<NSString> &otherButtonTitle, const id &delegate) {
    auto controller = initWithTitle(title, message, defaultButtonTitle, alternateButtonTitle, otherButtonTitle, delegate);
    controller->showSheetForWindow(window);
    return controller;
}

void SXAlertController::loadWindow() {
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 400, 150), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    NSView *content = window->contentView();
    auto title = makeLabel(NSMakeRect(20, 110, 360, 17), 13, true);
    auto message = makeLabel(NSMakeRect(20, 60, 360, 40), 11, false);
    auto def = makeButton(NSMakeRect(298, 12, 82, 32), "OK", this, "defaultAction:", "\r");
    auto alt = makeButton(NSMakeRect(216, 12, 82, 32), "Cancel", this, "alternateAction:", "\x1b");
    auto other = makeButton(NSMakeRect(20, 12, 82, 32), "Other", this, "otherAction:", nullptr);
    for (const Ref<NSView> &v : {Ref<NSView>(title), Ref<NSView>(message), Ref<NSView>(def), Ref<NSView>(alt), Ref<NSView>(other)})
        content->addSubview(v);
    mTitleText = title.get();
    mMessageText = message.get();
    mDefaultButton = def.get();
    mAlternateButton = alt.get();
    mOtherButton = other.get();
    setWindow(window.get());
    awakeFromNib();
}

void SXAlertController::awakeFromNib() {
    if (mTitle) mTitleText->setStringValue(mTitle);
    if (mMessage) mMessageText->setStringValue(mMessage->string());  // the kit's fields show plain text
    if (mDefaultButtonTitle) mDefaultButton->setTitle(mDefaultButtonTitle);
    if (mAlternateButtonTitle) mAlternateButton->setTitle(mAlternateButtonTitle);
    else mAlternateButton->setHidden(true);
    if (mOtherButtonTitle) mOtherButton->setTitle(mOtherButtonTitle);
    else mOtherButton->setHidden(true);
}

void SXAlertController::showSheetForWindow(NSWindow *window) {
    NSWindow *sheet = this->window();
    if (!sheet || !window) return;
    mSelfWhileUp = Ref<SXAlertController>(this);
    NSApplication::sharedApplication()->beginSheet(sheet, window, this, SEL("pSheetDidEnd:returnCode:contextInfo:"), nullptr);
}

void SXAlertController::defaultAction(const id &) { NSApplication::sharedApplication()->endSheet(window(), 0); }
void SXAlertController::alternateAction(const id &) { NSApplication::sharedApplication()->endSheet(window(), 1); }
void SXAlertController::otherAction(const id &) { NSApplication::sharedApplication()->endSheet(window(), 2); }

void SXAlertController::modalDidEnd(SEL, NSObject *, NSInteger returnCode, void *) {
    Ref<SXAlertController> keep = mSelfWhileUp;
    mSelfWhileUp = nullptr;
    if (window()) window()->orderOut(nullptr);
    if (auto *delegate = dynamic_cast<SXAlertDelegate *>(mDelegate.get()))
        delegate->alertDidEnd(this, static_cast<int>(returnCode));
}

Ref<NSAttributedString> SXAlertController::attributedStringForMessage(const Ref<NSString> &text) {
    return NSAttributedString::attributedStringWithString(
        text ? text : ""_ns, NSDictionary::dictionaryWithObjectsAndKeys(NSFont::systemFontOfSize(11), NSFontAttributeName,
                                                                         NSColor::blackColor(), NSForegroundColorAttributeName));
}

Ref<NSAttributedString> SXAlertController::attributedStringForURL(const Ref<NSString> &url) {
    auto attributes = NSMutableDictionary::dictionary();
    if (Ref<NSURL> link = url ? NSURL::URLWithString(url) : nullptr) attributes->setObject(link, NSLinkAttributeName);
    attributes->setObject(NSColor::blueColor(), NSForegroundColorAttributeName);
    attributes->setObject(NSNumber::numberWithInt(1), NSUnderlineStyleAttributeName);
    attributes->setObject(NSCursor::pointingHandCursor(), NSCursorAttributeName);
    attributes->setObject(NSFont::systemFontOfSize(11), NSFontAttributeName);
    return NSAttributedString::attributedStringWithString(url ? url : ""_ns, attributes);
}
