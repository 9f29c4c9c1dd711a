// KRUnplacedPhotoView: the print editor's photo shelf. A thumbnail strip of
// the project album's photos in album order, each with how often the project
// places it (the check mark). The user picks photos here to drag them onto
// pages, reorders the album by dragging inside the shelf, removes photos from
// the project with the delete key, and drags a photo out of a page back onto
// the shelf to take it off that page. The strip base does the drawing,
// scrolling, selection marks, drag picture and the opening gap.
//
// The shelf rebuilds whenever the album's placements change or any page's
// contents change. Main thread only.
#pragma once

#include "Browser/views/KRThumbView.h"
#include "platform/Foundation/KRWeak.h"

class BookAlbum;
class KRBook;
class KRBookController;
class NSNotification;

class KRUnplacedPhotoView : public KRThumbView {
    KR_DECLARE_CLASS(KRUnplacedPhotoView, KRThumbView)
public:
    KRUnplacedPhotoView() : KRUnplacedPhotoView(NSZeroRect) {}
    // The base's set-up; photo keys are taken as drops too.
    explicit KRUnplacedPhotoView(NSRect frame);
    ~KRUnplacedPhotoView() override;

    // The editor whose project the shelf serves (not retained).
    void setBookController(KRBookController *controller);
    KRBookController *bookController() const;
    // The album shown; its placement and every page's content changes rebuild the shelf.
    void setBookAlbum(BookAlbum *album);
    BookAlbum *bookAlbum() const;
    void _placedPhotosChanged(NSNotification *notification);

    // One record per album photo, in album order; at most the first
    // selected photo still in the album stays selected.
    void resetCells();

    void setThumbSizeInfo() override;
    void layoutThumbs(bool redraw) override;
    void photoRotated(const id &sender) override;
    void thumbChanged(const id &sender) override;
    ImageDB *getImageDB() override;
    KRPhotoInfo *photoInfoForThumb(const Thumb *thumb) override { return thumb ? thumb->photo : nullptr; }
    void doDeleteKey() override;
    void clearSelectionAndNotify(bool notify) override { KRThumbView::clearSelectionAndNotify(notify); }
    bool allowDragReorder() override { return true; }
    bool fillPasteboardWithSelectionDeclaresThumbPBoardType() override { return true; }
    bool setSelectionFrom(long from, long to) override;

    // A click selects (shift: a range from the anchor), a move of 2 points
    // drags the clicked photo alone, a double click edits the photos.
    void mouseDown(NSEvent *event) override;
    void _dragSelection(NSEvent *event, long index, bool useSecondary) override;
    // Inside the program the shelf's photos move (onto pages, along the
    // shelf); outside it the base's copy and delete.
    NSDragOperation draggingSourceOperationMaskForLocal(bool isLocal) override;
    NSDragOperation _determineDragResult(NSDraggingInfo *info) override;
    NSDragOperation draggingEntered(NSDraggingInfo *info) override;
    bool performDragOperation(NSDraggingInfo *info) override;

private:
    KRBook *project() const;
    // Follows the pointer after a click until the button is up (or 0.5 s
    // pass without an event while no button is down); YES when a drag started.
    bool trackForDrag(NSEvent *event, NSPoint start, long index);

    KRWeak<BookAlbum> mBookAlbum;
    KRWeak<KRBookController> mBookController;
};
