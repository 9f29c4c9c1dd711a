// KREditThumbView: the film strip of edit mode, a thumbnail strip of the
// current album's visible still photos without the hidden members of closed
// stacks, in one or more rows (columns when vertical). A toggled multiple
// selection holds at most 16 photos. Main thread only.
#pragma once

#include "Browser/views/KRThumbView.h"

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
    // Toggles one thumb in or out of a multiple selection; YES when the selection changed.
    bool extendSelectionForIndex(long index);
    // The album's visible still photos (kept by the strip; null before the first rebuild).
    KRPhotoList *visiblePhotos() const { return mVisiblePhotos; }
    Album *originalAlbum() const { return mOriginalAlbum; }

private:
    void refreshVisiblePhotos();
    bool isShown(KRPhotoInfo *photo) const;

    Album *mOriginalAlbum = nullptr;
    KRPhotoList *mVisiblePhotos = nullptr;
};
