// KRThumbView: the strip as a drag source (image, pasteboard payload) and as
// the target of a reorder of its own thumbs (the sliding hole, the paste).
#include "Browser/views/KRThumbView.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "images/ThumbnailManager.h"
#include "model/KRPhotoInfo.h"
#include "ui/controls/KRViewController.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace {
double now() { return KRClock::current().now(); }

// The file a drag of the photo offers: its source while it is unedited,
// else its current image.
Ref<NSString> dragFilePath(KRPhotoInfo *photo) {
    return photo->editState() == 0 ? photo->originalPath(true, 2) : photo->imagePath(2);
}

// The board's key list, when it has one, must name the photos at those
// indices: indices left over from before a rebuild name other photos.
bool indicesNameTheDraggedPhotos(KRThumbView *view, const Ref<NSPasteboard> &board, const std::vector<long> &indices) {
    if (!board->dataForType(KRKeyMgrPboardType)) return true;
    Ref<KeyMgr> keys = KRKeyMgrFromPasteboard(board.get(), KRKeyMgrPboardType);
    if (!keys) return false;
    for (long index : indices) {
        KRPhotoInfo *photo = view->photoInfoForThumb(view->_thumbAtIndex(index));
        if (!photo || !keys->hasKey(photo->key())) return false;
    }
    return true;
}
}  // namespace

// ---- Drag source

Ref<NSImage> KRThumbView::dragImageForThumb(long index, long dragCount) {
    Thumb *t = _thumbAtIndex(index);
    KRPhotoInfo *photo = photoInfoForThumb(t);
    if (!t || !photo) return nullptr;
    NSRect r = _calcThumbRect(t, mThumbSize, mThumbMaxSize, mFixedHeight && mVariableWidth);
    t->imageRect = KRCenterRectInRect(r, t->frame);
    NSSize size = r.size;
    if (mDrawBorder) size.width += 2, size.height += 2, r.origin = NSMakePoint(1, 1);
    if (!(size.width > 0) || !(size.height > 0)) return nullptr;
    Ref<NSImage> image = NSImage::imageWithSize(size);
    image->lockFocus();
    CGContextRef c = KRCurrentGraphicsPort();
    CGContextSetAlpha(c, 0.5f);
    KRThumbDrawInfo in;
    in.photo = photo, in.picture = in.box = r, in.flipped = false, in.border = mDrawBorder;
    in.dragCount = dragCount, in.rotation = photo->imageRotation(kKRImageThumbnail);
    ImageDB *db = getImageDB();
    in.manager = db ? db->thumbnailManager() : nullptr;
    in.background = mBackgroundColor.get(), in.context = c, in.view = this;
    in.multiRow = mRowsOrColumns > 1;
    KRThumbViewDrawThumb(in);
    image->unlockFocus();
    image->setScalesWhenResized(true);
    return image;
}

void KRThumbView::_dragSelection(NSEvent *event, long index, bool useSecondary) {
    Thumb *t = _thumbAtIndex(index);
    if (!t) return;
    Ref<KRThumbView> keep(this);
    auto board = NSPasteboard::pasteboardWithName(NSDragPboard);
    long n = useSecondary ? countSecondarySelected() : countPrimarySelected();
    Ref<NSImage> image = dragImageForThumb(index, n);
    _fillPasteboardWithSelection(board, useSecondary);
    mInDrag = allowDragReorder();
    setNeedsDisplay(true);
    mDragFromIndex = index;
    mDragHoleWidth = t->frame.size.width, mDragHoleHeight = t->frame.size.height;
    if (mInDrag && !mDrawPlaceAtExit) _animateAHoleAt(index);
    NSScrollView *scroll = enclosingScrollView();
    float savedLine = scroll ? (mIsVertical ? scroll->verticalLineScroll() : scroll->horizontalLineScroll()) : 0;
    if (scroll) mIsVertical ? scroll->setVerticalLineScroll(pitch() / 5) : scroll->setHorizontalLineScroll(pitch() / 5);
    t = _thumbAtIndex(index);
    NSPoint at = t ? NSMakePoint(t->imageRect.origin.x, NSMaxY(t->imageRect)) : NSZeroPoint;
    if (image) dragImage(image, at, NSZeroSize, event, board, this, true);
    if (scroll) mIsVertical ? scroll->setVerticalLineScroll(savedLine) : scroll->setHorizontalLineScroll(savedLine);
    mInDrag = false;
    _cleanUpAnimation();
    mDrawPlaceAtExit = false;
    setNeedsDisplay(true);
    displayIfNeeded();
}

NSDragOperation KRThumbView::draggingSourceOperationMaskForLocal(bool isLocal) {
    return isLocal ? NSDragOperationNone : static_cast<NSDragOperation>(NSDragOperationCopy | NSDragOperationDelete);
}

void KRThumbView::_fillPasteboardWithSelection(const Ref<NSPasteboard> &board, bool useSecondary) {
    if (!board) return;
    auto keys = KeyMgr::keyMgr<DBKeyMgr>();
    keys->setDB(getImageDB());
    auto entries = NSMutableDictionary::dictionary();
    auto files = NSMutableArray::array();
    auto indices = NSMutableArray::array();
    bool declaresThumbs = fillPasteboardWithSelectionDeclaresThumbPBoardType();
    auto types = NSMutableArray::array();
    if (declaresThumbs) types->addObject(ThumbPBoardType);
    types->addObject(NSFilenamesPboardType);
    types->addObject(KRKeyMgrPboardType);
    board->declareTypes(types, this);
    // Written after the declared types; the board keeps only declared types.
    board->addTypes(NSArray::arrayWithObjects(id(KRImageDataListPboardType)), this);
    auto addPhoto = [&](KRPhotoInfo *photo) {
        if (!KRPhotoInfo::isValid(photo)) return;
        photo->writeLibraryXMLEntry(entries);
        if (Ref<NSString> path = dragFilePath(photo)) files->addObject(path);
    };
    for (long i = 0; useSecondary && i < count(); ++i) {
        if (!getSecondarySelection(i)) continue;
        KRPhotoInfo *photo = photoInfoForThumb(_thumbAtIndex(i));
        if (!photo) continue;
        keys->add(photo->key());
        addPhoto(photo);
    }
    for (long i = 0; getNextSelection(true, &i); ++i) {
        KRPhotoInfo *photo = photoInfoForThumb(_thumbAtIndex(i));
        indices->addObject(NSNumber::numberWithLong(i));
        if (photo && keys->addUnique(photo->key())) addPhoto(photo);
    }
    if (declaresThumbs) board->setPropertyList(indices, ThumbPBoardType);
    board->setPropertyList(files, NSFilenamesPboardType);
    board->setData(NSArchiver::archivedDataWithRootObject(keys), KRKeyMgrPboardType);
    board->setPropertyList(entries, KRImageDataListPboardType);
}

// ---- Reorder drop

NSDragOperation KRThumbView::_determineDragResult(NSDraggingInfo *info) {
    if (!info || info->draggingSource() != this) return NSDragOperationNone;
    Ref<NSArray> types = info->draggingPasteboard()->types();
    return types && types->containsObject(ThumbPBoardType) ? NSDragOperationMove : NSDragOperationNone;
}

NSDragOperation KRThumbView::draggingEntered(NSDraggingInfo *info) {
    mInDrag = true;
    if (mDrawPlaceAtExit) display();
    NSDragOperation op = _determineDragResult(info);
    if (op == NSDragOperationNone) return op;
    long i = thumbnailHitTest(convertPoint(info->draggingLocation(), nullptr), false);
    mDropTargetIndex = -1;
    if (i != -1) _animateAHoleAt(i);
    return op;
}

NSDragOperation KRThumbView::draggingUpdated(NSDraggingInfo *info) {
    NSDragOperation op = _determineDragResult(info);
    if (op == NSDragOperationNone) return op;
    long i = thumbnailHitTest(convertPoint(info->draggingLocation(), nullptr), false);
    if (i != mDropTargetIndex) _animateAHoleAt(i);
    return op;
}

void KRThumbView::draggingExited(NSDraggingInfo *) {
    if (!mDrawPlaceAtExit) {
        _animateAHoleAt(mDragFromIndex);
        return;
    }
    _cleanUpAnimation();
    mInDrag = false;
    display();
}

bool KRThumbView::performDragOperation(NSDraggingInfo *info) {
    DBDocument *document = mController ? mController->document() : nullptr;
    ImageDB *db = document ? document->db() : getImageDB();
    Ref<KRThumbView> keep(this);
    if (db) db->beginWriteTransaction();
    _pasteFromPasteboard(info ? info->draggingPasteboard() : nullptr);
    if (db) db->endTransaction();
    return true;
}

void KRThumbView::_pasteFromPasteboard(const Ref<NSPasteboard> &board) {
    if (!board || !mThumbs) return;
    Ref<NSString> type = board->availableTypeFromArray(NSArray::arrayWithObjects(id(ThumbPBoardType)));
    if (!type || !type->isEqualToString(ThumbPBoardType)) return;
    std::vector<long> indices;
    if (!KRReadThumbIndices(board->propertyListForType(ThumbPBoardType), count(), &indices)) return;
    if (!indicesNameTheDraggedPhotos(this, board, indices)) return;
    std::vector<Thumb> moved;
    KRPhotoList *photos = KRPhotoListNew();
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        moved.push_back(*mThumbs->at(*it));
        thumbWillRemove(*it);
        mThumbs->remove(*it);
        KRPhotoListAddPhoto(photos, moved.back().photo);
    }
    long n = count();
    long drop = std::clamp(mDropTargetIndex, -1L, n);
    mSelectionAnchor = std::min(mDropTargetIndex, n);
    mSelectionExtentStart = mSelectionExtentEnd = -1;
    long first = -1, last = -1;
    for (size_t k = 0; k < moved.size(); ++k) {
        // Appending keeps the former order; inserting the last removed first does too.
        const Thumb &thumb = drop < 0 || drop >= n ? moved[moved.size() - 1 - k] : moved[k];
        long at = mThumbs->insert(thumb, drop < 0 || drop >= n ? count() : drop);
        thumbDidInterject(at);
        if (first < 0 || at < first) first = at;
        last = std::max(last, at);
    }
    if (!moved.empty()) mSelectionExtentStart = first, mSelectionExtentEnd = first + long(moved.size()) - 1;
    (void)last;
    KRThumbViewDelegate *delegate = delegateProtocol();
    if (!delegate || !delegate->thumbViewMovePhotos(this, photos, mDropTargetIndex)) KRPhotoListDelete(photos);
    if (delegate) delegate->thumbViewFinishedMove(this);
}

// ---- The sliding hole

void KRThumbView::_animateAHoleAt(long index) {
    mDontDrawHoles = false;
    mDropTargetIndex = index;
    NSRect r = frame();
    r.origin = NSZeroPoint;
    long position = 0;
    double start = now();
    for (long i = 0; i < count(); ++i) {
        Thumb *t = mThumbs->at(i);
        float &hole = mIsVertical ? mDragHoleHeight : mDragHoleWidth;
        if (hole == 0) hole = alongLength(t->frame);
        if (mInDrag && (t->flags & kThumbSelected)) continue;
        if (position == index) setAlong(r, along(r) + hole);
        float target = along(r);
        bool alreadyThere = (t->flags & kThumbSliding) && t->animTarget == target;
        if (along(t->frame) != target && !alreadyThere) {
            t->flags |= kThumbSliding;
            t->animStart = along(t->frame), t->animTarget = target, t->animStartTime = start;
        }
        setAlong(r, along(r) + alongAxisExtent(t));
        ++position;
    }
    mAnimationDuration = KRThumbViewSlideDuration(mIsVertical ? mDragHoleHeight : mDragHoleWidth);
    mAnimationWasStarted = true;
    if (mAnimationTimer) return;
    KRThumbView *self = this;
    mAnimationTimer = NSTimer::scheduledTimerWithTimeInterval(1.0 / 60, true, [self](NSTimer *) {
        self->_serviceAnimation();
    });
}

void KRThumbView::_serviceAnimation() {
    bool moved = false, sliding = false;
    double clock = now();
    for (long i = 0; i < count(); ++i) {
        Thumb *t = mThumbs->at(i);
        if (!(t->flags & kThumbSliding) || (mInDrag && (t->flags & kThumbSelected))) continue;
        double elapsed = std::max(0.0, clock - t->animStartTime);
        float position = t->animTarget;
        bool done = !(elapsed < mAnimationDuration);
        if (!done) {
            double p = 0.5 - 0.5 * std::cos(M_PI * elapsed / mAnimationDuration);
            position = float(std::floor(t->animStart + p * (t->animTarget - t->animStart) + 0.5));
            done = position == t->animTarget;
        }
        if (position != along(t->frame)) {
            setAlong(t->frame, position);
            moved = true;
        }
        if (done)
            t->flags &= ~kThumbSliding;
        else
            sliding = true;
    }
    if (moved) display();
    if (!sliding) _clearAnimationTimer();
}

void KRThumbView::_clearAnimationTimer() {
    if (mAnimationTimer) mAnimationTimer->invalidate();
    mAnimationTimer = nullptr;
}

void KRThumbView::_cleanUpAnimation() {
    if (!mAnimationWasStarted) return;
    mAnimationWasStarted = false;
    // Every running slide ends at its target at once.
    for (long i = 0; i < count(); ++i)
        if (Thumb *t = mThumbs->at(i); t->flags & kThumbSliding) t->animStartTime = now() - mAnimationDuration;
    while (mAnimationTimer) _serviceAnimation();
    mSelectionExtentStart = mSelectionExtentEnd = mSelectionAnchor = -1;
    layoutLinearly();
}
