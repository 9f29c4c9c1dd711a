// The editor's autoflow prompts, part of its layout: the book and calendar
// sheets that ask whether to add the unplaced photos at the end or lay all
// photos out again, each with a "do not ask again" box. The book at-end
// sheet also shows the "nothing to autoflow" message and information prompts.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/KRBookStrings.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/Graphics/NSImage.h"

namespace {

constexpr NSRect kPromptFrame{{0, 0}, {420, 150}};
constexpr NSRect kIconFrame{{20, 70}, {64, 64}};
constexpr NSRect kMessageFrame{{100, 78}, {300, 56}};
constexpr NSRect kCheckboxFrame{{100, 48}, {300, 20}};
constexpr NSRect kOKFrame{{310, 12}, {96, 28}};
constexpr NSRect kCancelFrame{{206, 12}, {96, 28}};

// The texts of one prompt: its message, the check box's title, the OK button's title.
struct PromptTexts {
    const char *message, *checkbox, *ok;
};
constexpr PromptTexts kAtEndTexts{"BKAutoflowAtEndPrompt", "BKDoNotAskAgain", "BKAutoflowAtEndOK"};
constexpr PromptTexts kCalendarAtEndTexts{"CALAutoflowAtEndPrompt", "BKDoNotAskAgain", "BKAutoflowAtEndOK"};
constexpr PromptTexts kRelayoutTexts{"BKAutoflowRelayoutPrompt", "BKDoNotAskAgain", "BKAutoflowRelayoutOK"};
constexpr PromptTexts kCalendarRelayoutTexts{"CALAutoflowRelayoutPrompt", "BKDoNotAskAgain", "BKAutoflowRelayoutOK"};

// The controls of one prompt as made.
struct Prompt {
    Ref<NSPanel> panel;
    Ref<NSTextField> message;
    Ref<NSButton> checkbox, ok, cancel;
};

Ref<NSButton> pushButton(NSRect frame, const Ref<NSString> &title, NSObject *target, const char *action)
{
    auto button = makeRef<NSButton>(frame);
    button->setBezelStyle(NSRoundedBezelStyle);
    button->setTitle(title);
    button->setTarget(target);
    button->setAction(SEL(action));
    return button;
}

Prompt makePrompt(const PromptTexts &texts, NSObject *target, const char *action)
{
    Prompt p;
    p.panel = makeRef<NSPanel>(kPromptFrame, NSTitledWindowMask, NSBackingStoreBuffered, true);
    p.panel->setReleasedWhenClosed(false);
    NSView *content = p.panel->contentView();
    auto icon = makeRef<NSImageView>(kIconFrame);
    icon->setImage(NSImage::imageNamed("NSApplicationIcon"_ns));
    content->addSubview(icon);
    p.message = NSTextField::labelWithString(KRBookLocalized(texts.message));
    p.message->setFrame(kMessageFrame);
    content->addSubview(p.message);
    p.checkbox = makeRef<NSButton>(kCheckboxFrame);
    p.checkbox->setButtonType(NSSwitchButton);
    p.checkbox->setTitle(KRBookLocalized(texts.checkbox));
    content->addSubview(p.checkbox);
    p.ok = pushButton(kOKFrame, KRBookLocalized(texts.ok), target, action);
    p.ok->setKeyEquivalent("\r"_ns);
    content->addSubview(p.ok);
    p.cancel = pushButton(kCancelFrame, KRBookLocalized("Cancel"), target, action);
    content->addSubview(p.cancel);
    return p;
}

}  // namespace

void KRBuildAutoflowPrompts(KRBookController *owner)
{
    Prompt atEnd = makePrompt(kAtEndTexts, owner, "handleAutoflowAtEndPrompt:");
    owner->mAutoflowAtEndPrompt = atEnd.panel;
    owner->mAutoflowAtEndText = atEnd.message;
    owner->mAutoflowAtEndCheckbox = atEnd.checkbox;
    owner->mAutoflowAtEndOK = atEnd.ok;
    owner->mAutoflowAtEndCancel = atEnd.cancel;
    Prompt calendarAtEnd = makePrompt(kCalendarAtEndTexts, owner, "handleCalendarAutoflowAtEndPrompt:");
    owner->mCalendarAutoflowAtEndPrompt = calendarAtEnd.panel;
    owner->mCalAutoflowAtEndCheckbox = calendarAtEnd.checkbox;
    owner->mCalAutoflowAtEndOK = calendarAtEnd.ok;
    Prompt relayout = makePrompt(kRelayoutTexts, owner, "handleAutoflowRelayoutPrompt:");
    owner->mAutoflowRelayoutPrompt = relayout.panel;
    owner->mAutoflowRelayoutCheckbox = relayout.checkbox;
    owner->mAutoflowRelayoutOK = relayout.ok;
    Prompt calendarRelayout = makePrompt(kCalendarRelayoutTexts, owner, "handleCalendarAutoflowRelayoutPrompt:");
    owner->mCalendarAutoflowRelayoutPrompt = calendarRelayout.panel;
    owner->mCalAutoflowRelayoutCheckbox = calendarRelayout.checkbox;
}

NSPanel *KRBookController::autoflowAtEndPrompt()
{
    if (!mAutoflowAtEndPrompt) KRBuildAutoflowPrompts(this);
    return mAutoflowAtEndPrompt.get();
}

NSPanel *KRBookController::autoflowRelayoutPrompt()
{
    autoflowAtEndPrompt();
    return mAutoflowRelayoutPrompt.get();
}

NSPanel *KRBookController::calendarAutoflowRelayoutPrompt()
{
    autoflowAtEndPrompt();
    return mCalendarAutoflowRelayoutPrompt.get();
}

NSView *KRBookController::promptIcon(NSWindow *panel)
{
    Ref<NSArray> children = panel->contentView()->subviews();
    for (NSUInteger i = 0; i < children->count(); ++i)
        if (auto *icon = kr_cast<NSImageView>(children->objectAtIndex(i).get())) return icon;
    return nullptr;
}
