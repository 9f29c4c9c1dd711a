// AlbumViewController: the data source and delegate of the source list. It
// owns the sections, keeps the open libraries (the main one first, then any
// mounted beside it), answers the outline's questions, turns the selection
// into the document's current album, and makes, removes, renames, moves and
// drops albums with undo.
#pragma once

#include "Album/Album.h"
#include "Archive/sourcelist/AVSections.h"
#include "Archive/sourcelist/AlbumView.h"
#include "Archive/sourcelist/AlbumViewControllerHost.h"
#include "platform/AppKit/NSOutlineView.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/NSTimer.h"

#include <vector>

class ImageDB;
class KRAlbumList;
class KRPhotoInfo;
class KRPhotoList;
class KRRollInfoCache;
class PLHolder;
class NSClass;

// The album pasteboard types.
inline constexpr NSStringConstant AlbumListPboardType{"AlbumListPboardType"};
inline constexpr NSStringConstant AlbumDataListPboardType{"AlbumDataListPboardType"};
// The face keys of people dragged from the people view.
inline constexpr NSStringConstant PeopleKeyMgrPboardType{"PeopleKeyMgrPboardType"};
// Places dragged from the places view: the first type marks the drag, the
// second holds an archived array of dictionaries whose "value" is a place name.
inline constexpr NSStringConstant PlacesKeyMgrPboardType{"PlacesKeyMgrPboardType"};
inline constexpr NSStringConstant PlacesStringPboardType{"PlacesStringPboardType"};

class AlbumViewController : public NSObject, public NSOutlineViewDataSource, public NSOutlineViewDelegate {
    KR_DECLARE_CLASS(AlbumViewController, NSObject)
public:
    AlbumViewController();
    ~AlbumViewController() override;

    // -- Set-up (the window's layout connects these, then awakeFromNib)
    void setHost(AlbumViewControllerHost *host) { mHost = host; }
    AlbumViewControllerHost *host() const { return mHost; }
    void setAlbumView(AlbumView *view) { mAlbumView = view; }
    void setScrollView(NSScrollView *view) { mScrollView = view; }
    void setDocument(DBDocument *document) { mDocument = document; }
    void awakeFromNib();
    void addDocument(DBDocument *document);
    void removeDocument(DBDocument *document);

    const AVDocList &documents() const { return mDocs; }
    ImageDB *mainDB() const;
    AlbumMgr *mainAlbumMgr() const;
    AlbumMgr *albumMgr() const { return mainAlbumMgr(); }
    AVSections *sections() const { return mSections.get(); }
    AlbumView *albumView() const { return mAlbumView.get(); }
    NSScrollView *scrollView() const { return mScrollView.get(); }
    DBDocument *document() const { return mDocument.get(); }
    NSUndoManager *undoManager() const;

    // -- Outline data source
    NSInteger outlineViewNumberOfChildrenOfItem(NSOutlineView *outlineView, const id &item) override;
    id outlineViewChild(NSOutlineView *outlineView, NSInteger index, const id &item) override;
    bool outlineViewIsItemExpandable(NSOutlineView *outlineView, const id &item) override;
    id outlineViewObjectValueForTableColumn(NSOutlineView *outlineView, NSTableColumn *column,
                                            const id &item) override;
    void outlineViewSetObjectValue(NSOutlineView *outlineView, const id &value, NSTableColumn *column,
                                   const id &item) override;

    // -- Outline delegate
    void outlineViewWillDisplayCell(NSOutlineView *outlineView, NSCell *cell, NSTableColumn *column,
                                    const id &item) override;
    void outlineViewWillDisplayOutlineCell(NSOutlineView *outlineView, NSCell *cell, NSTableColumn *column,
                                           const id &item) override;
    bool outlineViewShouldExpandItem(NSOutlineView *outlineView, const id &item) override;
    bool outlineViewShouldCollapseItem(NSOutlineView *outlineView, const id &item) override { return true; }
    void outlineViewItemWillExpand(NSNotification *notification) override;
    void outlineViewItemWillCollapse(NSNotification *notification) override;
    void outlineViewSelectionDidChange(NSNotification *notification) override;
    bool outlineViewShouldEditTableColumn(NSOutlineView *outlineView, NSTableColumn *column, const id &item) override;
    bool outlineViewControlTextShouldEndEditing(NSOutlineView *outlineView, NSControl *control) override;
    bool outlineViewControlDoCommandBySelector(NSOutlineView *outlineView, NSControl *control, SEL command) override;
    void reloadWillHappen(const id &item);
    void reloadHappened(const id &item);
    void _loadPreferences(NSNotification *notification);

    // -- Helpers for the window
    Ref<NSArray> albumMasksForSections();
    NSInteger startIndexOfGroup(uint64_t group);
    NSInteger endIndexOfGroup(uint64_t group);
    NSInteger startRowOfGroup(uint64_t group);
    NSInteger endRowOfGroup(uint64_t group);
    Album *albumWithName(const Ref<NSString> &name);
    void makeAlbumVisible(Album *album);
    void _recursiveExpandAlbum(Album *parent, uint64_t group, const Ref<NSString> &subgroup);

    // -- Selection and the current album
    void selectAlbum(Album *album);
    Album *selectedAlbum() const;
    const std::vector<id> &_selectedAlbums() const { return mSelectedAlbums; }
    void _setSelectedAlbums(const std::vector<id> &items);
    bool fauxAllEvents() const { return _fauxAllEvents; }
    void setFauxAllEvents(bool flag) { _fauxAllEvents = flag; }
    bool fauxPeople() const { return _fauxPeople; }
    void setFauxPeople(bool flag) { _fauxPeople = flag; }
    bool fauxPlaces() const { return _fauxPlaces; }
    void setFauxPlaces(bool flag) { _fauxPlaces = flag; }
    bool oneShotSkipAlbumChange() const { return _oneShotSkipAlbumChange; }
    void setOneShotSkipAlbumChange(bool flag) { _oneShotSkipAlbumChange = flag; }
    void selectMultipleRows();
    // The multiple-selection album made by the last selectMultipleRows.
    Album *multipleSelectionAlbum() const { return mMultiSelectAlbum.get(); }
    void _currentAlbumDidSwitch(NSNotification *notification);
    void delayedSelectForAlbum(Album *album);
    void delayedEditModeForAlbum(Album *album);
    // An import into a new album was cancelled / a subscription cancelled / an import ended.
    void _importCancel(Album *destination, bool deleteAlbumOnCancel);
    void _subscribeCancel(Album *subscription);
    void _importDone(NSNotification *notification);

    // A new smart album of people or places: a plain smart album of the list
    // that takes no albums, shows no events and keeps the library's order.
    static void setUpNewSmartAlbum(FilterAlbum *album, bool matchAll);
    // One condition for each person (face key) the album has none for yet.
    static void addPersonConditions(FilterAlbum *album, const std::vector<Key> &faces);

    // -- Creating albums, with undo
    Album *createNewAlbumInDB(ImageDB *db, const Ref<NSString> &name, NSInteger beforeIndex, bool select,
                              bool startEdit, const NSClass *albumClass = nullptr);
    Album *createNewFolderInDB(ImageDB *db, const Ref<NSString> &name, NSInteger beforeIndex, bool select,
                               bool startEdit);
    Album *createNewAlbumInDB(ImageDB *db, const Ref<NSString> &name, const std::vector<Key> &photos,
                              NSInteger beforeIndex, const NSClass *albumClass = nullptr);
    // A print product (a BookAlbum) holding the photos, under the name or a
    // unique untitled one, chosen in the list; no undo step. The caller holds
    // the write transaction.
    Album *createNewBookInDB(ImageDB *db, const Ref<NSString> &name, const std::vector<Key> &photos,
                             NSInteger beforeIndex);
    // A saved slideshow holding the photos, under the name or a unique
    // untitled one, chosen, its name edited shortly after; undoable.
    Album *createNewSlideshowInDB(ImageDB *db, const Ref<NSString> &name, const std::vector<Key> &photos,
                                  NSInteger beforeIndex);
    void installAlbum(Album *album, NSInteger beforeIndex, bool startEdit);
    Album *createDuplicateOfAlbum(Album *album, const Ref<NSString> &name, bool select);
    void _undoCreateNewAlbum(const Ref<Album> &album);
    void _redoCreateNewAlbum(const Ref<Album> &album);
    // An album made from photos: undone, it goes; redone, it comes back with them.
    void _undoCreateNewAlbumFromSelection(const Ref<Album> &album, const Ref<PLHolder> &photos);
    void _redoCreateNewAlbumFromSelection(const Ref<Album> &album, const Ref<PLHolder> &photos);
    void _undoCreateNewFolder(const Ref<Album> &album);
    void _redoCreateNewFolder(const Ref<Album> &album);

    // -- Removing, renaming and moving, with undo
    void removeAlbum(Album *album, bool undo);
    void removeAlbums(const AVAlbums &albums, bool undo);
    void _undoRemoveAlbum(const Ref<Album> &album, const Ref<Album> &parent, NSInteger position);
    void _undoRemoveAlbums(const AVAlbums &albums, const AVAlbums &parents, const std::vector<NSInteger> &positions);
    void _undoRedoChangeAlbumName(const Ref<NSString> &name, const Ref<Album> &album);
    void moveAlbum(Album *album, NSInteger beforeIndex, Album *newParent);
    void moveAlbums(const AVAlbums &albums, NSInteger beforeIndex, Album *beforeAlbum, Album *newParent);
    void _undoReorderAlbums(const AVAlbums &after, const AVAlbums &before, const Ref<Album> &selected);
    void _redoReorderAlbums(const AVAlbums &after, const AVAlbums &before, const Ref<Album> &selected);
    bool nameWasEdited() const { return mNameWasEdited; }

    // -- Drag and drop
    bool outlineViewWriteItems(NSOutlineView *outlineView, NSArray *items, NSPasteboard *pasteboard) override;
    NSDragOperation outlineViewValidateDrop(NSOutlineView *outlineView, NSDraggingInfo *info, const id &item,
                                            NSInteger childIndex) override;
    bool outlineViewAcceptDrop(NSOutlineView *outlineView, NSDraggingInfo *info, const id &item,
                               NSInteger childIndex) override;
    // The dragged albums of the pasteboard, each found again through its
    // library's manager; nothing when any entry is unknown.
    AVAlbums draggedAlbums(NSPasteboard *pasteboard);
    NSDragOperation _validateAlbumDrag(NSPasteboard *pasteboard, const id &item, NSInteger childIndex);
    bool _acceptAlbumDrop(NSPasteboard *pasteboard, const id &item, NSInteger childIndex);
    static bool _itemIsNotChildOfAlbums(const id &item, const AVAlbums &albums);
    // The dragged photos of the main library, then those of the dragged
    // events (keys it has no photo or event for are left out); with one
    // event dragged, its name.
    std::vector<Key> draggedPhotos(NSPasteboard *pasteboard, Ref<NSString> *eventName = nullptr);
    // The dragged people's face keys and the dragged places' names (nothing
    // when the board's value is not of the expected shape).
    std::vector<Key> draggedPeople(NSPasteboard *pasteboard);
    std::vector<Ref<NSString>> draggedPlaces(NSPasteboard *pasteboard);
    NSDragOperation _validateKeyMgrDrag(NSPasteboard *pasteboard, const id &item, NSInteger childIndex);
    bool _acceptKeyMgrDrop(NSPasteboard *pasteboard, const id &item, NSInteger childIndex);
    // The dropped files' paths (nothing when the list holds anything but paths).
    std::vector<Ref<NSString>> draggedFiles(NSPasteboard *pasteboard);
    NSDragOperation _validateFilenameDrag(NSPasteboard *pasteboard, const id &item, NSInteger childIndex);
    bool _acceptFilenameDrop(NSPasteboard *pasteboard, const id &item, NSInteger childIndex);
    // A song of the music library (an old-style file record): on the library
    // album it may become the default music, on another album it is the
    // slideshow song; any other file is imported (copied).
    NSDragOperation _validateSonviaDrag(NSPasteboard *pasteboard, const id &item, NSInteger childIndex);
    bool _acceptSonviaDrop(NSPasteboard *pasteboard, const id &item, NSInteger childIndex);
    // Photos of the device import view: its controller imports the chosen
    // ones into the target album or, with none, into a new one (which goes
    // if the import is cancelled).
    bool _acceptSelectiveImportDrop(NSPasteboard *pasteboard, const id &item, NSInteger childIndex);
    // Adds the photos not yet in the album (up to its photo limit), with undo.
    bool _doCommandAddImages(const std::vector<Key> &photos, ImageDB *sourceDB, Album *album,
                             Album *fromAlbum);
    void _undoCommandAddImages(const std::vector<Key> &photos, Album *album, Album *fromAlbum);
    // Undo and redo of photos moved into the empty event / taken into the
    // library from a published album or subscription: each registers the
    // other way and puts the photos' events (and library marks) back as the
    // begin state has them.
    void _undoRedoMovePhotosToNewEvent(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                       const Ref<KRRollInfoCache> &endState, NSUndoManager *undoManager);
    void _undoRedoImportFromPubSub(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                   const Ref<KRRollInfoCache> &endState, NSUndoManager *undoManager);
    // Names a people or places smart album after its conditions: the named
    // faces of its face conditions and the names of its place conditions
    // ("A and B" for a person and a place; else "A or B", "A or n others"
    // or the one name of the people, failing them of the places). With
    // neither the name stays. The caller holds a write transaction.
    void _setComboAlbumName(FilterAlbum *album);

    // -- Row animation
    void startAnimator();
    void stopAnimator();
    void animate(NSTimer *timer);
    bool animateOneRow(const id &item);
    bool isAnimating() const { return _animationTimer != nullptr; }
    std::vector<id> &itemsBeingCollapsed() { return _itemBeingCollapsed; }

private:
    NSInteger beforeIndexToRowEnd(NSInteger index);
    void revealRow(Album *album, bool select);
    // A new persistent album of the database: key, sort order of the
    // document's current album, direction 0, the photos; added and moved.
    void fillNewAlbum(Album *album, ImageDB *db, AlbumMgr *mgr, const Ref<NSString> &title,
                      const std::vector<Key> &photos, NSInteger beforeIndex);
    void handDocsToSections();
    void setAlbumNameRecord(Album *album, const Ref<NSString> &name);
    void removeOne(Album *album);
    NSInteger listIndex(Album *album) const;
    void putBack(const Ref<Album> &album, const Ref<Album> &parent, NSInteger position);
    void childRangeUnderSection(AVSection *section, uint64_t group, NSInteger *start, NSInteger *end);
    void registerReorderUndo(const AVAlbums &before, const Ref<Album> &selected, size_t count);
    bool stepRow(const id &child);
    struct PhotoDrop {
        std::vector<Key> photos, people;
        std::vector<Ref<NSString>> places;
    };
    bool takeInPhotos(const std::vector<Key> &photos, Album *target);
    using RestoreStep = void (AlbumViewController::*)(const Ref<PLHolder> &, const Ref<KRRollInfoCache> &,
                                                      const Ref<KRRollInfoCache> &, NSUndoManager *);
    void restoreEvents(RestoreStep step, const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                       const Ref<KRRollInfoCache> &endState, NSUndoManager *undoManager);
    Album *makeAlbumForDrop(const PhotoDrop &drop, const Ref<NSString> &eventName, NSPasteboard *pasteboard,
                            Album *folder);
    bool fillDropTarget(const PhotoDrop &drop, Album *target, bool made, Album *current, NSPasteboard *pasteboard);
    bool fillSmartAlbum(const PhotoDrop &drop, FilterAlbum *album, bool made, bool sameLibrary);
    bool removeDraggedEmptyEvents(NSPasteboard *pasteboard, Album *target);
    bool importPhotosInto(const std::vector<Key> &photos, ImageDB *sourceDB, Album *album);
    void showTrashEjectLook(NSArray *items);
    void setSongOfAlbum(Album *album, const Ref<NSString> &path);
    // Imports the files into the target (a folder takes a new album), or
    // into a new album named after the one dropped folder.
    void importDroppedFiles(NSArray *imports, const std::vector<Ref<NSString>> &paths, Album *target, bool forceCopy);

    AlbumViewControllerHost *mHost = nullptr;
    KRWeak<AlbumView> mAlbumView;
    KRWeak<NSScrollView> mScrollView;
    KRWeak<DBDocument> mDocument;
    bool _suspendNotify = false;
    Ref<AVSections> mSections;
    Ref<NSTimer> _animationTimer;
    std::vector<id> _itemBeingCollapsed;
    bool mNeedInitialSectionSetup = false;
    float mAnimationStepSize = 20;
    Ref<Album> mDelayedEditModeForAlbumClickedRow, mDelayedSelectForAlbumClickedRow;
    bool _fauxAllEvents = false, _fauxPeople = false, _fauxPlaces = false, _oneShotSkipAlbumChange = false;
    std::vector<id> mSelectedAlbums;
    bool mInitialized = false;
    bool mNameWasEdited = false;
    AVDocList mDocs;
    Ref<Album> mMultiSelectAlbum;
    std::vector<id> mObservers;
};

// The pasteboard types the list takes drops of, and whether a board holds one.
Ref<NSArray> AVKnownDropTypes();
bool AVHoldsKnownDropType(NSPasteboard *board);

// Photos past an album's limit are left out: how many of the new ones fit (never below 0).
int64_t AVPhotosThatFit(int64_t limit, int64_t visible, int64_t adding);
