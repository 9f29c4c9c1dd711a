#include "Album/Views/SmartAlbumInfo.h"

#include "Album/Views/AddAlbum.h"

#include "Album/AlbumKeywords.h"
#include "Album/AlbumMgr.h"
#include "Album/KeywordMgr.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "images/ImageUserData.h"
#include "images/ImageUserDataConversions.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/KestroExtensions.h"

#include <algorithm>

#include <cfloat>

KR_DEFINE_CLASS(SmartAlbumInfo, NSObject)
KR_METHODS(SmartAlbumInfo) {
    cls.addMethod("ok:", &SmartAlbumInfo::ok);
    cls.addMethod("cancel:", &SmartAlbumInfo::cancel);
}

namespace {

const SEL kSheetDidEnd("_sheetDidEnd:returnCode:contextInfo:");
constexpr uint64_t kTitledAlbumGroups = kUserCreatedGroup | kBookGroup | kSlideshowGroup;  // 0xE000
constexpr NSInteger kMatchAll = 1, kMatchAny = 2;

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSSTR(key)); }

}  // namespace

SmartAlbumInfo::SmartAlbumInfo() = default;

SmartAlbumInfo::~SmartAlbumInfo() {
    clearCachedLists();
    mSearchCriteria.clear();
    mPlaceholderViews.clear();
}

SmartAlbumInfo *SmartAlbumInfo::sharedEditor() {
    static Ref<SmartAlbumInfo> editor = makeRef<SmartAlbumInfo>();
    return editor.get();
}

void SmartAlbumInfo::openEditor(SmartAlbumViewController *controller, FilterAlbum *album, NSWindow *parent,
                                const Ref<NSString> &defaultName) {
    sharedEditor()->showForAlbum(album, defaultName, parent, controller);
}

void SmartAlbumInfo::awakeFromNib() {
    mSearchCriteria.clear();
    mPlaceholderViews.clear();
    mHasLists = true;
}

bool SmartAlbumInfo::loadLayout() {
    mWindow = nullptr;
    mHasLists = false;
    mSmartAlbumNibObjects = makeRef<NSMutableArray>();
    return SmartAlbumLayout(this, mSmartAlbumNibObjects) && mHasLists;
}

// ---- Showing

void SmartAlbumInfo::showForAlbum(FilterAlbum *album, const Ref<NSString> &defaultName, NSWindow *window,
                                  SmartAlbumViewController *controller) {
    if (!loadLayout()) return;
    mAlbum = album;
    mAlbumViewController = controller;
    _loadCriteria();
    Ref<NSString> name = defaultName;
    if (!name && album) name = album->name();
    if (!name && albumMgr()) name = albumMgr()->uniqueNameFromString(localized("UntitledAlbum"));
    setNameText(name ? name : ""_ns);
    mOKButton->setEnabled(true);
    NSApplication::sharedApplication()->beginSheet(mWindow.get(), window, this, kSheetDidEnd, nullptr);
}

NSWindow *SmartAlbumInfo::loadWithDefaultName(const Ref<NSString> &defaultName, SmartAlbumViewController *controller) {
    if (!loadLayout()) return nullptr;
    mAlbum = nullptr;
    mAlbumViewController = controller;
    Ref<NSString> name = defaultName;
    if (!name && albumMgr()) name = albumMgr()->uniqueNameFromString(localized("UntitledAlbum"));
    setNameText(name ? name : ""_ns);
    mOKButton->setEnabled(true);
    return mWindow.get();
}

void SmartAlbumInfo::replaceWindowReference(NSWindow *window) { mWindow = window; }

Ref<NSString> SmartAlbumInfo::nameText() const {
    return mAlbumNameText ? mAlbumNameText->displayedString() : nullptr;
}

void SmartAlbumInfo::setNameText(const Ref<NSString> &text) {
    if (mAlbumNameText) mAlbumNameText->setStringValue(text);
}

ImageDB *SmartAlbumInfo::db() const {
    if (!mAlbumViewController) return nullptr;
    if (mAlbum) return mAlbum->imageDB();
    AlbumMgr *mgr = mAlbumViewController->albumMgr();
    return mgr ? mgr->db() : nullptr;
}

AlbumMgr *SmartAlbumInfo::albumMgr() const {
    if (!mAlbumViewController) return nullptr;
    if (mAlbum && mAlbum->albumMgr()) return mAlbum->albumMgr();
    return mAlbumViewController->albumMgr();
}

// ---- Rows

Ref<SearchCriteria> SmartAlbumInfo::makeRow() {
    Ref<SearchCriteria> row = SearchCriteria::searchCriteriaWithInfo(this);
    if (!mSearchCriteriaNibObjects) mSearchCriteriaNibObjects = makeRef<NSMutableArray>();
    return SearchCriteriaLayout(row.get(), mSearchCriteriaNibObjects) ? row : nullptr;
}

void SmartAlbumInfo::_loadCriteria() {
    clearCachedLists();
    CGFloat total = 0;
    for (const Ref<NSView> &container : mPlaceholderViews) {
        if (container.get() == mPlaceholderView) {
            removeAllSubviews(mPlaceholderView);
        } else {
            total += container->frame().size.height;
            container->removeFromSuperview();
        }
    }
    if (total > FLT_EPSILON) {
        NSRect f = mWindow->frame();
        mWindow->setFrame(NSMakeRect(f.origin.x, f.origin.y + total, f.size.width, f.size.height - total), false);
    }
    mPlaceholderViews.clear();
    mSearchCriteria.clear();
    mSearchCriteriaNibObjects = makeRef<NSMutableArray>();
    if (!mPlaceholderView) return;

    if (!mAlbum) {
        if (Ref<SearchCriteria> row = makeRow()) {
            mPlaceholderView->addSubview(row->contentView());
            mPlaceholderViews.push_back(mPlaceholderView);
            mSearchCriteria.push_back(row);
            row->setDeleteEnabled(false);
            row->setAddEnabled(true);
            row->removeGpsRegionOption();
        }
        mMatchPopUp->selectItemWithTag(kMatchAll);
        rewireNextKeyViews();
        return;
    }

    const NSUInteger n = mAlbum->filterCount();
    total = 0;
    NSView *superview = mPlaceholderView->superview();
    for (NSUInteger k = n; k-- > 0;) {
        Ref<SearchCriteria> row = makeRow();
        if (!row) continue;
        Ref<NSView> container;
        if (mPlaceholderViews.empty()) {
            container = mPlaceholderView;
            mPlaceholderViews.push_back(container);
        } else {
            const NSRect prev = mPlaceholderViews.front()->frame();
            container = makeRef<NSView>(
                NSMakeRect(prev.origin.x, prev.origin.y + prev.size.height, prev.size.width, prev.size.height));
            superview->addSubview(container);
            mPlaceholderViews.insert(mPlaceholderViews.begin(), container);
            total += prev.size.height;
        }
        container->addSubview(row->contentView());
        mSearchCriteria.insert(mSearchCriteria.begin(), row);
        row->setDeleteEnabled(n > 1);
        row->setAddEnabled(n <= 9);
        row->loadFromFilter(mAlbum->filterAtIndex(k).get());
        container->setAutoresizingMask(NSViewMaxYMargin);
    }
    _resizeWindowBy(total);
    mMatchPopUp->selectItemWithTag(mAlbum->matchAllFilters() ? kMatchAll : kMatchAny);
    rewireNextKeyViews();
}

void SmartAlbumInfo::addCriteriaAfter(SearchCriteria *row) {
    const size_t n = mSearchCriteria.size();
    Ref<SearchCriteria> made = makeRow();
    if (!made) return rewireNextKeyViews();
    NSView *anchor = mPlaceholderView;
    size_t index = n;
    for (size_t i = 0; row && i < n; ++i) {
        if (mSearchCriteria[i].get() != row) continue;
        anchor = mPlaceholderViews[i].get();
        index = i + 1;
    }
    if (!anchor) return rewireNextKeyViews();
    NSView *superview = anchor->superview();
    _setSpringsForChangeAt(anchor);
    const NSRect frame = anchor->frame();
    _resizeWindowBy(frame.size.height);
    auto container = makeRef<NSView>(frame);
    container->addSubview(made->contentView());
    superview->addSubview(container);
    mPlaceholderViews.insert(mPlaceholderViews.begin() + static_cast<long>(index), container);
    mSearchCriteria.insert(mSearchCriteria.begin() + static_cast<long>(index), made);
    made->removeGpsRegionOption();
    if (n <= 1) _setEnableDelete(true);
    if (mSearchCriteria.size() > 9) _setEnableAdd(false);
    rewireNextKeyViews();
}

void SmartAlbumInfo::deleteCriteria(SearchCriteria *row) {
    const size_t n = mSearchCriteria.size();
    size_t index = n;
    for (size_t i = 0; i < n; ++i) {
        if (mSearchCriteria[i].get() == row) index = i;
    }
    if (index == n) return rewireNextKeyViews();
    Ref<NSView> container = mPlaceholderViews[index];
    Ref<SearchCriteria> keep = mSearchCriteria[index];  // alive until the button's action returns
    if (container.get() == mPlaceholderView) {
        if (index + 1 < n) mPlaceholderView = mPlaceholderViews[index + 1].get();
        else if (index > 0) mPlaceholderView = mPlaceholderViews[index - 1].get();
        else mPlaceholderView = nullptr;
    }
    _setSpringsForChangeAt(container.get());
    const NSRect frame = container->frame();
    container->removeFromSuperview();
    _resizeWindowBy(-frame.size.height);
    mPlaceholderViews.erase(mPlaceholderViews.begin() + static_cast<long>(index));
    mSearchCriteria.erase(mSearchCriteria.begin() + static_cast<long>(index));
    if (mSearchCriteria.size() < 2) _setEnableDelete(false);
    if (n > 9) _setEnableAdd(true);
    rewireNextKeyViews();
}

void SmartAlbumInfo::rewireNextKeyViews() {
    mKeyViewChain.clear();
    NSView *previous = mAlbumNameText;
    if (previous) mKeyViewChain.push_back(previous);
    for (const Ref<SearchCriteria> &row : mSearchCriteria) {
        if (!row->firstKeyView()) continue;
        mKeyViewChain.push_back(row->firstKeyView());
        if (row->lastKeyView()) {
            if (row->lastKeyView() != row->firstKeyView()) mKeyViewChain.push_back(row->lastKeyView());
            previous = row->lastKeyView();
        }
    }
    if (mMatchTabView) {
        mMatchTabView->selectTabViewItemWithIdentifier(mSearchCriteria.size() >= 2 ? "multiple"_ns : "single"_ns);
    }
}

void SmartAlbumInfo::_resizeWindowBy(CGFloat d) {
    if (!mWindow) return;
    const NSRect f = mWindow->frame();
    mWindow->setFrame(NSMakeRect(f.origin.x, f.origin.y - d, f.size.width, f.size.height + d), true, true);
}

void SmartAlbumInfo::_setSpringsForChangeAt(NSView *view) {
    bool after = false;
    for (const Ref<NSView> &container : mPlaceholderViews) {
        container->setAutoresizingMask(after ? NSViewMaxYMargin : NSViewMinYMargin);
        if (container.get() == view) after = true;
    }
}

void SmartAlbumInfo::_setEnableDelete(bool flag) {
    for (const Ref<SearchCriteria> &row : mSearchCriteria) row->setDeleteEnabled(flag);
}

void SmartAlbumInfo::_setEnableAdd(bool flag) {
    for (const Ref<SearchCriteria> &row : mSearchCriteria) row->setAddEnabled(flag);
}

// ---- Name field

void SmartAlbumInfo::controlTextDidChange(NSNotification *notification) {
    auto *field = kr_cast<NSTextField>(static_cast<NSObject *>(notification->object().get()));
    if (!field || field != mAlbumNameText) return;
    Ref<NSString> typed = field->displayedString();  // the field editor's text while typing
    if (!typed || typed->length() == 0) {
        mOKButton->setEnabled(false);
        return;
    }
    mOKButton->setEnabled(true);
    // Slashes become colons and the name is cut to 255 characters at once.
    // The colons already in the field stay: they are the slashes typed
    // before, which a whole file-name check would strip on the next key.
    Ref<NSString> valid = typed->stringByReplacingOccurrencesOfString("/"_ns, ":"_ns);
    if (valid->length() > 255) valid = valid->substringToIndex(255);
    if (!valid->isEqualToString(typed)) field->setStringValue(valid);
}

bool SmartAlbumInfo::controlTextShouldEndEditing(NSControl *control) {
    if (control != mAlbumNameText) return true;
    Ref<NSString> typed = mAlbumNameText->displayedString();
    const bool empty = !typed || typed->length() == 0;
    mOKButton->setEnabled(!empty);
    return !empty;
}

// ---- Ending

namespace {

// The new-album sheet the editor's content is embedded in, if any.
AddAlbum *embeddingSheet(const id &sender) {
    auto view = kr_cast<NSView>(sender);
    auto *panel = view ? dynamic_cast<AddAlbumPanel *>(view->window()) : nullptr;
    return panel ? panel->addAlbum() : nullptr;
}

}  // namespace

void SmartAlbumInfo::ok(const id &sender) {
    if (AddAlbum *sheet = embeddingSheet(sender)) return sheet->ok(sender);
    NSApplication::sharedApplication()->endSheet(mWindow.get(), 1);
}

void SmartAlbumInfo::cancel(const id &sender) {
    if (AddAlbum *sheet = embeddingSheet(sender)) return sheet->cancel(sender);
    NSApplication::sharedApplication()->endSheet(mWindow.get(), 0);
}

void SmartAlbumInfo::modalDidEnd(SEL didEnd, NSObject *sheet, NSInteger returnCode, void *contextInfo) {
    if (didEnd == kSheetDidEnd) _sheetDidEnd(kr_cast<NSWindow>(sheet), returnCode, contextInfo);
}

void SmartAlbumInfo::addRowsFilters(FilterAlbum *album) {
    for (const Ref<SearchCriteria> &row : mSearchCriteria) {
        if (Ref<Filter> filter = row->getFilter()) album->addFilter(filter);
    }
    album->setMatchAllFilters(!mMatchPopUp || mMatchPopUp->selectedItem() == nullptr ||
                              mMatchPopUp->selectedItem()->tag() == kMatchAll);
}

void SmartAlbumInfo::saveNewAlbum() {
    AlbumMgr *mgr = albumMgr();
    ImageDB *library = db();
    if (!mgr || !library) return;
    Ref<NSString> name = nameText();
    Ref<NSString> valid = mgr->validateName(name, nullptr);
    if (!valid || !valid->isEqualToString(name)) {
        // The typed name is an argument of the format, never a format itself.
        Ref<NSString> message = NSString::stringWithFormat(localized("InvalidAlbumName"), name);
        NSRunAlertPanel(""_ns, message, localized("OK"), nullptr, nullptr);
        return;
    }
    library->beginWriteTransaction();
    auto album = makeRef<FilterAlbum>();
    album->setPersistent(true);
    album->setCoreName(name);
    album->setKey(library->nextKeyAndIncrement());
    album->setDB(library);
    album->setSortDirection(0);
    addRowsFilters(album.get());
    if (album->sortOrder() != 5) {
        const bool showFilmRolls = NSUserDefaults::standardUserDefaults()->boolForKey("ShowFilmRolls"_ns);
        album->setSortHonorRolls(showFilmRolls && album->showRolls());
        album->setSortOrder(1);
    }
    album->reobserveAllNotifications();
    album->scheduleRefiltering(nullptr);
    mAlbumViewController->installAlbum(album.get(), -1, false);
    library->endTransaction();
}

void SmartAlbumInfo::saveExistingAlbum() {
    ImageDB *library = mAlbum->imageDB();
    if (!library) return;
    library->beginWriteTransaction();
    mAlbum->releaseFilters(true);
    addRowsFilters(mAlbum.get());
    mAlbum->reobserveAllNotifications();
    Ref<NSString> name = nameText();
    if (name && !name->isEqualToString(mAlbum->name())) mAlbum->setCoreName(name);
    mAlbum->scheduleRefiltering(nullptr);
    library->endTransaction();
}

void SmartAlbumInfo::_sheetDidEnd(NSWindow *sheet, NSInteger returnCode, void *) {
    if (sheet) sheet->orderOut(nullptr);
    if (returnCode == 1 && mAlbumViewController) {
        if (mAlbum) saveExistingAlbum();
        else saveNewAlbum();
    }
    mAlbum = nullptr;
}

// ---- Lists for the rows

Ref<NSArray> SmartAlbumInfo::albumTitles() {
    if (!mAlbumTitles) updateAlbumTitles();
    return mAlbumTitles;
}

void SmartAlbumInfo::updateAlbumTitles() {
    auto titles = makeRef<NSMutableArray>();
    if (AlbumMgr *mgr = albumMgr()) {
        for (const FilterAlbumKeys &found : mgr->allVisibleLocalAlbumsInGroup(kTitledAlbumGroups)) {
            if (Album *a = mgr->albumWithKey(found.albumKey)) titles->addObject(a->name());
        }
    }
    mAlbumTitles = titles;
}

Ref<NSArray> SmartAlbumInfo::keywordTitles() {
    auto titles = makeRef<NSMutableArray>();
    titles->addObject(localized("NoneKeyword"));
    if (KeywordMgr *keywords = AlbumKeywordManager::managerOf(db())) titles->addObjectsFromArray(keywords->keywordStrings());
    return titles;
}

Ref<NSString> SmartAlbumInfo::keywordWithKey(Key key) {
    KeywordMgr *keywords = AlbumKeywordManager::managerOf(db());
    Ref<Keyword> k = keywords ? keywords->keywordWithKey(key) : nullptr;
    return k ? k->stringValue() : nullptr;
}

Ref<NSMenu> SmartAlbumInfo::keywordCategoryMenu() {
    KeywordMgr *keywords = AlbumKeywordManager::managerOf(db());
    return keywords ? keywords->categorySelectionMenu() : makeRef<NSMenu>(""_ns);
}

Ref<NSArray> SmartAlbumInfo::faceNameMenuItems() {
    auto items = makeRef<NSMutableArray>();
    if (!mAlbumViewController) return items;
    auto faces = mAlbumViewController->namedFaceInfo();
    std::stable_sort(faces.begin(), faces.end(), [](const auto &a, const auto &b) {
        return a.first && b.first && a.first->localizedCaseInsensitiveCompare(b.first) < 0;
    });
    for (const auto &[name, key] : faces) {
        if (!name || name->length() == 0) continue;
        auto item = makeRef<NSMenuItem>(name, SEL(), ""_ns);
        item->setTag(static_cast<NSInteger>(key));
        items->addObject(item);
    }
    return items;
}

SmartAlbumSuggestions &SmartAlbumInfo::suggestions() {
    if (mSuggestions) return *mSuggestions;
    // The library is looked up at each walk: one editor serves one library
    // after another.
    mSuggestions = std::make_unique<SmartAlbumSuggestions>(
        [this](const std::function<void(const SuggestionPhoto &)> &visit) {
            ImageDB *library = db();
            if (!library) return;
            library->beginTransaction();
            ImageDBPhotoIterator photos(library);
            while (KRPhotoInfo *photo = photos.nextVisible()) {
                SuggestionPhoto p;
                p.iso = static_cast<int16_t>(std::min<uint16_t>(photo->isoSpeedRating(), INT16_MAX));
                p.exposureTime = photo->shutterSpeed();
                p.fNumber = photo->aperture();
                p.focalLength = photo->focalLength();
                p.cameraModel = photo->cameraModel();
                if (p.cameraModel && p.cameraModel->length() > 0) {
                    if (auto *metadata = kr_cast<ImageUserData>(photo->userData().get())) p.make = metadata->make();
                }
                visit(p);
            }
            library->endTransaction();
        });
    mSuggestions->formatShutterSpeed = ImageUserDataFormatShutterSpeed;
    mSuggestions->formatAperture = ImageUserDataFormatAperture;
    mSuggestions->formatFocalLength = ImageUserDataFormatFocalLength;
    return *mSuggestions;
}

Ref<NSString> SmartAlbumInfo::cameraModelFromModelWithMake(const Ref<NSString> &text) {
    return suggestions().cameraModelFromModelWithMake(text);
}

Ref<NSString> SmartAlbumInfo::cameraModelWithMakeFromCameraModel(const Ref<NSString> &text) {
    return suggestions().cameraModelWithMakeFromCameraModel(text);
}

void SmartAlbumInfo::clearCachedLists() {
    mAlbumTitles = nullptr;
    if (mSuggestions) mSuggestions->clearCachedLists();
}

Key SmartAlbumInfo::albumKeyForName(const Ref<NSString> &name) {
    AlbumMgr *mgr = albumMgr();
    if (!mgr) return 0;
    std::vector<FilterAlbumKeys> found = mgr->findAlbums(name, 0, kTitledAlbumGroups);
    return found.empty() ? 0 : found.front().albumKey;
}

Ref<NSString> SmartAlbumInfo::albumNameForKey(Key key) {
    AlbumMgr *mgr = albumMgr();
    Album *a = mgr ? mgr->albumWithKey(key) : nullptr;
    return a ? a->name() : nullptr;
}
