#include "app/ProgramArchiveController.h"

#include "Album/Album.h"
#include "Album/AlbumKeywords.h"
#include "Album/AlbumMgr.h"
#include "Utils/StringUtil.h"
#include "app/AppController.h"
#include "app/ArchiveDocController.h"
#include "app/ExtendedApplication.h"
#include "Browser/grid/PhotoViewer.h"
#include "app/ProgramSharing.h"
#include "Sharing/Client/DPAPAlbums.h"
#include "model/KRAlbumList.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/hud/windows/SVWindow.h"

KR_DEFINE_CLASS(ProgramArchiveController, ArchiveController)
KR_METHODS(ProgramArchiveController)
{
    cls.addMethod("resizeThumbnails:", &ProgramArchiveController::resizeThumbnails);
}

namespace {

constexpr NSRect kContent{{0, 0}, {900, 600}};
constexpr CGFloat kSourceListWidth = 190;  // the layout's source-list width
constexpr CGFloat kTitleBar = 25, kBottomBar = 33;  // the window's bars
constexpr float kCollapsed = 1.1920929e-7f;

Ref<NSTableColumn> nameColumn(const char *identifier, CGFloat width)
{
    auto column = makeRef<NSTableColumn>(NSSTR(identifier));
    column->setWidth(width);
    column->setEditable(false);
    return column;
}

template <class Table>
Ref<NSScrollView> scrolled(const Ref<Table> &table, NSRect frame)
{
    auto scroll = makeRef<NSScrollView>(frame);
    scroll->setHasVerticalScroller(true);
    scroll->setDocumentView(table);
    scroll->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    return scroll;
}

}  // namespace

ProgramArchiveController::ProgramArchiveController(ArchiveDocument *document) : mDocument(document)
{
    MessageReceiverInit(&mAlbumListReceiver, albumListMessage, this);
}

ProgramArchiveController::~ProgramArchiveController() { MessageReceiverDispose(&mAlbumListReceiver); }

Ref<NSWindow> ProgramArchiveController::buildWindow(ArchiveDocument *owner)
{
    auto controller = makeRef<ProgramArchiveController>(owner);
    auto window = makeRef<SVWindow>(kContent, NSTitledWindowMask | NSClosableWindowMask | NSResizableWindowMask,
                                    NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->setDelegate(controller.get());

    const NSRect inner = NSMakeRect(0, kBottomBar, kContent.size.width, kContent.size.height - kBottomBar - kTitleBar);
    controller->mSplitView = makeRef<NSSplitView>(inner);
    controller->mSplitView->setVertical(true);
    controller->mSplitView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);

    controller->mAlbumView = makeRef<NSOutlineView>(NSMakeRect(0, 0, kSourceListWidth, inner.size.height));
    Ref<NSTableColumn> albums = nameColumn("album", kSourceListWidth - 4);
    controller->mAlbumView->addTableColumn(albums);
    controller->mAlbumView->setOutlineTableColumn(albums.get());
    controller->mAlbumView->setHeaderView(nullptr);
    controller->mAlbumView->setAllowsMultipleSelection(false);

    const CGFloat photosWidth = inner.size.width - kSourceListWidth - controller->mSplitView->dividerThickness();
    controller->mPhotoView = makeRef<NSTableView>(NSMakeRect(0, 0, photosWidth, inner.size.height));
    controller->mPhotoView->addTableColumn(nameColumn("photo", photosWidth - 4));
    controller->mPhotoView->setHeaderView(nullptr);
    controller->mPhotoView->setAllowsMultipleSelection(true);
    controller->mPhotoView->setDataSource(controller.get());
    controller->mPhotoView->setDelegate(controller.get());
    controller->mLoading = KRAddLoadingLabel(controller->mPhotoView.get());

    controller->mSplitView->addSubview(scrolled(controller->mAlbumView, NSMakeRect(0, 0, kSourceListWidth, inner.size.height)));
    controller->mSplitView->addSubview(scrolled(controller->mPhotoView, NSMakeRect(kSourceListWidth + 1, 0, photosWidth, inner.size.height)));
    controller->mSplitView->adjustSubviews();
    window->contentView()->addSubview(controller->mSplitView);
    window->awakeFromNib();  // the window's own frame view takes the content
    owner->setController(controller.get());
    return window;
}

// ---- Life of the window

// The source list and the photos of the current album are the organize view.
void ProgramArchiveController::organizeView()
{
    if (mSplitView)
        mSplitView->setHidden(false);
}

void ProgramArchiveController::activate()
{
    mActive = true;
    sFront = this;
}

void ProgramArchiveController::deactivate()
{
    mActive = false;
    if (sFront.get() == this)
        sFront = nullptr;
}

void ProgramArchiveController::prepareForRelease()
{
    if (sFront.get() == this)
        sFront = nullptr;
    for (NSTableView *table : {static_cast<NSTableView *>(mAlbumView.get()), mPhotoView.get()})
        if (table) {
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
        }
    mShownAlbum = nullptr;
    mPhotoKeys.clear();
    // The removed albums the undo steps hold go while their library is open.
    if (NSUndoManager *undoManager = documentUndoManager()) {
        ImageDB *db = mDocument->db();
        if (db)
            db->beginWriteTransaction();
        undoManager->removeAllActionsWithTarget(this);
        if (db)
            db->endTransaction();
    }
    for (const Ref<DBDocument> &document : mDocuments)
        if (auto *manager = dynamic_cast<AlbumMgr *>(document->albumMgr()))
            MessageSenderRemoveReceiver(manager->messageSender(), &mAlbumListReceiver);
    if (mImportArea)
        mImportArea->close();
    if (mPhotoDisplay) {
        if (PhotoViewer *grid = mPhotoDisplay->photoViewer())
            grid->setArchiveController(nullptr);
        mPhotoDisplay->teardown();
    }
    mDocuments.clear();
    if (mKeywordController)
        mKeywordController->close();
    mKeywordController = nullptr;
}

// ---- The keyword window

KeywordController *ProgramArchiveController::keywordController()
{
    KeywordMgr *keywords = AlbumKeywordManager::managerOf(library());
    if (!mKeywordController && keywords)
        mKeywordController = makeRef<KeywordController>(keywords, this);
    return mKeywordController.get();
}

KRPhotoList *ProgramArchiveController::currentSelectionPhotoList()
{
    KRPhotoList *list = KRPhotoListNew();
    for (KRPhotoInfo *photo : selectedPhotos())
        KRPhotoListAddPhoto(list, photo);
    return list;
}

NSUndoManager *ProgramArchiveController::documentUndoManager()
{
    NSWindow *window = mDocument ? mDocument->window() : nullptr;
    return window ? window->undoManager() : nullptr;
}

void ProgramArchiveController::editImageUsingPreference(const id &)
{
    Ref<NSString> behaviour = NSUserDefaults::standardUserDefaults()->stringForKey("EditDoubleClickBehavior"_ns);
    if (NSUndoManager *undo = documentUndoManager())
        undo->removeAllActions();
    auto *album = mDocument ? dynamic_cast<Album *>(mDocument->currentAlbum()) : nullptr;
    if (!album || album->isInGroup(kTrashGroup))
        return;
    KRViewController *display = mImportArea ? mImportArea->current() : nullptr;
    const bool outside = behaviour && behaviour->isEqualToString("DoubleClickExternalEditor"_ns) &&
                         !album->isInGroup(kDPAPGroup) && !album->isInGroup(kSubscriptionGroup);
    if (outside && display)
        display->dismissMagnifier();
}

Ref<NSDictionary> ProgramArchiveController::stateDictionary()
{
    auto state = NSMutableDictionary::dictionary();
    if (KRViewController *display = currentDisplay())
        state->setObject(id(display), "kDisplayView"_ns);
    if (mShownAlbum)
        state->setObject(id(mShownAlbum), "kAlbum"_ns);
    KRPhotoList *photos = currentSelectionPhotoList();
    state->setObject(SLHolder::holdNoCopy(KRSelectionListNewFromPhotoListDelete(photos)), "kSelection"_ns);
    return state;
}

void ProgramArchiveController::resetState(const Ref<NSDictionary> &state)
{
    if (!state)
        return;
    auto *album = kr_cast<Album>(state->objectForKey("kAlbum"_ns).get());
    if (album && album != mShownAlbum.get() && mAlbumView && mAlbumView->rowForItem(id(album)) >= 0)
        selectAlbum(static_cast<DBAlbum *>(album));
    auto *holder = kr_cast<SLHolder>(state->objectForKey("kSelection"_ns).get());
    if (!holder || !holder->selectionList())
        return;
    KRPhotoList *photos = holder->selectionList()->newPhotoList(false, 0, false);
    setSelection(photos ? photos->photos() : std::vector<KRPhotoInfo *>{});
    KRPhotoListDelete(photos);
}

// ---- The window as the views of its main area see it

Album *ProgramArchiveController::currentAlbum()
{
    return mDocument ? dynamic_cast<Album *>(mDocument->currentAlbum()) : nullptr;
}

KRViewController *ProgramArchiveController::currentDisplay() { return mImportArea ? mImportArea->current() : nullptr; }

void ProgramArchiveController::updateStatus()
{
    if (KRViewController *display = currentDisplay())
        display->updateStatus();
}

void ProgramArchiveController::selectionChanged()
{
    updateStatus();
    NSNotificationCenter::defaultCenter()->postNotificationName("ACCurrentImageChangedNotification"_ns, nullptr);
}

bool ProgramArchiveController::validateMenuItem(NSMenuItem *item)
{
    if (!item)
        return false;
    if (item->action() == SEL("selectAll:"))
        return !mPhotoKeys.empty();
    return item->action() != SEL("find:");
}

void ProgramArchiveController::_startLiveResize(const id &)
{
    if (NSWindow *window = documentWindow())
        window->startLiveResize();
}

void ProgramArchiveController::_endLiveResize(const id &)
{
    if (NSWindow *window = documentWindow())
        window->endLiveResize();
}

void ProgramArchiveController::selectAll(const id &sender)
{
    if (!mPhotoView)
        return;
    if (NSWindow *window = documentWindow())
        window->makeFirstResponder(mPhotoView.get());
    mPhotoView->selectAll(sender);
    selectionChanged();
}

ImageDB *ProgramArchiveController::library() { return mDocument ? mDocument->db() : nullptr; }

void ProgramArchiveController::loadSplitViewPositions()
{
    NSView *list = mSplitView ? mSplitView->subviewList().front().get() : nullptr;
    if (!list)
        return;
    mSplitViewMinimum = list->frame().size.width;
    mSplitViewCachedSize = NSUserDefaults::standardUserDefaults()->floatForKey("AlbumViewWidth"_ns);
    const CGFloat width = mSplitViewCachedSize;
    if (width != -1.0)
        mSplitView->_resizeViewsForOffset(0, width);
}

void ProgramArchiveController::_saveSplitViewPositions()
{
    NSView *list = mSplitView ? mSplitView->subviewList().front().get() : nullptr;
    if (!list)
        return;
    float width = float(list->frame().size.width);
    if (width < kCollapsed)
        width = float(mSplitViewCachedSize);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setFloat(width, "AlbumViewWidth"_ns);
    defaults->synchronize();
}

void ProgramArchiveController::makeCurrentDisplayFirstResponder()
{
    if (mPhotoView && mPhotoView->window())
        mPhotoView->window()->makeFirstResponder(mPhotoView.get());
}

// ---- The source list

void ProgramArchiveController::setReadyToLoadData(bool ready)
{
    mReadyToLoadData = ready;
    if (mAlbumView)
        mAlbumView->setDataSource(ready ? this : nullptr);
    if (mAlbumView)
        mAlbumView->setDelegate(ready ? this : nullptr);
}

void ProgramArchiveController::addDocument(DBDocument *document)
{
    if (!document)
        return;
    for (const Ref<DBDocument> &shown : mDocuments)
        if (shown.get() == document)
            return;
    mDocuments.emplace_back(document);
    if (auto *manager = dynamic_cast<AlbumMgr *>(document->albumMgr()))
        MessageSenderAddReceiver(manager->messageSender(), &mAlbumListReceiver);
}

void ProgramArchiveController::albumListMessage(uint32_t code, SupportWord, SupportWord, SupportWord, void *controller)
{
    if (code != kMsgDone)
        return;
    auto *self = static_cast<ProgramArchiveController *>(controller);
    Ref<Album> chosen(self->selectedAlbum());
    self->rebuildAlbumView();
    if (!self->mAlbumView || !chosen)
        return;
    const NSInteger row = self->mAlbumView->rowForItem(id(chosen));
    if (row >= 0)
        self->mAlbumView->selectRow(row, false);
    else
        self->mAlbumView->deselectAll(nullptr);  // no row stands for an album that has gone
}

void ProgramArchiveController::rebuildAlbumView()
{
    if (mAlbumView && mReadyToLoadData)
        mAlbumView->reloadData();
}

// Top level: the visible albums without a parent of every shown library, in
// their manager's order; below an album, its visible children.
std::vector<Album *> ProgramArchiveController::childrenOf(const id &item) const
{
    std::vector<Album *> albums;
    if (auto *parent = kr_cast<Album>(item.get()))
        return parent->visibleChildren();
    for (const Ref<DBDocument> &document : mDocuments)
        if (auto *manager = dynamic_cast<AlbumMgr *>(document->albumMgr()))
            for (DBAlbum *a : manager->dbAlbums())
                if (auto *album = dynamic_cast<Album *>(a); album && !album->parent() && album->isVisible())
                    albums.push_back(album);
    return albums;
}

NSInteger ProgramArchiveController::outlineViewNumberOfChildrenOfItem(NSOutlineView *, const id &item)
{
    return NSInteger(childrenOf(item).size());
}

id ProgramArchiveController::outlineViewChild(NSOutlineView *, NSInteger index, const id &item)
{
    const std::vector<Album *> albums = childrenOf(item);
    return index >= 0 && size_t(index) < albums.size() ? id(albums[size_t(index)]) : nullptr;
}

// Asked without making the children (a shared library's albums are made on first use).
bool ProgramArchiveController::outlineViewIsItemExpandable(NSOutlineView *view, const id &item)
{
    if (auto *album = kr_cast<Album>(item.get()))
        return album->numberOfVisibleChildren() > 0;
    return outlineViewNumberOfChildrenOfItem(view, item) > 0;
}

id ProgramArchiveController::outlineViewObjectValueForTableColumn(NSOutlineView *, NSTableColumn *, const id &item)
{
    auto *album = kr_cast<Album>(item.get());
    return album ? id(album->name()) : nullptr;
}

void ProgramArchiveController::selectAlbum(DBAlbum *album)
{
    if (auto *chosen = dynamic_cast<Album *>(album))
        selectAlbums({chosen});
}

void ProgramArchiveController::selectAlbums(const std::vector<Album *> &albums)
{
    if (albums.empty() || !mAlbumView)
        return;
    auto rows = NSMutableIndexSet::indexSet();
    for (int pass = 0; pass < 2 && rows->count() < albums.size(); ++pass) {
        if (pass == 1)
            mAlbumView->reloadData();  // albums new to the tree
        rows->removeAllIndexes();
        for (Album *album : albums) {
            for (Album *up = album->parent(); up; up = up->parent())  // its folders open
                mAlbumView->expandItem(id(up));
            if (const NSInteger row = mAlbumView->rowForItem(id(album)); row >= 0)
                rows->addIndex(NSUInteger(row));
        }
    }
    if (rows->count())
        mAlbumView->selectRowIndexes(rows.get(), false);
    showPhotosOf(albums.back());
}

void ProgramArchiveController::switchImportToImportView(Album *album)
{
    if (!album)
        return;
    if (mDocument)
        mDocument->setCurrentAlbum(album);
    selectAlbum(album);
}

void ProgramArchiveController::switchToEventViewForCurrentDetail()
{
    auto *manager = mDocument ? dynamic_cast<AlbumMgr *>(mDocument->albumMgr()) : nullptr;
    if (Album *events = manager ? manager->eventsAlbum() : nullptr)
        switchImportToImportView(events);
}

bool ProgramArchiveController::mayChoose(Album *album)
{
    auto *shared = kr_cast<DPAPAlbum>(album);
    return !shared || KRDPAPClientController()->shouldSelectDPAPAlbum(shared);
}

void ProgramArchiveController::outlineViewSelectionDidChange(NSNotification *)
{
    Ref<Album> album(selectedAlbum());
    if (!album || album == mShownAlbum)
        return;
    if (!mayChoose(album.get())) {
        const NSInteger row = mShownAlbum ? mAlbumView->rowForItem(id(mShownAlbum)) : -1;
        if (row >= 0)
            mAlbumView->selectRow(row, false);
        else
            mAlbumView->deselectAll(nullptr);
        return;
    }
    if (mDocument) {
        mDocument->setCurrentAlbum(album.get());
        if (mDocument->currentAlbum() != album.get())
            return;  // refused by a validator of the switch
    }
    if (mShownAlbum)
        mShownAlbum->albumDeselected();
    album->albumWillBeSelected();
    showPhotosOf(album.get());
    mAlbumView->reloadItem(id(album), true);  // a chosen album may have made its children now
}

void ProgramArchiveController::showPhotosOf(Album *album)
{
    mShownAlbum = Ref<Album>(album);
    mPhotoKeys.clear();
    if (album)
        album->photoViewerLoadHook();
    if (KRPhotoList *photos = album ? album->visiblePhotos() : nullptr) {
        for (KRPhotoInfo *photo : photos->photos())
            mPhotoKeys.push_back(photo->key());
        KRPhotoListDelete(photos);
    }
    if (mPhotoView) {
        mPhotoView->deselectAll(nullptr);
        mPhotoView->reloadData();
    }
    if (mPhotoDisplay && currentDisplay() == mPhotoDisplay.get())
        mPhotoDisplay->currentAlbumWillSwitch(album);
    importArea()->show(album);
    // The view now shown takes its own thumbnail size, and the slider shows it.
    if (currentDisplay() && currentDisplay()->supportsResizeSlider())
        makeSizeSlider();
    updateSliderForCurrentDisplay();
    resizeThumbnails(id(mSizeSlider));
    if (mPhotoDisplay && currentDisplay() == mPhotoDisplay.get()) {
        if (PhotoViewer *grid = mPhotoDisplay->photoViewer())
            grid->rebuildView(static_cast<NSNotification *>(nullptr));
        updateStatus();
    }
}

PhotoDisplay *ProgramArchiveController::photoDisplay()
{
    if (!mPhotoDisplay) {
        mPhotoDisplay = makeRef<PhotoDisplay>();
        mPhotoDisplay->setController(this);
        mPhotoDisplay->loadNib();
        // The grid starts with the window's loading text (none once the library has loaded).
        if (PhotoViewer *grid = mPhotoDisplay->photoViewer())
            grid->setLoadingString(mLoading && !mLoading->isHidden() ? mLoading->stringValue() : nullptr);
    }
    return mPhotoDisplay.get();
}

void ProgramArchiveController::showPhotoDisplay()
{
    makeSizeSlider();
    importArea()->setBrowsingDisplay(photoDisplay());
    showPhotosOf(mShownAlbum.get());
    updateSliderForCurrentDisplay();
    resizeThumbnails(id(mSizeSlider));
}

void ProgramArchiveController::makeSizeSlider()
{
    NSWindow *window = documentWindow();
    if (!mSizeSlider && window) {
        constexpr CGFloat kSliderWidth = 150, kSliderHeight = 17;
        const NSRect bar = window->contentView()->bounds();
        mSizeSlider = makeRef<NSSlider>(NSMakeRect(NSMaxX(bar) - kSliderWidth - 16, (kBottomBar - kSliderHeight) / 2,
                                                   kSliderWidth, kSliderHeight));
        mSizeSlider->setMinValue(0);
        mSizeSlider->setMaxValue(100);
        mSizeSlider->setAutoresizingMask(NSViewMinXMargin | NSViewMaxYMargin);
        mSizeSlider->setTarget(this);
        mSizeSlider->setAction(SEL("resizeThumbnails:"));
        window->contentView()->addSubview(mSizeSlider);
    }
}

void ProgramArchiveController::updateSliderForCurrentDisplay()
{
    KRViewController *display = currentDisplay();
    if (!mSizeSlider)
        return;
    const bool sizes = display && display->supportsResizeSlider();
    mSizeSlider->setEnabled(sizes);
    if (sizes)
        mSizeSlider->setDoubleValue(display->sizeIncrement() * 100);
}

void ProgramArchiveController::resizeThumbnails(const id &)
{
    KRViewController *display = currentDisplay();
    if (mSizeSlider && display && display->supportsResizeSlider())
        display->setSizeIncrement(mSizeSlider->doubleValue());
}

ProgramImportArea *ProgramArchiveController::importArea()
{
    if (!mImportArea)
        mImportArea = std::make_unique<ProgramImportArea>(this, mSplitView.get());
    return mImportArea.get();
}

// ---- The source list as the shared libraries use it

AlbumMgr *ProgramArchiveController::dpapAlbumManager()
{
    return mDocument ? dynamic_cast<AlbumMgr *>(mDocument->albumMgr()) : nullptr;
}

Album *ProgramArchiveController::selectedAlbum()
{
    return mAlbumView ? kr_cast<Album>(mAlbumView->itemAtRow(mAlbumView->selectedRow()).get()) : nullptr;
}

namespace {

// The undo names of removals by the album's group (of the first album when
// there are several); any other album's are "CommandRemoveAlbum(s)".
constexpr struct {
    uint64_t group;
    const char *one, *several;
} kRemovalNames[] = {
    {kBookGroup, "CommandRemoveKeepsake", "CommandRemoveKeepsakes"},
    {kSlideshowGroup, "CommandRemoveSlideshow", "CommandRemoveSlideshows"},
    {kFolderGroup, "CommandRemoveFolder", "CommandRemoveFolders"},
};

Ref<NSString> removalActionName(const Album &album, bool several)
{
    for (const auto &entry : kRemovalNames)
        if (album.isInGroup(entry.group))
            return StringUtil::localizedString(NSSTR(several ? entry.several : entry.one));
    return StringUtil::localizedString(several ? "CommandRemoveAlbums"_ns : "CommandRemoveAlbum"_ns);
}

}  // namespace

void ProgramArchiveController::removeAlbum(Album *album, bool undo)
{
    if (album)
        removeAlbumsInListOrder({album}, undo, false);
}

void ProgramArchiveController::removeAlbums(const KRAlbumList *albums, bool undo)
{
    std::vector<Album *> list;
    for (AlbumInterface *entry : albums ? albums->albums() : std::vector<AlbumInterface *>{})
        if (auto *album = dynamic_cast<Album *>(entry); album && std::find(list.begin(), list.end(), album) == list.end())
            list.push_back(album);
    if (!list.empty())
        removeAlbumsInListOrder(std::move(list), undo, true);
}

void ProgramArchiveController::removeAlbumsInListOrder(std::vector<Album *> albums, bool undo, bool several)
{
    const Ref<NSString> actionName = removalActionName(*albums.front(), several);
    const auto row = [this](Album *album) { return mAlbumView ? mAlbumView->rowForItem(id(album)) : NSInteger(-1); };
    std::stable_sort(albums.begin(), albums.end(), [&](Album *a, Album *b) { return row(a) < row(b); });
    AlbumMgr *manager = dpapAlbumManager();
    const std::vector<Ref<Album>> &list = manager ? manager->albumList() : std::vector<Ref<Album>>{};
    std::vector<RemovedAlbum> removed;
    for (Album *album : albums) {
        removed.push_back({Ref<Album>(album), Ref<Album>(album->parent()),
                           size_t(std::find(list.begin(), list.end(), Ref<Album>(album)) - list.begin())});
    }
    if (NSUndoManager *undoManager = undo ? documentUndoManager() : nullptr) {
        KRWeak<ProgramArchiveController> weak(this);
        undoManager->registerUndo(this, [weak, removed, several] {
            if (Ref<ProgramArchiveController> self = weak.strong())
                self->_undoRemoveAlbums(removed, several);
        });
        undoManager->setActionName(actionName);
    }
    ImageDB *db = mDocument ? mDocument->db() : nullptr;
    if (db)
        db->beginWriteTransaction();  // the albums of the library go in one step
    for (const RemovedAlbum &gone : removed) {
        removeAlbumFromManager(gone.album.get(), manager);
        if (mShownAlbum == gone.album)
            showPhotosOf(nullptr);
    }
    if (db)
        db->endTransaction();
    rebuildAlbumView();
}

// In a write transaction of the album's library: an album of a folder is
// announced as going, leaves the folder and the library, and the manager
// tells its listeners; the manager takes a top-level album out of its list
// and the library itself.
void ProgramArchiveController::removeAlbumFromManager(Album *album, AlbumMgr *manager)
{
    Ref<Album> keep(album);
    if (!album)
        return;
    auto *db = dynamic_cast<ImageDB *>(album->db());
    if (db)
        db->beginWriteTransaction();
    if (album->parent()) {
        album->willBeRemoved();
        album->setParent(nullptr);
        if (db)
            db->removeAlbumFromDB(album);
        if (manager)
            manager->broadcastListChange(kAlbumListRemoved, album, true);
    } else if (manager) {
        manager->removeAlbum(keep, true, true);
    }
    if (db)
        db->endTransaction();
}

std::vector<Album *> ProgramArchiveController::albumsOf(const std::vector<RemovedAlbum> &removed)
{
    std::vector<Album *> albums;
    for (const RemovedAlbum &gone : removed)
        albums.push_back(gone.album.get());
    return albums;
}

// Top-level albums go back at their indices from the lowest up (which puts
// each where it was), before the albums of folders, whose own order numbers
// place them again.
void ProgramArchiveController::_undoRemoveAlbums(const std::vector<RemovedAlbum> &removed, bool several)
{
    AlbumMgr *manager = dpapAlbumManager();
    if (!manager)
        return;
    if (NSUndoManager *undoManager = documentUndoManager()) {
        KRWeak<ProgramArchiveController> weak(this);
        undoManager->registerUndo(this, [weak, removed, several] {  // the redo
            if (Ref<ProgramArchiveController> self = weak.strong())
                self->removeAlbumsInListOrder(albumsOf(removed), true, several);
        });
    }
    std::vector<const RemovedAlbum *> order;
    for (const RemovedAlbum &gone : removed)
        order.push_back(&gone);
    std::stable_sort(order.begin(), order.end(), [](const RemovedAlbum *a, const RemovedAlbum *b) {
        return !a->parent && (b->parent || a->position < b->position);
    });
    for (const RemovedAlbum *gone : order)
        putBackAlbum(*gone, manager);
    rebuildAlbumView();
    selectAlbums(albumsOf(removed));
}

void ProgramArchiveController::putBackAlbum(const RemovedAlbum &removed, AlbumMgr *manager)
{
    const Ref<Album> &album = removed.album, &parent = removed.parent;
    auto *db = dynamic_cast<ImageDB *>(album->db());
    if (!db)
        return;
    db->beginWriteTransaction();
    album->willUndoRemove();
    if (parent && !manager->hasAlbum(parent.get()))
        manager->addAlbumWithName(parent, parent->name(), nullptr);
    if (parent)
        album->setParent(parent.get());  // its order number among the folder's albums is kept
    else
        manager->_addAlbum(album, removed.position);
    manager->broadcastListChange(kAlbumListAdded, album.get(), true);
    db->endTransaction();
}

// ---- The photos of the shown album

void ProgramArchiveController::setLoadingString(const Ref<NSString> &text)
{
    if (mLoading)
        KRShowLoadingText(mLoading.get(), text);
    if (PhotoViewer *grid = mPhotoDisplay ? mPhotoDisplay->photoViewer() : nullptr)
        grid->setLoadingString(text);
}

KRPhotoInfo *ProgramArchiveController::photoAtRow(NSInteger row) const
{
    KRLibraryStore *store = mShownAlbum ? mShownAlbum->db() : nullptr;
    if (!store || row < 0 || size_t(row) >= mPhotoKeys.size())
        return nullptr;
    return store->photoForKey(mPhotoKeys[size_t(row)]);  // null once the photo has left the library
}

NSInteger ProgramArchiveController::numberOfRowsInTableView(NSTableView *) { return NSInteger(mPhotoKeys.size()); }

id ProgramArchiveController::tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row)
{
    KRPhotoInfo *photo = photoAtRow(row);
    return photo ? id(photo->caption(true)) : id(""_ns);
}

std::vector<KRPhotoInfo *> ProgramArchiveController::selectedPhotos()
{
    if (!mPhotoView)
        return {};
    return KRPhotosOfSelectedRows(mPhotoView.get(), mPhotoKeys.size(), [this](NSInteger row) { return photoAtRow(row); });
}

// ---- Script commands of the front window

void ProgramArchiveController::setSelection(const std::vector<KRPhotoInfo *> &photos)
{
    if (!mPhotoView)
        return;
    auto rows = NSMutableIndexSet::indexSet();
    for (KRPhotoInfo *photo : photos)
        if (auto at = photo ? std::find(mPhotoKeys.begin(), mPhotoKeys.end(), photo->key()) : mPhotoKeys.end();
            at != mPhotoKeys.end())
            rows->addIndex(NSUInteger(at - mPhotoKeys.begin()));
    mPhotoView->selectRowIndexes(rows.get(), false);
}

void ProgramArchiveController::removeAlbum(Album *album)
{
    ImageDB *db = album ? dynamic_cast<ImageDB *>(album->db()) : nullptr;
    auto *manager = db && db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
    if (!manager)
        return;
    Ref<NSString> name = album->name() ? album->name() : ""_ns;
    if (NSRunAlertPanel(NSString::stringWithFormat(StringUtil::localizedString("RemoveAlbumTitle"_ns), name),
                        StringUtil::localizedString("RemoveAlbumMessage"_ns),
                        StringUtil::localizedString("RemoveAlbumButton"_ns),
                        StringUtil::localizedString("Cancel"_ns), nullptr) != NSAlertDefaultReturn)
        return;
    removeAlbum(album, true);
}

Ref<Album> ProgramArchiveController::doDuplicateAlbum(Album *album, bool select)
{
    ImageDB *db = album ? dynamic_cast<ImageDB *>(album->db()) : nullptr;
    auto *manager = db && db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
    if (!manager)
        return nullptr;
    db->beginWriteTransaction();
    Ref<NSString> name = album->name();
    if (!name || name->length() == 0)
        name = StringUtil::localizedString("UntitledAlbum"_ns);
    Ref<Album> copy = album->makeCopyWithDB(true, false);
    if (copy) {
        copy->setName(manager->uniqueNameFromString(name));
        manager->addAlbum(copy, album);
    }
    db->endTransaction();
    if (copy && select)
        selectAlbum(copy.get());
    return copy;
}

// ---- Window delegate

// Closing the library window means quitting: the terminate queue is asked,
// and the program quits when it answers now or later; the window itself
// stays (the quit closes it).
bool ProgramArchiveController::windowShouldClose(NSWindow *)
{
    AppController *app = AppController::controller();
    if (!app)
        return false;
    const int answer = app->terminateQueue().applicationCanTerminate();
    if (!app->isGrindleBrowsing() && answer != AppTerminateQueue::kCancel && NSApp)
        NSApp->terminate(nullptr);
    return false;
}

void ProgramArchiveController::windowWillClose(NSNotification *) { _saveSplitViewPositions(); }

bool ProgramArchiveApplication::isQuitting()
{
    auto *application = kr_cast<ExtendedApplication>(static_cast<NSObject *>(NSApp));
    return application && application->isQuitting();
}

// ---- Host

bool ProgramArchiveWindowHost::finishedLaunching()
{
    AppController *app = AppController::controller();
    return app && app->finishedLaunching();
}

bool ProgramArchiveWindowHost::delayWindowVisibility()
{
    AppController *app = AppController::controller();
    return app && app->delayWindowVisibility();
}

Ref<NSWindowController> ProgramArchiveWindowHost::makeWindowController(ArchiveDocument *document)
{
    return makeRef<ArchiveWinController>(document);
}
