#include "Book/Editor/Views/KRUnplacedPhotoView.h"

#include "Album/Album.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRPage.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

#include <cmath>
#include <map>
#include <utility>

KR_DEFINE_CLASS(KRUnplacedPhotoView, KRThumbView)

KR_METHODS(KRUnplacedPhotoView)
{
    cls.addMethod("_placedPhotosChanged:", &KRUnplacedPhotoView::_placedPhotosChanged);
}

namespace {

constexpr NSStringConstant kBookPlacedPhotosChanged{"BookPlacedPhotosChanged"};
// The pointer moves this far from the click before the photo is dragged.
constexpr CGFloat kDragStart = 2;
// Tracking ends when no event came for this long and no button is down.
constexpr NSTimeInterval kTrackingIdle = 0.5;

bool boardHas(NSDraggingInfo *info, const NSStringConstant &type)
{
    Ref<NSPasteboard> board = info ? info->draggingPasteboard() : nullptr;
    Ref<NSArray> types = board ? board->types() : nullptr;
    return types && types->containsObject(type);
}

}  // namespace

KRUnplacedPhotoView::KRUnplacedPhotoView(NSRect frame) : KRThumbView(frame)
{
    registerForDraggedTypes(NSArray::arrayWithObjects(id(ThumbPBoardType), id(KRKeyMgrPboardType)));
}

KRUnplacedPhotoView::~KRUnplacedPhotoView() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void KRUnplacedPhotoView::setBookController(KRBookController *controller)
{
    mBookController = controller;
    mController = controller;
}

KRBookController *KRUnplacedPhotoView::bookController() const { return mBookController.get(); }

BookAlbum *KRUnplacedPhotoView::bookAlbum() const { return mBookAlbum.get(); }

KRBook *KRUnplacedPhotoView::project() const
{
    KRBookController *editor = mBookController.get();
    return editor ? editor->book() : nullptr;
}

void KRUnplacedPhotoView::setBookAlbum(BookAlbum *album)
{
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    if (BookAlbum *previous = mBookAlbum.get())
        center->removeObserver(this, kBookPlacedPhotosChanged, static_cast<const NSObject *>(previous));
    // Observed from every page once, whatever album comes next.
    center->removeObserver(this, BookPageContentsChanged, nullptr);
    mBookAlbum = album;
    if (album) center->addObserver(this, SEL("_placedPhotosChanged:"), kBookPlacedPhotosChanged, album);
    center->addObserver(this, SEL("_placedPhotosChanged:"), BookPageContentsChanged, nullptr);
    resetCells();
}

void KRUnplacedPhotoView::_placedPhotosChanged(NSNotification *) { resetCells(); }

void KRUnplacedPhotoView::setThumbSizeInfo()
{
    KRThumbView::setThumbSizeInfo();
    mThumbSize = (mIsVertical ? frame().size.width : frame().size.height) - 29;
}

void KRUnplacedPhotoView::resetCells()
{
    BookAlbum *album = mBookAlbum.get();
    std::vector<KRPhotoInfo *> photos;
    if (album) {
        KRLibraryStore *store = album->db();
        if (!store)
            if (KRBook *book = project()) store = book->db();
        if (store) {
            KRLibraryTransaction reading(store);
            for (Key key : album->photoKeys())
                if (KRPhotoInfo *photo = store->photoForKey(key)) photos.push_back(photo);
        }
    }
    setThumbSizeInfo();

    // The first selected photo that is still in the album stays selected.
    KRPhotoInfo *kept = nullptr;
    for (long i = 0; i < count() && !kept; ++i) {
        const Thumb *t = mThumbs->at(i);
        if (!(t->flags & kThumbSelected)) continue;
        for (KRPhotoInfo *p : photos)
            if (p == t->photo) kept = p;
    }

    mThumbs->removeAll();
    mSelectionAnchor = mSelectionExtentStart = mSelectionExtentEnd = -1;
    static const std::map<Key, int32_t> kNone;
    const std::map<Key, int32_t> &placed = album ? album->placedPhotos() : kNone;
    NSRect running = frame();
    running.origin = NSZeroPoint;
    for (KRPhotoInfo *photo : photos) {
        Thumb t;
        t.photo = photo;
        auto found = placed.find(photo->key());
        t.placedCount = found == placed.end() ? 0 : found->second;
        const float extent = alongAxisExtent(&t);
        setAlongLength(running, extent);
        t.frame = t.imageRect = running;
        const long index = count();
        if (photo == kept && kept) {
            t.flags |= kThumbSelected;
            mSelectionAnchor = mSelectionExtentStart = mSelectionExtentEnd = index;
            kept = nullptr;  // one record only, even when the album lists the photo twice
        }
        mThumbs->append(t);
        setAlong(running, along(running) + extent);
    }
    _sizeFrameWidthOrHeight(along(running));
    setNeedsDisplay(true);
}

void KRUnplacedPhotoView::layoutThumbs(bool redraw)
{
    resetCells();
    if (redraw) setNeedsDisplay(true);
    KRThumbView::layoutThumbs(redraw);
}

void KRUnplacedPhotoView::photoRotated(const id &)
{
    resetCells();
    display();
}

void KRUnplacedPhotoView::thumbChanged(const id &)
{
    resetCells();
    display();
}

ImageDB *KRUnplacedPhotoView::getImageDB()
{
    KRBook *book = project();
    return book ? dynamic_cast<ImageDB *>(book->db()) : nullptr;
}

void KRUnplacedPhotoView::doDeleteKey()
{
    if (KRBookController *editor = mBookController.get()) editor->removeSelectedUnplacedPhotos();
}

bool KRUnplacedPhotoView::setSelectionFrom(long a, long b)
{
    const long n = count();
    if (n == 0 || a < 0 || a >= n || b < 0 || b >= n) return false;
    if (a > b) std::swap(a, b);
    bool changed = false;
    if (mSelectionExtentStart != -1) {
        long start = mSelectionExtentStart, end = mSelectionExtentEnd;
        if (start < 0 || start >= n) start = 0;
        if (end < 0 || end >= n) end = n - 1;
        auto unmark = [&](long i) {
            Thumb *t = mThumbs->at(i);
            if (!t || !(t->flags & kThumbSelected)) return;
            t->flags &= ~kThumbSelected;
            setNeedsDisplayInRect(NSIntegralRect(t->frame));
            changed = true;
        };
        for (long i = start; i < a; ++i) unmark(i);
        for (long i = b + 1; i <= end; ++i) unmark(i);
    }
    for (long i = a; i <= b; ++i) {
        Thumb *t = mThumbs->at(i);
        if (t->flags & kThumbSelected) continue;
        t->flags |= kThumbSelected;
        setNeedsDisplayInRect(NSIntegralRect(t->frame));
        changed = true;
    }
    mSelectionExtentStart = a;
    mSelectionExtentEnd = b;
    scrollThumbToVisible(b);
    return changed;
}

// ---- Clicks and drags

bool KRUnplacedPhotoView::trackForDrag(NSEvent *event, NSPoint start, long index)
{
    NSWindow *w = window();
    if (!w) return false;
    const unsigned long long mask = NSLeftMouseUpMask | NSLeftMouseDraggedMask;
    for (;;) {
        Ref<NSEvent> e = w->nextEventMatchingMask(mask, kTrackingIdle, NSEventTrackingRunLoopMode, true);
        if (!e) {
            // A lost mouse-up: the button is no longer down.
            if (!(NSEvent::pressedMouseButtons() & 1)) return false;
            continue;
        }
        if (e->type() == NSLeftMouseUp) return false;
        if (e->type() != NSLeftMouseDragged) continue;
        const NSPoint q = convertPoint(e->locationInWindow(), nullptr);
        if (std::fabs(q.x - start.x) >= kDragStart || std::fabs(q.y - start.y) >= kDragStart) {
            setSelectionFrom(index, index);
            mSelectionAnchor = index;
            _dragSelection(event, index, false);
            return true;
        }
    }
}

void KRUnplacedPhotoView::mouseDown(NSEvent *event)
{
    if (!event) return;
    Ref<KRUnplacedPhotoView> keep(this);
    Ref<KRBookController> editor(mBookController.get());
    auto focusBookView = [&] {
        KRBookView *view = editor ? editor->bookView() : nullptr;
        if (view && window()) window()->makeFirstResponder(view);
    };
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    const long i = thumbnailHitTest(p, true);
    if (i < 0 || i >= count()) {
        clearSelectionAndNotify(true);
        focusBookView();
        return;
    }
    bool changed;
    // The shift key as the click itself carries it.
    if ((event->modifierFlags() & NSShiftKeyMask) && mSelectionAnchor != -1) {
        changed = setSelectionFrom(mSelectionAnchor, i);
    } else if (getSelection(i)) {
        changed = false;
    } else {
        changed = setSelectionFrom(i, i);
        mSelectionAnchor = i;
    }
    if (changed && editor) {
        editor->clearPageSelection();
        editor->clearSelection(true);
        if (auto *main = dynamic_cast<ArchiveControllerHost *>(editor->controller())) main->selectionChanged();
    }
    display();
    trackForDrag(event, p, i);
    if (event->clickCount() == 2 && editor) editor->editImages(id(this));
    focusBookView();
}

void KRUnplacedPhotoView::_dragSelection(NSEvent *event, long index, bool useSecondary)
{
    Thumb *t = _thumbAtIndex(index);
    if (!t || !t->photo) return;
    if (KRBook *book = project()) book->setDragSource(KRImageElement::initWithPhoto(t->photo).get());
    mDrawPlaceAtExit = true;
    mDontDrawHoles = true;
    KRThumbView::_dragSelection(event, index, useSecondary);
}

NSDragOperation KRUnplacedPhotoView::draggingSourceOperationMaskForLocal(bool isLocal)
{
    if (!isLocal) return KRThumbView::draggingSourceOperationMaskForLocal(false);
    return static_cast<NSDragOperation>(NSDragOperationMove | NSDragOperationCopy | NSDragOperationGeneric);
}

NSDragOperation KRUnplacedPhotoView::_determineDragResult(NSDraggingInfo *info)
{
    if (!info) return NSDragOperationNone;
    if (info->draggingSource() == this && boardHas(info, ThumbPBoardType)) return NSDragOperationMove;
    if (boardHas(info, KRKeyMgrPboardType)) return NSDragOperationMove;
    return NSDragOperationNone;
}

NSDragOperation KRUnplacedPhotoView::draggingEntered(NSDraggingInfo *info)
{
    if (!info) return NSDragOperationNone;
    const bool fromHere = info->draggingSource() == this;
    if (!fromHere) {
        // A page element of one of the shelf's photos is not dropped back as itself.
        KRBook *book = project();
        KRPageElement *source = book ? book->dragSourceElement() : nullptr;
        KRPhotoInfo *photo = source ? KRPhotoInfoFromObject(source->photoInfo()) : nullptr;
        if (photo && exhaustiveIndexForPhotoInfo(photo) != -1) return NSDragOperationNone;
    }
    const NSDragOperation op = KRThumbView::draggingEntered(info);
    if (op != NSDragOperationNone && !fromHere && boardHas(info, KRKeyMgrPboardType)) {
        mDragFromIndex = -1;
        (mIsVertical ? mDragHoleHeight : mDragHoleWidth) = pitch();
    }
    return op;
}

bool KRUnplacedPhotoView::performDragOperation(NSDraggingInfo *info)
{
    if (!info) return true;
    Ref<KRUnplacedPhotoView> keep(this);
    BookAlbum *album = mBookAlbum.get();
    if (info->draggingSource() == this && boardHas(info, ThumbPBoardType)) {
        const long from = mDragFromIndex, to = mDropTargetIndex;
        if (from == to || !album) return true;
        const long n = count();
        if (from < 0 || from >= n || to < 0 || to > n) return true;
        {
            KRLibraryTransaction transaction(album->db(), true);
            album->setSortOrder(0);
            album->movePhotoFromIndex(int32_t(from), int32_t(to));
        }
        resetCells();
        return true;
    }
    if (boardHas(info, KRKeyMgrPboardType)) {
        Ref<KRBookController> editor(mBookController.get());
        KRBook *book = project();
        if (!editor || !book) return true;
        editor->registerUndoForPage(editor->currentPage(), KRBookLocalized("BKDeletePhoto"));
        KRBookView *view = editor->bookView();
        if (view) view->removeHUD();
        Ref<KRPageElement> element(book->dragSourceElement());
        if (auto *page = element ? dynamic_cast<KRPage *>(element->parent()) : nullptr)
            page->makeHolesForElements({element}, false);
        // The gap opened for the drop closes; the counts are read again from the pages.
        _cleanUpAnimation();
        mInDrag = false;
        mDropTargetIndex = -1;
        if (album) album->clearPlacedPhotoCache();
        resetCells();
    }
    return true;
}
