#include "People/overlay/KRDefinePeopleToolbarView.h"

#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "ui/controls/EtchedText.h"
#include "ui/hud/drawing/KRStretchableImage.h"
#include "Utils/StringUtil.h"

KR_DEFINE_CLASS(KRDefinePeopleToolbarView, NSView)

KR_METHODS(KRDefinePeopleToolbarView) {
    cls.addMethod("addPerson:", &KRDefinePeopleToolbarView::addPerson);
    cls.addMethod("done:", &KRDefinePeopleToolbarView::done);
    cls.addMethod("next:", &KRDefinePeopleToolbarView::next);
    cls.addMethod("previous:", &KRDefinePeopleToolbarView::previous);
}

namespace {

Ref<NSString> text(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

Ref<NSImage> art(const char *name) { return NSImage::imageNamed(NSString::stringWithUTF8String(name)); }

}  // namespace

KRDefinePeopleToolbarView::KRDefinePeopleToolbarView(NSRect frame) : NSView(frame)
{
    background = makeRef<KRStretchableImage>("person-toolbar-background"_ns);
}

KRDefinePeopleToolbarView::~KRDefinePeopleToolbarView() = default;

void KRDefinePeopleToolbarView::awakeFromNib()
{
    if (!infoText)
        return;
    infoText->setShadow(0.1f);
    Ref<NSFont> font = NSFont::fontWithName("Lucida Grande Bold"_ns, 11.0);
    Ref<NSMutableParagraphStyle> style = NSMutableParagraphStyle::paragraphStyle();
    style->setAlignment(NSCenterTextAlignment);
    Ref<NSAttributedString> string = NSAttributedString::attributedStringWithString(
        text("DefinePersonInfo"),
        NSDictionary::dictionaryWithObjectsAndKeys(id(font), id(NSFontAttributeName), id(style),
                                                   id(NSParagraphStyleAttributeName), id(NSColor::whiteColor()),
                                                   id(NSForegroundColorAttributeName)));
    originalInfoFrame = infoText->frame();
    infoSize = string->size();
    infoText->setFont(font);
    infoText->setAlignment(NSCenterTextAlignment);
    infoText->setTextColor(NSColor::whiteColor());
    infoText->setStringValue(string->string());
}

void KRDefinePeopleToolbarView::drawRect(NSRect)
{
    if (background)
        background->drawInRect(bounds());
}

void KRDefinePeopleToolbarView::resizeSubviewsWithOldSize(NSSize oldSize)
{
    NSView::resizeSubviewsWithOldSize(oldSize);
    if (!infoText)
        return;
    NSRect frame = infoText->frame();
    const CGFloat y = infoSize.width > frame.size.width ? originalInfoFrame.origin.y + 3.0
                                                        : originalInfoFrame.origin.y - 3.0;
    if (frame.origin.y != y) {
        frame.origin.y = y;
        infoText->setFrame(frame);
    }
}

void KRDefinePeopleToolbarView::addPerson(const id &sender)
{
    if (_delegate)
        _delegate->definePeopleToolbarAddPerson(this, sender);
}

void KRDefinePeopleToolbarView::done(const id &sender)
{
    if (_delegate)
        _delegate->definePeopleToolbarDone(this, sender);
}

void KRDefinePeopleToolbarView::next(const id &sender)
{
    if (_delegate)
        _delegate->definePeopleToolbarNext(this, sender);
}

void KRDefinePeopleToolbarView::previous(const id &sender)
{
    if (_delegate)
        _delegate->definePeopleToolbarPrevious(this, sender);
}

void KRDefinePeopleToolbarView::enableAddButton(bool flag)
{
    if (addPersonButton)
        addPersonButton->setEnabled(flag);
}

void KRDefinePeopleToolbarView::enableNextAndPrev(bool flag)
{
    if (previousButton) {
        previousButton->setImage(art(flag ? "tools-carvedPreviousButton-N" : "tools-carvedPreviousButton-D"));
        previousButton->setEnabled(flag);
    }
    if (nextButton) {
        nextButton->setImage(art(flag ? "tools-carvedNextButton-N" : "tools-carvedNextButton-D"));
        nextButton->setEnabled(flag);
    }
}

void KRDefinePeopleToolbarView::enableAddMode(bool flag)
{
    if (flag != _addModeActive) {
        if (addPersonButton)
            addPersonButton->setTitle(text(flag ? "CancelAddButtonTitle" : "AddPersonButtonTitle"));
        setInfoString(text(flag ? "AddPersonInfo" : "DefinePersonInfo"));
    }
    _addModeActive = flag;
}

void KRDefinePeopleToolbarView::setInfoString(const Ref<NSString> &string)
{
    if (infoText)
        infoText->setStringValue(string);
}

// -- The layout "DefinePeopleToolbar" ----------------------------------------------------------------

namespace {

constexpr NSRect kToolbarFrame{{0, 0}, {600, 40}};

Ref<NSButton> button(KRDefinePeopleToolbarView *toolbar, NSRect frame, const char *title, const char *action,
                     unsigned mask)
{
    auto made = makeRef<NSButton>(frame);
    if (title)
        made->setTitle(text(title));
    made->setTarget(toolbar);
    made->setAction(SEL(action));
    made->setAutoresizingMask(mask);
    toolbar->addSubview(made);
    return made;
}

}  // namespace

Ref<KRDefinePeopleToolbarView> KRBuildDefinePeopleToolbar(KRDefinePeopleToolbarDelegate *owner)
{
    auto toolbar = makeRef<KRDefinePeopleToolbarView>(kToolbarFrame);
    toolbar->setAutoresizesSubviews(true);
    // The add button at the left; the text takes the width up to the
    // stepping buttons, which stay beside Done at the right.
    toolbar->addPersonButton = button(toolbar.get(), NSMakeRect(10, 8, 140, 24), "AddPersonButtonTitle", "addPerson:",
                                      NSViewMaxXMargin);
    toolbar->previousButton = button(toolbar.get(), NSMakeRect(410, 8, 40, 24), nullptr, "previous:", NSViewMinXMargin);
    toolbar->nextButton = button(toolbar.get(), NSMakeRect(455, 8, 40, 24), nullptr, "next:", NSViewMinXMargin);
    toolbar->doneButton = button(toolbar.get(), NSMakeRect(510, 8, 80, 24), "PeopleDoneButtonTitle", "done:",
                                 NSViewMinXMargin);
    toolbar->infoText = makeRef<EtchedText>(NSMakeRect(160, 12, 240, 16));
    toolbar->infoText->setAutoresizingMask(NSViewWidthSizable);
    toolbar->addSubview(toolbar->infoText);
    toolbar->setDelegate(owner);
    toolbar->awakeFromNib();
    return toolbar;
}
