// KRContainerGridView: the grid component as an abstract grid of containers
// of photos. It fills no cells itself: a subclass fills `_cellDataVector`
// and `_keyIndexMap` in populateCellDataVector and may change the layout
// numbers, which it keeps in fields (setPseudoConstants).
#pragma once

#include "Browser/events/GridComponent.h"

#include "Utils/PhotoDate.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSTextField.h"
#include "ui/controls/Ellipsizer.h"

#include <map>
#include <vector>

// A date range in the short or medium date style: the earliest date alone
// when both fall on one calendar day (or when only the early date is asked
// for), else "earliest - latest".
Ref<NSString> KRDateRangeString(PhotoDate earliest, PhotoDate latest, bool earlyDateOnly, bool shortFormat);

struct TileTextStyles;
class ThumbnailManager;

class KRContainerGridView : public GridComponent<CellData, ContainerGridNumbers>,
                            public NSTextFieldDelegate,
                            public NSPasteboardOwner {
    KR_DECLARE_CLASS(KRContainerGridView, NSView)
public:
    KRContainerGridView() : KRContainerGridView(NSZeroRect) {}
    explicit KRContainerGridView(NSRect frame);
    ~KRContainerGridView() override;

    // The frame art's reflection and count bubble under this grid's names.
    void reflectCGImage(CGImageRef image, NSRect from, NSRect to) { _reflectCGImage(image, from, to); }
    void drawCountBubbleForDay(const CellData *cell, NSRect rect) { _drawCountBubbleForDay(cell, rect); }

    // -- Hooks
    // Fills the layout numbers. A constructor runs only its own class's
    // form: a subclass that changes them calls applyPseudoConstants in its
    // constructor, which also reads the tile size in the new range.
    virtual void setPseudoConstants();
    void applyPseudoConstants();
    // The album the cells come from at each rebuild: the window's current album.
    virtual AlbumInterface *getNewSourceAlbum() const;
    // Fills the cells and the key map for the view's rect; the base makes none.
    virtual void populateCellDataVector(NSRect) {}
    void rebuildCells() override { rebuildCellDataVector(frame()); }
    void rebuildCellDataVector(NSRect frame);
    void emptyCellDataVector() { emptyCells(); }
    void purgeMarkerPhotos() {}
    // The render cache's key of a photo: its key widened to 64 bits.
    virtual uint64_t renderCacheKeyForPhoto(KRPhotoInfo *photo, const CellData *cell) const;
    virtual Ref<NSString> metaStringForCell(const CellData *cell, int32_t field, bool shortFormat, bool isHover,
                                            bool isSelected, bool *isUntitled) const;
    NSRect metaRectForCell(const CellData *cell, int32_t index, NSRect cellRect, int32_t field) const override;
    virtual int32_t fieldForInlineEditAtPoint(NSPoint point, const CellData *forCell, int32_t cellIndex, NSRect cellRect,
                                              NSRect *fieldRect) const;
    // The tip over a cell's first text field; its text the field's, hovered.
    NSRect toolTipRectForCell(int32_t index, NSRect cellRect) const override {
        return metaRectForCell(nullptr, index, cellRect, 1);
    }
    Ref<NSString> toolTipStringForCell(int32_t index) const override {
        const CellData *cell = cellAtIndex(index);
        return metaStringForCell(cell, 1, false, true, isCellSelected(cell), nullptr);
    }
    virtual bool shouldDrawSquareForPhoto(KRPhotoInfo *photo, bool isHover) const;
    virtual Ref<NSString> scrollHudLabelForCellData(const CellData *) const { return nullptr; }
    Ref<NSString> scrollOverlayLabelForCell(const CellData *cell) const override {
        Ref<NSString> label = scrollHudLabelForCellData(cell);
        return label ? label : NSString::string();
    }
    virtual bool dragOverviewImage() const { return true; }
    // The pasteboard of a drag from the grid; the base writes the photos of
    // the selection only.
    virtual void fillPasteboardWithSelection(NSPasteboard *board);
    virtual bool canPaste() const { return false; }
    virtual bool actionTrackCell(CellData *, int32_t, NSRect, NSEvent *) { return false; }
    // The info button shows the cell's information; a plain press on a text
    // field released inside it edits the field, any other press closes the
    // editor; then actionTrackCell.
    bool pressCellFields(CellData *cell, int32_t index, NSPoint point, NSEvent *event, bool plain) override;
    virtual bool supportsGoToDetailButton() const { return true; }
    virtual bool supportsEdit() const { return true; }
    virtual bool supportsReflection() const { return true; }
    virtual bool shouldGroupEvents() const { return true; }
    virtual void updateInlineEditorForCellIndex(int32_t, int32_t, bool) {}
    virtual void showFlipInfoForCell(CellData *) {}
    virtual void viewWillBeInstalled() {}
    void viewWillBeRemoved() override {}
    void closeInlineEditor() override { updateInlineEditorForCellIndex(-1, 0, true); }
    bool flipInfoIsActive() const override { return _flipInfoIsActive; }
    // Records the panel state; the panel closing runs a relayout that waited
    // for it (and the status line follows). The grid redisplays.
    void setFlipInfoActive(bool active);

    // -- Inline editing. The subclass makes the editor (a control with the
    // grid as its delegate), keeps it in `_inlineEditor` and implements the
    // hooks; the grid hands it the editor's messages.
    NSControl *inlineEditor() const { return _inlineEditor.get(); }
    virtual void inlineEditorTextChanged() {}
    virtual void inlineEditorShouldBeginEditing() {}
    virtual void inlineEditorShouldEndEditing() {}
    // The editor's commands: Tab and next record move it on, Shift-Tab and
    // previous record back (saving), Escape closes it without saving, Return
    // closes it saving; YES for those, NO for others or another control.
    bool controlTextViewDoCommandBySelector(NSControl *control, const id &textView, SEL command) override;
    // YES always; for the grid's own editor the hooks hear of it first.
    bool controlTextShouldBeginEditing(NSControl *control, const id &text);
    bool controlTextShouldEndEditing(NSControl *control, const id &text);
    // Typing keeps the editor in view.
    void controlTextDidChange(NSNotification *notification) override;
    // The editor's next or previous cell; -1 past either end.
    int32_t nextPrevInlineTarget(bool next) const;

    // -- Text styles. The four settable ones keep the height of "Qy" drawn
    // in them; nil gives 0.
    Ref<NSDictionary> leftTextAttributes() const { return _leftTextAttributes; }
    Ref<NSDictionary> rightTextAttributes() const { return _rightTextAttributes; }
    Ref<NSDictionary> centerTextAttributes() const { return _centerTextAttributes; }
    Ref<NSDictionary> untitledCenterTextAttributes() const { return _untitledCenterTextAttributes; }
    void setLeftTextAttributes(const Ref<NSDictionary> &attributes);
    void setRightTextAttributes(const Ref<NSDictionary> &attributes);
    void setCenterTextAttributes(const Ref<NSDictionary> &attributes);
    void setUntitledCenterTextAttributes(const Ref<NSDictionary> &attributes);
    float leftTextAttributesHeight() const { return _leftTextAttributesHeight; }
    float rightTextAttributesHeight() const { return _rightTextAttributesHeight; }
    float centerTextAttributesHeight() const { return _centerTextAttributesHeight; }
    float untitledCenterTextAttributesHeight() const { return _untitledCenterTextAttributesHeight; }
    float dateTextAttributesHeight() const { return _dateTextAttributesHeight; }
    float locationTextAttributesHeight() const { return _locationTextAttributesHeight; }
    Ref<NSDictionary> countTextAttributes() const { return _countTextAttributes; }
    Ref<NSDictionary> overCountTextAttributes() const { return _overCountTextAttributes; }
    Ref<NSDictionary> dateTextAttributes() const { return _dateTextAttributes; }
    Ref<NSDictionary> locationTextAttributes() const { return _locationTextAttributes; }

    // -- The Option key: a change repaints the hovered cell.
    void _modifiersChanged(NSNotification *notification);
    bool optionKeyWasDown() const { return _optionKeyWasDown; }

    // -- Menus
    // Taking the selection out of its group: a subclass's action; none here.
    virtual void removeSelectionFromGroupAction(const id &) {}
    // The event commands (split, merge, auto-split, key photo, import
    // detection, the phone's GPS data) are off; edit or review needs the
    // magnifier or a selection, GPS data is always on; the other rows are
    // the events grid's.
    bool validateMenuItem(class NSMenuItem *item) override;
    // The selection to the places' GPS track import.
    void addGPSTrackingData(const id &sender);

    // -- The detail view and the album of the selection
    // The photos of the cells of the keys in the detail view.
    virtual void updateDetailViewWithCellKeys(const KeyMgr *cellKeys) { updateDetailView(cellKeys); }
    // The selected cells to the detail view (Return, a double click, Show
    // Details); an event applies the click rule to the hovered cell first.
    void hoverCellToDetail(NSEvent *event) override;
    // Names the album after the cells: "ACurrentlySelected" for one,
    // "ACurrentlySelectedPlural" for any other count, which it answers.
    bool smartNameAlbum(Album *album, const KeyMgr *cellKeys) { return nameSelectionAlbum(album, cellKeys, false); }
    bool nameDetailAlbum(Album *album, const KeyMgr *cellKeys) override { return smartNameAlbum(album, cellKeys); }
    // The grid's album without a selection, else a temporary album of the
    // selection's photos.
    Ref<Album> albumForSelection();
    // A temporary album of the photos of the selected cells (each once).
    Ref<Album> makeFilterAlbumForPhotosInSelectedCells();
    // Every cell with its keys, indices, selection, count and photos.
    Ref<NSString> cellDataVectorDescription() const;

    // -- The drag out of the grid: from a press on the cell (the shown
    // photo), or from the magnifier over the cell's photo.
    using GridComponent::dragSelection;
    void dragSelection(NSEvent *event, KRPhotoInfo *imagePhoto, CellData *fromCell, bool slideBack) override;
    void startDragOfPhoto(KRPhotoInfo *photo, CellData *cell, NSEvent *event) { dragSelection(event, photo, cell, false); }
    Ref<NSImage> dragImageForCellData(CellData *cell, KRPhotoInfo *photo);
    void pasteboardProvideDataForType(NSPasteboard *board, const Ref<NSString> &type) override;

    // -- Drawing. The count badge of a drag image (the events grid's art
    // and placement: nothing for a count of one or less).
    static void drawBadgeImageForCount(int64_t count, NSRect rect);
    // A cell's picture of the photo into `context` over thumbFrame grown by
    // the four render paddings: from the render cache (never for drags),
    // else from cellImageForCellData, kept in the cache unless an overview
    // tile. Answers the image when the cache holds it, else null.
    CGImageRef drawThumbnailForCellData(CellData *cell, KRPhotoInfo *photo, NSRect thumbFrame, float rotation,
                                        ThumbnailManager *tnManager, CGContextRef context, bool fillSquareThumb,
                                        bool lowres, bool selected, bool hover, bool forOverview, bool forDrag);
    // The subclass renders the picture of the padded rect's size; the
    // caller owns it. The base has none.
    virtual CGImageRef cellImageForCellData(CellData *, KRPhotoInfo *, NSRect, float, ThumbnailManager *, bool, bool,
                                            bool, bool, bool, bool) {
        return nullptr;
    }
    // The mosaic of up to 4 (9 for more than four photos) of the cell's
    // best photos in the photo rect; with `drawImage`, also a new picture
    // of it with the render paddings around (the caller owns it), under the
    // selected frame when selected.
    void drawOverviewCell(CellData *cell, NSRect rect, ThumbnailManager *tnManager, CGContextRef context, bool lowres,
                          bool selected, CGImageRef *drawImage);
    // Which photo a cell shows: null with *overview for its mosaic, null
    // alone for no picture.
    KRPhotoInfo *pictureOfCell(const CellData &cell, int32_t index, bool selected, bool *overview) const;
    // All text of a cell is the subclass's; the base draws none.
    virtual void drawMetaDataForCell(const CellData *, int32_t, NSRect, bool, bool, CGContextRef) {}
    // The info button's picture over the hovered cell (none in the base).
    NSImage *infoBadge() const { return _infoBadge.get(); }
    // The medium date of the cell's current photo; empty without one.
    Ref<NSString> dateStringForDrawPhotoOfDay(const CellData *cell) const;

    // -- Key photo and current photo of a cell whose key is an event's.
    // The indexes of the event's key photo and current photo in the cell's
    // photos (an unselected cell falls back to its key photo); nothing
    // without the event.
    void setCurrentFromRoll(CellData *cell);
    // The photo at the cell's current index becomes its event's current
    // photo; inside a write transaction it is written afterwards, by keys.
    void persistCurrentPhoto(CellData *cell) override;
    void setCurrentPhoto(uint32_t photoKey, uint32_t rollKey);
    // The undo of a key photo change and its redo: the event's key photo
    // goes back to `oldPhotoKey` and the handler registers the other way.
    void undoRedoMakeKeyPhotoDb(KRLibraryStore *db, uint32_t rollKey, uint32_t oldPhotoKey, uint32_t newPhotoKey,
                                NSUndoManager *undoManager);

    // -- A drop of events or photos onto the cell of `targetKey`: the
    // events of the dropped photos other than the target's, then the
    // dropped events, each once. The grid itself merges nothing: a subclass
    // that does takes the keys; the selection is scrolled into view.
    virtual std::vector<uint32_t> dragMergeWithContext(NSPasteboard *board, uint32_t targetKey);
    // The confirmation sheet's end: on OK the sheet's check box is stored
    // under "DontAskAboutDragMerge" and the drop goes on.
    void dragMergeConfirmSheetEnded(class OptionAlert *alert, NSInteger returnCode, NSPasteboard *board,
                                    uint32_t targetKey);

    const std::vector<CellData> &cellDataVector() const { return _cellDataVector; }

    // The date range of the photos (of the cell's photos); nil without any.
    Ref<NSString> dateRangeStringForPhotos(KRPhotoList *photos, bool earlyDateOnly, bool shortFormat) const;
    Ref<NSString> dateRangeStringForCell(const CellData *cell, bool earlyDateOnly, bool shortFormat) const {
        return dateRangeStringForPhotos(cell ? cell->photos.get() : nullptr, earlyDateOnly, shortFormat);
    }

protected:
    // A pass of a cell: the picture from the render cache or the
    // subclass's cell image, the info button over the hovered cell, the
    // reflection, or the mosaic; then the subclass's text.
    void drawCellPass(CellData &cell, int32_t index, NSRect C, bool selected, bool wasSelected, bool dragged,
                      const GridFrame &frame) override;
    void drawOverviewTile(const CellData *cell, KRPhotoInfo *photo, NSRect T, NSRect S, float rotation,
                          ThumbnailManager *manager, CGContextRef context) override;
    // The styles of the text under the tiles and their heights.
    void makeTextStyles();
    template <class Grid>
    friend void applyTileTextStyles(Grid &grid, const TileTextStyles &styles);
    std::vector<CellData> &_cellDataVector = mCells;
    std::unordered_map<uint32_t, int32_t> &_keyIndexMap = mKeyIndexMap;
    bool _flipInfoIsActive = false;
    Ref<NSControl> _inlineEditor;
    Ref<NSDictionary> _leftTextAttributes, _rightTextAttributes, _centerTextAttributes, _untitledCenterTextAttributes,
        _overCountTextAttributes, _countTextAttributes, _locationTextAttributes, _dateTextAttributes;
    float _leftTextAttributesHeight = 0, _rightTextAttributesHeight = 0, _untitledCenterTextAttributesHeight = 0,
          _locationTextAttributesHeight = 0;
    Ref<Ellipsizer> _ellipsizer;  // in the centre style
    Ref<NSImage> _infoBadge, _infoBadgeHighlighted;
    bool _optionKeyWasDown = false;
    int32_t _inlineEditorCellIndex = -1;
    int32_t _inlineEditorField = 0;
};
