#include "app/ProgramPhotoBrowser.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "Import/ImportArchiveController.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/AppKit/NSWindow.h"
#include "model/KRLibraryStore.h"
#include "platform/Foundation/NSNotification.h"

KR_DEFINE_CLASS(ProgramPhotoBrowser, NSObject)

namespace {
constexpr NSRect kFrame{{0, 0}, {500, 400}};
}

ProgramPhotoBrowser::ProgramPhotoBrowser()
    : mTable(makeRef<NSTableView>(kFrame)), mScroll(makeRef<NSScrollView>(kFrame)),
      mLoading(KRAddLoadingLabel(mTable.get()))
{
    auto column = makeRef<NSTableColumn>("photo"_ns);
    column->setWidth(kFrame.size.width - 4);
    column->setEditable(false);
    mTable->addTableColumn(column);
    mTable->setHeaderView(nullptr);
    mTable->setAllowsMultipleSelection(true);
    mScroll->setHasVerticalScroller(true);
    mScroll->setDocumentView(mTable);
    mScroll->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
}

void ProgramPhotoBrowser::setup()
{
    mTable->setDataSource(this);
    mTable->setDelegate(this);
}

Album *ProgramPhotoBrowser::shownAlbum() const
{
    DBDocument *document = mArchiveController ? mArchiveController->document() : nullptr;
    return document ? dynamic_cast<Album *>(document->currentAlbum()) : nullptr;
}

void ProgramPhotoBrowser::setLoadingString(const Ref<NSString> &text)
{
    KRShowLoadingText(mLoading.get(), text);
}

void ProgramPhotoBrowser::setHideImportPhotos(bool hide, bool rebuild)
{
    mHideImported = hide;
    if (rebuild)
        rebuildView(true);
}

// The shown album's visible photos again, less those already imported
// while they are hidden; the chosen photos that remain stay chosen.
void ProgramPhotoBrowser::rebuildView(bool)
{
    const std::vector<KRPhotoInfo *> chosen = selectedPhotos();
    Album *album = shownAlbum();
    mStore = album ? album->db() : nullptr;
    mKeys.clear();
    if (KRPhotoList *visible = album ? album->visiblePhotos() : nullptr) {
        for (KRPhotoInfo *photo : visible->photos())
            if (!mHideImported || !photo->alreadyImported())
                mKeys.push_back(photo->key());
        KRPhotoListDelete(visible);
    }
    mTable->reloadData();
    auto rows = NSMutableIndexSet::indexSet();
    for (KRPhotoInfo *photo : chosen)
        if (const NSInteger row = rowOf(photo); row >= 0)
            rows->addIndex(NSUInteger(row));
    mTable->selectRowIndexes(rows.get(), false);
}

KRPhotoInfo *ProgramPhotoBrowser::photoAtRow(NSInteger row) const
{
    if (!mStore || row < 0 || size_t(row) >= mKeys.size())
        return nullptr;
    return mStore->photoForKey(mKeys[size_t(row)]);
}

NSInteger ProgramPhotoBrowser::rowOf(KRPhotoInfo *photo) const
{
    for (size_t row = 0; photo && row < mKeys.size(); ++row)
        if (mKeys[row] == photo->key() && photoAtRow(NSInteger(row)) == photo)
            return NSInteger(row);
    return -1;
}

// ---- The loading text

Ref<NSTextField> KRAddLoadingLabel(NSTableView *table)
{
    Ref<NSTextField> label = NSTextField::labelWithString(""_ns);
    label->setFrame(NSMakeRect(10, 10, table->frame().size.width - 20, 20));
    label->setHidden(true);
    table->addSubview(label);
    return label;
}

void KRShowLoadingText(NSTextField *label, const Ref<NSString> &text)
{
    label->setStringValue(text ? text : ""_ns);
    label->setHidden(!text);
}

// ---- The selection

std::vector<KRPhotoInfo *> KRPhotosOfSelectedRows(NSTableView *table, size_t rows,
                                                  const std::function<KRPhotoInfo *(NSInteger)> &photoAtRow)
{
    std::vector<KRPhotoInfo *> photos;
    Ref<NSIndexSet> chosen = table->selectedRowIndexes();
    for (NSInteger row = 0; row < NSInteger(rows); ++row)
        if (chosen->containsIndex(NSUInteger(row)))
            if (KRPhotoInfo *photo = photoAtRow(row))
                photos.push_back(photo);
    return photos;
}

std::vector<KRPhotoInfo *> ProgramPhotoBrowser::selectedPhotos() const
{
    return KRPhotosOfSelectedRows(mTable.get(), mKeys.size(), [this](NSInteger row) { return photoAtRow(row); });
}

void ProgramPhotoBrowser::clearSelection() { mTable->deselectAll(nullptr); }

bool ProgramPhotoBrowser::hasSelection() { return !selectedPhotos().empty(); }

KRSelectionList *ProgramPhotoBrowser::retrieveSelection()
{
    KRPhotoList chosen;
    for (KRPhotoInfo *photo : selectedPhotos())
        KRPhotoListAddPhoto(&chosen, photo);
    return new KRSelectionList(&chosen, 0, chosen.count());
}

void ProgramPhotoBrowser::installSelection(KRSelectionList *selection)
{
    auto rows = NSMutableIndexSet::indexSet();
    for (int32_t i = 0; selection && i < selection->count(); ++i)
        if (auto *photo = dynamic_cast<KRPhotoInfo *>(selection->selectableAtIndex(i)))
            if (const NSInteger row = rowOf(photo); row >= 0)
                rows->addIndex(NSUInteger(row));
    mTable->selectRowIndexes(rows.get(), false);
}

void ProgramPhotoBrowser::tableViewSelectionDidChange(NSNotification *)
{
    NSNotificationCenter::defaultCenter()->postNotificationName("ACCurrentImageChangedNotification"_ns, nullptr);
}

// ---- Commands

bool ProgramPhotoBrowser::validateMenuItem(NSMenuItem *item)
{
    return item && item->action() == SEL("copy:") && hasSelection();
}

void ProgramPhotoBrowser::copy(const id &)
{
    auto paths = NSMutableArray::array();
    for (KRPhotoInfo *photo : selectedPhotos())
        if (Ref<NSString> path = photo->imagePath(kKRPathResolve))
            paths->addObject(path);
    if (paths->count() == 0)
        return;
    Ref<NSPasteboard> board = NSPasteboard::generalPasteboard();
    board->declareTypes(NSArray::arrayWithObjects(Ref<NSString>(NSFilenamesPboardType)), nullptr);
    board->setPropertyList(paths, Ref<NSString>(NSFilenamesPboardType));
}

// ---- Where photos are

NSRect ProgramPhotoBrowser::rectForPhotoInfo(KRPhotoInfo *photo)
{
    const NSInteger row = rowOf(photo);
    return row >= 0 ? mTable->rectOfRow(row) : NSZeroRect;
}

NSRect ProgramPhotoBrowser::globalRectForSelectedPhoto()
{
    const std::vector<KRPhotoInfo *> chosen = selectedPhotos();
    NSWindow *window = mTable->window();
    if (chosen.empty() || !window)
        return NSZeroRect;
    NSRect r = mTable->convertRectToView(rectForPhotoInfo(chosen.front()), nullptr);
    r.origin = window->convertBaseToScreen(r.origin);
    return r;
}

// The tool has no magnifier: the photo becomes the one chosen.
void ProgramPhotoBrowser::_showMagnifierForPhotoInfo(KRPhotoInfo *photo)
{
    const NSInteger row = rowOf(photo);
    if (row >= 0)
        mTable->selectRow(row, false);
}

// ---- The shelf and events

AlbumMgr *ProgramPhotoBrowser::albumManager() const
{
    DBDocument *document = mArchiveController ? mArchiveController->document() : nullptr;
    return document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr;
}

void ProgramPhotoBrowser::changeShelf(bool add)
{
    AlbumMgr *manager = albumManager();
    Album *shelf = manager ? manager->shelfAlbum() : nullptr;
    KRLibraryStore *store = shelf ? shelf->db() : nullptr;
    if (!store)
        return;
    std::vector<Key> keys;
    for (KRPhotoInfo *photo : selectedPhotos())
        if (photo->database() == store)  // a device's photos are not the library's
            keys.push_back(photo->key());
    if (keys.empty())
        return;
    store->beginWriteTransaction();
    if (add)
        shelf->addPhotoKeys(keys);
    else
        shelf->removePhotoKeys(keys);
    store->endTransaction();
}

void ProgramPhotoBrowser::makePhotoEventKey(const id &)
{
    const std::vector<KRPhotoInfo *> chosen = selectedPhotos();
    KRRoll *event = chosen.empty() ? nullptr : chosen.front()->roll();
    if (!event)
        return;
    KRLibraryStore *store = chosen.front()->database();
    store->beginWriteTransaction();
    event->setKeyPhotoKey(chosen.front()->key());
    store->endTransaction();
}

void ProgramPhotoBrowser::_backToEventView()
{
    AlbumMgr *manager = albumManager();
    if (Album *events = manager ? manager->eventsAlbum() : nullptr)
        mArchiveController->switchImportToImportView(events);
}

// ---- The table

NSInteger ProgramPhotoBrowser::numberOfRowsInTableView(NSTableView *) { return NSInteger(mKeys.size()); }

id ProgramPhotoBrowser::tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row)
{
    KRPhotoInfo *photo = photoAtRow(row);
    return photo ? id(photo->caption(true)) : id(""_ns);
}
