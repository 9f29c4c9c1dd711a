// The keyword window's controller: giving and taking keywords with undo,
// deleting keywords from the library, and the keyword table.
#include "Album/KeywordController.h"

#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Graphics/NSFont.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <iterator>

namespace {

constexpr uint64_t kPhotoKeywordsChanged = 512;
// The defaults key of the frame autosave name "KeywordMgr".
constexpr NSStringConstant kFrameKey{"NSWindow Frame KeywordMgr"};

Ref<NSMutableArray> mutableKeywordsOf(KRPhotoInfo *photo) {
    Ref<NSArray> had = photo->keywordObjects();
    return had ? had->mutableCopy() : NSMutableArray::array();
}

}  // namespace

KR_DEFINE_CLASS(KeywordController, NSWindowController)
KR_METHODS(KeywordController)
{
    cls.addMethod("searchKeywords:", &KeywordController::searchKeywords);
    cls.addMethod("applyChosenKeywords:", &KeywordController::applyChosenKeywords);
    cls.addMethod("removeChosenKeywords:", &KeywordController::removeChosenKeywords);
    cls.addMethod("deleteChosenKeywords:", &KeywordController::deleteChosenKeywords);
    cls.addMethod("newKeyword:", &KeywordController::newKeyword);
}

KeywordController::KeywordController(KeywordMgr *keywordMgr, KeywordWindowOwner *archiveController)
    : mArchiveController(archiveController), mKeywordMgr(keywordMgr) {}

KeywordController::~KeywordController() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (mOldCurrentAlbum) --mOldCurrentAlbumRetainCount;
    mOldCurrentAlbum = nullptr;
}

void KeywordController::loadWindow() { KRBuildKeywordWindowLayout(this); }

void KeywordController::awakeFromNib() {
    if (auto *panel = kr_cast<NSPanel>(window())) panel->setFloatingPanel(true);
    Ref<NSString> frame = NSUserDefaults::standardUserDefaults()->stringForKey(kFrameKey);
    if (frame && frame->length() > 0) window()->setFrame(NSRectFromString(frame), false);
    window()->setDelegate(this);
    mKeywordTable->setDataSource(this);  // the table's rows are the manager's keywords
    mKeywordTable->setDelegate(this);
    mKeywordTable->setRowHeight(KeywordCell::desiredHeight());
    mKeywordTable->registerForDraggedTypes(NSArray::arrayWithObject(Ref<NSString>(NSStringPboardType)));
    mKeywordTable->reloadData();
}

void KeywordController::saveFrame() {
    if (isWindowLoaded()) NSUserDefaults::standardUserDefaults()->setObject(NSStringFromRect(window()->frame()), kFrameKey);
}

NSUndoManager *KeywordController::windowWillReturnUndoManager(NSWindow *) {
    return mArchiveController ? mArchiveController->documentUndoManager() : nullptr;
}

// ---- Giving and taking keywords ---------------------------------------------------------------------------------

void KeywordController::assignKeywordsToSelectedImages(const Ref<NSArray> &keywords) {
    KRPhotoList *photos = mArchiveController ? mArchiveController->currentSelectionPhotoList() : nullptr;
    assignKeywords(keywords, photos, true);
    KRPhotoListDelete(photos);
}

void KeywordController::removeKeywordsFromSelectedImages(const Ref<NSArray> &keywords) {
    KRPhotoList *photos = mArchiveController ? mArchiveController->currentSelectionPhotoList() : nullptr;
    removeKeywords(keywords, photos, true);
    KRPhotoListDelete(photos);
}

void KeywordController::assignKeywords(const Ref<NSArray> &keywords, KRPhotoList *photos, bool writeDB) {
    changeKeywords(keywords, photos, writeDB, true);
}

void KeywordController::removeKeywords(const Ref<NSArray> &keywords, KRPhotoList *photos, bool writeDB) {
    changeKeywords(keywords, photos, writeDB, false);
}

void KeywordController::beginWrite(bool writeDB) {
    if (ImageDB *db = mArchiveController ? mArchiveController->library() : nullptr; db && writeDB)
        db->beginWriteTransaction();
}

void KeywordController::endWrite(bool writeDB) {
    if (ImageDB *db = mArchiveController ? mArchiveController->library() : nullptr; db && writeDB)
        db->endTransaction();
}

void KeywordController::changeKeywords(const Ref<NSArray> &keywords, KRPhotoList *photos, bool writeDB, bool add) {
    if (!keywords) return;
    auto changeDict = NSMutableDictionary::dictionary();
    beginWrite(writeDB);
    for (int32_t i = 0, n = KRPhotoListCount(photos); i < n; ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        if (!photo) continue;
        Ref<NSMutableArray> now = mutableKeywordsOf(photo);
        changeDict->setObject(now->copy(), NSNumber::numberWithUnsignedLong(photo->key()));
        if (add) {
            for (const id &k : *keywords)
                if (!now->containsObject(k)) now->addObject(k);  // equality ignores the title's case
        } else {
            now->removeObjectsInArray(keywords);
        }
        photo->setKeywordsFromArray(now, false, false);
        photo->addPendingChanges(kPhotoKeywordsChanged);
        photo->sendPendingChanges();
    }
    endWrite(writeDB);
    Ref<NSDictionary> state = mArchiveController ? mArchiveController->stateDictionary() : nullptr;
    registerUndo(add ? &KeywordController::undoAddKeywords : &KeywordController::undoRemoveKeywords, keywords,
                 changeDict, state);
}

void KeywordController::registerUndo(Change step, const Ref<NSArray> &keywords, const Ref<NSDictionary> &changeDict,
                                     const Ref<NSDictionary> &state) {
    NSUndoManager *undo = windowWillReturnUndoManager(nullptr);
    if (!undo) return;
    // The undo stack may outlive the window: a step of a controller gone does nothing.
    KRWeak<KeywordController> self(this);
    undo->registerUndo(this, [self, step, keywords, changeDict, state] {
        if (KeywordController *controller = self.get()) (controller->*step)(keywords, changeDict, state);
    });
    // The step is named after what it undoes (its redo too).
    const bool adding = step == &KeywordController::undoAddKeywords;
    undo->setActionName(StringUtil::localizedString(adding ? "CommandAddKeyword"_ns : "CommandRemoveKeyword"_ns));
}

Ref<NSDictionary> KeywordController::restore(const Ref<NSDictionary> &changeDict, bool findOrAdd) {
    auto now = NSMutableDictionary::dictionary();
    ImageDB *db = mArchiveController ? mArchiveController->library() : nullptr;
    if (!db || !changeDict) return now;
    db->beginWriteTransaction();
    Ref<NSArray> photoKeys = changeDict->allKeys();
    for (const id &key : *photoKeys) {
        auto number = kr_cast<NSNumber>(key);
        KRPhotoInfo *photo = number ? db->photoForKey(uint32_t(number->unsignedLongValue())) : nullptr;
        auto saved = kr_cast<NSArray>(changeDict->objectForKey(key));
        if (!photo || !saved) continue;
        now->setObject(mutableKeywordsOf(photo)->copy(), key);
        // Keywords deleted meanwhile come back under their titles.
        if (findOrAdd && mKeywordMgr)
            for (const id &k : *saved)
                if (auto keyword = kr_cast<Keyword>(k)) mKeywordMgr->findOrAddKeywordByString(keyword->stringValue());
        photo->setKeywordsFromArray(saved, false, false);
        photo->addPendingChanges(kPhotoKeywordsChanged);
        photo->sendPendingChanges();
    }
    db->endTransaction();
    return now;
}

void KeywordController::undoAddKeywords(const Ref<NSArray> &keywords, const Ref<NSDictionary> &changeDict,
                                        const Ref<NSDictionary> &state) {
    registerUndo(&KeywordController::undoAddKeywords, keywords, restore(changeDict, false), state);
}

void KeywordController::undoRemoveKeywords(const Ref<NSArray> &keywords, const Ref<NSDictionary> &changeDict,
                                           const Ref<NSDictionary> &state) {
    registerUndo(&KeywordController::undoRemoveKeywords, keywords, restore(changeDict, true), state);
    _notifyKeywordsChanged();
}

// ---- Deleting keywords -------------------------------------------------------------------------------------------

void KeywordController::deleteKeywords(const Ref<NSArray> &titles) {
    ImageDB *db = mArchiveController ? mArchiveController->library() : nullptr;
    if (!titles || !mKeywordMgr || !db) return;
    auto doomed = NSMutableArray::array();
    std::vector<uint32_t> keys;
    for (const id &t : *titles) {
        auto title = kr_cast<NSString>(t);
        Ref<Keyword> keyword = title ? mKeywordMgr->findOrAddKeywordByString(title) : nullptr;
        if (!keyword) continue;
        doomed->addObject(keyword);
        keys.push_back(keyword->key());
    }
    KRPhotoList *photos = KRPhotoListNew();
    db->beginTransaction();
    Ref<KeyMgr> all = db->allKeys();
    for (Key key : all->keys())
        if (KRPhotoInfo *photo = db->photoForKey(key); photo && photo->hasAnyKeyword(keys.data(), uint32_t(keys.size())))
            KRPhotoListAddPhoto(photos, photo);
    db->endTransaction();
    if (int32_t count = KRPhotoListCount(photos); count > 0) {
        Ref<NSString> title = StringUtil::localizedCountString("AboutToDeleteKeyword"_ns, doomed->count());
        Ref<NSString> message = StringUtil::localizedCountString("AboutToDeleteKeywordMessage"_ns, uint64_t(count));
        if (NSRunAlertPanel(title, message, StringUtil::localizedString("OK"_ns), StringUtil::localizedString("Cancel"_ns),
                            nullptr) != NSAlertDefaultReturn) {
            KRPhotoListDelete(photos);
            return;
        }
    }
    db->beginWriteTransaction();
    removeKeywords(doomed, photos, false);
    for (const id &k : *doomed) mKeywordMgr->deleteKeyword(kr_cast<Keyword>(k));
    db->endTransaction();
    KRPhotoListDelete(photos);
    _notifyKeywordsChanged();
}

void KeywordController::_notifyKeywordsChanged() {
    NSNotificationCenter::defaultCenter()->postNotificationName("UserDefaultsChanged"_ns,
                                                                NSUserDefaults::standardUserDefaults());
}

// ---- The keyword table -------------------------------------------------------------------------------------------

void KeywordController::updateShownKeywords() {
    mShownKeywords.clear();
    const NSUInteger total = mKeywordMgr ? mKeywordMgr->count() : 0;
    const bool searching = mSearchString && mSearchString->length() > 0;
    for (NSUInteger i = 0; i < total; ++i) {
        Ref<NSString> title = mKeywordMgr->keywordAtIndex(i)->stringValue();
        if (!searching || (title && title->rangeOfString(mSearchString, NSCaseInsensitiveSearch).location != NSNotFound))
            mShownKeywords.push_back(i);
    }
    if (mSearchResultText)
        mSearchResultText->setStringValue(
            searching ? NSString::stringWithFormat(StringUtil::localizedString("KeywordSearchResult"_ns),
                                                   int(mShownKeywords.size()), int(total))
                      : ""_ns);
}

void KeywordController::setSearchString(const Ref<NSString> &text) {
    mSearchString = text;
    if (mSearchField && text && !text->isEqualToString(mSearchField->stringValue())) mSearchField->setStringValue(text);
    updateShownKeywords();
    if (mKeywordTable) mKeywordTable->reloadData();
}

void KeywordController::searchKeywords(const id &sender) {
    if (auto *field = kr_cast<NSTextField>(sender.get())) setSearchString(field->stringValue());
}

NSInteger KeywordController::numberOfRowsInTableView(NSTableView *) {
    updateShownKeywords();  // the manager's keywords may have changed since
    return NSInteger(mShownKeywords.size());
}

Ref<Keyword> KeywordController::keywordAtRow(NSInteger row) const {
    if (!mKeywordMgr || row < 0 || NSUInteger(row) >= mShownKeywords.size()) return nullptr;
    const NSUInteger index = mShownKeywords[size_t(row)];
    return index < mKeywordMgr->count() ? mKeywordMgr->keywordAtIndex(index) : nullptr;
}

id KeywordController::tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row) {
    Ref<Keyword> keyword = keywordAtRow(row);
    if (!keyword) return nullptr;
    if (keyword->isFavorite()) return "_Favorite_"_ns;
    return keyword->stringValue();
}

// ---- The buttons, the keys and renaming -------------------------------------------------------------------------

Ref<NSArray> KeywordController::chosenKeywords() const {
    auto chosen = NSMutableArray::array();
    if (!mKeywordTable) return chosen;
    Ref<NSIndexSet> rows = mKeywordTable->selectedRowIndexes();
    for (NSUInteger row = rows->firstIndex(); row != NSNotFound; row = rows->indexGreaterThanIndex(row))
        if (Ref<Keyword> keyword = keywordAtRow(NSInteger(row))) chosen->addObject(keyword);
    return chosen;
}

void KeywordController::applyChosenKeywords(const id &) {
    if (Ref<NSArray> chosen = chosenKeywords(); chosen->count() > 0) assignKeywordsToSelectedImages(chosen);
}

void KeywordController::removeChosenKeywords(const id &) {
    if (Ref<NSArray> chosen = chosenKeywords(); chosen->count() > 0) removeKeywordsFromSelectedImages(chosen);
}

void KeywordController::deleteChosenKeywords(const id &) {
    auto titles = NSMutableArray::array();
    Ref<NSArray> chosen = chosenKeywords();
    for (const id &k : *chosen)
        if (auto keyword = kr_cast<Keyword>(k); keyword && !keyword->isFavorite()) titles->addObject(keyword->stringValue());
    if (titles->count() == 0) return;
    deleteKeywords(titles);
    if (mKeywordTable) mKeywordTable->reloadData();
}

void KeywordController::newKeyword(const id &) {
    ImageDB *db = mArchiveController ? mArchiveController->library() : nullptr;
    if (!mKeywordMgr || !db) return;
    mCreatingNewKeyword = true;
    db->beginWriteTransaction();
    Ref<Keyword> made = mKeywordMgr->addNewUntitledKeyword();
    db->endTransaction();
    mCreatingNewKeyword = false;
    setSearchString(""_ns);  // the new keyword shows whatever was searched for
    _notifyKeywordsChanged();
    chooseRowOf(made.get(), true);
}

void KeywordController::keyDown(NSEvent *event) {
    Ref<NSString> typed = event ? event->charactersIgnoringModifiers() : nullptr;
    Ref<Keyword> keyword = mKeywordMgr && typed && !(event->modifierFlags() & NSCommandKeyMask)
                               ? mKeywordMgr->keywordWithShortcut(typed)
                               : nullptr;
    if (keyword) {
        assignKeywordsToSelectedImages(NSArray::arrayWithObject(id(keyword)));
        return;
    }
    NSWindowController::keyDown(event);
}

bool KeywordController::tableViewShouldEditTableColumn(NSTableView *, NSTableColumn *, NSInteger row) {
    Ref<Keyword> keyword = keywordAtRow(row);
    return keyword && !keyword->isFavorite();
}

void KeywordController::tableViewSetObjectValue(NSTableView *, const id &value, NSTableColumn *, NSInteger row) {
    auto *title = kr_cast<NSString>(value.get());
    ImageDB *db = mArchiveController ? mArchiveController->library() : nullptr;
    if (!title || !db || !mKeywordMgr || !keywordAtRow(row)) return;
    const NSUInteger index = mShownKeywords[size_t(row)];
    if (!mKeywordMgr->canRenameKeywordAtIndex(index, title)) return;
    Ref<Keyword> renamed = keywordAtRow(row);
    db->beginWriteTransaction();
    mKeywordMgr->renameKeywordAtIndex(index, title);
    db->endTransaction();
    if (mKeywordTable) mKeywordTable->reloadData();
    chooseRowOf(renamed.get(), false);  // the list is sorted again: the keyword stays chosen where it went
    _notifyKeywordsChanged();
}

NSInteger KeywordController::chooseRowOf(Keyword *keyword, bool edit) {
    for (NSInteger row = 0; keyword && mKeywordTable && row < NSInteger(mShownKeywords.size()); ++row)
        if (keywordAtRow(row).get() == keyword) {
            mKeywordTable->selectRow(row, false);
            mKeywordTable->scrollRowToVisible(row);
            if (edit) mKeywordTable->editColumn(0, row, nullptr, true);
            return row;
        }
    return -1;
}

// ---- Dragging keywords ---------------------------------------------------------------------------------------

bool KeywordController::tableViewWriteRows(NSTableView *, NSArray *rows, NSPasteboard *pasteboard) {
    if (!rows || !pasteboard) return false;
    auto titles = NSMutableArray::array();
    for (const id &r : *rows)
        if (auto number = kr_cast<NSNumber>(r))
            if (Ref<Keyword> keyword = keywordAtRow(number->integerValue())) titles->addObject(keyword->stringValue());
    if (titles->count() == 0) return false;
    mDraggedRow = int32_t(kr_cast<NSNumber>(rows->objectAtIndex(0))->integerValue());
    pasteboard->declareTypes(NSArray::arrayWithObjects(id(Ref<NSString>(KeywordPboardType)), id(Ref<NSString>(NSStringPboardType))),
                             nullptr);
    pasteboard->setPropertyList(titles, KeywordPboardType);
    pasteboard->setString(titles->componentsJoinedByString("\n"_ns), NSStringPboardType);
    return true;
}

namespace {

// The keyword titles of dropped text: its lines, trimmed, empty ones left out.
std::vector<Ref<NSString>> titlesOfText(const Ref<NSString> &text) {
    std::vector<Ref<NSString>> titles;
    if (!text) return titles;
    Ref<NSArray> lines = text->componentsSeparatedByString("\n"_ns);
    for (const id &l : *lines)
        if (auto line = kr_cast<NSString>(l))
            if (Ref<NSString> t = line->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet());
                t && t->length() > 0)
                titles.push_back(t);
    return titles;
}

}  // namespace

NSDragOperation KeywordController::tableViewValidateDrop(NSTableView *, NSDraggingInfo *info, NSInteger,
                                                         NSTableViewDropOperation) {
    // The table's own rows are not dropped back on it.
    if (!info || info->draggingSource() == mKeywordTable || !mKeywordMgr) return NSDragOperationNone;
    Ref<NSPasteboard> pasteboard = info->draggingPasteboard();
    return pasteboard && !titlesOfText(pasteboard->stringForType(NSStringPboardType)).empty() ? NSDragOperationCopy
                                                                                              : NSDragOperationNone;
}

bool KeywordController::tableViewAcceptDrop(NSTableView *table, NSDraggingInfo *info, NSInteger row,
                                            NSTableViewDropOperation operation) {
    if (tableViewValidateDrop(table, info, row, operation) == NSDragOperationNone) return false;
    ImageDB *db = mArchiveController ? mArchiveController->library() : nullptr;
    mCreatingNewKeyword = true;
    if (db) db->beginWriteTransaction();
    for (const Ref<NSString> &title : titlesOfText(info->draggingPasteboard()->stringForType(NSStringPboardType)))
        mKeywordMgr->findOrAddKeywordByString(title);
    if (db) db->endTransaction();
    mCreatingNewKeyword = false;
    if (mKeywordTable) mKeywordTable->reloadData();
    _notifyKeywordsChanged();
    return true;
}

// ---- The layout "KeywordMgr" -------------------------------------------------------------------------------------

namespace {

// The row of buttons along the window's foot, in equal widths; Apply answers Return.
struct KeywordButton {
    const char *title, *action;
};
constexpr KeywordButton kKeywordButtons[] = {{"KeywordApplyButton", "applyChosenKeywords:"},
                                             {"KeywordRemoveButton", "removeChosenKeywords:"},
                                             {"KeywordNewButton", "newKeyword:"},
                                             {"KeywordDeleteButton", "deleteChosenKeywords:"}};

void addKeywordButtons(NSView *content, KeywordController *owner, CGFloat width, CGFloat height) {
    constexpr CGFloat kMargin = 4;
    const size_t count = std::size(kKeywordButtons);
    const CGFloat each = (width - kMargin * CGFloat(count + 1)) / CGFloat(count);
    for (size_t i = 0; i < count; ++i) {
        auto button = makeRef<NSButton>(NSMakeRect(kMargin + CGFloat(i) * (each + kMargin), kMargin, each, height));
        button->setTitle(StringUtil::stringFromTable("Album"_ns, NSString::stringWithUTF8String(kKeywordButtons[i].title)));
        button->setBezelStyle(NSRoundedBezelStyle);
        button->setFont(NSFont::systemFontOfSize(11));
        button->setTarget(owner);
        button->setAction(SEL(kKeywordButtons[i].action));
        if (i == 0) button->setKeyEquivalent("\r"_ns);
        content->addSubview(button);
    }
}

}  // namespace

void KRBuildKeywordWindowLayout(KeywordController *owner) {
    constexpr CGFloat kWidth = 240, kHeight = 360, kSearchHeight = 22, kButtonHeight = 24;
    auto panel = makeRef<NSPanel>(NSMakeRect(0, 0, kWidth, kHeight),
                                  NSTitledWindowMask | NSClosableWindowMask | NSUtilityWindowMask,
                                  NSBackingStoreBuffered, false);
    panel->setTitle(StringUtil::localizedString("Keywords"_ns));
    panel->center();
    const CGFloat buttonsTop = kButtonHeight + 8;
    const CGFloat tableHeight = kHeight - 2 * (kSearchHeight + 8) - buttonsTop;
    auto scroll = makeRef<NSScrollView>(NSMakeRect(0, buttonsTop + kSearchHeight + 8, kWidth, tableHeight));
    scroll->setHasVerticalScroller(true);
    scroll->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    auto table = makeRef<NSTableView>(NSMakeRect(0, 0, kWidth, tableHeight));
    auto column = makeRef<NSTableColumn>("keyword"_ns);
    column->setWidth(kWidth - 4);
    column->setDataCell(makeRef<KeywordCell>());
    table->addTableColumn(column);
    table->setHeaderView(nullptr);
    table->setAllowsMultipleSelection(true);
    scroll->setDocumentView(table);
    auto search = makeRef<NSTextField>(NSMakeRect(4, buttonsTop + 4, kWidth - 8, kSearchHeight));
    search->setEditable(false);
    search->setBezeled(false);
    search->setDrawsBackground(false);
    search->setAutoresizingMask(NSViewWidthSizable);
    auto field = makeRef<NSSearchField>(NSMakeRect(4, kHeight - kSearchHeight - 4, kWidth - 8, kSearchHeight));
    field->setAutoresizingMask(NSViewWidthSizable | NSViewMinYMargin);
    field->setSendsSearchStringImmediately(true);
    field->setTarget(owner);
    field->setAction(SEL("searchKeywords:"));
    panel->contentView()->addSubview(field);
    panel->contentView()->addSubview(scroll);
    panel->contentView()->addSubview(search);
    addKeywordButtons(panel->contentView(), owner, kWidth, kButtonHeight);
    owner->setWindow(panel.get());
    owner->mKeywordTable = table.get();
    owner->mSearchResultText = search.get();
    owner->mSearchField = field.get();
    owner->awakeFromNib();
}

// ---- KeywordCell -------------------------------------------------------------------------------------------------

KR_DEFINE_CLASS(KeywordCell, NSActionCell)

NSTextFieldCell *KeywordCell::sharedTextCell() {
    static Ref<NSTextFieldCell> cell = [] {
        auto made = makeRef<NSTextFieldCell>(""_ns);
        made->setWraps(false);
        made->setTextColor(NSColor::blackColor());
        return made;
    }();
    return cell.get();
}

KeywordCell::KeywordCell() : mIcon(NSImage::imageNamed("favbutton"_ns)) {
    setType(NSTextCellType);
    setEditable(true);
    sharedTextCell();
}

bool KeywordCell::drawIcon() const {
    Ref<NSString> text = title();
    return text && text->isEqualToString("_Favorite_"_ns);
}

NSPoint KeywordCell::iconOriginForCell(NSRect frame, NSSize iconSize) const {
    return NSMakePoint(frame.origin.x + 1, frame.origin.y + frame.size.height / 2 + iconSize.height / 2);
}

NSRect KeywordCell::textFrameForCell(NSRect frame, NSSize textSize) const {
    if (!mIcon) return frame;
    return NSMakeRect(frame.origin.x + 20, frame.origin.y + frame.size.height / 2 - textSize.height / 2 - 1,
                      frame.size.width - 20, frame.size.height - 4);
}

void KeywordCell::drawWithFrame(NSRect frame, NSView *view) {
    mFrame = frame;
    const bool selected = state() == NSOnState || isHighlighted();
    (selected ? NSColor::selectedControlColor() : NSColor::controlBackgroundColor())->set();
    NSRectFill(frame);
    if (drawIcon()) {
        if (mIcon) mIcon->compositeToPoint(iconOriginForCell(frame, mIcon->size()), NSCompositeSourceOver);
        return;
    }
    NSTextFieldCell *text = sharedTextCell();
    text->setStringValue(title() ? title() : ""_ns);
    text->setTextColor(selected ? NSColor::whiteColor() : NSColor::controlTextColor());
    text->drawWithFrame(textFrameForCell(frame, text->cellSize()), view);
}

void KeywordCell::editWithFrame(NSRect frame, NSView *view, NSTextView *editor, NSObject *delegate, NSEvent *) {
    if (!editor || !view) return;
    editor->setFrame(textFrameForCell(frame, sharedTextCell()->cellSize()));
    editor->setString(title() ? title() : ""_ns);
    editor->setDelegate(delegate);
    view->addSubview(Ref<NSView>(editor));
    mEditor = editor;
}

void KeywordCell::endEditing() {
    NSTextView *editor = mEditor.get();
    mEditor = nullptr;
    if (editor) editor->removeFromSuperview();
}
