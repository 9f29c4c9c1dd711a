// The main area of the library window: one mode at a time is installed in
// it, taking over the selection of the mode it replaces, and the commands
// that switch modes, leave detail albums and answer which mode is shown.
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchivePhotoLists.h"

#include "Album/AlbumMgr.h"
#include "Browser/grid/PhotoViewer.h"
#include "Edit/Views/EditMgr.h"
#include "Import/ImportAlbum.h"
#include "Import/Views/ImportDisplay.h"
#include "Import/Views/KRSelectiveImportController.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSScrollView.h"
#include "ui/controls/FirstMouseButton.h"
#include "ui/controls/KestroExtensions.h"

KR_METHODS(ArchiveController)
{
    cls.addMethod("_showMissingAllThemesDialog", &ArchiveController::_showMissingAllThemesDialog);
    cls.addMethod("_showCurrentAlbumIsSpecialDialog", &ArchiveController::_showCurrentAlbumIsSpecialDialog);
    cls.addMethod("_showMissingThemeDialog", &ArchiveController::_showMissingThemeDialog);
    cls.addMethod("find:", &ArchiveController::find);
    cls.addMethod("toggleThumbView:", &ArchiveController::toggleThumbView);
    cls.addMethod("toggleToolbar:", &ArchiveController::toggleToolbar);
}

namespace {

using OwnedSelection = ArchiveController::OwnedSelection;

// Screen updates stay held while the main area changes hands.
struct HeldScreenUpdates {
    HeldScreenUpdates() { NSDisableScreenUpdates(); }
    ~HeldScreenUpdates() { NSEnableScreenUpdates(); }
    HeldScreenUpdates(const HeldScreenUpdates &) = delete;
    HeldScreenUpdates &operator=(const HeldScreenUpdates &) = delete;
};

// What the way into edit mode shows of the browser: the thumbnails' frames
// (the zero rectangle for what is no photo, or a movie), a picture of the
// browser above its toolbar, and the browser's background.
struct EditEntryPicture {
    Ref<NSMutableArray> frames;
    Ref<NSImage> picture;
    Ref<NSColor> background;
};

bool isStillPhoto(KRSelectable *item, KRPhotoInfo *&photo)
{
    photo = item && item->selectableKind() == kKRSelectablePhoto ? dynamic_cast<KRPhotoInfo *>(item) : nullptr;
    return photo && !photo->isMovie();
}

// The rectangle of the view, as it is on screen now, as a picture.
Ref<NSImage> pictureOfView(NSView *view, NSRect rect)
{
    NSWindow *window = view->window();
    if (!window || rect.size.width <= 0 || rect.size.height <= 0)
        return nullptr;
    view->display();
    CGImageRef whole = window->copyBackingImage();
    if (!whole)
        return nullptr;
    const CGFloat scale = window->backingScaleFactor();
    const NSRect inWindow = view->convertRectToView(rect, nullptr);
    const CGFloat height = CGFloat(CGImageGetHeight(whole)) / scale;
    CGImageRef part = CGImageCreateWithImageInRect(
        whole, CGRectMake(inWindow.origin.x * scale, (height - NSMaxY(inWindow)) * scale, inWindow.size.width * scale,
                          inWindow.size.height * scale));
    CGImageRelease(whole);
    if (!part)
        return nullptr;
    Ref<NSImage> picture = NSImage::imageWithCGImage(part, rect.size);
    CGImageRelease(part);
    return picture;
}

EditEntryPicture editEntryPicture(PhotoDisplay *display, const KRSelectionList *selection)
{
    EditEntryPicture entry;
    PhotoViewer *browser = display->photoViewer();
    entry.frames = NSMutableArray::array();
    for (int32_t i = 0; selection && i < selection->count(); ++i) {
        KRPhotoInfo *photo = nullptr;
        const NSRect frame =
            browser && isStillPhoto(selection->selectableAtIndex(i), photo) ? browser->rectForPhotoInfo(photo) : NSZeroRect;
        entry.frames->addObject(NSStringFromRect(frame));
    }
    if (NSView *parent = display->parentView()) {
        NSRect visible = parent->visibleRect();
        const CGFloat toolbar = display->toolbar() ? display->toolbar()->bounds().size.height : 0;
        visible.origin.y += toolbar;
        visible.size.height -= toolbar;
        entry.picture = pictureOfView(parent, visible);
    }
    if (browser)
        entry.background = browser->backgroundColorForCell(nullptr);
    return entry;
}

// A new list of the first item of a selection.
KRSelectionList *firstItemOf(const KRSelectionList *selection)
{
    KRSelectionList *first = KRSelectionListNew();
    KRSelectionListAddSelectable(first, selection->selectableAtIndex(0));
    return first;
}

bool keyIsOneOf(const Album *album, std::initializer_list<uint32_t> keys)
{
    return album && std::find(keys.begin(), keys.end(), album->key()) != keys.end();
}

bool ownOrRepresentedKeyIs(Album *album, std::initializer_list<uint32_t> keys)
{
    return keyIsOneOf(album, keys) || (album && keyIsOneOf(album->representedAlbum(), keys));
}

}  // namespace

// ---- Installing a display

void ArchiveController::setDisplayView(KRViewController *display)
{
    Ref<KRViewController> next(display), old(mCurrentDisplay);
    if (next == old)
        return;
    const bool fromEdit = old && old == _editMgr;
    if (old)
        old->viewWillBeRemoved();
    if (next)
        next->viewWillBeInstalled();
    HeldScreenUpdates held;
    OwnedSelection selection;
    EditEntryPicture entry;
    if (old) {
        selection.reset(old->retrieveSelection());
        if (next && next == _editMgr && old == _photoDisplay &&
            PreferenceKeys::canAnimateOnScreen(id(NSScreen::mainScreen())))
            entry = editEntryPicture(_photoDisplay.get(), selection.get());
    } else if (mPhotoView && mPhotoView->numberOfSelectedRows() > 0) {
        // The photo table stands for the display while none is installed.
        selection.reset(KRSelectionListNewFromPhotoListDelete(currentSelectionPhotoList()));
    }
    const bool handOver = !(next && next == _eventViewController && old && (old == _editMgr || old == _peopleViewController));
    if (old == _editMgr && next && next == _photoDisplay)
        if (auto *smart = dynamic_cast<FilterAlbum *>(currentAlbum()))
            smart->scheduleRefiltering(nullptr);
    if (NSView *parent = next && mDisplayView ? next->parentView() : nullptr) {
        const NSRect area = mDisplayView->bounds();
        parent->setFrame(next == _photoDisplay ? NSMakeRect(parent->frame().origin.x, parent->frame().origin.y,
                                                            area.size.width, area.size.height)
                                               : NSMakeRect(0, 0, area.size.width, area.size.height));
    }
    if (NSWindow *window = documentWindow())
        window->endEditingFor(nullptr);
    chooseHandedOverSelection(selection, fromEdit, next.get());
    if (fromEdit && next && next == _photoDisplay)
        _photoDisplay->initToolbar();
    if (next && (next == _selectiveImportController || next == _importDisplay) && dynamic_cast<ImportAlbum *>(currentAlbum()))
        clearUndoStack();
    if (next && next == _photoDisplay && selection && selection->count() > 0)
        if (auto *smart = dynamic_cast<FilterAlbum *>(currentAlbum())) {
            smart->_unsortedArrayNoCopy();
            auto *photo = dynamic_cast<KRPhotoInfo *>(selection->selectableAtIndex(0));
            if (photo && smart->indexOfPhoto(photo->key()) == -1)
                selection.reset();
        }
    removeDisplay(old.get());
    installDisplay(next.get());
    if (next && next == _slideshowController && !fromEdit)
        selection.reset(next->retrieveSelection());
    if (handOver && mCurrentDisplay) {
        if (auto *edit = dynamic_cast<EditMgr *>(mCurrentDisplay.get()); edit && entry.frames)
            edit->installSelection(selection.get(), entry.frames.get(), entry.picture.get(), entry.background.get());
        else
            mCurrentDisplay->installSelection(selection.get());
    } else if (!handOver) {
        updateStatus();
    }
    selection.reset();
    updateSliderForCurrentDisplay();
    if (mInfoController)
        mInfoController->showOrHideIfNeeded();
    updateSearchFieldVisibility();
}

// From edit mode only the photo being edited travels on; the slideshow
// editor keeps what the old display had; any other mode takes the window's
// selection.
void ArchiveController::chooseHandedOverSelection(OwnedSelection &selection,
                                                  bool fromEdit, KRViewController *next)
{
    if (fromEdit) {
        OwnedSelection edited(this->selection());
        if (edited->count() > 0)
            selection.reset(firstItemOf(edited.get()));
    } else if (!(next && next == _slideshowController)) {
        selection.reset(this->selection());
    }
}

void ArchiveController::removeDisplay(KRViewController *old)
{
    if (mDisplayView)
        removeAllSubviews(mDisplayView.get());
    if (old)
        old->viewWasRemoved();
    mCurrentDisplay = nullptr;
}

// The new display's parent view fills the main area (the photo table while
// none is installed); its main view is the window's first responder at
// first and the one Tab leads to from the source list; it is set up on its
// first installation.
void ArchiveController::installDisplay(KRViewController *next)
{
    if (!next) {
        if (mDisplayView && mPhotoTableView) {
            mPhotoTableView->setFrame(mDisplayView->bounds());
            mDisplayView->addSubview(mPhotoTableView);
        }
        return;
    }
    mCurrentDisplay = next;
    if (NSView *parent = next->parentView(); parent && mDisplayView)
        mDisplayView->addSubview(parent);
    if (!next->setupDone()) {
        next->setup();
        if (next == _photoDisplay && !sPhotoDisplayPrimed) {
            sPhotoDisplayPrimed = true;
            if (PhotoViewer *browser = _photoDisplay->photoViewer(); browser && browser->window())
                KRPrimeWindowFieldEditor(browser->window());
        }
    }
    if (mAlbumView)
        mAlbumView->setNextKeyView(next->mainView());
    if (NSWindow *window = documentWindow())
        window->setInitialFirstResponder(next->mainView());
    next->viewWasInstalled();
}

// The search field is hidden over the people mode's naming and upgrade
// views, over an open magnifier, and over a display that does not find.
void ArchiveController::updateSearchFieldVisibility()
{
    if (!mSearchField)
        return;
    KRViewController *display = mCurrentDisplay.get();
    bool hidden = !display || !display->supportsFindCommand();
    if (display && display == _peopleViewController && display->respondsToSelector(SEL("currentMain"))) {
        auto *main = kr_cast<NSNumber>(display->performSelector(SEL("currentMain")).get());
        hidden = hidden || (main && (main->intValue() == 1 || main->intValue() == 2));
    }
    if (KRMagnifierHost *magnifier = display ? display->magnifyController() : nullptr; magnifier && magnifier->isActive())
        hidden = true;
    mSearchField->setHidden(hidden);
}

// ---- The modes an album shows in

// An import album shows its import view; a print project (book, card,
// calendar, themed slideshow, the library's print album) the print project
// editor; the library's People album the people mode; once the photo
// browser has been made, the Events album shows the events mode and every
// other album the browser. Until then the photo table stands in.
void ArchiveController::showDisplayForAlbum(Album *album)
{
    if (auto *import = dynamic_cast<ImportAlbum *>(album)) {
        showImportView(import);
        return;
    }
    if (auto *product = dynamic_cast<BookAlbum *>(album);
        product && album->isInGroup(kBookGroup | kPrinterGroup) && printProjectController()) {
        ArchivePrintProjectMode *shown = shownPrintProjectEditor();
        if (!shown || !shown->heldProject() || product->bookIfLoaded() != shown->heldProject())
            switchToBookView();
        return;
    }
    if (album && album->key() == kPeopleAlbumKey && peopleViewController()) {
        setDisplayView(peopleViewController());
        return;
    }
    if (!_photoDisplay) {
        KRViewController *shown = mCurrentDisplay.get();
        if (shown && (shown == _importDisplay || shown == _selectiveImportController || shown == _peopleViewController ||
                      shown == _eventViewController || shown == _bookController))
            setDisplayView(nullptr);
        return;
    }
    const bool events = album && album->key() == kEventsAlbumKey && eventViewController();
    KRViewController *mode = events ? static_cast<KRViewController *>(_eventViewController.get()) : _photoDisplay.get();
    if (mode == mCurrentDisplay.get())
        return;
    setDisplayView(mode);
}

// The mode the current album shows in, as its row in the source list
// chose it; where that is the photo browser (or the album has none of its
// own), the browser with its toolbar and the focus.
void ArchiveController::showCurrentAlbumsMode()
{
    showDisplayForAlbum(currentAlbum());
    KRViewController *shown = mCurrentDisplay.get();
    if (!shown || shown == _editMgr || shown == _photoDisplay)
        switchToOrganizeView();
}

// The album's import view: the device view while its photos are chosen one
// by one, the import progress display otherwise; shown again, the view
// takes the album anew.
void ArchiveController::showImportView(ImportAlbum *album)
{
    KRViewController *view = album->advancedImport() ? selectiveImportController() : importDisplay();
    if (!view) {
        setDisplayView(nullptr);
        return;
    }
    if (view != mCurrentDisplay.get()) {
        setDisplayView(view);
        if (view == _selectiveImportController)
            view->initToolbar();
    } else if (auto *chooser = dynamic_cast<KRSelectiveImportController *>(view)) {
        chooser->albumDidSwitch();
    } else {
        view->viewWasInstalled();
    }
}

// ---- Switching commands

void ArchiveController::switchToOrganizeView()
{
    PhotoDisplay *display = organizeView();
    if (!display)
        return;
    makeSizeSlider();
    setDisplayView(display);
    display->initToolbar();
    configureCutover();
    updateStatus();
    NSWindow *window = documentWindow();
    if (window)
        window->endEditingFor(nullptr);
    PhotoViewer *browser = display->photoViewer();
    NSWindow *browserWindow = browser ? browser->window() : nullptr;
    if (browserWindow && browserWindow->firstResponder() != static_cast<NSResponder *>(mAlbumView.get()))
        browserWindow->makeFirstResponder(browser);
}

void ArchiveController::switchToMode(KRViewController *mode)
{
    if (!mode)
        return;
    const bool shown = mode == mCurrentDisplay.get();
    setDisplayView(mode);
    if (shown)
        updateSliderForCurrentDisplay();
}

void ArchiveController::switchToEventView()
{
    switchToMode(eventViewController());
    if (NSWindow *window = documentWindow())
        window->endEditingFor(nullptr);
    focusOnEventView(false);
}

void ArchiveController::switchToPeopleView()
{
    switchToMode(peopleViewController());
    if (NSWindow *window = documentWindow())
        window->endEditingFor(nullptr);
    focusOnPeopleView(false);
}

void ArchiveController::switchToDetailView()
{
    switchToMode(eventViewController());
    updateStatus();
    if (NSWindow *window = documentWindow())
        window->endEditingFor(nullptr);
}

void ArchiveController::switchToPeopleDetailView()
{
    switchToMode(peopleViewController());
    updateStatus();
    if (NSWindow *window = documentWindow())
        window->endEditingFor(nullptr);
}

void ArchiveController::focusOn(NSView *view, bool flag, bool people)
{
    Album *album = currentAlbum();
    const bool detail = album && (people ? album->isPeopleDetailAlbum(true) : album->isDetailAlbum(true));
    if (flag && detail) {
        HeldScreenUpdates held;
        if (mAlbumViewController)
            people ? mAlbumViewController->setFauxPeople(false) : mAlbumViewController->setFauxAllEvents(false);
        people ? switchToPeopleViewForCurrentDetail() : switchToEventViewForCurrentDetail();
    }
    NSWindow *window = view ? view->window() : nullptr;
    if (window && window->firstResponder() != static_cast<NSResponder *>(view))
        window->makeFirstResponder(view);
}

void ArchiveController::focusOnEventView(bool flag) { focusOn(eventView(), flag, false); }

void ArchiveController::focusOnPeopleView(bool flag) { focusOn(peopleView(), flag, true); }

void ArchiveController::switchToEventViewForCurrentDetail()
{
    Album *album = currentAlbum();
    AlbumMgr *manager = albumMgr();
    if (!manager || !(ownOrRepresentedKeyIs(album, {kEventsAlbumKey, kEventDetailAlbumKey}) ||
                      keyIsOneOf(album, {kEmptyEventAlbumKey})))
        return;
    if (mDocument && manager->eventsAlbum())
        mDocument->_setCurrentAlbum(manager->eventsAlbum(), true, true);
    switchToEventView();
    updateStatus();
}

void ArchiveController::switchToPeopleViewForCurrentDetail()
{
    Album *album = currentAlbum();
    AlbumMgr *manager = albumMgr();
    if (!manager || !ownOrRepresentedKeyIs(album, {kPeopleAlbumKey, kPeopleDetailAlbumKey}))
        return;
    if (mDocument && manager->peopleAlbum())
        mDocument->_setCurrentAlbum(manager->peopleAlbum(), true, true);
    switchToPeopleView();
    updateStatus();
}

// The special album of the key, from the current album's library, else
// from the source list's main library.
Album *ArchiveController::returnToAlbumWithKey(uint32_t key)
{
    Album *current = currentAlbum();
    KRLibraryStore *store = current ? current->db() : nullptr;
    auto *db = dynamic_cast<ImageDB *>(store);
    Album *album = db ? dynamic_cast<Album *>(db->albumForKey(key)) : nullptr;
    if (!album)
        if (ImageDB *main = mAlbumViewController ? mAlbumViewController->mainDB() : library())
            album = dynamic_cast<Album *>(main->albumForKey(key));
    if (album && mDocument)
        mDocument->_setCurrentAlbum(album, false, true);
    return album;
}

void ArchiveController::returnToEvents()
{
    returnToAlbumWithKey(kEventsAlbumKey);
    switchToEventView();
}

void ArchiveController::returnToPeople()
{
    returnToAlbumWithKey(kPeopleAlbumKey);
    switchToPeopleView();
}

void ArchiveController::returnToPlaces()
{
    returnToAlbumWithKey(kPlacesAlbumKey);
    switchToPlacesView();
}

void ArchiveController::switchImportToAdvancedView(Album *album)
{
    if (!album || album != currentAlbum() || !selectiveImportController())
        return;
    setDisplayView(_selectiveImportController.get());
    _selectiveImportController->initToolbar();
}

// The import views ask for the album they import: while it is the current
// album its import view is shown (the device view for an album whose photos
// are chosen one by one); for any other album the window stays as it is.
void ArchiveController::switchImportToImportView(Album *album)
{
    if (!album || album != currentAlbum())
        return;
    if (auto *import = dynamic_cast<ImportAlbum *>(album))
        showImportView(import);
    else
        showDisplayForAlbum(album);
    sizeCurrentDisplay();
}

// ---- The slideshow editor

void ArchiveController::switchToSlideshowView()
{
    KRSlideshowController *slideshow = _slideshowController.get();
    if (!slideshow)
        return;
    if (!slideshow->album() || slideshow->album() != currentAlbum())
        slideshow->resetSlideshow();
    if (slideshow == mCurrentDisplay.get()) {
        slideshow->installCurrentAlbum();
        OwnedSelection chosen(selection());
        slideshow->installSelection(chosen.get());
    } else {
        setDisplayView(slideshow);
    }
    if (NSWindow *window = documentWindow())
        window->endEditingFor(nullptr);
}

// ---- Edit mode

void ArchiveController::switchToEditView() { switchToEditViewInFullScreen(false); }

void ArchiveController::switchToEditViewInFullScreen(bool flag)
{
    archive_commands::PhotoListPtr photos(KRSelectionListNewPhotoListDelete(selection(), false, 1, false));
    KRViewController *display = mCurrentDisplay.get();
    KRViewController *edit = editController();
    if (KRMagnifierHost *magnifier = display ? display->magnifyController() : nullptr; magnifier && edit) {
        edit->setMagnifyController(magnifier);
        display->setMagnifyController(nullptr);
    }
    Album *album = currentAlbum();
    KRPhotoInfo *photo = photos && photos->count() > 0 ? photos->at(0) : nullptr;
    if (!photo && album && album->visibleCount() > 0) {
        KRLibraryStore *db = album->db();
        photo = db ? db->photoForKey(album->visiblePhotoAtIndex(0)) : nullptr;
        if (photo)
            setSelection(std::vector<KRPhotoInfo *>{photo});
    }
    if (!photo) {
        showCurrentAlbumsMode();
        return;
    }
    _establishEditPhoto(photo, album, flag);
    selectionChanged();
}

// The edit mode takes the main area with the window's selection (the photo
// when nothing is chosen); full screen, it goes there once installed.
void ArchiveController::_establishEditPhoto(KRPhotoInfo *photo, Album *, bool fullscreen)
{
    KRViewController *edit = editController();
    if (!edit || !photo)
        return;
    if (edit != mCurrentDisplay.get())
        setDisplayView(edit);
    if (auto *editMgr = dynamic_cast<EditMgr *>(edit); editMgr && fullscreen && !editMgr->inFullScreen())
        editMgr->switchToFullScreen();
}

// ---- What is shown

bool ArchiveController::inEventView()
{
    return _eventViewController && mCurrentDisplay == _eventViewController;
}

bool ArchiveController::isInEditMode() { return _editMgr && mCurrentDisplay == _editMgr; }

bool ArchiveController::isSearchingAllowed() { return _photoDisplay && mCurrentDisplay == _photoDisplay; }

bool ArchiveController::isKeywordChangingAllowed() { return isSearchingAllowed() || isInEditMode(); }

bool ArchiveController::isInPlacesMode()
{
    return ownOrRepresentedKeyIs(currentAlbum(), {kPlacesAlbumKey, kPlacesDetailAlbumKey});
}

void ArchiveController::find(const id &)
{
    if (mSearchField)
        mSearchField->makeActive();
}

void ArchiveController::toggleThumbView(const id &sender)
{
    if (isInEditMode() && _editMgr->respondsToSelector(SEL("toggleThumbView:")))
        _editMgr->performSelector(SEL("toggleThumbView:"), sender);
}

void ArchiveController::toggleToolbar(const id &sender)
{
    if (isInEditMode() && inFullScreen() && _editMgr->respondsToSelector(SEL("toggleToolbar:")))
        _editMgr->performSelector(SEL("toggleToolbar:"), sender);
}

void ArchiveController::makeCurrentDisplayFirstResponder()
{
    KRViewController *display = mCurrentDisplay.get();
    if (!display) {
        if (mPhotoView && mPhotoView->window())
            mPhotoView->window()->makeFirstResponder(mPhotoView.get());
        return;
    }
    NSView *parent = display->parentView();
    if (NSWindow *window = parent ? parent->window() : nullptr)
        window->makeFirstResponder(display->mainView());
}

// ---- The print project editor

void ArchiveController::switchToBookView()
{
    ArchivePrintProjectMode *project = printProjectController();
    if (!project)
        return;
    if (!project->hasPrintThemes()) {
        performSelector(SEL("_showMissingAllThemesDialog"), nullptr, 0.001);
        return;
    }
    if (currentAlbumIsSpecial()) {
        performSelector(SEL("_showCurrentAlbumIsSpecialDialog"), nullptr, 0.001);
        return;
    }
    _bookController->setup();
    if (!isInEditMode())
        clearUndoStack();
    setDisplayView(_bookController.get());
    // The editor still holds the current album's project: it only takes the
    // menu back. Any other album's project is forgotten and loaded afresh.
    BookProject *held = project->heldProject();
    auto *product = dynamic_cast<BookAlbum *>(currentAlbum());
    if (held && product && product->bookIfLoaded() == held) {
        project->loadEditMenuItems();
    } else {
        project->loadCurrentBookProductType();
        project->resetBook(true);
    }
    if (!project->loadCurrentBook())
        performSelector(SEL("_showMissingThemeDialog"), nullptr, 0.001);
    else if (NSWindow *window = documentWindow())
        window->endEditingFor(nullptr);
}

namespace {

// The window's texts live in its own table; a key missing there falls back
// on the application's strings.
Ref<NSString> text(const char *key)
{
    Ref<NSString> name = NSString::stringWithUTF8String(key);
    return StringUtil::stringFromTable("Archive"_ns, name, StringUtil::localizedString(name));
}

// The missing theme's alert texts by the kind of product.
struct MissingThemeTexts {
    const char *title, *message, *deleteButton;
};

MissingThemeTexts missingThemeTexts(Album *product)
{
    auto *album = dynamic_cast<BookAlbum *>(product);
    if (album && album->isCutSheetProduct())
        return {"CSMissingTemplateWarningTitle", "CSMissingTemplateWarning", "Delete"};
    if (album && album->isCardProduct())
        return {"CARDMissingTemplateWarningTitle", "CARDMissingTemplateWarning", "DeleteCard"};
    if (album && album->isCalendarProduct())
        return {"CALMissingTemplateWarningTitle", "CALMissingTemplateWarning", "DeleteCalendar"};
    return {"BKMissingTemplateWarningTitle", "BKMissingTemplateWarning", "DeleteBook"};
}

}  // namespace

void ArchiveController::_showMissingAllThemesDialog()
{
    NSRunAlertPanel(text("BKNoTemplateWarningTitle"), text("BKNoTemplateWarning"), text("OK"), nullptr, nullptr);
    returnToEvents();
}

void ArchiveController::_showCurrentAlbumIsSpecialDialog()
{
    NSRunAlertPanel(text("BookWarnTitle"), text("BookWarnForLibrary"), text("OK"), nullptr, nullptr);
    returnToEvents();
}

// Choose a theme again, delete the product (no undo), or go back to the events.
void ArchiveController::_showMissingThemeDialog()
{
    Ref<Album> album(currentAlbum());
    const MissingThemeTexts texts = missingThemeTexts(album.get());
    const NSInteger answer = NSRunAlertPanel(text(texts.title), text(texts.message), text("BKMissingTemplateButtonTitle"),
                                             text(texts.deleteButton), text("Cancel"));
    if (answer == NSAlertDefaultReturn) {
        if (_bookController && _bookController->respondsToSelector(SEL("selectTheme:")))
            _bookController->performSelector(SEL("selectTheme:"), id(this));
    } else if (answer == NSAlertAlternateReturn) {
        ImageDB *db = mAlbumViewController ? mAlbumViewController->mainDB() : library();
        if (db)
            db->beginWriteTransaction();
        if (album && mAlbumViewController)
            mAlbumViewController->removeAlbum(album.get(), false);
        if (db)
            db->endTransaction();
        if (AlbumMgr *manager = albumMgr())
            MessageSenderSend(manager->messageSender(), kMsgDone, SupportWord(manager), 0, 0);
    } else {
        returnToEvents();
    }
}

void ArchiveController::_ensureLoadedComplete(NSObject *theme, NSInteger returnCode, const id &contextInfo)
{
    ArchivePrintProjectMode *project = returnCode == 1 ? printProjectController() : nullptr;
    auto *kind = kr_cast<NSNumber>(contextInfo.get());
    if (project)
        project->applyThemeConversion(theme, kind ? kind->intValue() : 0);  // no number: a book
}

void ArchiveController::clearUndoStack()
{
    NSUndoManager *undo = documentUndoManager();
    if (!undo)
        return;
    ImageDB *db = library();
    if (db)
        db->beginWriteTransaction();
    undo->removeAllActions();
    if (db)
        db->endTransaction();
}
