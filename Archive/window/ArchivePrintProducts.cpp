// The library window's print products (books, calendars, cards, cut sheets),
// themed slideshows and saved slideshows: the commands, the theme sheets of
// the print project controller they open, the completions that make the
// product album and fill it, and the names they suggest.
#include "Archive/window/ArchiveController.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumWriteTransaction.h"
#include "Archive/window/ArchivePhotoLists.h"
#include "Browser/KREventView.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSPanel.h"
#include "Utils/StringUtil.h"

#include <algorithm>
#include <array>
#include <memory>

KR_METHODS(ArchiveController)
{
    cls.addMethod("makeNewBook:", &ArchiveController::makeNewBook);
    cls.addMethod("makeNewCalendar:", &ArchiveController::makeNewCalendar);
    cls.addMethod("makeNewCard:", &ArchiveController::makeNewCard);
    cls.addMethod("makeNewCutSheet:", &ArchiveController::makeNewCutSheet);
    cls.addMethod("makeNewThemedSlideshow:", &ArchiveController::makeNewThemedSlideshow);
    cls.addMethod("makeNewPrintProject:", &ArchiveController::makeNewPrintProject);
    cls.addMethod("makeNewSlideShow:", &ArchiveController::makeNewSlideShow);
}

namespace {

using archive_commands::keysOf;
using archive_commands::PhotoListPtr;

// The window's texts: its own table first, then the application's.
Ref<NSString> windowText(const Ref<NSString> &key)
{
    return StringUtil::stringFromTable("Archive"_ns, key, StringUtil::localizedString(key));
}

Ref<NSString> windowText(const char *key) { return windowText(NSString::stringWithUTF8String(key)); }

bool nameIsEmpty(const Ref<NSString> &name) { return !name || name->length() == 0; }

enum ProductType : int { kBookProduct = 0, kCalendarProduct = 1, kCardProduct = 2, kSlideshowProduct = 3,
                         kCutSheetProduct = 4 };

struct SelectionDeleter {
    void operator()(KRSelectionList *list) const { KRSelectionListDelete(list); }
};
using OwnedSelection = std::unique_ptr<KRSelectionList, SelectionDeleter>;

// The chosen stills, user-hidden ones kept; with albumWhenEmpty the shown
// album's when none is chosen.
PhotoListPtr selectedStills(ArchiveController &window, bool albumWhenEmpty)
{
    OwnedSelection selection(window.selection());
    return PhotoListPtr(selection->newFilteredPhotoList(albumWhenEmpty ? 1 : 0, true, false, true, false));
}

// The chosen photos with those of the chosen events and people.
PhotoListPtr selectionPhotos(ArchiveController &window)
{
    return PhotoListPtr(KRSelectionListNewPhotoListDelete(window.selection(), false, 1, false));
}

bool isEmpty(const PhotoListPtr &photos) { return !photos || photos->count() == 0; }

// The selection's photos, else the album's visible ones.
PhotoListPtr selectionPhotosOrAlbums(ArchiveController &window, Album *album)
{
    PhotoListPtr photos = selectionPhotos(window);
    if (isEmpty(photos) && album)
        photos.reset(album->visiblePhotos());
    return photos;
}

void orderOut(NSWindow *sheet)
{
    if (sheet)
        sheet->orderOut(nullptr);
}

// The completions a product sheet may end with, by selector.
struct SheetCompletion {
    const char *selector;
    void (*run)(ArchiveController &, NSWindow *, NSInteger, void *);
};
const std::array<SheetCompletion, 8> kSheetCompletions{{
    {"_makeNewBookComplete:returnCode:contextInfo:",
     [](ArchiveController &w, NSWindow *s, NSInteger c, void *x) { w._makeNewBookComplete(s, c, x); }},
    {"_getNewCalendarSettings:returnCode:contextInfo:",
     [](ArchiveController &w, NSWindow *s, NSInteger c, void *x) { w._getNewCalendarSettings(s, c, x); }},
    {"_makeNewCutSheetComplete:returnCode:contextInfo:",
     [](ArchiveController &w, NSWindow *s, NSInteger c, void *x) { w._makeNewCutSheetComplete(s, c, x); }},
    {"_makeNewBookWithFlow:returnCode:contextInfo:",
     [](ArchiveController &w, NSWindow *s, NSInteger c, void *x) { w._makeNewBookWithFlow(s, c, x); }},
    {"_makeNewCalendarWithFlow:returnCode:contextInfo:",
     [](ArchiveController &w, NSWindow *s, NSInteger c, void *x) { w._makeNewCalendarWithFlow(s, c, x); }},
    {"_makeNewCardWithFlow:returnCode:contextInfo:",
     [](ArchiveController &w, NSWindow *s, NSInteger c, void *x) { w._makeNewCardWithFlow(s, c, x); }},
    {"_makeNewCutSheetWithFlow:returnCode:contextInfo:",
     [](ArchiveController &w, NSWindow *s, NSInteger c, void *x) { w._makeNewCutSheetWithFlow(s, c, x); }},
    {"_makeNewThemedSlideshowWithFlow:returnCode:contextInfo:",
     [](ArchiveController &w, NSWindow *s, NSInteger c, void *x) { w._makeNewThemedSlideshowWithFlow(s, c, x); }},
}};

// The albums from which a print project needs chosen photos.
constexpr std::array<Key, 3> kWholeLibraryViews{kLibraryAlbumKey, kEventsAlbumKey, kPeopleAlbumKey};

}  // namespace

// ---- The print project controller

ArchivePrintProjectMode *ArchiveController::printProjectController()
{
    if (!_bookController) {
        _bookController = ArchiveModes::shared().newModeController(ArchiveModeKind::book);
        if (!_bookController)
            return nullptr;
        _bookController->setController(this);
    }
    return dynamic_cast<ArchivePrintProjectMode *>(_bookController.get());
}

// ---- The new-album sheet's products

NSPanel *ArchiveController::productThemePanel(NSInteger kind)
{
    ArchivePrintProjectMode *mode = printProjectController();
    if (!mode)
        return nullptr;
    _bookController->setup();
    switch (kind) {
    case kAddAlbumBook: return mode->themePanel();
    case kAddAlbumCard: return mode->cardThemePanel();
    case kAddAlbumCalendar: return mode->calendarThemePanel();
    default: return nullptr;
    }
}

void ArchiveController::resetProductThemePanel(NSInteger kind)
{
    ArchivePrintProjectMode *mode = printProjectController();
    if (!mode)
        return;
    switch (kind) {
    case kAddAlbumBook: mode->resetThemePanel(); break;
    case kAddAlbumCard: mode->resetCardThemePanel(); break;
    case kAddAlbumCalendar: mode->resetCalendarThemePanel(); break;
    default: break;
    }
}

Ref<NSString> ArchiveController::suggestedProductNameForKind(NSInteger kind)
{
    switch (kind) {
    case kAddAlbumBook: return getSuggestedBookName(currentAlbum());
    case kAddAlbumCard: return getSuggestedCardName(currentAlbum());
    case kAddAlbumCalendar: return getSuggestedCalendarName(currentAlbum());
    default: return nullptr;
    }
}

// ---- Commands

void ArchiveController::makeNewBook(const id &) { _makeNewBook(eventBasedProductNameUsingFormat("BookName"_ns)); }

void ArchiveController::makeNewCalendar(const id &)
{
    _makeNewCalendar(eventBasedProductNameUsingFormat("CalendarName"_ns));
}

void ArchiveController::makeNewCard(const id &) { _makeNewCard(eventBasedProductNameUsingFormat("CardName"_ns)); }

void ArchiveController::makeNewCutSheet(const id &)
{
    _makeNewCutSheet(eventBasedProductNameUsingFormat("PrinterName"_ns));
}

void ArchiveController::makeNewThemedSlideshow(const id &) { _makeNewThemedSlideshow(nullptr); }

void ArchiveController::makeNewPrintProject(const id &)
{
    Album *album = currentAlbum();
    const bool wholeLibrary =
        album && std::find(kWholeLibraryViews.begin(), kWholeLibraryViews.end(), album->key()) != kWholeLibraryViews.end();
    if (wholeLibrary && isEmpty(selectionPhotos(*this))) {
        NSRunAlertPanel(windowText("NoPhotosSelected"), windowText("SelectSomePhotos"), windowText("OK"), nullptr,
                        nullptr);
        return;
    }
    _makeNewCutSheet(eventBasedProductNameUsingFormat("PrinterName"_ns));
}

void ArchiveController::makeNewSlideShow(const id &)
{
    CreateSlideshowFromCurrentSelection(currentAlbum(), eventBasedProductNameUsingFormat("SlideshowName"_ns));
}

bool ArchiveController::validateProductCommand(NSMenuItem *item, bool &handled)
{
    static const std::array<const char *, 6> printProducts{"makeNewBook:",         "makeNewCalendar:",
                                                           "makeNewCard:",         "makeNewCutSheet:",
                                                           "makeNewThemedSlideshow:", "makeNewPrintProject:"};
    handled = false;
    if (!item)
        return false;
    const bool slideshow = item->action() == SEL("makeNewSlideShow:");
    const bool print = std::any_of(printProducts.begin(), printProducts.end(),
                                   [&](const char *action) { return item->action() == SEL(action); });
    if (!slideshow && !print)
        return false;
    handled = true;
    NSWindow *window = documentWindow();
    if (!window || window->attachedSheet() || !library())
        return false;
    return slideshow || printProjectController() != nullptr;
}

// ---- Theme sheets

void ArchiveController::closeProductSheet()
{
    NSWindow *window = documentWindow();
    NSWindow *sheet = mProductSheet.get();
    if (window && sheet && window->attachedSheet() == sheet)
        NSApp->endSheet(sheet, 0);
    mProductSheet = nullptr;
    mProductName = nullptr;
}

void ArchiveController::beginProductSheet(NSPanel *panel, SEL completion, const Ref<NSString> &name)
{
    NSWindow *window = documentWindow();
    if (!panel || !window)
        return;
    mProductName = name;
    mProductSheet = panel;
    NSApp->beginSheet(panel, window, this, completion, mProductName.get());
}

void ArchiveController::_makeNewBook(const Ref<NSString> &name)
{
    ArchivePrintProjectMode *mode = printProjectController();
    if (!mode)
        return;
    _bookController->setup();
    mode->resetThemePanel();
    beginProductSheet(mode->themePanel(), SEL("_makeNewBookComplete:returnCode:contextInfo:"), name);
}

void ArchiveController::_makeNewCalendar(const Ref<NSString> &name)
{
    ArchivePrintProjectMode *mode = printProjectController();
    if (!mode)
        return;
    _bookController->setup();
    mode->resetCalendarThemePanel();
    beginProductSheet(mode->calendarThemePanel(), SEL("_getNewCalendarSettings:returnCode:contextInfo:"), name);
}

void ArchiveController::_makeNewCard(const Ref<NSString> &name)
{
    ArchivePrintProjectMode *mode = printProjectController();
    if (!mode)
        return;
    _bookController->setup();
    mode->resetCardThemePanel();
    beginProductSheet(mode->cardThemePanel(), SEL("_makeNewBookComplete:returnCode:contextInfo:"), name);
}

void ArchiveController::_makeNewCutSheet(const Ref<NSString> &name)
{
    ArchivePrintProjectMode *mode = printProjectController();
    if (!mode)
        return;
    _bookController->setup();
    mode->resetCutSheetThemePanel();
    mode->prepareForNewCutSheetWithSelection(selectionPhotosOrAlbums(*this, currentAlbum()).get());
    beginProductSheet(mode->cutSheetThemePanel(), SEL("_makeNewCutSheetComplete:returnCode:contextInfo:"), name);
}

void ArchiveController::_makeNewThemedSlideshow(const Ref<NSString> &name)
{
    ArchivePrintProjectMode *mode = printProjectController();
    if (!mode)
        return;
    _bookController->setup();
    mode->resetSlideshowThemePanel();
    beginProductSheet(mode->slideshowThemePanel(), SEL("_makeNewBookComplete:returnCode:contextInfo:"), name);
}

void ArchiveController::modalDidEnd(SEL didEndSelector, NSObject *sheet, NSInteger returnCode, void *contextInfo)
{
    Ref<ArchiveController> keep(this);
    if (didEndSelector == SEL("subscribePanelCompleted:returnCode:contextInfo:") ||
        didEndSelector == SEL("subscribeConfirmPanelCompleted:returnCode:contextInfo:")) {
        endSubscribeSheet(kr_cast<NSWindow>(sheet), returnCode,
                          didEndSelector == SEL("subscribeConfirmPanelCompleted:returnCode:contextInfo:"));
        return;
    }
    for (const SheetCompletion &completion : kSheetCompletions)
        if (didEndSelector == SEL(completion.selector)) {
            completion.run(*this, kr_cast<NSWindow>(sheet), returnCode, contextInfo);
            return;
        }
}

// ---- Completions

void ArchiveController::_getNewCalendarSettings(NSWindow *sheet, NSInteger returnCode, void *contextInfo)
{
    orderOut(sheet);
    ArchivePrintProjectMode *mode = printProjectController();
    if (returnCode != 1 || !mode)
        return;
    const Ref<NSString> name(static_cast<NSString *>(contextInfo));
    beginProductSheet(mode->calendarSettingsPanel(), SEL("_makeNewBookComplete:returnCode:contextInfo:"), name);
}

// The product a theme sheet stands for, by the panel it is.
void ArchiveController::_makeNewBookComplete(NSWindow *sheet, NSInteger returnCode, void *contextInfo)
{
    orderOut(sheet);
    ArchivePrintProjectMode *mode = printProjectController();
    if (!mode || !sheet || returnCode != 1) {
        takeProductName(contextInfo);
        return;
    }
    if (sheet == mode->themePanel())
        _makeNewBookWithFlow(nullptr, returnCode, contextInfo);
    else if (sheet == mode->calendarSettingsPanel())
        _makeNewCalendarWithFlow(nullptr, returnCode, contextInfo);
    else if (sheet == mode->cardThemePanel())
        _makeNewCardWithFlow(nullptr, returnCode, contextInfo);
    else if (sheet == mode->slideshowThemePanel())
        _makeNewThemedSlideshowWithFlow(nullptr, returnCode, contextInfo);
    else
        takeProductName(contextInfo);
}

void ArchiveController::_makeNewCutSheetComplete(NSWindow *sheet, NSInteger returnCode, void *)
{
    orderOut(sheet);
    if (ArchivePrintProjectMode *mode = printProjectController(); mode && returnCode == 1)
        mode->setupNewPrintAlbumBook();
}

Ref<NSString> ArchiveController::takeProductName(void *contextInfo)
{
    Ref<NSString> name(static_cast<NSString *>(contextInfo));
    if (contextInfo == mProductName.get())
        mProductName = nullptr;
    return name;
}

// The project of a product just made: the print project controller loads
// the chosen album's project when the album has none yet.
static BookProject *projectOf(ArchiveController &window, Album *album)
{
    auto *product = dynamic_cast<BookAlbum *>(album);
    if (!product)
        return nullptr;
    if (!product->book())
        if (ArchivePrintProjectMode *mode = window.printProjectController())
            mode->loadCurrentBook();
    return product->bookIfLoaded();
}

Album *ArchiveController::fillNewProduct(
    const KRPhotoList *photos, const Ref<NSString> &name, bool placard,
    Album *(ArchiveController::*create)(const KRPhotoList *, Album *, const Ref<NSString> &))
{
    ImageDB *db = library();
    if (!db)
        return nullptr;
    AlbumWriteTransaction write(db);
    // A book and a calendar are made empty and their photos wait on the
    // shelf; a card, a cut sheet and a themed slideshow hold their photos as
    // their project is made, which lays them out.
    const bool laidOutAsMade = create != &ArchiveController::CreateBookFromSelection &&
                               create != &ArchiveController::CreateCalendarFromSelection;
    Ref<Album> album = (this->*create)(laidOutAsMade ? photos : nullptr, currentAlbum(), name);
    BookProject *project = album ? projectOf(*this, album.get()) : nullptr;
    if (project) {
        project->setNotificationActive(false);
        project->setShouldAutoflow(false);
        project->setAlwaysShowPlacard(placard);
    }
    if (album)
        album->addUniqueWithArray(keysOf(photos), false);
    if (project)
        project->setNotificationActive(true);
    return album.get();
}

Album *ArchiveController::makeProductWithFlow(NSWindow *sheet, NSInteger returnCode, void *contextInfo, bool calendar)
{
    orderOut(sheet);
    const Ref<NSString> name = takeProductName(contextInfo);
    const auto create = calendar ? &ArchiveController::CreateCalendarFromSelection
                                 : &ArchiveController::CreateBookFromSelection;
    Album *current = currentAlbum();
    if (returnCode == -1) {
        ImageDB *db = library();
        if (!db)
            return nullptr;
        AlbumWriteTransaction write(db);
        Ref<Album> album;
        if (calendar) {
            PhotoListPtr photos = selectionPhotosOrAlbums(*this, current);
            album = CreateCalendarFromSelection(photos.get(), current, name);
        } else {
            album = CreateBookFromCurrentSelection(current, name);
        }
        if (BookProject *project = album ? projectOf(*this, album.get()) : nullptr)
            project->setShouldAutoflow(true);
        return album.get();
    }
    if (returnCode != 1)
        return nullptr;
    PhotoListPtr photos = selectedStills(*this, false);
    if (isEmpty(photos) && current && current->isInGroup(kArchiveAlbumGroup | kAllEventsGroup)) {
        const bool now = NSRunAlertPanel(windowText(calendar ? "CALNewFromLibraryTitle" : "BKNewFromLibraryTitle"),
                                         windowText(calendar ? "CALNewFromLibrary" : "BKNewFromLibrary"),
                                         windowText("BKNewFromLibraryLater"), windowText("BKNewFromLibraryNow"),
                                         nullptr) == NSAlertAlternateReturn;
        if (now)
            photos = selectedStills(*this, true);
    } else if (isEmpty(photos)) {
        photos = selectedStills(*this, true);
    }
    Ref<Album> album = fillNewProduct(photos.get(), name, false, create);
    if (_bookController && _bookController->respondsToSelector(SEL("showUnplacedPhotosView:")))
        _bookController->performSelector(SEL("showUnplacedPhotosView:"), id(this));
    return album.get();
}

Album *ArchiveController::_makeNewBookWithFlow(NSWindow *sheet, NSInteger returnCode, void *contextInfo)
{
    return makeProductWithFlow(sheet, returnCode, contextInfo, false);
}

Album *ArchiveController::_makeNewCalendarWithFlow(NSWindow *sheet, NSInteger returnCode, void *contextInfo)
{
    return makeProductWithFlow(sheet, returnCode, contextInfo, true);
}

void ArchiveController::_makeNewCardWithFlow(NSWindow *sheet, NSInteger, void *contextInfo)
{
    orderOut(sheet);
    const Ref<NSString> name = takeProductName(contextInfo);
    PhotoListPtr photos = selectedStills(*this, false);
    fillNewProduct(photos.get(), name, isEmpty(photos), &ArchiveController::CreateCardFromSelection);
    if (_bookController && _bookController->respondsToSelector(SEL("showUnplacedPhotosView:")))
        _bookController->performSelector(SEL("showUnplacedPhotosView:"), id(this));
}

void ArchiveController::makeFlowedSheetProduct(NSWindow *sheet, void *contextInfo, bool themedSlideshow)
{
    orderOut(sheet);
    const Ref<NSString> name = takeProductName(contextInfo);
    PhotoListPtr photos = selectedStills(*this, false);
    const bool found = !isEmpty(photos);
    Album *current = currentAlbum();
    if (!found && current && current->isInGroup(kArchiveAlbumGroup)) {
        PhotoListPtr first(KRPhotoListNew());
        PhotoListPtr visible(current->visiblePhotos());
        for (KRPhotoInfo *photo : visible->photos())
            if (!photo->isMovie()) {
                KRPhotoListAddPhoto(first.get(), photo);
                break;
            }
        photos = std::move(first);
    } else if (!found) {
        photos = selectedStills(*this, true);
    }
    fillNewProduct(photos.get(), name, !themedSlideshow && !found,
                   themedSlideshow ? &ArchiveController::CreateThemedSlideshowFromSelection
                                   : &ArchiveController::CreateCutSheetFromSelection);
    if (_bookController && _bookController->respondsToSelector(SEL("showPageThumbView:")))
        _bookController->performSelector(SEL("showPageThumbView:"), id(this));
}

void ArchiveController::_makeNewCutSheetWithFlow(NSWindow *sheet, NSInteger, void *contextInfo)
{
    makeFlowedSheetProduct(sheet, contextInfo, false);
}

void ArchiveController::_makeNewThemedSlideshowWithFlow(NSWindow *sheet, NSInteger, void *contextInfo)
{
    makeFlowedSheetProduct(sheet, contextInfo, true);
}

// ---- Creation

Album *ArchiveController::createProduct(const KRPhotoList *photos, const Ref<NSString> &name, int type)
{
    ImageDB *db = library();
    if (!db || !mAlbumViewController)
        return nullptr;
    if (ArchivePrintProjectMode *mode = printProjectController())
        mode->setProductType(type);
    auto *album = dynamic_cast<BookAlbum *>(mAlbumViewController->createNewBookInDB(db, name, keysOf(photos), -1));
    if (album)
        album->setProductType(type);
    return album;
}

Album *ArchiveController::CreateBookFromSelection(const KRPhotoList *photos, Album *album, const Ref<NSString> &name)
{
    return createProduct(photos, nameIsEmpty(name) ? getSuggestedBookName(album) : name, kBookProduct);
}

Album *ArchiveController::CreateCalendarFromSelection(const KRPhotoList *photos, Album *album,
                                                      const Ref<NSString> &name)
{
    return createProduct(photos, nameIsEmpty(name) ? getSuggestedCalendarName(album) : name, kCalendarProduct);
}

Album *ArchiveController::CreateCardFromSelection(const KRPhotoList *photos, Album *album, const Ref<NSString> &name)
{
    return createProduct(photos, nameIsEmpty(name) ? getSuggestedCardName(album) : name, kCardProduct);
}

Album *ArchiveController::CreateThemedSlideshowFromSelection(const KRPhotoList *photos, Album *album,
                                                             const Ref<NSString> &name)
{
    return createProduct(photos, nameIsEmpty(name) ? getSuggestedSlideshowName(album) : name, kSlideshowProduct);
}

Album *ArchiveController::CreateCutSheetFromSelection(const KRPhotoList *photos, Album *album,
                                                      const Ref<NSString> &name)
{
    return createProduct(photos, nameIsEmpty(name) ? getSuggestedCutSheetName(album) : name, kCutSheetProduct);
}

Album *ArchiveController::CreateBookFromCurrentSelection(Album *album, const Ref<NSString> &name)
{
    PhotoListPtr photos = selectionPhotosOrAlbums(*this, album);
    return CreateBookFromSelection(photos.get(), album, name);
}

void ArchiveController::CreateSlideshowFromCurrentSelection(Album *album, const Ref<NSString> &name)
{
    CreateSlideshow(album, true, name);
}

void ArchiveController::CreateSlideshow(Album *given, bool useSelection, const Ref<NSString> &name)
{
    Ref<Album> album(given);
    ImageDB *db = album ? album->imageDB() : library();
    if (!db || !mAlbumViewController)
        return;
    const Ref<NSString> title = nameIsEmpty(name) ? getSuggestedSlideshowName(album.get()) : name;
    AlbumWriteTransaction write(db);
    PhotoListPtr photos = useSelection ? selectionPhotosOrAlbums(*this, album.get()) : nullptr;
    mAlbumViewController->createNewSlideshowInDB(db, title, keysOf(photos.get()), -1);
}

// ---- Names

Ref<NSString> ArchiveController::eventBasedProductNameUsingFormat(const Ref<NSString> &formatKey)
{
    Album *album = currentAlbum();
    if (!album || album->key() != kEventsAlbumKey)
        return nullptr;
    KREventView *events = _eventViewController ? _eventViewController->eventView() : nullptr;
    ImageDB *db = library();
    if (!events || !db)
        return nullptr;
    Ref<DBKeyMgr> keys = events->selectedEventKeys(nullptr);
    KRRoll *event = keys && keys->count() > 0 ? db->rollForKey(keys->keyAtIndex(0)) : nullptr;
    if (!event)
        return nullptr;
    const Ref<NSString> name = event->displayName(true, true);
    if (!formatKey)
        return name;
    return NSString::stringWithFormat(windowText(formatKey), name);
}

Ref<NSString> ArchiveController::getSuggestedSlideshowName(Album *album)
{
    OwnedSelection chosen(selection());
    Ref<NSString> base = peopleString(chosen.get());
    if (!base && album)
        base = album->name();
    const Ref<NSString> text = nameIsEmpty(base) ? windowText("UntitledSlideshow")
                                                 : NSString::stringWithFormat(windowText("SlideshowName"), base);
    AlbumMgr *manager = albumMgr();
    return manager ? manager->uniqueNameFromStringIfNeeded(text) : text;
}

Ref<NSString> ArchiveController::GetSuggestedAlbumName(const id &)
{
    const Ref<NSString> untitled = StringUtil::localizedString("UntitledAlbum"_ns);
    AlbumMgr *manager = albumMgr();
    return manager ? manager->uniqueNameFromStringIfNeeded(untitled) : untitled;
}
