// KRPeopleView: the people mode's grid of person tiles on the cork board,
// one tile per named person (its face, its name under it and, when asked,
// a badge with the number of faces). The container grid does the generic
// work; this class fills the cells from the faces engine's people model,
// lays them out as 5:4 tiles, names and merges persons, moves them in the
// manual order and opens their photos in the people detail album.
//
// A cell's key is the person's position in the model of the last rebuild,
// not its face key: every operation turns cell keys into face keys at once
// and keeps face keys across rebuilds and undo steps.
#pragma once

#include "Browser/events/KRContainerGridView.h"
#include "People/grid/KRPeopleModeView.h"
#include "People/completion/KRCompletionMenu.h"
#include "People/completion/PersonCompletionMenuCell.h"

#include "FaceDetection/FaceKeyState.h"
#include "FaceDetection/FacePeopleModel.h"
#include "FaceDetection/NewFaceDetector.h"
#include "platform/Foundation/KRWeak.h"
#include "ui/controls/Ellipsizer.h"
#include "ui/hud/HUDHost.h"
#include "ui/hud/drawing/KRStretchableImage.h"

#include <cstdint>
#include <vector>

class Album;
class DBKeyMgr;
class FilterAlbum;
class ImageDB;
class KRPeopleFlipInfo;
class NSDictionary;
class NSImage;
class NSMenuItem;
class NSPasteboard;
class NSUndoManager;
class ThumbnailManager;

// Keys of the people and people detail albums.
constexpr uint32_t kKRPeopleAlbumKey = 999044;
constexpr uint32_t kKRPeopleDetailAlbumKey = 999045;

// The count badge's picture for a number of faces: by its decimal digits,
// with counts of zero and below as the widest.
const char *KRPeopleCountBadgeName(int64_t count);
// A typed name or e-mail cleaned for storing: cut at the first line feed,
// then at the first carriage return, then to 150 UTF-16 units without
// splitting a character. Nil stays nil.
Ref<NSString> KRPeopleCleanTypedText(const Ref<NSString> &text);
// Where a face cut from a small thumbnail lands in the tile's draw rect D:
// P is the padded unit rect of the face (y from the top of the photo), aspect
// the photo's width over height, padLeft and padTop the render paddings.
// Empty or non-finite inputs answer D itself.
NSRect KRPeopleFaceCutRect(NSRect d, CGRect padded, float aspect, float padLeft, float padTop);
// The people album of a library; null without one.
FilterAlbum *KRPeopleAlbumOf(ImageDB *db);

class KRPeopleView : public KRContainerGridView,
                     public KRPeopleModeView,
                     public KRCompletionMenuDelegate,
                     public HUDPeopleView {
    KR_DECLARE_CLASS(KRPeopleView, KRContainerGridView)
public:
    KRPeopleView() : KRPeopleView(NSZeroRect) {}
    explicit KRPeopleView(NSRect frame);
    ~KRPeopleView() override;

    // -- The grid base's hooks
    void setPseudoConstants() override;
    Ref<NSString> thumbnailSizeKey() const override;
    void populateCellDataVector(NSRect frame) override;
    NSRect calculateLayout(NSRect visible) override;
    void setFrame(NSRect frame) override;
    // The people album of the window's current album's library (the current
    // album itself when it is one); at waking, that of the window's library.
    AlbumInterface *getNewSourceAlbum() const override;
    AlbumInterface *defaultAlbum() const override;
    NSRect photoRectFromCellRect(NSRect cell) const override;
    NSRect dragHitRectFromCellRect(NSRect cell) const override;
    NSRect flipInfoRectForCellRect(NSRect cell) const override;
    int32_t metaFieldCount() const override { return 1; }
    Ref<NSString> metaStringForCell(const CellData *cell, int32_t field, bool shortFormat, bool isHover,
                                    bool isSelected, bool *isUntitled) const override;
    NSRect metaRectForCell(const CellData *cell, int32_t index, NSRect cellRect, int32_t field) const override;
    Ref<NSString> scrollHudLabelForCellData(const CellData *cell) const override;
    bool shouldDrawSquareForPhoto(KRPhotoInfo *photo, bool isHover) const override;
    uint64_t renderCacheKeyForPhoto(KRPhotoInfo *photo, const CellData *cell) const override;
    static uint64_t renderCacheKeyForPhotoKey(uint32_t photoKey, int32_t faceIndex);
    uint64_t renderCacheKeyForPhoto(KRPhotoInfo *photo, int32_t faceIndex) const;
    void uncacheRendersForPhotoKey(uint32_t photoKey) override;
    bool allowDragReorder() const override { return true; }
    bool supportsEdit() const override { return true; }
    bool supportsGoingToDetailView() const override { return true; }
    bool supportsMagnifier() const override { return true; }
    bool supportsScrollOverlay() const override { return false; }
    bool supportsGoToDetailButton() const override { return false; }
    bool supportsOverviewCell() const override { return false; }
    bool dragOverviewImage() const override { return false; }
    void persistCurrentPhoto(CellData *) override {}
    void installSelection(const KRSelectionList *) override {}
    void updateFlipInfo(CellData *cell) override { showFlipInfoForCell(cell); }
    // Opens the person information panel over the cell's tile, or shows
    // the cell's person in the open panel.
    void showFlipInfoForCell(CellData *cell) override;
    KRPeopleFlipInfo *peopleFlipInfo() const { return _peopleFlipInfo.get(); }
    void setPeopleFlipInfo(const Ref<KRPeopleFlipInfo> &panel);
    void closeFlipInfo();
    // The panel's people view: the model's person, the selection, the key
    // photo and the face tiles' places.
    const HUDPersonRecord *personWithFaceKey(int faceKey) override;
    void moveSelection(int offset, bool shiftDown) override { KRContainerGridView::moveSelection(offset, shiftDown); }
    void setFlipInfoActive(bool active) override { KRContainerGridView::setFlipInfoActive(active); }
    void setKeyImageKey(uint32_t photoKey, int faceKey) override;
    int faceThumbnailPosition(uint32_t photoKey, int faceIndex) override;
    bool validateFlip() const override { return KRContainerGridView::hasSelection(); }
    bool flipIsActive() const override { return _flipInfoIsActive; }
    void toggleFlip() override;
    bool validateMenuItem(NSMenuItem *item) override;
    void keyDown(NSEvent *event) override;

    // -- The people mode's view protocol
    void viewWillBeInstalled() override {}
    void viewWillBeRemoved() override {}
    void viewWasInstalled() override;
    void viewWasRemoved() override;
    bool hasSelection() const override { return KRContainerGridView::hasSelection(); }
    KRSelectionList *retrieveSelection() override { return KRContainerGridView::retrieveSelection(); }
    float sizeIncrement() const override { return KRContainerGridView::sizeIncrement(); }
    void setSizeIncrement(float percent) override { KRContainerGridView::setSizeIncrement(percent); }
    void selectAll() override { KRContainerGridView::selectAll(); }
    void selectNone() override { KRContainerGridView::selectNone(); }
    void paste(const id &sender) override { KRContainerGridView::paste(sender); }
    void currentAlbumWillSwitch(Album *album) override { KRContainerGridView::currentAlbumWillSwitch(album); }
    void showMagnifierForPhotoInfo(KRPhotoInfo *photo) override { KRContainerGridView::showMagnifierForPhotoInfo(photo); }
    void makePhotoEventKey(const id &sender) override;
    KRSelectionList *selectionListForCurrentSelection() override;
    uint32_t firstCellKey() const override;
    uint32_t lastCellKey() const override;

    // -- Model and flags
    // The model a rebuild shows: the library's named persons in the people
    // album's order.
    virtual Ref<KRPeopleModel> newPeopleModel();
    KRPeopleModel *model() const { return _model.get(); }
    void setModel(KRPeopleModel *model);
    bool showSingles() const { return _showSingles; }
    void setShowSingles(bool flag) { _showSingles = flag; }
    bool showEmail() const { return _showEmail; }
    // The e-mail line stays hidden in this version, whatever is asked.
    void setShowEmail(bool flag);
    NSView *stickyView() const { return _stickyView.get(); }
    void setStickyView(NSView *view);
    void showSticky(bool show);
    void getPeopleCount(int *count, int *selectionCount) const override;
    int selectedPeopleCount() const { return int(_selection.size()); }
    int32_t faceKeyForCellKey(uint32_t cellKey) const;
    uint32_t cellKeyForFaceKey(int32_t faceKey) const;

    // -- Change announcements
    void preferencesChanged();
    void faceCorrelationChanged();
    // A faces-engine message: the photos and persons it touched.
    void faceDataChanged(ImageDB *db, const Ref<NSIndexSet> &imageKeys, const Ref<NSIndexSet> &faceKeys);

    // -- Drawing (the grid base decides when and from which picture)
    void drawBackgroundInRect(NSRect rect) override;
    // The photo rectangle grown by the four render paddings: the frame's room.
    NSRect paddedRectForPhotoRect(NSRect photo) const;
    // The count badge when asked for, and the name under the photo.
    void drawMetaDataForCell(const CellData *cell, int32_t index, NSRect cellRect, bool isHover, bool isSelected,
                             CGContextRef context) override;
    // The tile frame for a photo rect of the tile's size: "people-frame-
    // selection" when selected, else "people-frame", stretched into the
    // padded rect less 3 on every side. A new image (the caller releases it).
    CGImageRef createEventFrameImage(NSRect tile, bool selected, bool hover, bool empty,
                                     NSColor *background) const override;
    void _drawBadgeImageForCount(int32_t count, NSRect photo);
    // A new picture of a tile of the padded draw rect's size (the caller
    // releases it), null when no bitmap can be made: the face tile
    // (fillSquareThumb or forDrag) or the whole photo on a dark gradient,
    // cut from the small thumbnail when lowres, under the tile frame
    // unless forOverview.
    CGImageRef cellImageForCellData(CellData *cell, KRPhotoInfo *photo, NSRect paddedDrawRect, float rotation,
                                    ThumbnailManager *tnManager, bool fillSquareThumb, bool lowres, bool selected,
                                    bool hover, bool forOverview, bool forDrag) override;

    // -- Naming
    int32_t fieldForInlineEditAtPoint(NSPoint point, const CellData *cell, int32_t index, NSRect cellRect,
                                      NSRect *fieldRect) const override;
    // Ends any editing and, for a cell and the name field (1, or 2 when the
    // e-mail shows), edits it in a completion menu over the name.
    void updateInlineEditorForCellIndex(int32_t cellIndex, int32_t field, bool withSave) override;
    // The completion menu's delegate.
    float completionMenuHeightForItem(KRCompletionMenu *, const id &, NSInteger) override { return 34.0f; }
    NSCell *completionMenuCellForItem(KRCompletionMenu *, const id &, NSInteger) override {
        return completionCell();
    }
    void completionMenuWillDisplayCell(KRCompletionMenu *, NSCell *cell, const id &item, NSInteger) override {
        if (cell) cell->setObjectValue(item);
    }
    // The one cell every completion row is drawn with.
    PersonCompletionMenuCell *completionCell() {
        if (!_personCMCell) _personCMCell = makeRef<PersonCompletionMenuCell>(""_ns);
        return _personCMCell.get();
    }
    Ref<NSArray> completionMenuCompletionsForString(KRCompletionMenu *, const Ref<NSString> &text) override {
        return completionsForString(text);
    }
    void completionMenuStoreValue(KRCompletionMenu *menu) override;
    // The menu of the editing under way (null: none).
    KRCompletionMenu *completionMenu() const { return _completionMenu.get(); }
    // What the completion menu commits for the edited cell: the typed text,
    // the text it started with, the chosen row (-1: none) and the rows.
    void completionMenuStoreValue(const Ref<NSString> &stringValue, const Ref<NSString> &originalStringValue,
                                  NSInteger completionIndex, NSArray *completions);
    // The completion rows for a typed text in the edited field.
    Ref<NSMutableArray> completionsForString(const Ref<NSString> &string) const;
    void beginEditingCell(int32_t cellIndex, int32_t field) {
        _inlineEditorCellIndex = cellIndex;
        _inlineEditorField = field;
    }
    int32_t inlineEditorCellIndex() const { return _inlineEditorCellIndex; }
    void renamePersonName(int32_t faceKey, const Ref<NSString> &from, const Ref<NSString> &to, NSUndoManager *undo);
    void renamePersonEmail(int32_t faceKey, const Ref<NSString> &from, const Ref<NSString> &to, NSUndoManager *undo);
    void renameFullName(int32_t faceKey, const Ref<NSString> &from, const Ref<NSString> &to, NSUndoManager *undo);
    void renamePersonInfo(int32_t faceKey, const Ref<NSString> &fromName, const Ref<NSString> &toName,
                          const Ref<NSString> &fromFullName, const Ref<NSString> &toFullName,
                          const Ref<NSString> &fromEmail, const Ref<NSString> &toEmail,
                          NSUndoManager *undo) override;
    void unnameSelectedPeople();
    void _unnameSelectedPeople();
    void _unnameSelectedConfirmSheetEnded(NSInteger returnCode, bool option);
    void dissociateHoveredFace(const id &sender);
    void undoRedoDissociateHoverFaceBeginState(const Ref<FaceKeyState> &begin, const Ref<FaceKeyState> &end,
                                     NSUndoManager *undo);

    // -- Merging, moving, showing
    void mergePeople(const id &sender);
    // `before`: the state undo goes back to (null: the persons' state now),
    // for a target the caller made just before.
    void mergeFaceKeys(const std::vector<int32_t> &sources, int32_t target, const Ref<FaceKeyState> &before = nullptr);
    void undoRedoMergeFaceKeys(const std::vector<int32_t> &sources, int32_t target, const Ref<FaceKeyState> &begin,
                               const Ref<FaceKeyState> &end, NSUndoManager *undo);
    // The drop of dragged persons (their face keys from the pasteboard, nil:
    // none) onto the merge target or into the move target the base recorded.
    bool performPeopleDrop(const Ref<KeyMgr> &draggedFaceKeys);
    // A drop of key lists: the dragged persons' face keys go to performPeopleDrop.
    void gridPerformDragOperation(NSDraggingInfo *info, NSPasteboard *board) override;
    void setDragTargets(int32_t mergeIndex, NSPoint mergePoint, int32_t moveIndex) {
        _dragMergeTargetIndex = mergeIndex;
        _dragMergeTargetPoint = mergePoint;
        _dragMoveTargetIndex = moveIndex;
    }
    void movePeopleWithKeys(const KeyMgr *faceKeys, int32_t toIndex);
    void fillPasteboardWithSelection(NSPasteboard *pasteboard) override;
    KRPhotoList *photosForFaceKey(int32_t faceKey, Ref<NSString> *name);
    Ref<NSString> smartAlbumNameForCellKeys(const std::vector<uint32_t> &cellKeys, bool *plural,
                                            Ref<NSString> *specialName) const;
    Ref<NSString> smartAlbumNameForFaceKeys(const std::vector<int32_t> &faceKeys, bool *plural,
                                            Ref<NSString> *specialName) const;
    bool smartNameAlbum(Album *album, const std::vector<uint32_t> &cellKeys);
    // The people detail album shows the persons' photos and becomes the
    // window's current album.
    void updateDetailViewWithFaceKeys(const KeyMgr *faceKeys, bool plural, const Ref<NSString> &albumName,
                                      const Ref<NSString> &specialName);
    void updateDetailViewWithFaceKey(int32_t faceKey, ImageDB *db);
    // The person's photos under the given name.
    void updateDetailViewWithFaceKey(int32_t faceKey, const Ref<NSString> &name);
    void updateDetailViewWithCellKeys(const std::vector<uint32_t> &cellKeys);
    void updateDetailViewWithCellKeys(const KeyMgr *cellKeys) override;

    // The window's undo manager (null outside a window).
    NSUndoManager *undoManager() const override;
    NewFaceDetector *faceDetector() const;
    ImageDB *imageDB() const;

private:
    NSRect tileDestinationRect(const CellData *cell, KRPhotoInfo *photo, NSRect d, bool square, bool lowres,
                               int32_t *faceIndex) const;
    void drawTilePicture(CGContextRef c, KRPhotoInfo *photo, int32_t faceIndex, NSRect t, bool square, bool lowres,
                         ThumbnailManager *tn) const;
    void registerUndo(NSUndoManager *undo, std::function<void()> action);
    void relayoutAfterChange();
    void rename(int32_t faceKey, const NewFaceDetector::FaceNameInfo &info, const char *actionName,
                NSUndoManager *undo, std::function<void()> inverse);
    using FieldRename = void (KRPeopleView::*)(int32_t, const Ref<NSString> &, const Ref<NSString> &, NSUndoManager *);
    void renameField(int32_t faceKey, Ref<NSString> NewFaceDetector::FaceNameInfo::*field, const char *actionName,
                     const Ref<NSString> &from, const Ref<NSString> &to, NSUndoManager *undo, FieldRename again);
    CellData *cellForKey(uint32_t key);
    std::vector<int32_t> selectedFaceKeys() const;

    Ref<KRPeopleModel> _model;
    Ref<KRPeopleFlipInfo> _peopleFlipInfo;
    HUDPersonRecord _flipRecord;  // the panel's person, rebuilt on each question
    bool _showSingles = false;
    bool _showEmail = false;
    Ref<NSString> _inlineEditorOriginalValue;
    Ref<NSView> _stickyView;
    mutable Ref<KRStretchableImage> peopleSelectedFrame, peopleUnselectedFrame;
    Ref<Ellipsizer> _ellipsizer;
    Ref<KRCompletionMenu> _completionMenu;
    std::vector<KRWeak<NSUndoManager>> _undoManagers;
    std::vector<id> _peopleObservers;
    std::shared_ptr<KRPeopleView *> _self = std::make_shared<KRPeopleView *>(this);
    Ref<PersonCompletionMenuCell> _personCMCell;
};
