// PhotoViewer as a drag source (the drag image with its badges, the drag
// board's types) and as a drop target (where a drop would land: the
// insertion bar, the highlighted event header, a stack) handing the drop to
// the paste machinery.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Browser/grid/ShadowCache.h"
#include "Browser/views/KRThumbView.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "images/ThumbnailManager.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "model/KRStack.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "Utils/StringUtil.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/ImageIO/ImageIO.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr uint32_t kFlaggedAlbumKey = 999035;
constexpr uint32_t kLastImportAlbumKey = 999001;

AlbumMgr *albumManagerOf(ImageDB *db) {
    DBDocument *document = db ? db->document() : nullptr;
    return document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr;
}

// Key lists of the board bound to the grid's library.
Ref<DBKeyMgr> newBoundKeys(ImageDB *db) {
    auto keys = KeyMgr::keyMgr<DBKeyMgr>();
    keys->setDB(db);
    return keys;
}

// The drag's key list: the photos actually selected when the board has
// them, else all dragged photos.
Ref<KeyMgr> draggedKeys(NSPasteboard *board) {
    if (Ref<KeyMgr> actual = KRKeyMgrFromPasteboard(board, KRActualKeyMgrPboardType)) return actual;
    return KRKeyMgrFromPasteboard(board, KRKeyMgrPboardType);
}

// Where a drag file list points for a photo: its current image, or its
// imported source file (else its unedited image) with Option and for movies.
Ref<NSString> dragFilePath(KRPhotoInfo *photo, bool source) {
    if (source || photo->isMovie()) return photo->originalPath(true, 2);
    return photo->imagePath(2);
}

bool optionKeyDown() {
    NSEvent *event = NSApplication::sharedApplication()->currentEvent();
    return event && (event->modifierFlags() & NSAlternateKeyMask);
}

// A drop that names a place in the album: not smart, not an event album,
// and in the special-event group only a detail album or the last import.
bool albumTakesPlacedDrops(Album *album) {
    if (!album || !album->allowsModification() || album->isInGroup(kSmartGroup) || album->isInGroup(kRollGroup))
        return false;
    if (album->isInGroup(kPredefinedGroup)) return album->isDetailAlbum(true) || album->key() == kLastImportAlbumKey;
    return true;
}

}  // namespace

// ---- Drag source

void PhotoViewer::registerDropTypes() {
    registerForDraggedTypes(NSArray::arrayWithObjects(id(KRKeyMgrPboardType), id(NSFilenamesPboardType)));
}

NSSize PhotoViewer::_badgeImageSizeForCount(uint32_t count) {
    if (count == 0) return NSZeroSize;
    Ref<NSImage> art = NSImage::imageNamed(KRCountBadgeArtName(long(count)));
    return art ? art->size() : NSZeroSize;
}

void PhotoViewer::_drawBadgeImageForCount(uint32_t count, NSRect rect) {
    if (count < 2) return;
    KRDrawCountBadge(long(count), rect);
}

uint32_t PhotoViewer::dragCountOfSelection(uint32_t *stackPhotos) {
    uint32_t count = 0, inStacks = 0;
    std::set<uint32_t> stacks;
    RebuildLock lock(this);
    for (uint32_t index : mCurrentSelection ? mCurrentSelection->values() : std::set<uint32_t>()) {
        if (index >= msCellCount || index >= msPhotos.size()) continue;
        const ViewStruct &cell = msPhotos[index];
        if (cell.kind != kViewStructPhoto || !cell.photo) continue;
        uint32_t stackKey = cell.photo->stackKey();
        if (!stackKey) {
            ++count;
            continue;
        }
        if (!stacks.insert(stackKey).second) continue;
        KRStack *stack = cell.photo->stack();
        uint32_t members = stack ? uint32_t(std::max(1, stack->count())) : 1;
        count += members, inStacks += members;
    }
    if (stackPhotos) *stackPhotos = inStacks;
    return count;
}

namespace {
// The photo a drag from the cell shows: its own, the first photo of an
// event header's event that has a cell, the next photo cell after another header.
uint32_t dragImageCell(PhotoViewer *grid, uint32_t index) {
    ViewStruct *cell = grid->cellAtIndex(index);
    if (!cell) return kNoCell;
    if (cell->kind == kViewStructPhoto) return cell->photo ? index : kNoCell;
    if (cell->kind == kViewStructRoll && grid->db()) {
        KRRoll *roll = grid->db()->rollForKey(cell->key);
        for (int32_t i = 0; roll && i < roll->count(); ++i) {
            uint32_t at = grid->indexOfPhoto(roll->photoAtIndex(i));
            if (at != kNoCell) return at;
        }
        return kNoCell;
    }
    for (uint32_t i = index + 1; i < grid->cellCount(); ++i)
        if (ViewStruct *next = grid->cellAtIndex(i); next->kind == kViewStructPhoto && next->photo) return i;
    return kNoCell;
}

// The decoded thumbnail, with the bytes it may read kept while it lives.
struct DragThumbnail {
    CGImageRef image = nullptr;
    KRDataBlock data;
    DragThumbnail() = default;
    DragThumbnail(const DragThumbnail &) = delete;
    DragThumbnail &operator=(const DragThumbnail &) = delete;
    ~DragThumbnail() { CGImageRelease(image); }
};

void loadDragThumbnail(DragThumbnail &out, KRPhotoInfo *photo, ThumbnailManager *manager) {
    if (!manager || !photo) return;
    for (int type : {3, 2}) {
        int32_t size = 0;
        out.data = manager->thumbnailDataForPhoto2(photo, type, &size, false);
        if (!out.data || size <= 0 || size_t(size) > out.data->size()) continue;
        out.image = KRCreateImageFromThumbnailData(out.data->data(), size_t(size), type == 3 ? -1 : 64);
        if (out.image) return;
    }
}

// The oval stack badge with the number of photos of the dragged stacks.
void drawStackBadge(uint32_t photos, NSSize image) {
    Ref<NSString> text = thousandSeparatorFormattedNumber(uint64_t(photos));
    Ref<NSFont> font = NSFont::fontWithName("Helvetica-Bold"_ns, 10);
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(font, NSFontAttributeName, NSColor::whiteColor(),
                                                                 NSForegroundColorAttributeName);
    NSSize textSize = KRStringSizeWithAttributes(text, attributes);
    float height = float(textSize.height) + 8;
    float width = std::max(height, float(textSize.width) + 8);
    NSRect oval = NSMakeRect(image.width - width, image.height - height - 1, width, height);
    Ref<NSBezierPath> path = NSBezierPath::bezierPathWithOvalInRect(oval);
    NSColor::colorWithCalibratedWhite(0.25, 1)->set();
    path->fill();
    NSColor::colorWithCalibratedWhite(0.75, 1)->set();
    path->stroke();
    NSRect inside = NSInsetRect(oval, 4, 4);
    KRStringDrawAtPoint(text, NSMakePoint(inside.origin.x + (inside.size.width - textSize.width) / 2, inside.origin.y),
                        attributes);
}
}  // namespace

Ref<NSImage> PhotoViewer::dragImageForCellAtIndex(uint32_t index) {
    uint32_t at = dragImageCell(this, index);
    if (at == kNoCell) return nullptr;
    KRPhotoInfo *photo = msPhotos[at].photo;
    float s = std::isfinite(mThumbWidth) ? std::clamp(mThumbWidth, 32.0f, 120.0f) : 32.0f;
    CGSize raw = photo->imageSize(kKRImageThumbnail, false);
    float r = raw.width > 0 && raw.height > 0 ? float(raw.width / raw.height) : 1.0f;
    float rotation = photo->imageRotation(kKRImageThumbnail);
    if (!std::isfinite(rotation)) rotation = 0;
    int quarter = int(std::lround(rotation / 90)) & 3;
    float a = (quarter == 1 || quarter == 3) ? 1 / r : r;
    NSSize thumb = r < 1 ? NSMakeSize(std::floor(a * s), s) : NSMakeSize(s, std::floor(s / a));
    bool frame = mgViewState & kPVDrawFrame;
    if (frame) thumb.width += 2, thumb.height += 2;
    uint32_t stackPhotos = 0;
    uint32_t count = dragCountOfSelection(&stackPhotos);
    NSSize badge = _badgeImageSizeForCount(uint32_t(mCurrentSelection ? mCurrentSelection->count() : 0));
    NSSize size = NSMakeSize(std::max(badge.width + 5, thumb.width), std::max(badge.height + 5, thumb.height));
    if (!(size.width > 0) || !(size.height > 0)) return nullptr;
    NSRect box = NSMakeRect(size.width - thumb.width, size.height - thumb.height, thumb.width, thumb.height);
    ImageDB *library = db();
    DragThumbnail thumbnail;
    loadDragThumbnail(thumbnail, photo, library ? library->thumbnailManager() : nullptr);
    CGImageRef picture = thumbnail.image;
    Ref<NSImage> image = NSImage::imageWithSize(size);
    image->lockFocus();
    CGContextRef c = KRCurrentGraphicsPort();
    CGContextSaveGState(c);
    CGContextSetAlpha(c, 0.5f);
    CGContextSetInterpolationQuality(c, kCGInterpolationLow);
    if (frame) {
        CGContextSetGrayFillColor(c, 0.33f, 1);
        KRFillFrameRect(c, float(box.origin.x), float(box.origin.y), float(box.size.width), float(box.size.height), 1,
                        false);
        box = NSInsetRect(box, 1, 1);
    }
    if (picture) {
        CGContextTranslateCTM(c, NSMidX(box), NSMidY(box));
        CGContextRotateCTM(c, -rotation * float(M_PI / 180));
        NSSize drawn = (quarter == 1 || quarter == 3) ? NSMakeSize(box.size.height, box.size.width) : box.size;
        CGContextDrawImage(c, CGRectMake(-drawn.width / 2, -drawn.height / 2, drawn.width, drawn.height), picture);
    }
    CGContextRestoreGState(c);
    if (stackPhotos > 0) drawStackBadge(stackPhotos, size);
    _drawBadgeImageForCount(count, NSMakeRect(0, 0, size.width, size.height));
    image->unlockFocus();
    image->setScalesWhenResized(true);
    return image;
}

void PhotoViewer::dragSelection(NSEvent *event, NSPoint location, uint32_t imageIndex, bool slideBack) {
    mCurrentDragIndex = kNoCell;
    Ref<PhotoViewer> keep(this);
    Ref<NSImage> image = dragImageForCellAtIndex(imageIndex);
    if (!image) return;
    auto board = NSPasteboard::pasteboardWithName(NSDragPboard);
    _fillPasteboardWithSelection(board.get(), true);
    NSSize size = image->size();
    NSPoint at = NSMakePoint(location.x - size.width / 2, location.y + size.height / 5);
    dragImage(image, at, NSZeroSize, event, board, this, slideBack);
}

void PhotoViewer::startDragOfPhoto(KRPhotoInfo *photo, NSEvent *event) {
    if (!photo || !event) return;
    uint32_t index = indexOfPhoto(photo);
    if (index == kNoCell) return;
    dragSelection(event, convertPoint(event->locationInWindow(), nullptr), index, false);
}

void PhotoViewer::_fillPasteboardWithSelection(NSPasteboard *board, bool addAllStackMembers) {
    Album *album = currentAlbum();
    ImageDB *library = db();
    if (!board || !album || !library) return;
    Ref<PhotoViewer> keep(this);
    KRSelectionList *selection = retrieveSelection();
    KRPhotoList *photos = selection->newPhotoList(false, 1, false);
    std::vector<KRRoll *> *rolls = selection->newRollVector();
    KRPhotoList *untouched = nullptr, *actual = nullptr;
    library->beginTransaction();
    if (addAllStackMembers) {
        untouched = KRPhotoListNewCopy(photos);
        actual = KRPhotoListNewCopy(photos);
        KRPhotoList *expanded = KRPhotoListNew();
        std::set<uint32_t> stacks;
        for (KRPhotoInfo *photo : untouched->photos()) {
            uint32_t stackKey = photo->stackKey();
            KRStack *stack = stackKey ? photo->stack() : nullptr;
            if (!stack) {
                KRPhotoListAddPhotoUnique(expanded, photo);
                continue;
            }
            if (!stacks.insert(stackKey).second) continue;
            KRPhotoListAddListUnique(expanded, stack);
            if (!album->isStackOpenForKey(stackKey)) KRPhotoListAddListUnique(actual, stack);
        }
        KRPhotoListDelete(photos);
        photos = expanded;
    }
    sortPhotoListLikeAlbum(photos);
    library->endTransaction();
    noteFacesLikeThisSides(photos);

    Ref<DBKeyMgr> keys = newBoundKeys(library);
    for (KRPhotoInfo *photo : photos->photos()) keys->add(photo->key());
    Ref<DBKeyMgr> actualKeys, sourceKeys;
    if (addAllStackMembers) {
        actualKeys = newBoundKeys(library);
        for (KRPhotoInfo *photo : actual->photos()) actualKeys->addUnique(photo->key());
        sourceKeys = newBoundKeys(library);
        sourceKeys->add(album->key());
    }
    Ref<DBKeyMgr> rollKeys;
    uint32_t albumKey = album->key();
    bool specialAlbum = albumKey == 999001 || albumKey == 999002 || (albumKey >= 999020 && albumKey <= 999022) ||
                        albumKey == kNoEventsAlbumKey;
    if ((mgViewState & kPVShowRolls) && rolls && !rolls->empty() && !album->isInGroup(kSmartGroup) && !specialAlbum) {
        rollKeys = newBoundKeys(library);
        for (KRRoll *roll : *rolls) rollKeys->addUnique(roll->key());
    }
    bool files = !_isImportAlbum();
    auto paths = NSMutableArray::array();
    auto entries = NSMutableDictionary::dictionary();
    if (files && mArchiveController) mArchiveController->finishBackgroundRenderingWork();
    bool source = optionKeyDown();
    library->beginTransaction();
    for (KRPhotoInfo *photo : (untouched ? untouched : photos)->photos())
        if (files)
            if (Ref<NSString> path = dragFilePath(photo, source)) paths->addObject(path);
    for (KRPhotoInfo *photo : photos->photos()) photo->writeLibraryXMLEntry(entries);
    library->endTransaction();

    auto types = NSMutableArray::array();
    if (files && photos->count() == 1) types->addObject(NSTIFFPboardType);
    if (files && photos->count() >= 1) types->addObject(NSFilenamesPboardType);
    types->addObject(KRKeyMgrPboardType);
    types->addObject(KRImageDataListPboardType);
    if (addAllStackMembers) types->addObject(KRActualKeyMgrPboardType), types->addObject(KRSourceAlbumKeyPboardType);
    if (rollKeys) types->addObject(KRRollListPboardType);
    board->declareTypes(types, this);
    if (files && photos->count() >= 1) board->setPropertyList(paths, NSFilenamesPboardType);
    board->setData(NSArchiver::archivedDataWithRootObject(keys), KRKeyMgrPboardType);
    board->setPropertyList(entries, KRImageDataListPboardType);
    if (addAllStackMembers) {
        board->setData(NSArchiver::archivedDataWithRootObject(actualKeys), KRActualKeyMgrPboardType);
        board->setData(NSArchiver::archivedDataWithRootObject(sourceKeys), KRSourceAlbumKeyPboardType);
    }
    if (rollKeys) board->setData(NSArchiver::archivedDataWithRootObject(rollKeys), KRRollListPboardType);
    delete rolls;
    KRPhotoListDelete(photos);
    KRPhotoListDelete(untouched);
    KRPhotoListDelete(actual);
    KRSelectionListDelete(selection);
}

void PhotoViewer::pasteboardProvideDataForType(NSPasteboard *board, const Ref<NSString> &type) {
    if (!board || !type || !type->isEqualToString(NSTIFFPboardType)) return;
    id list = board->propertyListForType(NSFilenamesPboardType);  // held: it may be made now
    auto *paths = kr_cast<NSArray>(list.get());
    auto *path = paths && paths->count() > 0 ? kr_cast<NSString>(paths->objectAtIndex(0).get()) : nullptr;
    if (!path) return;
    Ref<NSImage> image = NSImage::imageWithContentsOfFile(Ref<NSString>(path));
    CGImageRef pixels = image ? image->cgImage() : nullptr;
    if (!pixels) return;
    auto tiff = NSMutableData::data();
    CGImageDestinationRef destination = CGImageDestinationCreateWithData(tiff, "public.tiff"_ns, 1, nullptr);
    if (!destination) return;
    CGImageDestinationAddImage(destination, pixels, nullptr);
    bool written = CGImageDestinationFinalize(destination);
    CGImageDestinationRelease(destination);
    if (written && tiff->length() > 0) board->setData(tiff, NSTIFFPboardType);
}

NSDragOperation PhotoViewer::draggingSourceOperationMaskForLocal(bool isLocal) {
    // Inside the program the grid takes its own drops (reorder, events,
    // stacks) and other views take copies; outside, copies and deletes.
    return static_cast<NSDragOperation>(isLocal ? NSDragOperationCopy | NSDragOperationMove
                                                : NSDragOperationCopy | NSDragOperationDelete);
}

void PhotoViewer::draggedImageEndedAt(NSImage *, NSPoint, NSDragOperation) {
    Ref<PhotoViewer> keep(this);
    if (NSWindow *own = window()) {
        own->makeKeyAndOrderFront(nullptr);
        own->makeFirstResponder(this);
    }
    AlbumMgr *manager = albumManagerOf(db());
    Album *flagged = manager ? manager->albumWithKey(kFlaggedAlbumKey) : nullptr;
    if (!flagged || !mCurrentSelection) return;
    NSRect area = NSZeroRect;
    for (uint32_t index : mCurrentSelection->values()) {
        ViewStruct *cell = cellAtIndex(index);
        if (!cell || cell->kind != kViewStructPhoto || !cell->photo || !flagged->hasPhoto(cell->photo->key())) continue;
        cell->state |= kViewStateFlagged;
        PhotoViewerUnionItemFrame(cell, &area);
    }
    if (!NSIsEmptyRect(area)) setNeedsDisplayInRect(area);
}

// ---- Drop target

bool PhotoViewer::validateDrag(NSDraggingInfo *) {
    NSApplication *app = NSApplication::sharedApplication();
    if (app->modalWindow()) return false;
    if (NSWindow *main = app->mainWindow(); main && main->attachedSheet()) return false;
    Album *album = currentAlbum();
    return album && album->allowsModification();
}

NSDragOperation PhotoViewer::_determineDragResult(NSDraggingInfo *info) {
    if (!info || !validateDrag(info)) return NSDragOperationNone;
    return info->draggingSource() == this ? NSDragOperationMove : NSDragOperationCopy;
}

bool PhotoViewer::isPasteboardJustOneStack(NSPasteboard *board, uint32_t *rollKey, uint32_t *stackKey) {
    Ref<KeyMgr> keys = draggedKeys(board);
    ImageDB *library = db();
    Album *album = currentAlbum();
    if (!keys || keys->count() == 0 || !library || !album) return false;
    uint32_t theStack = 0, theRoll = 0;
    library->beginTransaction();
    bool one = true;
    for (NSUInteger i = 0; i < keys->count() && one; ++i) {
        KRPhotoInfo *photo = library->photoForKey(keys->keyAtIndex(i));
        uint32_t key = photo ? photo->stackKey() : 0;
        KRStack *stack = key ? photo->stack() : nullptr;
        one = stack && album->isStackOpenForKey(key) && stack->count() > 1 && (i == 0 || key == theStack);
        if (one && i == 0) theStack = key, theRoll = photo->eventKey();
    }
    library->endTransaction();
    if (!one) return false;
    if (rollKey) *rollKey = theRoll;
    if (stackKey) *stackKey = theStack;
    return true;
}

Ref<KeyMgr> PhotoViewer::rollsRepresentedOnPasteboard(NSPasteboard *board) {
    Ref<KeyMgr> rolls = KeyMgr::keyMgr();
    Ref<KeyMgr> keys = draggedKeys(board);
    ImageDB *library = db();
    if (!keys || !library) return rolls;
    library->beginTransaction();
    for (NSUInteger i = 0; i < keys->count(); ++i)
        if (KRPhotoInfo *photo = library->photoForKey(keys->keyAtIndex(i))) rolls->addUnique(photo->eventKey());
    library->endTransaction();
    return rolls;
}

NSDragOperation PhotoViewer::draggingEntered(NSDraggingInfo *info) {
    NSDragOperation result = _determineDragResult(info);
    mInDrag = true;
    NSPasteboard *board = info ? info->draggingPasteboard().get() : nullptr;
    mDragSingleStackRollKey = mDragSingleStackStackKey = 0;
    mDragIsFromOneStack = isPasteboardJustOneStack(board, &mDragSingleStackRollKey, &mDragSingleStackStackKey);
    NSScrollView *scroll = enclosingScrollView();
    if (info && info->draggingSource() == this) {
        _dragRollKeys = rollsRepresentedOnPasteboard(board);
        if (scroll) scroll->setVerticalLineScroll(mOriginalLineScroll);
    } else {
        _dragRollKeys = nullptr;
        if (scroll) scroll->setVerticalLineScroll(0);
    }
    mLastDragPoint = NSMakePoint(-1, -1);
    return result;
}

namespace {
// The cell index of the previous or next placed cell (image rect x ≥ 0).
uint32_t placedNeighbour(PhotoViewer *grid, uint32_t index, int step) {
    for (int64_t i = int64_t(index) + step; i >= 0 && i < int64_t(grid->cellCount()); i += step)
        if (grid->cellAtIndex(uint32_t(i))->imageRect.origin.x >= 0) return uint32_t(i);
    return kNoCell;
}
}  // namespace

// Which side of the faces-like-this header the dragged photos come from.
void PhotoViewer::noteFacesLikeThisSides(KRPhotoList *dragged) {
    _dragSourceHasPreFacesLikeThis = _dragSourceHasPostFacesLikeThis = false;
    if (!_facesLikeThisActive) return;
    for (KRPhotoInfo *photo : dragged->photos()) {
        const uint32_t index = indexOfPhoto(photo);
        if (index == kNoCell) continue;
        if (index <= _facesLikeThisHeaderIndex) _dragSourceHasPreFacesLikeThis = true;
        else _dragSourceHasPostFacesLikeThis = true;
    }
}

// Only faces of the section dropped onto the person's own photos are taken.
NSDragOperation PhotoViewer::facesLikeThisDragResult(NSPoint p) {
    mCurrentDragIndex = kNoCell;
    mInsertionOnStack = false;
    if (_dragSourceHasPreFacesLikeThis || !_dragSourceHasPostFacesLikeThis) return NSDragOperationNone;
    const uint32_t under = imageMostUnderPoint(p, nullptr, nullptr, nullptr, nullptr, nullptr);
    return under < msCellCount && under < _facesLikeThisHeaderIndex ? NSDragOperationCopy : NSDragOperationNone;
}

NSDragOperation PhotoViewer::draggingUpdated(NSDraggingInfo *info) {
    if (!info) return NSDragOperationNone;
    NSPoint p = convertPoint(info->draggingLocation(), nullptr);
    bool fromHere = info->draggingSource() == this;
    if (fromHere && _facesLikeThisActive) return facesLikeThisDragResult(p);
    NSDragOperation result = _determineDragResult(info);
    NSRect dirty = NSZeroRect;
    if (!mTemporaryRollSelection) mTemporaryRollSelection = new UnsignedLongSet();
    Album *album = currentAlbum();
    if (!NSEqualPoints(p, mLastDragPoint) && result != NSDragOperationNone && album) {
        mLastDragPoint = p;
        struct {
            uint32_t index;
            bool left = false;
            float top = 0, bottom = 0;
            uint32_t first = kNoCell, last = kNoCell;
        } hit;
        hit.index = imageMostUnderPoint(p, &hit.left, &hit.top, &hit.bottom, &hit.first, &hit.last);
        if (mCurrentDragIndex != kNoCell && mCurrentDragIndex >= msCellCount)
            mCurrentDragIndex = kNoCell, mInsertionOnStack = false;
        uint32_t i = hit.index;
        ViewStruct *cell = cellAtIndex(i);
        // On a stack unless past the first or last member by 8 points.
        auto onStackOf = [&](ViewStruct *c, uint32_t at, bool left, float margin) {
            if (!c || !c->stackKey) return false;
            if (left) {
                ViewStruct *before = cellAtIndex(placedNeighbour(this, at, -1));
                bool firstMember = !before || before->stackKey != c->stackKey;
                return !(firstMember && p.x < c->imageRect.origin.x - margin);
            }
            ViewStruct *after = cellAtIndex(placedNeighbour(this, at, 1));
            bool lastMember = !after || after->stackKey != c->stackKey;
            return !(lastMember && p.x > NSMaxX(c->imageRect) + margin);
        };
        bool onStack = onStackOf(cell, i, hit.left, 8);
        bool below = cell && i == hit.last && p.y > hit.bottom;
        bool changed = onStack != mInsertionOnStack || i != mCurrentDragIndex || hit.left != mCurrentDragBefore ||
                       (i == hit.last && below != mDragLastBelowRow);
        mDragLastBelowRow = below;
        if (cell && changed && albumTakesPlacedDrops(album)) {
            resetOffset();
            mCurrentDragBefore = hit.left;
            auto markHeader = [&](uint32_t header) {
                ViewStruct *h = cellAtIndex(header);
                if (!h) return;
                h->state |= kViewStateSelected | kViewStateDropTarget;
                if (mCurrentSelection) mCurrentSelection->add(header);
                mTemporaryRollSelection->add(header);
                mCurrentDragIndex = header;
                NSRect grown = h->frameRect;
                PhotoViewerUnionItemFrame(h, &dirty);
                dirty = NSUnionRect(dirty, NSInsetRect(grown, -2, -2));
            };
            // A drag of exactly one event has no target at its own header.
            auto ownEvent = [&](ViewStruct *h) {
                return h && _dragRollKeys && _dragRollKeys->count() == 1 && _dragRollKeys->keyAtIndex(0) == h->key;
            };
            if (fromHere && cell->kind == kViewStructRoll) {
                if (!ownEvent(cell))
                    markHeader(i);
                else
                    mCurrentDragIndex = kNoCell;
            } else {
                mInsertionOnStack = onStack;
                mInsertionStackKey = onStack ? cell->stackKey : 0;
                bool inStackEvent = !(mgViewState & kPVShowRolls) ||
                                    (cell->photo && cell->photo->eventKey() == mDragSingleStackRollKey);
                bool insertion = (mDragIsFromOneStack && inStackEvent) || onStack ||
                                 (album->allowsReorder() && (album->sortOrder() == 0 || album->group() != 1));
                if (insertion) {
                    uint32_t target = i;
                    if (below) {
                        target = hit.last;
                        mCurrentDragBefore = false;
                        mInsertionOnStack = onStackOf(cellAtIndex(target), target, false, 0);
                        mInsertionStackKey = mInsertionOnStack ? cellAtIndex(target)->stackKey : 0;
                    }
                    ViewStruct *t = cellAtIndex(target);
                    mCurrentDragIndex = target;
                    float height = (hit.bottom - hit.top) / 2;
                    float y = hit.top + (hit.bottom - hit.top) / 4;
                    float x;
                    if (mCurrentDragBefore && target == hit.first) {
                        x = float(t->imageRect.origin.x) / 2;
                    } else if (!mCurrentDragBefore && target == hit.last) {
                        float right = float(NSMaxX(t->imageRect));
                        x = std::min(right + mThumbHSpace, (right + float(visibleRect().size.width)) / 2);
                    } else if (!mCurrentDragBefore) {
                        ViewStruct *n = cellAtIndex(placedNeighbour(this, target, 1));
                        x = n ? float(NSMaxX(t->frameRect) + NSMinX(n->frameRect)) / 2 : float(NSMaxX(t->frameRect));
                    } else {
                        ViewStruct *b = cellAtIndex(placedNeighbour(this, target, -1));
                        x = b ? float(NSMaxX(b->frameRect) + NSMinX(t->frameRect)) / 2 : float(NSMinX(t->frameRect));
                    }
                    mInsertionRect = KRFloorRect(NSMakeRect(x, y, 2, height));
                    NSRect wide = mInsertionRect;
                    wide.origin.x -= mThumbWidth, wide.size.width += 2 * mThumbWidth;
                    dirty = NSUnionRect(dirty, wide);
                    PhotoViewerUnionItemFrame(t, &dirty);
                } else if (album->sortHonorRolls() && (mgViewState & kPVShowRolls)) {
                    uint32_t header = i;
                    if (cell->kind != kViewStructRoll) {
                        KRRoll *roll = cell->photo ? cell->photo->roll() : nullptr;
                        header = roll ? viewerIndexForRoll(roll) : kNoCell;
                    }
                    ViewStruct *h = cellAtIndex(header);
                    if (h && h->kind == kViewStructRoll && !ownEvent(h))
                        markHeader(header);
                    else
                        mCurrentDragIndex = kNoCell;
                } else {
                    mCurrentDragIndex = kNoCell;
                }
            }
        } else if (!cell && album->allowsModification() && !album->isInGroup(kSmartGroup) &&
                   !album->isInGroup(kPredefinedGroup) && !album->isInGroup(kRollGroup)) {
            resetOffset();
            mInsertionOnStack = false;
            if (album->sortOrder() == 0 && msCellCount > 0) {
                mCurrentDragIndex = msCellCount;
                mCurrentDragBefore = false;
                ViewStruct *last = cellAtIndex(msCellCount - 1);
                bool noBar = album->group() == kArchiveAlbumGroup && !album->allowsReorder();
                if (!noBar) {
                    NSRect r = last->imageRect;
                    mInsertionRect = KRFloorRect(NSMakeRect(NSMaxX(r) + 0.75f * mThumbHSpace, r.origin.y, 2, r.size.height));
                    NSRect wide = mInsertionRect;
                    wide.origin.x -= mThumbWidth, wide.size.width += 2 * mThumbWidth;
                    dirty = NSUnionRect(dirty, wide);
                }
            } else {
                mCurrentDragIndex = kNoCell;
            }
        }
        if (!NSIsEmptyRect(dirty)) setNeedsDisplayInRect(dirty);
    }
    if (!info->draggingSource()) return result;
    if (result == NSDragOperationNone) return result;
    bool ontoOtherStack = mInsertionOnStack && !(mDragIsFromOneStack && mInsertionStackKey == mDragSingleStackStackKey);
    return ontoOtherStack ? NSDragOperationCopy : NSDragOperationMove;
}

void PhotoViewer::draggingExited(NSDraggingInfo *) {
    if (NSScrollView *scroll = enclosingScrollView()) scroll->setVerticalLineScroll(mRegularLineScroll);
    resetOffset();
    mInDrag = false;
}

bool PhotoViewer::prepareForDragOperation(NSDraggingInfo *) {
    if (NSScrollView *scroll = enclosingScrollView()) scroll->setVerticalLineScroll(mRegularLineScroll);
    return true;
}

bool PhotoViewer::performDragOperation(NSDraggingInfo *info) {
    Album *album = currentAlbum();
    ImageDB *library = album ? album->imageDB() : nullptr;
    if (!info || !library || library->isTemporary()) return false;
    DBDocument *document = mArchiveController ? mArchiveController->document() : nullptr;
    ImageDB *mainLibrary = document ? document->db() : db();
    if (library != mainLibrary) return false;
    Ref<PhotoViewer> keep(this);
    if (info->draggingSource() == this && _facesLikeThisActive) {
        addToCurrentFaceFromPasteboard(info->draggingPasteboard().get());
        return true;
    }
    _pasteFromPasteboard(info->draggingPasteboard().get(), info->draggingSource(), false);
    return true;
}

void PhotoViewer::concludeDragOperation(NSDraggingInfo *) {
    resetOffset();
    mInDrag = false;
}
