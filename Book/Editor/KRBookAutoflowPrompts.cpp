// The editor's autoflow prompts, part of its layout: the book and calendar
// sheets that ask whether to add the unplaced photos at the end or lay all
// photos out again, each with a "do not ask again" box. The book at-end
// sheet also shows the "nothing to autoflow" message and information prompts.
// Beside them the autoflow switch, titled, between its "off" and "on" labels.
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
// A titled prompt: the title above a shorter message.
constexpr NSRect kTitleFrame{{100, 120}, {300, 18}};
constexpr NSRect kTitledMessageFrame{{100, 74}, {300, 42}};
// The autoflow switch.
constexpr NSRect kAutoflowControlsFrame{{0, 0}, {150, 40}};
constexpr NSRect kAutoflowTitleFrame{{0, 22}, {150, 16}};
constexpr NSRect kAutoflowOffFrame{{0, 2}, {40, 16}};
constexpr NSRect kAutoflowSwitchFrame{{46, 0}, {22, 20}};
constexpr NSRect kAutoflowOnFrame{{74, 2}, {40, 16}};

// The texts of one prompt: its message, the check box's title, the OK
// button's title and its title (none for an untitled prompt).
struct PromptTexts {
    const char *message, *checkbox, *ok, *title;
};
constexpr PromptTexts kAtEndTexts{"BKAutoflowAtEndPrompt", "BKDoNotAskAgain", "BKAutoflowAtEndOK", nullptr};
constexpr PromptTexts kCalendarAtEndTexts{"CALAutoflowAtEndPrompt", "BKDoNotAskAgain", "BKAutoflowAtEndOK", nullptr};
constexpr PromptTexts kRelayoutTexts{"BKAutoflowRelayoutPrompt", "BKDoNotAskAgain", "BKAutoflowRelayoutOK",
                                     "BKAutoflowRelayoutTitle"};
constexpr PromptTexts kCalendarRelayoutTexts{"CALAutoflowRelayoutPrompt", "BKDoNotAskAgain", "BKAutoflowRelayoutOK",
                                             nullptr};

// The controls of one prompt as made.
struct Prompt {
    Ref<NSPanel> panel;
    Ref<NSTextField> title, message;
    Ref<NSButton> checkbox, ok, cancel;
};

Ref<NSTextField> label(const char *key, NSRect frame, NSView *parent)
{
    Ref<NSTextField> field = NSTextField::labelWithString(KRBookLocalized(key));
    field->setFrame(frame);
    parent->addSubview(field);
    return field;
}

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
    if (texts.title) p.title = label(texts.title, kTitleFrame, content);
    p.message = label(texts.message, texts.title ? kTitledMessageFrame : kMessageFrame, content);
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
    owner->mAutoflowRelayoutCancel = relayout.cancel;
    owner->mAutoflowRelayoutTitle = relayout.title;
    owner->mAutoflowRelayoutMessage = relayout.message;
    Prompt calendarRelayout = makePrompt(kCalendarRelayoutTexts, owner, "handleCalendarAutoflowRelayoutPrompt:");
    owner->mCalendarAutoflowRelayoutPrompt = calendarRelayout.panel;
    owner->mCalAutoflowRelayoutCheckbox = calendarRelayout.checkbox;

    owner->mAutoflowControls = makeRef<NSView>(kAutoflowControlsFrame);
    NSView *controls = owner->mAutoflowControls.get();
    owner->mAutoflowTitle = label("BKAutoflowSwitchTitle", kAutoflowTitleFrame, controls);
    owner->mAutoflowOffLabel = label("BKAutoflowOff", kAutoflowOffFrame, controls);
    owner->mAutoflowOnLabel = label("BKAutoflowOn", kAutoflowOnFrame, controls);
    owner->mAutoflowSwitch = makeRef<NSButton>(kAutoflowSwitchFrame);
    owner->mAutoflowSwitch->setButtonType(NSSwitchButton);
    owner->mAutoflowSwitch->setTitle(""_ns);
    owner->mAutoflowSwitch->setTarget(owner);
    owner->mAutoflowSwitch->setAction(SEL("autoflowState:"));
    controls->addSubview(owner->mAutoflowSwitch);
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
