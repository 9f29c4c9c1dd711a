// The overlay in which the user adds, boxes, names and ignores the faces of
// one magnified photo: a cover window view over the magnifier's photo view,
// a box and a name flag layer per face. Every change goes to the library's
// face detector and, but for confirming or rejecting a suggestion, is
// undoable through the window's undo manager; a freed overlay takes its
// undo actions with it. Main thread only.
#pragma once

#include "Browser/PeopleViewHost.h"
#include "People/completion/KRCompletionMenu.h"
#include "People/overlay/KRCoverWindowView.h"
#include "People/overlay/KRDefinePeopleToolbarView.h"
#include "People/overlay/KRFaceLayers.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSIndexPath.h"

#include <functional>
#include <vector>

class FaceInfo;
class PersonCompletionItem;
class PersonCompletionMenuCell;
class FaceKeyState;
class ImageDB;
class NewFaceDetector;
class NSUndoManager;

class KRDefinePeopleView : public KRCoverWindowView,
                           public KRPeopleOverlay,
                           public KRDefinePeopleToolbarDelegate,
                           public KRCompletionMenuDelegate {
    KR_DECLARE_CLASS(KRDefinePeopleView, KRCoverWindowView)
public:
    KRDefinePeopleView() : KRDefinePeopleView(NSZeroRect) {}
    explicit KRDefinePeopleView(NSRect frame);
    ~KRDefinePeopleView() override;

    // -- Driven by the magnifier
    void setMagnifier(KRMagnifierHost *magnifier) override { _magnifier = magnifier; }
    KRMagnifierHost *magnifier() const { return _magnifier; }
    void setSourceView(NSView *view) override { _sourceView = view; }
    NSView *sourceView() const { return _sourceView.get(); }
    void setPeopleDoneLeavesMagnify(bool flag) override { _peopleDoneLeavesMagnify = flag; }
    bool peopleDoneLeavesMagnify() const { return _peopleDoneLeavesMagnify; }
    void showForParentView(NSView *parent) override { KRCoverWindowView::showForParentView(parent); }
    void setToolbarRect(NSRect rect) override;
    void updateForPhotoKey(KRPhotoInfo *photo, NSRect photoRect) override;
    void updatePhotoRect(NSRect photoRect) override;
    void hide() override;
    bool isVisible() const override { return KRCoverWindowView::isVisible(); }
    void setFrame(NSRect frame) override;

    // -- Events
    void mouseDown(NSEvent *event) override;
    void mouseMoved(NSEvent *event) override;
    void keyDown(NSEvent *event) override;
    void swipeWithEvent(NSEvent *event) override;
    void applicationWillTerminate(NSNotification *notification);

    // -- The toolbar's delegate
    void definePeopleToolbarAddPerson(KRDefinePeopleToolbarView *, const id &) override { createNewPerson(); }
    void definePeopleToolbarDone(KRDefinePeopleToolbarView *, const id &) override { hide(); }
    void definePeopleToolbarNext(KRDefinePeopleToolbarView *, const id &) override;
    void definePeopleToolbarPrevious(KRDefinePeopleToolbarView *, const id &) override;

    // -- Faces and layers
    void createFlags();
    void createLayersForFace(KRPersonToolTipContent *face, FaceInfo *suggestion);
    // The icon of the outside service a face came from (nil: none, or the
    // service is unknown or has no icon). When the face's person also has
    // faces found in the library, their name is the suggestion instead and
    // no icon is answered.
    Ref<NSImage> externalServiceForFace(KRPersonToolTipContent *face, Ref<NSString> *suggestion);
    void removeExistingFlags(bool redisplay);
    KRPersonToolTipContent *faceForIndexPath(NSIndexPath *path) const;
    KRFaceBoxLayer *boxLayerForFaceIndex(int32_t faceIndex) const;
    KRFaceFlagLayer *flagLayerForFaceIndex(int32_t faceIndex) const;
    void selectSingleFace(KRPersonToolTipContent *face);
    void selectFaceAfterFace(KRPersonToolTipContent *face, bool next, bool selectOnly);
    void obscureClutterForFaceBox(KRFaceBoxLayer *box);
    void reorderUnderLayers(NSArray *underLayers, NSArray *nearLayers);
    void refreshFlagLayerForFace(KRPersonToolTipContent *face);
    void purgePeopleToolTipData() { faces = nullptr; }
    bool selectedFlagAction(int action);
    bool selectedSuggestionAction(int action);
    bool selectedNewFaceAction(int action);
    KRPersonToolTipContent *selectedFace() const { return _selectedFace.get(); }
    void setSelectedFace(KRPersonToolTipContent *face) { _selectedFace = face; }
    NSSize newPersonFlagSize() const { return _newPersonFlagSize; }
    void setNewPersonFlagSize(NSSize size) { _newPersonFlagSize = size; }
    CALayer *baseLayer() const { return _baseLayer.get(); }
    NSArray *faceList() const { return faces.get(); }
    NSRect photoRect() const { return _photoRect; }
    KRDefinePeopleToolbarView *toolbarView() const { return _toolbarView.get(); }
    KRPhotoInfo *photo() const { return _photo; }

    // -- Changing faces and persons
    void createNewPerson();
    Ref<KRPersonToolTipContent> addFaceAtPercentageRect(CGRect unitRect);
    void storeFaceBoxAdjustForFace(KRPersonToolTipContent *face);
    void refreshFaceTileForFace(KRPersonToolTipContent *face);
    void redetectFacesIfNecessary();
    void ignoreFace(KRPersonToolTipContent *face, bool ignored);
    void ignoreForSeedFaceKey(int32_t seedFaceKey, uint32_t imageKey, int32_t faceIndex, int32_t faceKey);
    bool _ignoreFace(KRPersonToolTipContent *face, bool ignored);
    // Names the face with typed text (line breaks end it; at most 150
    // characters, never half a character): an existing person of that name
    // (in any case), else a new person. Nothing when it equals the name.
    void storeTypedName(KRPersonToolTipContent *face, const Ref<NSString> &value);
    // What the completion menu commits: the face's name when it opened, the
    // text, the listed rows and the chosen one (-1 none: a row of that name
    // in any case, else a new person). The ignore row ignores the face; a
    // text equal to the prior name stores nothing but for that row or a face
    // named by an outside service.
    void storeNameForFace(KRPersonToolTipContent *face, const Ref<NSString> &prior, const Ref<NSString> &typed,
                          NSArray *rows, NSInteger chosenIndex);
    // The name menu over the rectangle, its face's flag hidden meanwhile;
    // Tab or Shift-Tab in it goes on to the next or previous face. A menu
    // asked for while one is open cancels that one and opens after it.
    void showCompletionMenuForFace(KRPersonToolTipContent *face, NSRect overRect);
    // The name menu while it is open, else nil.
    KRCompletionMenu *menu() const { return _menu.get(); }
    void showNewFaceFlagForFace(KRPersonToolTipContent *face);
    void newPersonFlagTimerFired(const id &timer);
    NSRect localLocationOfFacesAlbumSourceListItem();
    // Shows the name menu over the rectangle until it closes (null: no name
    // field is offered); what the menu commits reaches the overlay as its
    // delegate.
    using CompletionHook = std::function<void(KRDefinePeopleView *, KRCompletionMenu *, NSRect)>;
    void setCompletionHook(CompletionHook hook) { _completionHook = std::move(hook); }

    // -- The name menu's delegate: rows of the library's people and the
    // address book's entries, drawn by the one completion cell
    float completionMenuHeightForItem(KRCompletionMenu *, const id &, NSInteger) override { return 34.0f; }
    NSCell *completionMenuCellForItem(KRCompletionMenu *, const id &, NSInteger) override;
    void completionMenuWillDisplayCell(KRCompletionMenu *, NSCell *cell, const id &item, NSInteger) override;
    Ref<NSArray> completionMenuCompletionsForString(KRCompletionMenu *, const Ref<NSString> &text) override;
    // Names the menu's face with what it committed; the placeholder text
    // counts as the face's name when the menu opened.
    void completionMenuStoreValue(KRCompletionMenu *menu) override;

    // -- Undo records (each registers itself again, then restores)
    void undoRedoAddFaceWithDB(ImageDB *db, const Ref<FaceKeyState> &begin, const Ref<FaceKeyState> &end,
                               NSUndoManager *undo);
    void undoRedoAdjustFaceBoxWithDB(ImageDB *db, const Ref<FaceKeyState> &begin, const Ref<FaceKeyState> &end,
                                     NSUndoManager *undo);
    void undoRedoIgnoreFaceWithDB(ImageDB *db, const Ref<FaceKeyState> &begin, const Ref<FaceKeyState> &end,
                                  bool ignored, bool deleted, NSUndoManager *undo);
    void undoRedoChangeNameWithDB(ImageDB *db, const Ref<NSIndexPath> &path, const Ref<FaceKeyState> &begin,
                                  const Ref<FaceKeyState> &end, const Ref<NSString> &beginName,
                                  const Ref<NSString> &endName, int32_t beginKey, int32_t endKey,
                                  NSUndoManager *undo);

    NewFaceDetector *faceDetector() const { return _faceDetector; }
    NSUndoManager *overlayUndoManager() const;
    // The people detail album of the face's person, over the people grid;
    // the overlay leaves with the magnifier.
    void goToDetailForFace(KRPersonToolTipContent *face);
    // The one cell of every completion row, made on first request.
    PersonCompletionMenuCell *completionCell();

private:
    Ref<KRCompletionMenu> makeCompletionMenu(KRPersonToolTipContent *face);
    void openWaitingMenu();
    CGRect boxFrameForFace(const KRPersonToolTipContent *face) const;
    NSRect nameRectForFlag(KRFaceFlagLayer *flag) const;
    void deselectBox(KRFaceBoxLayer *box);
    void regeneratePendingTile();
    // Registers a record and remembers the undo manager it went to.
    void registerUndo(NSUndoManager *undo, std::function<void()> action, const char *actionName);
    // The record's photo shown when it is not the current one.
    void showPhotoForKey(ImageDB *db, uint32_t photoKey);
    Ref<KRPersonToolTipContent> fetchFace(uint32_t photoKey, int32_t faceIndex);
    void addFetchedFace(const Ref<KRPersonToolTipContent> &face);
    void boxClicked(KRFaceBoxLayer *box, KRPersonToolTipContent *face, int result);
    void flagClicked(KRFaceFlagLayer *flag, KRPersonToolTipContent *face, int result);
    // The suggested person taken (by mouse the outside service is cleared
    // too) or refused; neither can be undone.
    // The face given the chosen row's person (or a new one); undoable.
    bool assignPerson(KRPersonToolTipContent *face, const Ref<NSString> &value, PersonCompletionItem *chosen);
    void confirmSuggestion(KRPersonToolTipContent *face, KRFaceFlagLayer *flag, bool byMouse);
    void rejectSuggestion(KRPersonToolTipContent *face, KRFaceFlagLayer *flag);
    std::vector<KRFaceBoxLayer *> boxLayers() const;

    KRMagnifierHost *_magnifier = nullptr;
    Ref<PersonCompletionMenuCell> personCell;
    KRWeak<NSView> _sourceView;
    Ref<CALayer> _baseLayer;
    Ref<KRDefinePeopleToolbarView> _toolbarView;
    KRPhotoInfo *_photo = nullptr;
    uint32_t _photoKey = 0;
    ImageDB *_imageDB = nullptr;
    NewFaceDetector *_faceDetector = nullptr;
    NSRect _photoRect = NSZeroRect;
    Ref<NSMutableArray> faces;
    int32_t _faceIndexNeedsRegenerate = -1;
    Ref<KRNewPersonLayer> newPersonLayer;
    Ref<NSTimer> hideNewPersonFlagTimer;
    Ref<KRPersonToolTipContent> _selectedFace;
    NSSize _newPersonFlagSize = NSZeroSize;
    bool _peopleDoneLeavesMagnify = false;
    Ref<NSMutableArray> obscuredLayers;
    Ref<NSMutableArray> newFaces;
    bool _needsRedetectFaces = false;
    Ref<KRCompletionMenu> _menu;
    Ref<KRPersonToolTipContent> _menuWaitingFace;  // asked for while a menu was open
    NSRect _menuWaitingRect = NSZeroRect;
    CompletionHook _completionHook;
    std::vector<KRWeak<NSUndoManager>> _undoManagers;  // those holding records of this overlay
};

// Face records in stepping order: left to right by the centre of the face,
// the higher face first at equal centres.
void KRDefinePeopleSortFaces(NSMutableArray *list);

// Typed text as a face name: cut at its first line break, at most 150
// UTF-16 units and never inside a character.
Ref<NSString> KRDefinePeopleNameFromTypedText(const Ref<NSString> &typed);

// What the overlays the host makes show their name menus with: the menu's
// own loop over the flag's name.
KRDefinePeopleView::CompletionHook KRDefinePeopleMenuCompletionHook();

// The people views' side of the photo views: makes the overlay, and names
// the faces of the photo browser's review mode.
class PeopleOverlayHost : public PeopleViewHost {
public:
    static PeopleOverlayHost *shared();
    Ref<NSView> makeDefinePeopleView(NSRect frame) override;
    KRPeopleOverlay *overlayOfView(NSView *view) override;
    void nameReviewFace(PhotoViewer *grid, uint32_t photoKey, NSRect rect, const Ref<NSString> &previousName) override;
    // Whether the overlays made from now on name faces in the completion
    // menu (the program's; off: no name field is offered).
    void setCompletionMenus(bool flag) { mCompletionMenus = flag; }
    bool completionMenus() const { return mCompletionMenus; }

private:
    bool mCompletionMenus = false;
};
