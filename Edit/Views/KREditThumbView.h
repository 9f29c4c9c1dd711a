// KREditThumbView: the film strip of edit mode, a thumbnail strip of the
// current album's visible still photos without the hidden members of closed
// stacks, in one or more rows (columns when vertical). A toggled multiple
// selection holds at most 16 photos. Main thread only.
#pragma once

#include "Browser/views/KRThumbView.h"

#include <cstdint>
#include <vector>

class KREditThumbView : public KRThumbView {
    KR_DECLARE_CLASS(KREditThumbView, KRThumbView)
public:
    KREditThumbView() : KREditThumbView(NSZeroRect) {}
    explicit KREditThumbView(NSRect frame) : KRThumbView(frame) {}
    ~KREditThumbView() override;

    void rebuildViewWithController(KRViewController *controller, bool forced) override;
    void setThumbSizeInfo() override;
    void layoutThumbs(bool redraw) override;
    bool renderStackFraming() override { return true; }
    ImageDB *getImageDB() override;
    void _notifySelection(long index) override;
    void thumbChanged(const id &sender) override;
    // A click selects, extends (shift) or toggles (command); a drag of 5
    // points starts dragging the selection.
    void mouseDown(NSEvent *event) override;
    // A swipe of exactly one step along an axis steps the controller's photo.
    void swipeWithEvent(NSEvent *event) override;
    // The records, to the console.
    void logThumbInfo(const id &from);
    // Toggles one thumb in or out of a multiple selection; YES when the selection changed.
    bool extendSelectionForIndex(long index);
    // The album's visible still photos (kept by the strip; null before the first rebuild).
    KRPhotoList *visiblePhotos() const { return mVisiblePhotos; }
    Album *originalAlbum() const { return mOriginalAlbum; }

private:
    void refreshVisiblePhotos();
    bool isShown(KRPhotoInfo *photo) const;
    bool clickSelection(long index);
    void trackForDrag(NSEvent *event, NSPoint start, long index);
    void beginCellLengths();
    float cellLength(long index, const Thumb &thumb);

    // What a thumb's cell length along the strip is computed from besides
    // its photo's thumbnail.
    struct CellSizing {
        float size = -1, maxSize = 0, gutter = 0;
        bool fixedHeight = false, vertical = false;
        bool operator==(const CellSizing &) const = default;
    };
    // A cell length computed for a thumb's photo (negative: none yet).
    struct CellLength {
        const KRPhotoInfo *photo = nullptr;
        float length = -1;
    };

    Album *mOriginalAlbum = nullptr;
    KRPhotoList *mVisiblePhotos = nullptr;
    // The thumbs' cell lengths of variable-width cells, in thumb order, as
    // the last layouts computed them at the sizing and image geometry
    // generation; a layout computes again those whose photo is not the
    // thumb's, and all of them once either moved.
    std::vector<CellLength> mCellLengths;
    CellSizing mCellSizing;
    uint64_t mCellGeneration = 0;
};
