#include "Album/Views/AddAlbum.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumPublishing.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Graphics/NSImage.h"

KR_DEFINE_CLASS(AddAlbumPanel, NSPanel)
KR_METHODS(AddAlbumPanel) {}

KR_DEFINE_CLASS(AddAlbum, NSObject)
KR_METHODS(AddAlbum) {
    cls.addMethod("chooseType:", &AddAlbum::chooseType);
    cls.addMethod("ok:", &AddAlbum::ok);
    cls.addMethod("cancel:", &AddAlbum::cancel);
    cls.addMethod("other:", &AddAlbum::other);
    cls.addMethod("restart:", &AddAlbum::restart);
    cls.addMethod("nameFieldAction:", &AddAlbum::nameFieldAction);
    cls.addMethod("openNimboPreferences:", &AddAlbum::openNimboPreferences);
}

namespace {

const SEL kAddAlbumCompleted("_addAlbumCompleted:returnCode:contextInfo:");
const char *const kFlexibleSpace = "NSToolbarFlexibleSpaceItem";
constexpr NSStringConstant kPublishNameKey{"KRHPublishSetNameKey"};
constexpr NSStringConstant kPublishService{"KRHPublishServiceCumulo"};

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSSTR(key)); }

// The kinds in toolbar order.
struct Kind {
    const char *identifier;
    NSInteger tag;
    const char *label;    // nullptr: the publishing plug-in's
    const char *image;
    const char *format;   // of the event-based suggestion
    const char *command;  // the window's menu command that validates it (nullptr: always valid)
    bool product;         // only where products are allowed
};

constexpr Kind kKinds[] = {
    {"Album", kAddAlbumAlbum, "NATB_Album", "tools_organize-album", "AlbumName", nullptr, false},
    {"SmartAlbum", kAddAlbumSmartAlbum, "NATB_SmartAlbum", "tools_organize-smartalbum", "AlbumName", nullptr, false},
    {"Nimbo", kAddAlbumNimbo, nullptr, nullptr, "AlbumName", "publishNetAlbums:", false},
    {"Slideshow", kAddAlbumSlideshow, "NATB_Slideshow", "tools_organize-slideshow", "SlideshowName",
     "makeNewSlideShow:", true},
    {"Book", kAddAlbumBook, "NATB_Book", "tools_organize-book", "BookName", "makeNewBook:", true},
    {"Card", kAddAlbumCard, "NATB_Card", "tools_organize-card", "CardName", "makeNewCard:", true},
    {"Calendar", kAddAlbumCalendar, "NATB_Calendar", "tools_organize-calendar", "CalendarName", "makeNewCalendar:",
     true},
};

const Kind *kindWithTag(NSInteger tag) {
    for (const Kind &k : kKinds)
        if (k.tag == tag) return &k;
    return nullptr;
}

const Kind *kindWithIdentifier(NSString *identifier) {
    for (const Kind &k : kKinds)
        if (identifier && identifier->isEqualToString(NSSTR(k.identifier))) return &k;
    return nullptr;
}

bool isOn(NSButton *button) { return button && button->state() == NSOnState; }

}  // namespace

void AddAlbumPanel::setAddAlbum(AddAlbum *controller) { mAddAlbum = controller; }

void AddAlbumPanel::sendEvent(NSEvent *event) {
    Ref<NSString> chars = event && event->type() == NSKeyDown ? event->charactersIgnoringModifiers() : nullptr;
    const bool escape = chars && chars->length() == 1 && chars->characterAtIndex(0) == KREscapeCharacter;
    if (Ref<AddAlbum> controller = mAddAlbum; escape && controller) {
        controller->cancel(nullptr);
        return;
    }
    NSPanel::sendEvent(event);
}

// ---- Showing

AddAlbum *AddAlbum::showOnWindow(NSWindow *window, bool forSelection, bool disallowSelection, AddAlbumHost *host) {
    auto controller = makeRef<AddAlbum>();
    controller->mHost = host;
    controller->setOnWindow(window);
    controller->setUseSelection(forSelection);
    controller->setDisallowSelection(disallowSelection);
    controller->mSelf = controller;
    controller->_start();
    return controller.get();
}

AddAlbum::~AddAlbum() { _putSheetsBack(); }

void AddAlbum::_start() {
    if (!mHost || !AddAlbumLayout(this)) {
        mSelf = nullptr;
        return;
    }
    Album *current = mHost->currentAlbum();
    mAllowProducts = current && !current->isInGroup(kBookGroup) && !current->isInGroup(kSlideshowGroup) &&
                     !current->isInGroup(kTrashGroup) && current->imageDB() == mHost->library();
    auto toolbar = makeRef<NSToolbar>("AddAlbumToolbar"_ns);
    toolbar->setDelegate(this);
    mWindow->setToolbar(toolbar);
    toolbar->setSelectedItemIdentifier("Album"_ns);
    validateToolbarItems();
    _installView(mAlbumView.get());
    mActiveTypeTag = kAddAlbumAlbum;
    _setNameForType(kAddAlbumAlbum, true);
    focusNameField(kAddAlbumAlbum);
    for (NSButton *b : {mAlbumUseSelectedButton, mSlideshowUseSelectedButton})
        b->setState(mUseSelection ? NSOnState : NSOffState);
    mAlbumUseSelectedButton->setEnabled(!mDisallowSelection);
    NSApplication::sharedApplication()->beginSheet(mWindow.get(), mOnWindow, this, kAddAlbumCompleted, nullptr);
}

void AddAlbum::restart(const id &) {
    NSApplication::sharedApplication()->beginSheet(mWindow.get(), mOnWindow, this, kAddAlbumCompleted, nullptr);
}

// ---- Toolbar

Ref<NSArray> AddAlbum::toolbarDefaultItemIdentifiers(NSToolbar *) {
    auto ids = makeRef<NSMutableArray>();
    ids->addObject(NSSTR(kFlexibleSpace));
    for (const Kind &k : kKinds) ids->addObject(NSSTR(k.identifier));
    ids->addObject(NSSTR(kFlexibleSpace));
    return ids;
}

Ref<NSArray> AddAlbum::toolbarAllowedItemIdentifiers(NSToolbar *) {
    auto ids = makeRef<NSMutableArray>();
    ids->addObject(NSSTR(kFlexibleSpace));
    for (const Kind &k : kKinds) ids->addObject(NSSTR(k.identifier));
    return ids;
}

Ref<NSArray> AddAlbum::toolbarSelectableItemIdentifiers(NSToolbar *) {
    auto ids = makeRef<NSMutableArray>();
    for (const Kind &k : kKinds) ids->addObject(NSSTR(k.identifier));
    return ids;
}

Ref<NSToolbarItem> AddAlbum::toolbarItemForItemIdentifier(NSToolbar *toolbar, NSString *identifier,
                                                          bool willBeInserted) {
    if (!willBeInserted && toolbar) {
        Ref<NSArray> items = toolbar->items();
        for (NSUInteger i = 0; items && i < items->count(); ++i) {
            auto item = kr_cast<NSToolbarItem>(items->objectAtIndex(i));
            if (item && item->itemIdentifier()->isEqualToString(identifier)) return item;
        }
    }
    const Kind *kind = kindWithIdentifier(identifier);
    if (!kind) return nullptr;
    auto item = makeRef<NSToolbarItem>(NSSTR(kind->identifier));
    item->setTag(kind->tag);
    item->setTarget(this);
    item->setAction(SEL("chooseType:"));
    if (kind->label) {
        item->setLabel(localized(kind->label));
        item->setImage(NSImage::imageNamed(NSSTR(kind->image)));
    } else if (mHost) {
        // Without a publishing plug-in the web-album item has no label or image.
        item->setLabel(mHost->publishToolbarLabel());
        item->setImage(mHost->publishToolbarIcon());
        item->setToolTip(mHost->publishToolbarTooltip());
    }
    return item;
}

bool AddAlbum::validateToolbarItem(NSToolbarItem *item) {
    const Kind *kind = item ? kindWithIdentifier(item->itemIdentifier().get()) : nullptr;
    if (!kind) return true;
    if (kind->tag == kAddAlbumNimbo) {
        Album *current = mHost->currentAlbum();
        Album *represented = current ? current->representedAlbum() : nullptr;
        if (represented && represented->isPublished()) return false;
    }
    if (kind->product && !mAllowProducts) return false;
    return !kind->command || mHost->validateCommand(SEL(kind->command));
}

void AddAlbum::validateToolbarItems() {
    Ref<NSArray> items = mWindow && mWindow->toolbar() ? mWindow->toolbar()->items() : nullptr;
    for (NSUInteger i = 0; items && i < items->count(); ++i)
        if (auto item = kr_cast<NSToolbarItem>(items->objectAtIndex(i))) item->setEnabled(validateToolbarItem(item.get()));
}

// The toolbar was validated when the sheet opened; a disabled item sends
// nothing (the window refuses its menu commands while a sheet is up).
void AddAlbum::chooseType(const id &sender) {
    auto item = kr_cast<NSToolbarItem>(sender);
    if (!item || !item->isEnabled()) return;
    const NSInteger tag = item->tag();
    switch (tag) {
    case kAddAlbumAlbum: _installView(mAlbumView.get()); break;
    case kAddAlbumSlideshow: _installView(mSlideshowView.get()); break;
    case kAddAlbumSmartAlbum: _loadSmartAlbumPanel(); break;
    case kAddAlbumBook:
    case kAddAlbumCard:
    case kAddAlbumCalendar: _loadProductPanel(tag); break;
    case kAddAlbumNimbo: _loadNimboPanel(); break;
    default: return;
    }
    _setNameForType(tag, false);
    focusNameField(tag);
    mActiveTypeTag = tag;
}

// ---- Panes

void AddAlbum::_installView(NSView *view) {
    if (!view || mWindow->contentView() == view) return;
    const NSRect frame = mWindow->frame();
    const NSRect content = mWindow->contentRectForFrameRect(frame);
    NSToolbar *toolbar = mWindow->toolbar();
    const CGFloat bar = toolbar && toolbar->isVisible() ? NSToolbar::barHeight() : 0;
    const NSSize size = NSMakeSize(view->frame().size.width, view->frame().size.height + bar);
    // The sheet keeps its top edge and horizontal centre.
    NSRect wanted = mWindow->frameRectForContentRect(
        NSMakeRect(NSMidX(content) - size.width / 2, NSMaxY(content) - size.height, size.width, size.height));
    mWindow->setContentView(view);
    mWindow->setFrame(wanted, true, true);
}

namespace {

// A view that brings its own OK: a button that Return presses.
bool bringsItsOwnButtons(NSView *view) {
    auto *button = kr_cast<NSButton>(view);
    if (button && button->keyEquivalent() && button->keyEquivalent()->isEqualToString("\r"_ns)) return true;
    for (const Ref<NSView> &sub : view->subviewList())
        if (bringsItsOwnButtons(sub.get())) return true;
    return false;
}

// The pane's own Cancel and OK are hidden and the slot reaches down over
// their row to the pane's foot.
void paneButtonsGiveWay(NSView *pane, NSView *slot) {
    for (const Ref<NSView> &sub : pane->subviewList())
        if (auto *b = kr_cast<NSButton>(sub.get()); b && (b->action() == SEL("ok:") || b->action() == SEL("cancel:")))
            b->setHidden(true);
    const NSRect frame = slot->frame();
    slot->setFrame(NSMakeRect(frame.origin.x, 0, frame.size.width, NSMaxY(frame)));
}

}  // namespace

// The pane grows or shrinks by what the borrowed view needs beyond its
// slot; a borrowed view with its own Cancel and OK ends the sheet with them.
void AddAlbum::_installViewInViewAsChildOf(NSView *borrowed, NSView *pane, NSView *picker) {
    if (!borrowed || !pane || !picker) return;
    if (bringsItsOwnButtons(borrowed)) paneButtonsGiveWay(pane, picker);
    const NSSize size = pane->frame().size;
    pane->setFrameSize(
        NSMakeSize(size.width, size.height - picker->frame().size.height + borrowed->frame().size.height));
    borrowed->setFrameOrigin(NSZeroPoint);
    picker->addSubview(borrowed);
}

AddAlbum::ProductPane AddAlbum::productPane(NSInteger tag) {
    switch (tag) {
    case kAddAlbumBook: return {mBookView.get(), mBookPickerView, &mHeldBookSheet};
    case kAddAlbumCard: return {mCardView.get(), mCardPickerView, &mHeldCardSheet};
    case kAddAlbumCalendar: return {mCalendarView.get(), mCalendarPickerView, &mHeldCalendarSheet};
    default: return {nullptr, nullptr, nullptr};
    }
}

void AddAlbum::_loadProductPanel(NSInteger tag) {
    ProductPane pane = productPane(tag);
    if (!pane.view) return;
    if (!*pane.held) {
        NSPanel *themes = mHost->productThemePanel(tag);
        NSView *picker = themes ? themes->contentView() : nullptr;
        if (picker) {
            *pane.held = picker;
            _installViewInViewAsChildOf(picker, pane.view, pane.picker);
            mHost->resetProductThemePanel(tag);
        }
    }
    _installView(pane.view);
}

void AddAlbum::_loadNimboPanel() {
    if (!mHeldPublishController) {
        mHeldPublishController = mHost->publishNetAlbumsEmbedded(kPublishService, mWindow.get());
        NSView *settings = mHeldPublishController ? mHeldPublishController->settingsView() : nullptr;
        if (settings) {
            mHeldNimboSheet = settings;
            _installViewInViewAsChildOf(settings, mNimboView.get(), mNimboPickerView);
            mNimboSettingsVisible = mHeldPublishController->advancedSettingsShown();
        }
    }
    _installView(mHeldPublishController ? mNimboView.get() : mNimboProblemView.get());
}

void AddAlbum::updateSettingsViewState() {
    NSView *advanced = mHeldPublishController ? mHeldPublishController->advancedSettingsView() : nullptr;
    if (!advanced) return;
    const bool visible = mHeldPublishController->advancedSettingsShown();
    if (visible == mNimboSettingsVisible) return;
    const CGFloat change = (visible ? 1 : -1) * advanced->frame().size.height;
    NSRect frame = mWindow->frame();
    frame.origin.y -= change;  // the top edge stays
    frame.size.height += change;
    mWindow->setFrame(frame, true, false);
    mNimboSettingsVisible = visible;
}

void AddAlbum::_loadSmartAlbumPanel() {
    SmartAlbumInfo *editor = SmartAlbumInfo::sharedEditor();
    bool loaded = false;
    if (!mHeldSmartAlbumSheet) {
        NSWindow *window = editor->loadWithDefaultName(nullptr, mHost->smartAlbumController());
        if (!window) return;
        mHeldSmartAlbumSheet = window->contentView();
        editor->replaceWindowReference(mWindow.get());
        loaded = true;
    }
    // The sheet's resizing leaves the rows' box where the editor had it.
    NSBox *box = editor->mConditionsBox;
    const NSRect boxFrame = box ? box->frame() : NSZeroRect;
    _installView(mHeldSmartAlbumSheet.get());
    if (box) box->setFrame(boxFrame);
    if (loaded) editor->_loadCriteria();
}

void AddAlbum::_putSheetsBack() {
    for (NSInteger tag : {kAddAlbumBook, kAddAlbumCard, kAddAlbumCalendar}) {
        Ref<NSView> *held = productPane(tag).held;
        if (!held || !*held) continue;
        if (NSPanel *themes = mHost ? mHost->productThemePanel(tag) : nullptr) themes->setContentView(*held);
        else (*held)->removeFromSuperview();
        *held = nullptr;
    }
    if (mHeldSmartAlbumSheet) {
        SmartAlbumInfo::sharedEditor()->replaceWindowReference(nullptr);
        mHeldSmartAlbumSheet = nullptr;
    }
    if (mHeldPublishController) {
        if (mHeldNimboSheet) mHeldNimboSheet->removeFromSuperview();
        mHeldPublishController->takeSettingsViewBack();
    }
    mHeldNimboSheet = nullptr;
    mHeldPublishController = nullptr;
}

// ---- Names

NSTextField *AddAlbum::nameFieldFor(NSInteger tag) const {
    switch (tag) {
    case kAddAlbumAlbum: return mAlbumNameText;
    case kAddAlbumSlideshow: return mSlideshowNameText;
    case kAddAlbumSmartAlbum: return mHeldSmartAlbumSheet ? SmartAlbumInfo::sharedEditor()->albumNameField() : nullptr;
    case kAddAlbumBook: return mBookNameText;
    case kAddAlbumCard: return mCardNameText;
    case kAddAlbumCalendar: return mCalendarNameText;
    case kAddAlbumNimbo: return mNimboNameText;
    default: return nullptr;
    }
}

Ref<NSString> AddAlbum::_suggestedAlbumName(NSInteger tag) {
    const Kind *kind = kindWithTag(tag);
    if (!kind) return nullptr;
    AlbumMgr *mgr = mHost->albumMgr();
    if (Ref<NSString> name = mHost->eventBasedProductNameUsingFormat(NSSTR(kind->format)))
        return mgr ? mgr->uniqueNameFromStringIfNeeded(name) : name;
    switch (tag) {
    case kAddAlbumAlbum:
    case kAddAlbumNimbo: return mHost->suggestedAlbumName();
    case kAddAlbumSmartAlbum: return mgr ? mgr->uniqueNameFromString(localized("UntitledAlbum")) : nullptr;
    case kAddAlbumSlideshow: return mHost->suggestedSlideshowName();
    default: return mHost->suggestedProductNameForKind(tag);
    }
}

Ref<NSString> AddAlbum::_getCurrentName() {
    NSTextField *field = nameFieldFor(mActiveTypeTag);
    return field ? field->displayedString() : nullptr;
}

void AddAlbum::focusNameField(NSInteger tag) {
    NSTextField *field = nameFieldFor(tag);
    if (field && field->window() == mWindow.get()) field->selectText(nullptr);
}

void AddAlbum::_setCurrentName(const Ref<NSString> &name, NSInteger tag) {
    if (NSTextField *field = nameFieldFor(tag)) field->setStringValue(name ? name : ""_ns);
    if (tag == kAddAlbumNimbo && mHeldPublishController) mHeldPublishController->setSetting(name, kPublishNameKey);
}

void AddAlbum::nameFieldAction(const id &sender) {
    auto *field = kr_cast<NSTextField>(sender.get());
    if (field && field == mNimboNameText && mHeldPublishController)
        mHeldPublishController->setSetting(field->stringValue(), kPublishNameKey);
}

void AddAlbum::openNimboPreferences(const id &sender) {
    cancel(sender);
    AlbumPublishing().openNimboPrefPane();
}

void AddAlbum::_setNameForType(NSInteger tag, bool force) {
    if (!force) {
        // The current kind's suggestion without its trailing count: a name
        // that does not begin with it was typed by the user and stays.
        Ref<NSString> suggested = _suggestedAlbumName(mActiveTypeTag);
        NSRange count;
        if (suggested && StringUtil::getTrailingCount(suggested, " "_ns, &count) && count.location != NSNotFound)
            suggested = suggested->substringToIndex(count.location);
        Ref<NSString> current = _getCurrentName();
        if (suggested && current && !current->hasPrefix(suggested)) return;
    }
    _setCurrentName(_suggestedAlbumName(tag), tag);
}

bool AddAlbum::nameIsValid(const Ref<NSString> &name) const {
    if (!name || name->length() == 0) return false;
    AlbumMgr *mgr = mHost->albumMgr();
    Ref<NSString> valid = mgr ? mgr->validateName(name, nullptr) : name;
    return valid && valid->isEqualToString(name);
}

void AddAlbum::_enableOkButtons(bool flag) {
    mAlbumOKButton->setEnabled(flag);
    mSlideshowOKButton->setEnabled(flag);
}

void AddAlbum::controlTextDidChange(NSNotification *notification) {
    auto *field = kr_cast<NSTextField>(static_cast<NSObject *>(notification->object().get()));
    if (field != mAlbumNameText && field != mSlideshowNameText) return;
    _enableOkButtons(nameIsValid(field->displayedString()));
}

bool AddAlbum::controlTextShouldEndEditing(NSControl *control) {
    auto *field = dynamic_cast<NSTextField *>(control);
    if (field != mAlbumNameText && field != mSlideshowNameText) return true;
    const bool valid = nameIsValid(field->displayedString());
    _enableOkButtons(valid);
    return valid;
}

// ---- Ending

void AddAlbum::finish(NSInteger returnCode) { NSApplication::sharedApplication()->endSheet(mWindow.get(), returnCode); }
void AddAlbum::ok(const id &) { finish(1); }
void AddAlbum::cancel(const id &) { finish(0); }
void AddAlbum::other(const id &) { finish(-1); }

void AddAlbum::modalDidEnd(SEL didEnd, NSObject *sheet, NSInteger returnCode, void *contextInfo) {
    if (didEnd == kAddAlbumCompleted) _addAlbumCompleted(kr_cast<NSWindow>(sheet), returnCode, contextInfo);
}

void AddAlbum::_addAlbumCompleted(NSWindow *, NSInteger returnCode, void *) {
    mWindow->orderOut(nullptr);
    if (returnCode == -1) return;  // kept for restart:
    Ref<AddAlbum> keep = std::move(mSelf);
    Ref<NSView> borrowed = mHeldSmartAlbumSheet;  // the editor's rows stay up while it saves
    if (returnCode != 1) {
        _putSheetsBack();
        mWindow->setAddAlbum(nullptr);
        return;
    }
    handOver(_getCurrentName());
    _putSheetsBack();
    mWindow->setAddAlbum(nullptr);
}

// The making, by the active kind; borrowed views go back first.
void AddAlbum::handOver(const Ref<NSString> &name) {
    void *context = name.get();  // held by the caller through the call
    switch (mActiveTypeTag) {
    case kAddAlbumAlbum:
        mUseSelection = isOn(mAlbumUseSelectedButton);
        mHost->CreateNewAlbum(name, mUseSelection);
        break;
    case kAddAlbumSlideshow:
        mUseSelection = isOn(mSlideshowUseSelectedButton);
        mHost->createSlideshow(mHost->currentAlbum(), mUseSelection, name);
        break;
    case kAddAlbumSmartAlbum:
        _putSheetsBack();
        SmartAlbumInfo::sharedEditor()->_sheetDidEnd(nullptr, 1, nullptr);
        break;
    case kAddAlbumBook:
    case kAddAlbumCard:
    case kAddAlbumCalendar: {
        if (!*productPane(mActiveTypeTag).held) break;  // no theme picker: nothing to make
        _putSheetsBack();
        NSPanel *themes = mHost->productThemePanel(mActiveTypeTag);
        if (mActiveTypeTag == kAddAlbumCalendar) mHost->_getNewCalendarSettings(themes, 1, context);
        else mHost->_makeNewBookComplete(themes, 1, context);
        break;
    }
    case kAddAlbumNimbo:
        if (std::shared_ptr<AddAlbumPublishController> publish = mHeldPublishController) {
            _putSheetsBack();
            publish->setSetting(name, kPublishNameKey);
            publish->endSettings(1);
        }
        break;
    default: break;
    }
}

// ---- Layout

namespace {

NSButton *paneButton(NSView *pane, NSRect frame, const char *key, NSObject *target, const char *action) {
    auto b = makeRef<NSButton>(frame);
    b->setButtonType(NSMomentaryPushInButton);
    b->setTitle(localized(key));
    b->setTarget(target);
    b->setAction(SEL(action));
    pane->addSubview(b);
    return b.get();
}

// A pane's OK button: the sheet's default button, which Return presses.
NSButton *okButton(NSView *pane, NSObject *target) {
    NSButton *ok = paneButton(pane, NSMakeRect(354, 12, 90, 28), "OK", target, "ok:");
    ok->setKeyEquivalent("\r"_ns);
    return ok;
}

// One name pane: label, name field, use-selection switch, Cancel and OK.
Ref<NSView> namePane(AddAlbum *owner, NSTextField **name, NSButton **useSelected, NSButton **ok, NSButton **cancel) {
    auto pane = makeRef<NSView>(NSMakeRect(0, 0, 460, 120));
    auto label = NSTextField::labelWithString(localized("AddAlbumNameLabel"));
    label->setFrame(NSMakeRect(16, 84, 80, 18));
    pane->addSubview(label);
    auto field = makeRef<NSTextField>(NSMakeRect(100, 82, 344, 22));
    field->setDelegate(owner);
    pane->addSubview(field);
    *name = field.get();
    auto box = makeRef<NSButton>(NSMakeRect(100, 52, 344, 18));
    box->setButtonType(NSSwitchButton);
    box->setTitle(localized("AddAlbumUseSelection"));
    pane->addSubview(box);
    *useSelected = box.get();
    *cancel = paneButton(pane.get(), NSMakeRect(256, 12, 90, 28), "Cancel", owner, "cancel:");
    *ok = okButton(pane.get(), owner);
    return pane;
}

// The label and name field at the top of a pane.
NSTextField *nameRow(AddAlbum *owner, NSView *pane) {
    const CGFloat top = pane->frame().size.height;
    auto label = NSTextField::labelWithString(localized("AddAlbumNameLabel"));
    label->setFrame(NSMakeRect(16, top - 36, 80, 18));
    label->setAutoresizingMask(NSViewMinYMargin);
    pane->addSubview(label);
    auto field = makeRef<NSTextField>(NSMakeRect(100, top - 38, 344, 22));
    field->setDelegate(owner);
    field->setAutoresizingMask(NSViewMinYMargin);
    pane->addSubview(field);
    return field.get();
}

// A pane of the given width with a slot for a borrowed view between its
// name field and its buttons (the slot takes the pane's height changes).
Ref<NSView> pickerPane(AddAlbum *owner, NSTextField **name, NSView **picker, CGFloat width = 460) {
    auto pane = makeRef<NSView>(NSMakeRect(0, 0, width, 160));
    *name = nameRow(owner, pane.get());
    auto slot = makeRef<NSView>(NSMakeRect(16, 48, width - 32, 60));
    slot->setAutoresizingMask(NSViewHeightSizable);
    pane->addSubview(slot);
    *picker = slot.get();
    paneButton(pane.get(), NSMakeRect(width - 204, 12, 90, 28), "Cancel", owner, "cancel:");
    okButton(pane.get(), owner)->setFrameOrigin(NSMakePoint(width - 106, 12));
    return pane;
}

// The print project editor's theme pickers (its theme sheets' contents)
// are this wide; the product panes' slots take them whole.
constexpr CGFloat kThemePickerWidth = 600;

// Shown for the web album when the publishing service is not available.
Ref<NSView> nimboProblemPane(AddAlbum *owner) {
    auto pane = makeRef<NSView>(NSMakeRect(0, 0, 460, 140));
    auto title = NSTextField::labelWithString(localized("There was a problem connecting to .Nimbo"));
    title->setFrame(NSMakeRect(16, 104, 428, 18));
    pane->addSubview(title);
    auto message = NSTextField::labelWithString(
        localized(".Nimbo services may not be available at this time. You can try again later if it doesn't work."));
    message->setFrame(NSMakeRect(16, 52, 428, 44));
    pane->addSubview(message);
    paneButton(pane.get(), NSMakeRect(16, 12, 180, 28), "AddAlbumNimboAccount", owner, "openNimboPreferences:");
    paneButton(pane.get(), NSMakeRect(354, 12, 90, 28), "Cancel", owner, "cancel:");
    return pane;
}

}  // namespace

bool AddAlbumLayout(AddAlbum *owner) {
    auto panel = makeRef<AddAlbumPanel>(NSMakeRect(0, 0, 460, 120), NSTitledWindowMask, NSBackingStoreBuffered, false);
    panel->setAddAlbum(owner);
    owner->mWindow = panel;
    owner->mAlbumView = namePane(owner, &owner->mAlbumNameText, &owner->mAlbumUseSelectedButton,
                                 &owner->mAlbumOKButton, &owner->mAlbumCancelButton);
    owner->mSlideshowView = namePane(owner, &owner->mSlideshowNameText, &owner->mSlideshowUseSelectedButton,
                                     &owner->mSlideshowOKButton, &owner->mSlideshowCancelButton);
    const CGFloat productWidth = kThemePickerWidth + 32;
    owner->mBookView = pickerPane(owner, &owner->mBookNameText, &owner->mBookPickerView, productWidth);
    owner->mCardView = pickerPane(owner, &owner->mCardNameText, &owner->mCardPickerView, productWidth);
    owner->mCalendarView = pickerPane(owner, &owner->mCalendarNameText, &owner->mCalendarPickerView, productWidth);
    owner->mNimboView = pickerPane(owner, &owner->mNimboNameText, &owner->mNimboPickerView);
    owner->mNimboNameText->setTarget(owner);
    owner->mNimboNameText->setAction(SEL("nameFieldAction:"));
    owner->mNimboProblemView = nimboProblemPane(owner);
    return true;
}
