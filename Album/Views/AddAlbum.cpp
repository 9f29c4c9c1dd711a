#include "Album/Views/AddAlbum.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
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
}

namespace {

const SEL kAddAlbumCompleted("_addAlbumCompleted:returnCode:contextInfo:");
const char *const kFlexibleSpace = "NSToolbarFlexibleSpaceItem";

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSSTR(key)); }

// The kinds in toolbar order.
struct Kind {
    const char *identifier;
    NSInteger tag;
    const char *label;   // nullptr: the publishing plug-in's
    const char *image;
    const char *format;  // of the event-based suggestion
};

constexpr Kind kKinds[] = {
    {"Album", kAddAlbumAlbum, "NATB_Album", "tools_organize-album", "AlbumName"},
    {"SmartAlbum", kAddAlbumSmartAlbum, "NATB_SmartAlbum", "tools_organize-smartalbum", "AlbumName"},
    {"Nimbo", kAddAlbumNimbo, nullptr, nullptr, "AlbumName"},
    {"Slideshow", kAddAlbumSlideshow, "NATB_Slideshow", "tools_organize-slideshow", "SlideshowName"},
    {"Book", kAddAlbumBook, "NATB_Book", "tools_organize-book", "BookName"},
    {"Card", kAddAlbumCard, "NATB_Card", "tools_organize-card", "CardName"},
    {"Calendar", kAddAlbumCalendar, "NATB_Calendar", "tools_organize-calendar", "CalendarName"},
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
    // Without a publishing plug-in the web-album item has no label or image.
    if (kind->label) item->setLabel(localized(kind->label));
    if (kind->image) item->setImage(NSImage::imageNamed(NSSTR(kind->image)));
    return item;
}

bool AddAlbum::validateToolbarItem(NSToolbarItem *item) {
    const Kind *kind = item ? kindWithIdentifier(item->itemIdentifier().get()) : nullptr;
    if (!kind) return true;
    switch (kind->tag) {
    case kAddAlbumAlbum:
    case kAddAlbumSmartAlbum: return true;
    case kAddAlbumSlideshow: return mAllowProducts && mHost->validateCommand(SEL("makeNewSlideShow:"));
    default: return false;  // books, cards, calendars and web albums come with their owners' seams
    }
}

void AddAlbum::validateToolbarItems() {
    Ref<NSArray> items = mWindow && mWindow->toolbar() ? mWindow->toolbar()->items() : nullptr;
    for (NSUInteger i = 0; items && i < items->count(); ++i)
        if (auto item = kr_cast<NSToolbarItem>(items->objectAtIndex(i))) item->setEnabled(validateToolbarItem(item.get()));
}

void AddAlbum::chooseType(const id &sender) {
    auto item = kr_cast<NSToolbarItem>(sender);
    if (!item || !validateToolbarItem(item.get())) return;
    const NSInteger tag = item->tag();
    switch (tag) {
    case kAddAlbumAlbum: _installView(mAlbumView.get()); break;
    case kAddAlbumSlideshow: _installView(mSlideshowView.get()); break;
    case kAddAlbumSmartAlbum: _loadSmartAlbumPanel(); break;
    default: return;
    }
    if (NSTextField *field = nameFieldFor(tag)) mWindow->makeFirstResponder(field);
    _setNameForType(tag, false);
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
    _installView(mHeldSmartAlbumSheet.get());
    if (loaded) editor->_loadCriteria();
}

void AddAlbum::_putSheetsBack() {
    if (!mHeldSmartAlbumSheet) return;
    SmartAlbumInfo::sharedEditor()->replaceWindowReference(nullptr);
    mHeldSmartAlbumSheet = nullptr;
}

// ---- Names

NSTextField *AddAlbum::nameFieldFor(NSInteger tag) const {
    switch (tag) {
    case kAddAlbumAlbum: return mAlbumNameText;
    case kAddAlbumSlideshow: return mSlideshowNameText;
    case kAddAlbumSmartAlbum: return mHeldSmartAlbumSheet ? SmartAlbumInfo::sharedEditor()->albumNameField() : nullptr;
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
    default: return nullptr;
    }
}

Ref<NSString> AddAlbum::_getCurrentName() {
    NSTextField *field = nameFieldFor(mActiveTypeTag);
    return field ? field->displayedString() : nullptr;
}

void AddAlbum::_setCurrentName(const Ref<NSString> &name, NSInteger tag) {
    if (NSTextField *field = nameFieldFor(tag)) field->setStringValue(name ? name : ""_ns);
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
    Ref<NSString> name = _getCurrentName();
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
    default: break;
    }
    _putSheetsBack();
    mWindow->setAddAlbum(nullptr);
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
    *ok = paneButton(pane.get(), NSMakeRect(354, 12, 90, 28), "OK", owner, "ok:");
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
    return true;
}
