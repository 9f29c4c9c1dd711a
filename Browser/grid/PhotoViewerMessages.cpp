// The grid's two listening ends of the model's message channel: the
// library's and the shown album's (with the shelf's) change messages set the
// rebuild flags, and the end of a batch of changes applies them.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Browser/grid/RenderCache.h"
#include "model/KRPhotoInfo.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

namespace {

// What a message asks of the grid: a new set of cells, or a redraw.
enum class Pending { none, rebuild, repaint, apply };

Pending pendingFor(uint32_t message) {
    switch (message) {
    case kMsgPhotosAdded:
    case kMsgPhotosRemoved:
    case kMsgEventChanged:
    case kMsgStackChanged: return Pending::rebuild;
    case kMsgPhotosChanged: return Pending::repaint;
    case kMsgDone: return Pending::apply;
    default: return Pending::none;
    }
}

// The shown album's changes that change which cells show: photos added,
// removed, or found again by its conditions, and a stack opened or closed.
constexpr uint64_t kAlbumCellChanges =
    kAlbumChangedPhotoAdded | kAlbumChangedPhotoRemoved | kAlbumChangedPhotoList | kAlbumChangedStackOpen;

uint64_t maskOf(SupportWord data2) { return data2 ? *reinterpret_cast<const uint64_t *>(data2) : 0; }

}  // namespace

void PhotoViewer::initMessageReceivers() {
    MessageReceiverInit(&mDBMessageReceiver, PhotoViewerMessageHandler, this);
    MessageReceiverInit(&mAlbumMessageReceiver, PhotoViewerMessageHandler, this);
}

void PhotoViewer::PhotoViewerMessageHandler(uint32_t message, SupportWord data1, SupportWord data2, SupportWord,
                                            void *data) {
    Pending pending = pendingFor(message);
    // A photo that joined or left a stack shows in a cell of its own or in
    // none: the cells are made again, not only redrawn, and its rendering
    // (on its stack's backdrop or not) is made again too.
    Key restacked = 0;
    if (message == kMsgPhotosChanged && (maskOf(data2) & kKRChangeStack)) {
        pending = Pending::rebuild;
        auto *photo = reinterpret_cast<KRPhotoInfo *>(data1);
        if (KRPhotoInfo::isValid(photo)) restacked = photo->key();
    }
    // Of the album's own changes only the shown album's count (the shelf's
    // sender reaches the grid too); which album the grid shows is read on
    // the main thread.
    const void *listOf = nullptr;
    if (message == kMsgAlbumChanged && data1 && (maskOf(data2) & kAlbumCellChanges)) {
        listOf = reinterpret_cast<const void *>(data1);
        pending = Pending::rebuild;
    }
    if (pending == Pending::none || !data) return;
    // Messages come from the thread that ends a write transaction; the flags
    // belong to the main thread. A batch's own end comes after its changes.
    Ref<PhotoViewer> view(static_cast<PhotoViewer *>(data));
    auto apply = [view, pending, listOf, restacked] {
        if (restacked && view->mRenderCache) view->mRenderCache->remove(RenderCacheKey(restacked));
        switch (pending) {
        case Pending::rebuild:
            if (!listOf || listOf == static_cast<const void *>(view->currentAlbum())) view->setNeedsRebuild(true);
            break;
        case Pending::repaint: view->setNeedsRepaint(true); break;
        case Pending::apply: view->_handleDoneWithChanges(view); break;
        case Pending::none: break;
        }
    };
    if (NSThread::isMainThread())
        apply();
    else
        KRPerformOnMainThread(apply, false);
}
