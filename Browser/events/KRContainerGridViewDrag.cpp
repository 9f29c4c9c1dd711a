// The drag out of the container grid: the drag image of a cell, the
// pasteboard of the selection's photos, and the platform drag around them.
#include "Browser/events/KRContainerGridView.h"

#include "Browser/KRPhotoPasteboard.h"
#include "DB/ImageDB.h"
#include "Utils/PreferenceKeys.h"
#include "images/ThumbnailManager.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "ui/controls/ArchiveControllerHost.h"

#include "Album/Album.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>

namespace {

// The grid's own library when it shows an album, else the one of the
// library window's current album.
ImageDB *dragDatabase(KRLibraryStore *own) {
    if (auto *db = dynamic_cast<ImageDB *>(own)) return db;
    ArchiveControllerHost *window = ArchiveControllerGetHost();
    Album *current = window ? window->currentAlbum() : nullptr;
    return current ? dynamic_cast<ImageDB *>(current->db()) : nullptr;
}

}  // namespace

// The cell's picture (its overview when it holds several photos and the
// grid drags overviews) at 0.75 on an image of the photo size, with the
// count badge of the selected cells.
Ref<NSImage> KRContainerGridView::dragImageForCellData(CellData *cell, KRPhotoInfo *photo) {
    const NSSize size = NSMakeSize(std::max<CGFloat>(1, _photoSize.width), std::max<CGFloat>(1, _photoSize.height));
    Ref<NSImage> image = NSImage::imageWithSize(size);
    const NSRect whole = NSMakeRect(0, 0, size.width, size.height);
    ImageDB *db = dragDatabase(_db.get());
    ThumbnailManager *manager = db ? db->thumbnailManager() : nullptr;
    image->lockFocus();
    NSGraphicsContext *gc = NSGraphicsContext::currentContext().get();
    if (CGContextRef context = gc ? gc->graphicsPort() : nullptr) {
        CGContextSaveGState(context);
        CGContextSetAlpha(context, 0.75);
        CGContextClipToRect(context, NSRectToCGRect(whole));
        if (cell && cell->count > 1 && dragOverviewImage()) {
            drawOverviewCell(cell, whole, manager, context, false, false, nullptr);
        } else if (cell && photo) {
            // The thumbnail is drawn upside down into the unflipped image.
            CGContextScaleCTM(context, 1, -1);
            CGContextTranslateCTM(context, 0, -size.height);
            drawThumbnailForCellData(cell, photo, whole, photo->imageRotation(5), manager, context, false, false, false,
                                     false, false, true);
        }
        CGContextRestoreGState(context);
        drawBadgeImageForCount(int64_t(_selection.size()), whole);
    }
    image->unlockFocus();
    return image;
}

void KRContainerGridView::dragSelection(NSEvent *event, KRPhotoInfo *imagePhoto, CellData *fromCell, bool slideBack) {
    if (!event) return;
    dragSelectionWithImage(event, fromCell, dragImageForCellData(fromCell, imagePhoto),
                           [this](NSPasteboard *board) { fillPasteboardWithSelection(board); }, slideBack, true);
}

// The photos of the selection (each selected cell's, or the magnifier's
// photo): their files, their keys, and the TIFF of the first on demand when
// there is only one.
void KRContainerGridView::fillPasteboardWithSelection(NSPasteboard *board) {
    if (!board) return;
    ImageDB *db = dragDatabase(_db.get());
    if (db) db->beginTransaction();
    KRPhotoList *photos = KRSelectionListNewPhotoListDelete(retrieveSelection(), false, 1, false);
    Ref<DBKeyMgr> keys = KeyMgr::keyMgr<DBKeyMgr>();
    keys->setDB(db);
    Ref<NSMutableArray> files = NSMutableArray::array();
    const bool source = PreferenceKeys::optionKeyDown();
    for (int32_t i = 0; photos && i < photos->count(); ++i) {
        KRPhotoInfo *photo = photos->at(i);
        keys->add(photo->key());
        if (Ref<NSString> path = GridDragFilePath(photo, source)) files->addObject(id(path));
    }
    if (db) db->endTransaction();
    const bool one = photos && photos->count() == 1;
    KRPhotoListDelete(photos);
    Ref<NSMutableArray> types = NSMutableArray::array();
    if (one) types->addObject(id(NSTIFFPboardType.str()));
    for (const NSStringConstant &type : {NSFilenamesPboardType, KRKeyMgrPboardType}) types->addObject(id(type.str()));
    board->declareTypes(types, this);
    board->setPropertyList(id(files), NSFilenamesPboardType.str());
    board->setData(NSArchiver::archivedDataWithRootObject(id(keys)), KRKeyMgrPboardType.str());
}

void KRContainerGridView::pasteboardProvideDataForType(NSPasteboard *board, const Ref<NSString> &type) {
    GridProvideTIFFOfFirstFile(board, type);
}
