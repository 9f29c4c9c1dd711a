// The settings panels of the open project: books, cards, cut sheets and
// contact sheets (calendars have their own, KRBookCalendarSettings.cpp).
// Each panel stacks one editor row per visible text style of the theme and
// grows or shrinks for them keeping its top edge; its check boxes show the
// project's switches and, on OK, only what changed is written.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/KRBookStrings.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "Album/AlbumKinds.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/NSUndoManager.h"

#include <algorithm>

KR_METHODS(KRBookController)
{
    cls.addMethod("changeSettings:", &KRBookController::changeSettings);
    cls.addMethod("handleSettingsChange:", &KRBookController::handleSettingsChange);
    cls.addMethod("handleCardSettingsChange:", &KRBookController::handleCardSettingsChange);
    cls.addMethod("cancelSettingsChange:", &KRBookController::cancelSettingsChange);
    cls.addMethod("cancelCardSettingsChange:", &KRBookController::cancelCardSettingsChange);
    cls.addMethod("restoreSettings:", &KRBookController::restoreSettings);
    cls.addMethod("restoreCardSettings:", &KRBookController::restoreCardSettings);
    cls.addMethod("handleCutSheetSettingsChange:", &KRBookController::handleCutSheetSettingsChange);
    cls.addMethod("cancelCutSheetSettingsChange:", &KRBookController::cancelCutSheetSettingsChange);
    cls.addMethod("restoreCutSheetSettings:", &KRBookController::restoreCutSheetSettings);
    cls.addMethod("restoreContactSheetSettings:", &KRBookController::restoreContactSheetSettings);
}

namespace {

bool sCutSheetAutoflowSetting = true;

constexpr CGFloat kStyleRowHeight = 26;
constexpr int kMaxBookRows = 10;
constexpr CGFloat kScrollSlack = 10;

constexpr NSRect kPanelFrame{{0, 0}, {460, 220}};
constexpr NSSize kPanelMinSize{460, 160};
constexpr NSRect kStylesFrame{{20, 130}, {420, 10}};
constexpr NSRect kRestoreFrame{{20, 12}, {130, 28}};
constexpr NSRect kCancelFrame{{244, 12}, {96, 28}};
constexpr NSRect kOKFrame{{344, 12}, {96, 28}};

// Photo layouts the cut-sheet panel offers (the album's photo layout values).
constexpr struct {
    int tag;
    const char *title;
} kPhotoLayouts[] = {{0, "CSPhotoLayoutOnePerPage"}, {1, "CSPhotoLayoutMultiple"}, {2, "CSPhotoLayoutRepeated"}};

// The contact-sheet check boxes in the order of the project's linked-text settings.
using ButtonField = Ref<NSButton> KRBookController::*;

struct Check {
    const char *title;
    NSRect frame;
};

Ref<NSButton> checkbox(NSView *parent, const Check &check)
{
    auto box = makeRef<NSButton>(check.frame);
    box->setButtonType(NSSwitchButton);
    box->setTitle(KRBookLocalized(check.title));
    box->setAutoresizingMask(NSViewMaxYMargin);
    parent->addSubview(box);
    return box;
}

Ref<NSButton> button(NSView *parent, NSRect frame, const char *title, NSObject *target, const char *action)
{
    auto b = makeRef<NSButton>(frame);
    b->setBezelStyle(NSRoundedBezelStyle);
    b->setTitle(KRBookLocalized(title));
    b->setTarget(target);
    b->setAction(SEL(action));
    parent->addSubview(b);
    return b;
}

Ref<NSPanel> panel(NSSize minSize = kPanelMinSize)
{
    auto p = makeRef<NSPanel>(kPanelFrame, NSTitledWindowMask, NSBackingStoreBuffered, true);
    p->setReleasedWhenClosed(false);
    p->setMinSize(minSize);
    return p;
}

// A text-styles area that grows with its panel.
Ref<NSView> stylesArea(NSView *parent)
{
    auto area = makeRef<NSView>(kStylesFrame);
    area->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    parent->addSubview(area);
    return area;
}

// The book panel's area lies in a scroll view that grows with the panel.
Ref<NSView> scrolledStylesArea(NSView *parent)
{
    auto scroll = makeRef<NSScrollView>(kStylesFrame);
    scroll->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    scroll->setHasVerticalScroller(true);
    auto area = makeRef<NSView>(NSMakeRect(0, 0, kStylesFrame.size.width, kStylesFrame.size.height));
    scroll->setDocumentView(area);
    parent->addSubview(scroll);
    return area;
}

// The frame keeping its top edge with `delta` more height.
NSRect grownKeepingTop(NSRect frame, CGFloat delta)
{
    frame.origin.y -= delta;
    frame.size.height += delta;
    return frame;
}

// The visible styles of the theme, first name first.
std::vector<KRTextElementStyle *> visibleStyles(KRTemplate *theme)
{
    std::vector<KRTextElementStyle *> styles;
    Ref<NSArray> names = theme ? theme->visibleTextStyleNames() : nullptr;
    for (NSUInteger i = 0; names && i < names->count(); ++i)
        if (KRTextElementStyle *style = theme->textStyleWithName(kr_cast<NSString>(names->objectAtIndex(i))))
            styles.push_back(style);
    return styles;
}

NSInteger visibleStyleNameCount(KRTemplate *theme)
{
    Ref<NSArray> names = theme ? theme->visibleTextStyleNames() : nullptr;
    return names ? NSInteger(names->count()) : 0;
}

// The editor rows, last name at the bottom, each later one above the one before.
NSInteger stackStyleEditors(KRTemplate *theme, NSView *area, bool unsuppress)
{
    std::vector<KRTextElementStyle *> styles = visibleStyles(theme);
    NSView *previous = nullptr;
    for (auto it = styles.rbegin(); it != styles.rend(); ++it) {
        if (unsuppress) (*it)->setIsSuppressed(false);
        Ref<NSView> row = makeTextStyleEditorRow(*it);
        if (previous) {
            NSRect f = previous->frame();
            f.origin.y += f.size.height;
            row->setFrame(f);
            area->addSubview(row, NSWindowAbove, previous);
        } else {
            area->addSubview(row);
        }
        previous = row.get();
    }
    return NSInteger(styles.size());
}

void removeAllSubviews(NSView *view)
{
    Ref<NSArray> children = view->subviews();
    for (NSUInteger i = children->count(); i > 0; --i)
        static_cast<NSView *>(children->objectAtIndex(i - 1).get())->removeFromSuperview();
}

// Shrinks the panel back by `delta` keeping its top edge; the area (if given) follows when it did not by itself.
void shrinkPanel(NSPanel *p, NSView *area, CGFloat delta)
{
    const CGFloat areaHeight = area ? area->frame().size.height : 0;
    p->setFrame(grownKeepingTop(p->frame(), -delta), true);
    if (area && area->frame().size.height == areaHeight) {
        NSRect f = area->frame();
        f.size.height = areaHeight - delta;
        area->setFrame(f);
    }
}

void setState(NSButton *box, bool on)
{
    if (box) box->setState(on ? NSOnState : NSOffState);
}

bool isOn(NSButton *box) { return box && box->state() == NSOnState; }

}  // namespace

void KRBuildCalendarSettingsPanels(KRBookController *owner);

// ---- The panels' layout

void KRBuildSettingsPanels(KRBookController *owner)
{
    // Book: styles in a scroll view, four boxes, the double-sided one shared with the theme panel.
    owner->mBookSettingsPanel = panel();
    NSView *content = owner->mBookSettingsPanel->contentView();
    owner->mTextStylesView = scrolledStylesArea(content);
    owner->mShowCaptionsBox = checkbox(content, {"BKShowCaptions", {{20, 100}, {200, 20}}});
    owner->mShowPageNumbersBox = checkbox(content, {"BKShowPageNumbers", {{230, 100}, {200, 20}}});
    owner->mIncludeBrandingBox = checkbox(content, {"BKIncludeBranding", {{20, 76}, {200, 20}}});
    owner->mSoftProofingCheckbox = checkbox(content, {"BKSoftProofing", {{230, 76}, {200, 20}}});
    owner->placeDoubleSidedCheckbox(content, KRBookController::kSettingsDoubleSidedFrame);
    owner->mShowPageNumbers = owner->mShowPageNumbersBox.get();
    owner->mShowCaptions = owner->mShowCaptionsBox.get();
    owner->mIncludeBrandingCheckbox = owner->mIncludeBrandingBox.get();
    owner->mSettingsRestoreButton = button(content, kRestoreFrame, "BKRestoreSettings", owner, "restoreSettings:");
    owner->mSettingsCancelButton = button(content, kCancelFrame, "Cancel", owner, "cancelSettingsChange:");
    owner->mSettingsOKButton = button(content, kOKFrame, "OK", owner, "handleSettingsChange:");
    owner->mSettingsOKButton->setKeyEquivalent("\r"_ns);
    owner->mOriginalShowCaptionsTitle = owner->mShowCaptionsBox->title();
    // Made with the book panel and shown by none of the panels here.
    owner->mPageDesignPanel = panel();
    owner->mSettingsPreview = makeRef<NSImageView>(NSMakeRect(0, 0, 120, 90));
    owner->mTextStylePreview = makeRef<NSView>(NSMakeRect(0, 0, 400, kStyleRowHeight));
    owner->mCaptionContentMenu = makeRef<NSMenu>(""_ns);

    // Card: styles and the branding box.
    owner->mCardSettingsPanel = panel();
    content = owner->mCardSettingsPanel->contentView();
    owner->mCardTextStylesView = stylesArea(content);
    owner->mCardIncludeBrandingCheckbox = checkbox(content, {"BKIncludeBranding", {{20, 76}, {200, 20}}});
    owner->mCardSettingsRestoreButton =
        button(content, kRestoreFrame, "BKRestoreSettings", owner, "restoreCardSettings:");
    owner->mCardSettingsCancelButton = button(content, kCancelFrame, "Cancel", owner, "cancelCardSettingsChange:");
    owner->mCardSettingsOKButton = button(content, kOKFrame, "OK", owner, "handleCardSettingsChange:");
    owner->mCardSettingsOKButton->setKeyEquivalent("\r"_ns);

    // Cut sheet: styles, the photo layout and two boxes.
    owner->mCutSheetSettingsPanel = panel();
    content = owner->mCutSheetSettingsPanel->contentView();
    owner->mCutSheetTextStylesView = stylesArea(content);
    owner->mPhotoLayoutPopup = makeRef<NSPopUpButton>(NSMakeRect(20, 96, 240, 26), false);
    owner->mPhotoLayoutPopup->setAutoresizingMask(NSViewMaxYMargin);
    for (const auto &layout : kPhotoLayouts) {
        owner->mPhotoLayoutPopup->addItemWithTitle(KRBookLocalized(layout.title));
        owner->mPhotoLayoutPopup->lastItem()->setTag(layout.tag);
    }
    content->addSubview(owner->mPhotoLayoutPopup);
    owner->mCropMarksSetting = checkbox(content, {"CSCropMarks", {{20, 72}, {200, 20}}});
    owner->mCutSheetAutoflowSetting = checkbox(content, {"CSAutoflow", {{230, 72}, {200, 20}}});
    button(content, kRestoreFrame, "BKRestoreSettings", owner, "restoreCutSheetSettings:");
    button(content, kCancelFrame, "Cancel", owner, "cancelCutSheetSettingsChange:");
    button(content, kOKFrame, "OK", owner, "handleCutSheetSettingsChange:")->setKeyEquivalent("\r"_ns);

    // Contact sheet: styles and twelve boxes in two columns.
    owner->mContactSheetSettingsPanel = panel(NSMakeSize(460, 250));
    owner->mContactSheetSettingsPanel->setFrame(NSMakeRect(0, 0, 460, 300), false);
    content = owner->mContactSheetSettingsPanel->contentView();
    owner->mContactSheetTextStylesView = stylesArea(content);
    owner->mContactSheetTextStylesView->setFrame(NSMakeRect(20, 210, 420, 10));
    static constexpr struct {
        ButtonField field;
        const char *title;
    } kBoxes[] = {
        {&KRBookController::mContactSheetTitleSetting, "CSTitleSetting"},
        {&KRBookController::mContactSheetCommentsSetting, "CSCommentsSetting"},
        {&KRBookController::mContactSheetDateSetting, "CSDateSetting"},
        {&KRBookController::mContactSheetRatingSetting, "CSRatingSetting"},
        {&KRBookController::mContactSheetKeywordsSetting, "CSKeywordsSetting"},
        {&KRBookController::mContactSheetFilenameSetting, "CSFilenameSetting"},
        {&KRBookController::mContactSheetCameraSetting, "CSCameraSetting"},
        {&KRBookController::mContactSheetISOSetting, "CSISOSetting"},
        {&KRBookController::mContactSheetFlashSetting, "CSFlashSetting"},
        {&KRBookController::mContactSheetShutterSetting, "CSShutterSetting"},
        {&KRBookController::mContactSheetApertureSetting, "CSApertureSetting"},
        {&KRBookController::mContactSheetFocalLengthSetting, "CSFocalLengthSetting"},
    };
    for (int i = 0; i < 12; ++i) {
        const NSRect frame{{20 + 210 * CGFloat(i / 6), 180 - 22 * CGFloat(i % 6)}, {200, 20}};
        owner->*kBoxes[i].field = checkbox(content, {kBoxes[i].title, frame});
    }
    button(content, kRestoreFrame, "BKRestoreSettings", owner, "restoreContactSheetSettings:");
    button(content, kCancelFrame, "Cancel", owner, "cancelCutSheetSettingsChange:");
    button(content, kOKFrame, "OK", owner, "handleCutSheetSettingsChange:")->setKeyEquivalent("\r"_ns);
}

void KRBookController::settingsPanels()
{
    if (mBookSettingsPanel) return;
    KRBuildSettingsPanels(this);
    KRBuildCalendarSettingsPanels(this);
}

NSButton *KRBookController::contactSheetSetting(int which)
{
    settingsPanels();
    const ButtonField fields[] = {
        &KRBookController::mContactSheetTitleSetting,    &KRBookController::mContactSheetCommentsSetting,
        &KRBookController::mContactSheetDateSetting,     &KRBookController::mContactSheetRatingSetting,
        &KRBookController::mContactSheetKeywordsSetting, &KRBookController::mContactSheetFilenameSetting,
        &KRBookController::mContactSheetCameraSetting,   &KRBookController::mContactSheetISOSetting,
        &KRBookController::mContactSheetFlashSetting,    &KRBookController::mContactSheetShutterSetting,
        &KRBookController::mContactSheetApertureSetting, &KRBookController::mContactSheetFocalLengthSetting,
    };
    return which >= 0 && which < 12 ? (this->*fields[which]).get() : nullptr;
}

NSButton *KRBookController::settingsButton(int which)
{
    settingsPanels();
    const Ref<NSButton> *buttons[] = {&mSettingsRestoreButton, &mSettingsCancelButton, &mSettingsOKButton};
    return which >= 0 && which < 3 ? buttons[which]->get() : nullptr;
}

bool KRBookController::cutSheetAutoflowSetting() { return sCutSheetAutoflowSetting; }
void KRBookController::setCutSheetAutoflowSetting(bool flag) { sCutSheetAutoflowSetting = flag; }

// ---- Opening

void KRBookController::beginSettingsSheet(NSPanel *sheet, void (KRBookController::*completion)(NSWindow *, NSInteger))
{
    // The book view lies in the main view: its window is the main view's (asked without loading the layout).
    NSWindow *window = bookView() ? bookView()->window() : nullptr;
    if (!window && mainViewInstalled()) window = mainView()->window();
    if (!window) return;
    KRWeak<KRBookController> self(this);
    Ref<NSPanel> held(sheet);
    NSApp->beginSheet(sheet, window, [self, completion, held](NSInteger returnCode) {
        if (Ref<KRBookController> editor = self.strong()) ((*editor).*completion)(held.get(), returnCode);
    });
}

void KRBookController::changeSettings(const id &)
{
    KRBook *project = book();
    KRTemplate *theme = bookTemplate();
    if (!project) return;
    settingsPanels();
    if (project->isCalendarProduct()) {
        _configureCalendarSettingsPanel();
        beginSettingsSheet(calendarSettingsSheet(), &KRBookController::_changeCalendarSettingsCompleted);
    } else if (project->isCutSheetProduct() && theme && theme->isContactSheet()) {
        _configureCutSheetSettingsPanel();
        for (int i = 0; i < 12; ++i) setState(contactSheetSetting(i), project->linkedTextPref(i));
        beginSettingsSheet(mContactSheetSettingsPanel.get(), &KRBookController::_changeContactSheetSettingsCompleted);
    } else if (project->isCutSheetProduct()) {
        _configureCutSheetSettingsPanel();
        showPhotoLayoutChoice();
        setState(mCutSheetAutoflowSetting.get(), sCutSheetAutoflowSetting);
        setState(mCropMarksSetting.get(), project->cropMarksEnabled());
        beginSettingsSheet(mCutSheetSettingsPanel.get(), &KRBookController::_changeCutSheetSettingsCompleted);
    } else if (project->isBookProduct()) {
        _configureSettingsPanel();
        setState(mIncludeBrandingCheckbox, project->includeZentaBrandingOnPage(nullptr));
        setState(mShowPageNumbers, project->printsPageNumbers());
        setState(mShowCaptions, project->showsCaptions());
        // Shown as the project has it, so that OK does not write back what another project left in the box.
        setState(mSoftProofingCheckbox.get(), project->softProofingEnabled());
        placeDoubleSidedCheckbox(mBookSettingsPanel->contentView(), kSettingsDoubleSidedFrame);
        setState(mDoubleSidedCheckbox.get(), project->isDoubleSided());
        mDoubleSidedCheckbox->setEnabled(theme && project->isHardcoverBookProduct());
        beginSettingsSheet(mBookSettingsPanel.get(), &KRBookController::_changeSettingsCompleted);
    } else if (project->isCardProduct()) {
        _configureSettingsPanel();
        setState(mCardIncludeBrandingCheckbox.get(), project->includeZentaBrandingOnPage(nullptr));
        mCardIncludeBrandingCheckbox->setHidden(project->isPostcardProduct());
        beginSettingsSheet(mCardSettingsPanel.get(), &KRBookController::_changeSettingsCompleted);
    }
}

// The album's photo layout when the project can put several photos on a sheet, else one per sheet, fixed.
void KRBookController::showPhotoLayoutChoice()
{
    KRBook *project = book();
    auto *print = kr_cast<PrintAlbum>(static_cast<Album *>(album()));
    const bool multiUp = project && project->canDoMultiUp();
    mPhotoLayoutPopup->selectItemWithTag(multiUp && print ? print->photoLayoutPreference() : 0);
    mPhotoLayoutPopup->setEnabled(multiUp);
}

void KRBookController::saveTextStyles()
{
    mSavedStyleSettings = NSMutableDictionary::dictionary();
    if (KRTemplate *theme = bookTemplate()) theme->encodeTextStylesInDictionary(mSavedStyleSettings);
    KRBook *project = book();
    mSavedShowsCaptions = project && project->showsCaptions();
    mSavedPrintsPageNumbers = project && project->printsPageNumbers();
}

// ---- The book and card panels

NSPanel *KRBookController::activeSettingsPanel() const
{
    KRBook *project = book();
    return project && project->isCardProduct() ? mCardSettingsPanel.get() : mBookSettingsPanel.get();
}

NSView *KRBookController::activeTextStylesView() const
{
    KRBook *project = book();
    return project && project->isCardProduct() ? mCardTextStylesView.get() : mTextStylesView.get();
}

void KRBookController::placeDoubleSidedCheckbox(NSView *content, NSRect frame)
{
    if (!content) return;
    if (!mDoubleSidedCheckbox) {
        mDoubleSidedCheckbox = makeRef<NSButton>(frame);
        mDoubleSidedCheckbox->setButtonType(NSSwitchButton);
        mDoubleSidedCheckbox->setTitle(KRBookLocalized("BKDoubleSided"));
        mDoubleSidedCheckbox->setAutoresizingMask(NSViewMaxYMargin);
    }
    if (mDoubleSidedCheckbox->superview() == content) return;
    Ref<NSButton> box = mDoubleSidedCheckbox;  // kept while it changes panels
    box->removeFromSuperview();
    box->setFrame(frame);
    content->addSubview(box);
}

void KRBookController::_configureSettingsPanel()
{
    settingsPanels();
    _resetSettingsPanel();
    saveTextStyles();
    NSPanel *p = activeSettingsPanel();
    NSView *area = activeTextStylesView();
    const NSInteger count = stackStyleEditors(bookTemplate(), area, true);
    NSScrollView *scroll = area->enclosingScrollView();
    CGFloat needed = CGFloat(std::min<NSInteger>(count, kMaxBookRows)) * kStyleRowHeight;
    if (scroll) needed += kScrollSlack;
    const CGFloat delta = needed - area->frame().size.height;
    const NSRect frame = grownKeepingTop(p->frame(), delta);
    if (frame.size.height > p->minSize().height) {
        p->setFrame(frame, true);
        if (scroll) {
            const CGFloat full = CGFloat(count) * kStyleRowHeight;
            area->setFrame(NSMakeRect(0, 0, area->frame().size.width, full));
            area->scrollPoint(NSMakePoint(0, full - scroll->frame().size.height + kScrollSlack));
        }
        mSettingsAdjustDelta = delta;
    }
    KRBook *project = book();
    const bool card = project && project->isCardProduct();
    mShowPageNumbers->setHidden(!project || !project->canPrintPageNumbers());
    mShowCaptions->setHidden(card);
    NSButton *restore = card ? mCardSettingsRestoreButton.get() : mSettingsRestoreButton.get();
    NSButton *cancel = card ? mCardSettingsCancelButton.get() : mSettingsCancelButton.get();
    NSButton *ok = card ? mCardSettingsOKButton.get() : mSettingsOKButton.get();
    const char *prefix = card ? "CARD" : "BK";
    restore->setToolTip(KRBookLocalized((std::string(prefix) + "RestoreSettingsTooltip").c_str()));
    cancel->setToolTip(KRBookLocalized((std::string(prefix) + "CancelSettingsTooltip").c_str()));
    ok->setToolTip(KRBookLocalized((std::string(prefix) + "ApplySettingsTooltip").c_str()));
}

void KRBookController::_resetSettingsPanel()
{
    settingsPanels();
    NSView *area = activeTextStylesView();
    removeAllSubviews(area);
    // An area in a scroll view takes its empty height here; shrinking it again would make it negative.
    const bool scrolled = area->enclosingScrollView() != nullptr;
    if (scrolled) area->setFrame(NSMakeRect(0, 0, area->frame().size.width, kScrollSlack));
    if (mSettingsAdjustDelta == 0) return;
    shrinkPanel(activeSettingsPanel(), scrolled ? nullptr : area, mSettingsAdjustDelta);
    mSettingsAdjustDelta = 0;
}

// OK (1) keeps the text styles as edited; Cancel (0) gives the theme back
// the styles it had when the sheet opened.
void KRBookController::endSettingsSheet(NSPanel *panel, NSInteger returnCode)
{
    if (KRTemplate *theme = bookTemplate(); returnCode == 0 && theme && mSavedStyleSettings)
        theme->restoreTextStylesFromDictionary(mSavedStyleSettings);
    mSavedStyleSettings = nullptr;
    NSApp->endSheet(panel, returnCode);
}

void KRBookController::handleSettingsChange(const id &) { endSettingsSheet(mBookSettingsPanel.get(), 1); }

void KRBookController::handleCardSettingsChange(const id &) { endSettingsSheet(mCardSettingsPanel.get(), 1); }

void KRBookController::cancelSettingsChange(const id &) { endSettingsSheet(mBookSettingsPanel.get(), 0); }

void KRBookController::cancelCardSettingsChange(const id &) { endSettingsSheet(mCardSettingsPanel.get(), 0); }

void KRBookController::restoreSettings(const id &)
{
    KRTemplate *theme = bookTemplate();
    KRBook *project = book();
    if (!theme || !project) return;
    theme->revertTextStylesToTemplateDefaults();
    KRBook *prototype = theme->prototype();
    setState(mShowCaptions, prototype && prototype->showsCaptions());
    setState(mShowPageNumbers, theme->printsPageNumbers());
    setState(mIncludeBrandingCheckbox, prototype && prototype->includeZentaBrandingOnPage(nullptr));
    setState(mDoubleSidedCheckbox.get(), true);
    setState(mSoftProofingCheckbox.get(), project->softProofingEnabled());
}

void KRBookController::restoreCardSettings(const id &)
{
    KRTemplate *theme = bookTemplate();
    KRBook *project = book();
    if (!theme || !project) return;
    theme->revertTextStylesToTemplateDefaults();
    setState(mCardIncludeBrandingCheckbox.get(), project->includeZentaBrandingOnPage(nullptr));
}

// Each visible, not suppressed style: 1 takes its editor's values, -1 is announced, else its editor shows it again.
void KRBookController::applyTextStyles(NSInteger returnCode)
{
    for (KRTextElementStyle *style : visibleStyles(bookTemplate())) {
        if (style->isSuppressed()) continue;
        if (returnCode == 1)
            style->takeValuesFromEditorView();
        else if (returnCode == -1)
            style->notify();
        else
            style->updateEditorView();
    }
}

KRPage *KRBookController::brandingPage() const
{
    KRBook *project = book();
    if (!project) return nullptr;
    const NSInteger count = NSInteger(project->pages().size());
    return project->pageAtIndex(project->isHardcoverBookProduct() ? count - 2 : count - 1);
}

void KRBookController::_changeSettingsCompleted(NSWindow *sheet, NSInteger returnCode)
{
    NSUndoManager *undo = bookUndoManager();
    if (sheet) sheet->orderOut(nullptr);
    KRBook *project = book();
    if (!project) return;
    registerUndoForBookWithActionName(KRBookLocalized("BKChangeSettings"));
    if (undo) undo->disableUndoRegistration();
    applyTextStyles(returnCode);
    if (returnCode != 0 && project->isCardProduct()) {
        if (isOn(mCardIncludeBrandingCheckbox.get()) != project->includeZentaBrandingOnPage(nullptr))
            project->setIncludeZentaBranding(isOn(mCardIncludeBrandingCheckbox.get()));
    } else if (returnCode != 0) {
        if (isOn(mSoftProofingCheckbox.get()) != project->softProofingEnabled())
            project->setSoftProofingEnabled(isOn(mSoftProofingCheckbox.get()));
        if (isOn(mShowPageNumbers) != project->printsPageNumbers()) project->setPrintsPageNumbers(isOn(mShowPageNumbers));
        if (isOn(mShowCaptions) != project->showsCaptions()) project->setShowsCaptions(isOn(mShowCaptions));
        if (isOn(mIncludeBrandingCheckbox) != project->includeZentaBrandingOnPage(nullptr)) {
            project->setIncludeZentaBranding(isOn(mIncludeBrandingCheckbox));
            if (KRPage *carrier = brandingPage()) carrier->invalidateThumbnail();
        }
    }
    if (undo) undo->enableUndoRegistration();
    clearPageSelection();
}

// ---- The cut-sheet and contact-sheet panels

NSPanel *KRBookController::activeCutSheetPanel() const
{
    KRTemplate *theme = bookTemplate();
    return theme && theme->isContactSheet() ? mContactSheetSettingsPanel.get() : mCutSheetSettingsPanel.get();
}

NSView *KRBookController::activeCutSheetStylesView() const
{
    KRTemplate *theme = bookTemplate();
    return theme && theme->isContactSheet() ? mContactSheetTextStylesView.get() : mCutSheetTextStylesView.get();
}

void KRBookController::_configureCutSheetSettingsPanel()
{
    settingsPanels();
    _resetCutSheetSettingsPanel();
    saveTextStyles();
    NSPanel *p = activeCutSheetPanel();
    NSView *area = activeCutSheetStylesView();
    stackStyleEditors(bookTemplate(), area, false);
    const CGFloat delta = CGFloat(visibleStyleNameCount(bookTemplate())) * kStyleRowHeight - area->frame().size.height;
    const NSRect frame = grownKeepingTop(p->frame(), delta);
    if (frame.size.height > p->minSize().height) {
        p->setFrame(frame, true);
        mSettingsAdjustDelta = delta;
    }
}

void KRBookController::_resetCutSheetSettingsPanel()
{
    settingsPanels();
    NSView *area = activeCutSheetStylesView();
    removeAllSubviews(area);
    if (mSettingsAdjustDelta == 0) return;
    shrinkPanel(activeCutSheetPanel(), area, mSettingsAdjustDelta);
    mSettingsAdjustDelta = 0;
}

void KRBookController::handleCutSheetSettingsChange(const id &) { NSApp->endSheet(activeCutSheetPanel(), 1); }

void KRBookController::cancelCutSheetSettingsChange(const id &) { NSApp->endSheet(activeCutSheetPanel(), 0); }

void KRBookController::restoreCutSheetSettings(const id &)
{
    if (KRTemplate *theme = bookTemplate()) theme->revertTextStylesToTemplateDefaults();
    showPhotoLayoutChoice();
    setState(mCropMarksSetting.get(), false);
    setState(mCutSheetAutoflowSetting.get(), true);
}

void KRBookController::restoreContactSheetSettings(const id &)
{
    if (KRTemplate *theme = bookTemplate()) theme->revertTextStylesToTemplateDefaults();
    for (int i = 0; i < 12; ++i) setState(contactSheetSetting(i), i == 0);
}

void KRBookController::_changeCutSheetSettingsCompleted(NSWindow *sheet, NSInteger returnCode)
{
    if (sheet) sheet->orderOut(nullptr);
    KRBook *project = book();
    if (returnCode != 1 || !project) return;
    applyTextStyles(1);
    auto *print = kr_cast<PrintAlbum>(static_cast<Album *>(album()));
    NSMenuItem *chosen = mPhotoLayoutPopup->selectedItem();
    const int layout = chosen ? int(chosen->tag()) : 0;
    if (print && layout != print->photoLayoutPreference()) {
        setCutSheetPhotoLayout(layout);
        const NSSize printSize = project->embeddedPrintSize();
        setCutSheetPhotoRect(NSMakeRect(0, 0, printSize.width, printSize.height));
        print->setPhotoLayoutPreference(layout);
        _rebuildMultiUpBook(true);
        project = book();
    }
    sCutSheetAutoflowSetting = isOn(mCutSheetAutoflowSetting.get());
    if (project) project->setCropMarksEnabled(isOn(mCropMarksSetting.get()));
    if (KRBookView *view = bookView()) view->setNeedsDisplay(true);
}

void KRBookController::_changeContactSheetSettingsCompleted(NSWindow *sheet, NSInteger returnCode)
{
    if (sheet) sheet->orderOut(nullptr);
    KRBook *project = book();
    if (returnCode != 1 || !project) return;
    applyTextStyles(1);
    bool changed = false;
    for (int i = 0; i < 12; ++i) changed |= project->setLinkedTextPref(i, isOn(contactSheetSetting(i)));
    if (changed)
        for (const Ref<KRPageElement> &element : project->allTextElements(false))
            if (auto *text = kr_cast<KRTextElement>(element.get())) text->textDataChanged();
    if (KRBookView *view = bookView()) view->setNeedsDisplay(true);
}
