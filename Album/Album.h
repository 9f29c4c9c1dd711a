// Album: the base of every album of a library. An album wraps one SqAlbum
// row, belongs to one library (ImageDB), sits in the tree of albums held by
// the album manager, and keeps the keys of its photos in album order.
//
// Stored forms: the album row plus its album-photo join rows (addToSqDB,
// loadFromSqDB); the dictionary form inside the archives of older libraries
// (initWithDictionary / encodeWithDictionary, coded as one object under class
// version 9); and the field-by-field coder form of class versions 0 to 7.
#pragma once

#include "Album/AlbumContents.h"
#include "Album/Filter.h"
#include "Album/FilterSet.h"
#include "DB/DBServices.h"
#include "DB/LegacyBook.h"
#include "Key/KeyMgr.h"
#include "model/KRModelServices.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSXMLNode.h"
#include "support/MessageChannel.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <utility>
#include <vector>

class AlbumMgr;
class AlbumPublication;
class AlbumPublishPlugin;
class DVMessage;
class NSError;
class NSWindow;
class ImageDB;
class NSImage;
class NSNotification;
class KRPhotoInfo;
class KeywordMgr;
struct SqAlbum;
struct SqFilterAlbum;
struct SqBookAlbum;
class BookAlbum;

// Source-list groups.
enum : uint64_t {
    kArchiveAlbumGroup = 0x1,
    kPredefinedGroup = 0x2,
    kImportGroup = 0x4,
    kMountedLibraryGroup = 0x8,
    kMountedDiscGroup = 0x10,
    kCameraGroup = 0x20,
    kPhotoCDGroup = 0x40,
    kDPAPGroup = 0x80,
    kSubscriptionGroup = 0x100,
    kLastImportGroup = 0x200,
    kSearchResultsGroup = 0x400,
    kFolderGroup = 0x800,
    kSmartGroup = 0x1000,
    kUserCreatedGroup = 0x2000,
    kBookGroup = 0x4000,
    kSlideshowGroup = 0x8000,
    kTrashGroup = 0x10000,
    kRotationGroup = 0x20000,
    kRollGroup = 0x40000,
    kPrinterGroup = 0x80000,
    kPublishedGroup = 0x100000,
    kRecentGroup = 0x200000,
    kShelfGroup = 0x400000,
    kEventGroup = 0x800000,
    kAllEventsGroup = 0x1000000,
    kPeopleGroup = 0x2000000,
    kPlacesGroup = 0x4000000,
    kAllGroups = ~uint64_t(0),
};
// The groups of the albums a mode's search item works in.
constexpr uint64_t kSearchableGroups = kArchiveAlbumGroup | kPredefinedGroup | kMountedLibraryGroup | kMountedDiscGroup |
                                       kPhotoCDGroup | kDPAPGroup | kSubscriptionGroup | kSearchResultsGroup |
                                       kFolderGroup | kSmartGroup | kUserCreatedGroup | kRollGroup;

// Reserved keys of the special albums.
enum : Key {
    kLibraryAlbumKey = 999000,
    kLastImportAlbumKey = 999001,
    kLastMonthsAlbumKey = 999002,
    kTrashAlbumKey = 999004,
    kRotationAlbumKey = 999008,
    kShelfAlbumKey = 999035,
    kSearchResultsAlbumKey = 999037,
    kEventsAlbumKey = 999038,
    kEventDetailAlbumKey = 999039,
    kEmptyEventAlbumKey = 999042,
    kPeopleAlbumKey = 999044,
    kPeopleDetailAlbumKey = 999045,
    kPlacesAlbumKey = 999046,
    kPlacesDetailAlbumKey = 999047,
};

// Changed-field bits that albums announce.
enum : uint64_t {
    kAlbumChangedKey = 0x2,
    kAlbumChangedName = 0x4,
    kAlbumChangedSort = 0x8,
    kAlbumChangedShuffled = 0x20,
    kAlbumChangedParent = 0x40,
    kAlbumChangedPhotoAdded = 0x1000,
    kAlbumChangedPhotoRemoved = 0x2000,
    kAlbumChangedPhotoList = 0x4000,
    kAlbumChangedRemoval = 0x8000,
    kAlbumChangedFilters = 0x40000,
    kAlbumChangedRollOpen = 0x100000,
    kAlbumChangedStackOpen = 0x200000,
    kAlbumChangedYearHeaders = 0x80000,
    kAlbumChangedScrollFloat = 0x8000000,
    kAlbumChangedScrollLong = 0x10000000,
    kAlbumChangedSongPath = 0x400,
    kAlbumChangedComments = 0x40000000,
    kAlbumChangedAttribute = 0x100000000ull,
};

using AlbumKeyRemap = std::vector<std::pair<Key, Key>>;

class NSTimer;

class Album : public DBAlbum {
    KR_DECLARE_CLASS(Album, DBAlbum)
public:
    Album();
    ~Album() override;

    static Ref<Album> initWithDB(ImageDB *db, Key key, bool persistent);

    // ---- Identity
    uint32_t key() const override { return mKey; }
    void setKey(uint32_t key) override;
    Ref<NSString> uid() const override;
    void setUID(const Ref<NSString> &uid);
    KRLibraryStore *db() const override;
    ImageDB *imageDB() const { return mDB; }
    virtual void setDB(ImageDB *db);
    SqAlbum *sqAlbum() const { return mSqAlbum; }
    bool isPersistent() const override { return mPersistent; }
    void setPersistent(bool persistent);
    bool isPendingRemoval() const override { return mIsPendingRemoval; }
    // The album is about to leave the tree (or comes back by undo): announced as 0x8000.
    virtual void willBeRemoved();
    virtual void willUndoRemove();
    Ref<NSString> fileName() const { return mFileName; }
    // Kept made a valid file name.
    void setFileName(const Ref<NSString> &name);

    // ---- Record columns
    // The record's name, else the represented album's own name (nil for neither).
    Ref<NSString> name() const override;
    virtual void setName(const Ref<NSString> &name);
    void _setName(const Ref<NSString> &name);
    void _setNameRaw(const Ref<NSString> &name);
    int32_t sortOrder() const override;
    void setSortOrder(int32_t order);
    int32_t sortDirection() const;
    void setSortDirection(int32_t direction);
    int32_t sortHonorRolls() const override;
    void setSortHonorRolls(int32_t honor);
    bool isVisible() const override;
    void setVisible(bool visible);
    float lastScrollFloat() const;
    void setLastScrollFloat(float value);
    int32_t lastScrollLong() const;
    void setLastScrollLong(int32_t value);
    uint64_t group() const override;
    void setGroup(uint64_t group);
    virtual uint64_t defaultGroup() const { return kUserCreatedGroup; }
    bool isInGroup(uint64_t group) const override { return (this->group() & group) != 0; }
    bool isInGroupAndSubgroup(uint64_t group, uint32_t) const override { return isInGroup(group); }
    int32_t order() const;
    void setOrder(int32_t order) { _setOrder(order); }
    void _setOrder(int32_t order);
    Key representedAlbumKeyForLoading() const;
    void setRepresentedAlbumKeyForLoading(Key key);
    Album *representedAlbumObject() const { return mRepresentedAlbum.get(); }
    void setRepresentedAlbum(const Ref<Album> &album) { mRepresentedAlbum = album; }
    bool showingChildren() const;
    void setShowingChildren(bool showing);
    Ref<NSString> lumiflowURL() const;
    Ref<NSDictionary> attributes() const;
    id attribute(const Ref<NSString> &key) const;
    void setAttribute(const Ref<NSString> &key, const id &value);
    // Nothing for an absent attribute; else written without it (announced).
    void removeAttribute(const Ref<NSString> &key);
    bool hasAttribute(const Ref<NSString> &key) const { return attribute(key) != nullptr; }
    // The "AAnnotation" attribute; setting always announces kAlbumChangedComments.
    virtual Ref<NSString> comments() const;
    virtual void setComments(const Ref<NSString> &comments);

    // ---- Slideshow settings (AlbumSlideshow.cpp). The getters read the
    // slideshow engine's attributes, else the user default of the same name;
    // the setters write the older attributes and mark the album modified.
    bool backgroundMusicEnabled() const;
    virtual Ref<NSString> slideshowSongPath() const;
    Ref<NSString> slideshowPlaylistName() const;
    Ref<NSString> slideShowSongTitle();
    virtual int32_t secondsPerSlide() const { return isInGroup(kDPAPGroup) ? 5 : 3; }
    bool repeatSlideShow() const;
    bool randomSlideShow() const;
    bool slideShowUseTitles() const;
    bool slideShowFillScreen() const;
    bool slideShowAutoPanAndZoom() const;
    Ref<NSString> slideShowTransitionName() const;
    Ref<NSString> slideshowTransitionIdentifier() const;
    virtual int32_t slideShowTransitionDirection() const;
    virtual float slideShowTransitionSpeed() const;
    bool slideShowUseRankings() const { return false; }
    bool slideShowShowControls() const { return false; }
    // No album here previews its slideshow through a delegate of its own.
    id slideshowPreviewDelegate() const { return nullptr; }
    virtual bool reducedSlideshowOptions() const { return false; }
    virtual void setEnableBackgroundMusic(bool enable);
    // The other album's music: its song when the path is longer than one
    // character, else its playlist when it has one; and whether music plays.
    void copySlideshowMusicFrom(const Album &other);
    virtual void setSecondsPerSlide(int32_t seconds);
    virtual void setRepeatSlideShow(bool on);
    virtual void setRandomSlideShow(bool on);
    virtual void setSlideShowUseTitles(bool on);
    virtual void setSlideShowUseRankings(bool on);
    virtual void setSlideShowAutoPanAndZoom(bool on);
    virtual void setSlideShowShowControls(bool on);
    virtual void setSlideShowFillScreen(bool on);
    virtual void setSlideShowTransitionName(const Ref<NSString> &name);
    virtual void setSlideshowTransitionIdentifier(const Ref<NSString> &identifier);
    virtual void setSlideShowTransitionDirection(int32_t direction);
    virtual void setSlideShowTransitionSpeed(float speed);
    virtual void setSlideShowSongPath(const Ref<NSString> &path);
    // A song dropped on the album: after the drop's delay the user is asked
    // whether it becomes the default music (the timer's user info is the
    // song's path); while the question is up a music drag is running.
    static bool inDragMusicEvent();
    void validateMusicChange(NSTimer *timer);
    virtual void setSlideShowPlaylistName(const Ref<NSString> &name);
    // The older transition and seconds attributes copied to the engine's keys.
    void upgradeSlideshowAttributes();
    // "slideshowSettings" with one child per older attribute present.
    Ref<NSXMLElement> slideshowSettingsXML() const;
    void setSlideshowSettings(const Ref<NSString> &xml);
    void setSlideshowSettingsXML(const Ref<NSXMLElement> &element);
    // Four-character codes for a disc-authoring export.
    uint32_t slideShowTransitionForExportToDiscora() const;
    uint32_t slideShowTransitionDirectionForExportToDiscora() const;

    // ---- Publishing (the album's side)
    Ref<NSMutableDictionary> publishSettings() const;
    virtual bool canPublish() const;
    virtual bool isPublished() const { return false; }
    virtual Ref<NSString> publishServiceKey() const { return nullptr; }
    virtual Ref<NSString> publishServiceXMLName() const { return nullptr; }
    // The web address the export file names (a subscription's or a published album's).
    virtual Ref<NSString> publishedURLForExport() const { return nullptr; }
    bool isPublishedToService(const Ref<NSString> &key) const;
    // A published album's or a subscription's side of publishing (null for other kinds).
    virtual AlbumPublication *publication() { return nullptr; }
    bool isLumiflowed() const override { return lumiflowURL() != nullptr; }
    // (AlbumPublishing.cpp) The publisher plug-in of the service, or null.
    virtual AlbumPublishPlugin *publishPluginForServiceKey(const Ref<NSString> &key) const;
    // Opens the service's settings sheet for the photos (null: the visible
    // ones) under the title (nil: the album's name); answers the plug-in,
    // or null (a subscribed album, no plug-in).
    virtual AlbumPublishPlugin *publishSelection(const KRPhotoList *photos, const Ref<NSString> &service,
                                                 const Ref<NSString> &title, const id &embedded, bool forceLogin);
    void _publishServiceSettingsDidEnd(NSWindow *sheet, int returnCode, AlbumPublishPlugin *plugin);
    // The publishing services make, fill, place and publish a published album
    // from this one with the settings (none without services).
    void setPublishSettings(const Ref<NSDictionary> &settings);
    bool showPublishError(const Ref<NSError> &error);
    // Removes the album's photo feed from the service, in the background.
    void unpublishLumiflow();
    void _albumForcedUnpub(const id &object, const Ref<NSError> &error);
    void setIconImageName(const Ref<NSString> &name);
    void setLargeIconImageName(const Ref<NSString> &name);
    Ref<NSIndexSet> closedRolls() const;
    Ref<NSIndexSet> closedStacks() const;
    virtual bool isRemovable() const { return mIsRemovable; }
    void setIsRemovable(bool removable) { mIsRemovable = removable; }
    bool isModified() const { return mIsModified; }
    virtual void clearModified() { mIsModified = false; }
    int32_t originalSortOrder() const { return mOriginalSortOrder; }
    bool isDetailAlbum(bool throughRepresented) const;
    int32_t ejectAction() const { return mEjectAction; }
    void setEjectAction(int32_t action) { mEjectAction = action; }
    Ref<NSString> ejectPath() const { return mEjectPath; }
    void setEjectPath(const Ref<NSString> &path) { mEjectPath = path; }
    // Drag operations accepted for photos from inside and outside the program and for albums (0: refused).
    uint32_t acceptsInternalDrop() const { return mAcceptsInternalDrop; }
    uint32_t acceptsExternalDrop() const { return mAcceptsExternalDrop; }
    uint32_t acceptsAlbumDrop() const { return mAcceptsAlbumDrop; }
    void setDropOperations(uint32_t internal, uint32_t external, uint32_t album) {
        mAcceptsInternalDrop = internal, mAcceptsExternalDrop = external, mAcceptsAlbumDrop = album;
    }
    void setAcceptsInternalDrop(uint32_t operations) { mAcceptsInternalDrop = operations; }
    void setAcceptsExternalDrop(uint32_t operations) { mAcceptsExternalDrop = operations; }
    void setAcceptsAlbumDrop(uint32_t operations) { mAcceptsAlbumDrop = operations; }
    // Nothing in a mounted library; else the own flag and the parent's answer.
    virtual bool allowsModification() const;
    void setAllowsModification(bool allows) { mAllowsModification = allows; }
    // Ejects the album through its library's album manager (library albums of mounted libraries).
    virtual void eject();

    // ---- Kind members (AlbumKindMembers.cpp)
    // The scripting objects of the visible photos, in visible order.
    virtual Ref<NSArray> aeVisiblePhotos();
    // Photos held twice under one unique id are told apart (web albums only).
    virtual void checkForUIDDuplicates() {}

    // ---- Tree
    Album *parent() const { return mParentX; }
    void setParent(Album *parent);
    void _setParent(Album *parent);
    const std::vector<Ref<Album>> &children() const { return mChildren; }
    // Adds a child once (an album already held is not added again) and
    // listens to it; refused for the album itself and for an album above it.
    virtual void addChild(const Ref<Album> &child);
    virtual void removeChild(Album *child);
    // Whether the album may hold the given one as its child: not itself and
    // none of the albums above it (no album becomes its own descendant).
    bool canAdopt(const Album *child) const;
    void addSelfAndChildrenToAlbumList(std::vector<Album *> &albums);
    // The children are let go of (the album keeps none).
    void releaseChildren();

    // ---- Photos
    virtual bool computesPhotos() const { return false; }
    // The photos are up to date (a smart album answers false while a pass is
    // pending, a folder while a child's change waits to be taken in).
    virtual bool photosAreComputed() const { return true; }
    Ref<KeyMgr> keys() const { return mKeysX; }
    void _setKeys(const Ref<KeyMgr> &keys);
    // The album's own list in stored order (the kinds answer their computed one).
    virtual std::vector<Key> photoKeys() const { return FilterKeysOf(mKeysX); }
    std::vector<Key> _unsortedArrayNoCopy() const { return photoKeys(); }
    // A new list of the photos of the stored list, in stored order; the caller deletes it.
    KRPhotoList *unsortedArray() const;
    // Adds or removes photos (by key) and tells the parent folder.
    void addPhotoKeys(const std::vector<Key> &keys);
    void removePhotoKeys(const std::vector<Key> &keys);
    // A child's photos changed by the signed amounts of the map (null: out of
    // date); the base album passes it on to its parent.
    virtual void childChangedPhotos(Album *child, const std::map<Key, int32_t> *changes);
    // The album's own photos changed by the signed amounts of the map: per
    // photo a loss or a gain goes to the hooks, then the parent hears of it.
    void _changedPhotos(const std::map<Key, int32_t> &changes);
    // Hooks of the kinds: a photo came into the album or left it.
    virtual void _addChangedPhoto(Key) {}
    virtual void _removeChangedPhoto(Key) {}
    // Per photo, how many leaf albums below hold it (folders only).
    virtual const std::map<Key, int32_t> *photosCountMap() const { return nullptr; }
    void remapKeys(const AlbumKeyRemap *remap);
    void rebuildKeys();

    // ---- Contents and visibility
    int32_t count() const { return mKeysX ? int32_t(mKeysX->count()) : 0; }
    virtual bool hasPhoto(Key key) const { return mKeysX && mKeysX->hasKey(key); }
    bool hasAnyPhotos(const std::vector<Key> &keys) const;
    bool hasAllPhotos(const std::vector<Key> &keys) const;
    // The given photos the album does not hold, in the given order.
    std::vector<Key> uniquePhotos(const std::vector<Key> &keys) const;
    // Adds one photo; false when refused (computed album, key 0, a movie
    // where movies are not allowed, or already held when unique).
    virtual bool addPhoto(Key key, bool unique);
    virtual bool allowsMovies() const { return true; }
    // The album or the album it stands for shows only what the library view shows.
    bool isInLibraryView() const;
    // Visible photos in display order under a mode (0: the show-user-hidden
    // switch, 1: shown, other: hidden); cached per mode until the sort clears.
    std::vector<Key> visiblePhotoKeys(int32_t mode = 0);
    // Visible photos in stored order that belong to an event; the event
    // override of user-hidden photos is not consulted.
    std::vector<Key> unsortedVisiblePhotoKeys(int32_t mode = 0);
    // The same as a new photo-object list of the library's photos; the caller deletes it.
    KRPhotoList *unsortedVisiblePhotos(int32_t mode = 0);
    // The stored photos the visible list (mode 0) leaves out.
    std::vector<Key> hiddenOrDeletedPhotoKeys();
    virtual int32_t visibleCount(int32_t mode = 0) { return int32_t(visiblePhotoKeys(mode).size()); }
    // -1 when not visible, 0x7fffffff for key 0.
    virtual int32_t visibleIndexOfPhoto(Key key, int32_t mode = 0);
    // Index among the visible stills; 0x7fffffff when not met, key 0 or a movie.
    int32_t visibleIndexOfPhotoNoMovies(Key key, int32_t mode = 0);
    // The photo at an index of the visible list (0 outside it).
    virtual Key visiblePhotoAtIndex(int32_t index, int32_t mode = 0);
    // The library checks its transaction for a persistent album and for a
    // transient library album; other transient albums are not checked.
    void _requireTransaction() const;
    void _requireWriteTransaction() const;
    // The photos of the library again: keys without a photo are logged and
    // dropped (the parent hears of it); the children follow.
    void _reloadPhotos();

    // Removes one entry of the photo; false when the album does not hold it.
    virtual bool removePhoto(Key key);
    // Empties the stored list without announcing it.
    void removeAll();

    // The photo-object forms of the photo model (the visible list is new: the caller deletes it).
    KRPhotoList *visiblePhotos() override;
    bool containsPhoto(KRPhotoInfo *photo) const override;
    void add(KRPhotoInfo *photo) override;
    void remove(KRPhotoInfo *photo) override;
    // A stack gained photos: an album holding some of its photos takes the
    // others (undoable through the undo manager when one is given).
    void ensureAlbumHasAllStackMembers(KRStack *stack) override;
    void ensureAlbumHasAllStackMembers(const std::vector<Key> &members, NSUndoManager *undo);
    // Undo and redo of a completion: each registers the other, then takes the
    // photos out again or puts them back (in a write transaction).
    void _undoEnsureAlbumHasAllStackMembers(const std::vector<Key> &photos, NSUndoManager *undo);
    void _redoEnsureAlbumHasAllStackMembers(const std::vector<Key> &photos, NSUndoManager *undo);

    // ---- Change announcements: 'alch' (data1 the album, data2 the address of
    // the 64-bit changed fields, data3 the address of the std::vector<Key> of
    // the photos named by the changes) and 'done' (data1 the album).
    MessageSender *messageSender() override { return &mMessageSender; }
    // Any change sets the contents changed; photos added, removed or reordered also drop the sort.
    void contentsChanged(bool photosChanged);
    // The album and every album above it are modified.
    void markAsModified();
    // What every album hears from the start: an event showing or hiding its
    // hidden photos (eventHiddenOverrideChanged), and from the main thread
    // its task-1 and task-2 progress messages. Called again, it replaces them.
    void setupDefaultNotifications();
    // The visible lists are dropped: they are built again on next use.
    void eventHiddenOverrideChanged(NSNotification *notification);
    // Sends what a write transaction gathered (with send); YES when anything changed or the album was modified.
    bool doneWithChanges(bool send) override;
    // Messages of the library: a photo's change mask, an event's, the photos of a changed stack.
    virtual void photoChanged(Key photo, uint64_t mask);
    void rollChanged(uint64_t mask);
    void stackChanged(const std::vector<Key> &stackPhotos);

    // Stills, movies and distinct events of the visible photos; the events in order of first photo.
    std::vector<Key> visibleStillPhotos(int32_t mode = 0) { return visibleOfKind(mode, false); }
    std::vector<Key> visibleMovies(int32_t mode = 0) { return visibleOfKind(mode, true); }
    int32_t visibleStillPhotoCount(int32_t mode = 0) { return int32_t(visibleStillPhotos(mode).size()); }
    int32_t visibleMovieCount(int32_t mode = 0) { return int32_t(visibleMovies(mode).size()); }
    // The photo at an index of the sorted list (0 outside it), and the index of a photo (-1 when absent).
    Key photoAtIndex(int32_t index);
    int32_t indexOfPhoto(Key key);
    int32_t visibleEventCount(int32_t mode = 0) { return int32_t(representedEvents(mode).size()); }
    std::vector<Key> representedEvents(int32_t mode = 0);
    // The library's distinct persons and place combinations (the mode is not used).
    int32_t visiblePersonCount(int32_t mode, bool withUnnamed) const;
    int32_t visiblePlaceCount(int32_t mode) const;
    // The count shown with the album's name: events (with the library's
    // empty events) for the events album, persons for the people album,
    // places for the places album, else the visible photos.
    virtual int32_t previousVisibleCount();
    // The first stored photo whose caption (empty for none) equals the title; 0 for none.
    Key photoWithTitle(const Ref<NSString> &title);
    // The stored photo whose unique id equals the text ignoring case; 0 for none.
    Key photoWithUID(const Ref<NSString> &uid);
    // Photos of the whole library, in its photo-map order: by original file
    // name without extension or whole (ignoring case), by original hash
    // (without its last extension, ignoring case), by location-lookup state.
    std::vector<Key> findPhotosWithFilename(const Ref<NSString> &name) const;
    std::vector<Key> findPhotosWithFilenameAndExtension(const Ref<NSString> &name) const;
    std::vector<Key> findPhotosWithHash(const Ref<NSString> &hash) const;
    std::vector<Key> findPhotosNeedingLocationLookup(int32_t state) const;
    // The album and all albums below it, parents first.
    std::vector<Album *> flattenAlbum() {
        std::vector<Album *> albums;
        addSelfAndChildrenToAlbumList(albums);
        return albums;
    }
    static std::vector<Album *> flattenAlbumList(const std::vector<Album *> &albums);
    // The photos of the albums, each once, album by album: all stored photos or the visible ones.
    static std::vector<Key> uniquePhotosFromAlbums(const std::vector<Album *> &albums, bool includeTrashedPhotos);
    // The sort order of an older library's album (0 ignored for computed albums other than detail albums).
    void setOriginalSortOrder(int32_t order);

    // ---- Open events and stacks of this album
    void setRollOpen(bool open, Key rollKey);
    bool isRollOpenForKey(Key rollKey) const;
    void forgetOpenStateForRollWithKey(Key rollKey) override { setRollOpen(true, rollKey); }
    void setStackOpen(bool open, Key stackKey);
    bool isStackOpenForKey(Key stackKey) const;
    void forgetOpenStateForStackWithKey(Key stackKey) override { setStackOpen(false, stackKey); }
    void copyStackOpenStateFromAlbum(const Album &other, const std::vector<Key> &photos);
    // The same for the album's own stored photos.
    void copyStackOpenStateFromAlbum(const Album &other) { copyStackOpenStateFromAlbum(other, photoKeys()); }
    // The same for the event and the stack of a photo.
    void setRollOpen(bool open, KRPhotoInfo *photo);
    bool isRollOpenForPhoto(KRPhotoInfo *photo) const;
    void setStackOpen(bool open, KRPhotoInfo *photo);
    bool isStackOpenForPhoto(KRPhotoInfo *photo) const;
    // The photo shown first in the album's view (its scroll position).
    Key keyOfFirstVisibleImage() const;
    void setKeyOfFirstVisibleImage(Key key);
    // Photos added in order (each one, or only those not held yet: with
    // returnResults, those added), or one entry of each removed.
    virtual void addWithArray(const std::vector<Key> &keys);
    virtual std::vector<Key> addUniqueWithArray(const std::vector<Key> &keys, bool returnResults);
    virtual void removeWithArray(const std::vector<Key> &keys);
    // No limit on the photos an album holds (kinds may set one).
    virtual int32_t maxPhotos() const { return 0; }
    virtual void alertMaxPhotos() {}
    // The source-list eject images: a photo feed shows its published state.
    virtual Ref<NSImage> ejectIcon(bool selected) const;
    virtual Ref<NSImage> ejectClickedIcon(bool selected) const;
    virtual Ref<NSImage> ejectHighlightedIcon(bool selected) const;
    // No second eject button: nil.
    Ref<NSImage> altEjectIcon(bool selected) const;
    Ref<NSImage> altEjectClickedIcon(bool selected) const;
    Ref<NSImage> altEjectHighlightedIcon(bool selected) const;

    // ---- Sorting and manual order
    // The photos in display order: sorted, or the stored order.
    std::vector<Key> sortedPhotoKeys();
    bool isSorted() const { return mIsSorted == 1; }
    void needsToResort(bool resort);
    void resortIfNeeded();
    void resort();
    void rebuild() { resort(); }
    void clearSort();
    uint64_t sortingChangeMask() const;
    // Sorts by a kind (0: manual order; with apply, a current sort becomes the manual order).
    void sortBy(int32_t order, int32_t direction, int32_t honorRolls, bool applyCurrentSort);
    void shuffleOrder();
    void movePhotoFromIndex(int32_t from, int32_t to);
    // Moves (or adds) photos before the target (0: to the end).
    void movePhotos(const std::vector<Key> &moved, Key target);
    NSComparisonResult compareOrder(const Album &other) const;
    NSComparisonResult compareOrderName(const Album &other) const;
    // Albums dropped onto this one go into it (a folder), to the top level
    // (the library album), or with this album into a new folder that takes
    // its place. Answers the receiving album (null without an album manager).
    virtual Album *acceptAlbumDrop(const std::vector<Ref<Album>> &dropped);

    // ---- Stored forms
    virtual void initWithDictionary(const Ref<NSDictionary> &dictionary);
    virtual void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const;
    void initWithCoder(NSCoder &coder) override;
    void encodeWithCoder(NSCoder &coder) const override;
    bool addToSqDB(SqDB *db) override;
    virtual void loadFromSqDB(SqAlbum *record);
    void removeFromSqDB() override;
    // The byte order of the archive the album is read from (closed event and stack words).
    void setArchiveIsBigEndian(bool big) { mArchiveBigEndian = big; }

    // The library is being closed: the album no longer answers to it, and its
    // release leaves its database rows alone (children included).
    virtual void prepareForRelease();

    // The album and its persistent children, for writers of the old forms.
    std::vector<Ref<Album>> persistentChildrenForArchive() const;

    // ---- Tree, groups, names and copies (AlbumGroups.cpp, AlbumNames.cpp, AlbumCopying.cpp)
    Album *parentOrSelf() { return mParentX ? mParentX : this; }
    // The album is a child or, further down, a descendant.
    bool hasChild(const Album *album) const;
    std::vector<Album *> namedChildren() const;
    // Persistent children; an event album only while it holds photos.
    std::vector<Album *> persistentChildren() const;
    // The children become the list (not while the deep-delete flag is set),
    // numbered from 1; the album itself, albums above it or holding it below,
    // null entries and repeats are left out.
    void _setChildren(const std::vector<Ref<Album>> &children);
    bool deepDelete() const { return mDeepsDeleteHACKFlag; }
    void setDeepDelete(bool on) { mDeepsDeleteHACKFlag = on; }
    // The visible children in order (by name with nameSort), kept until the children change.
    virtual std::vector<Album *> visibleChildren();
    Album *visibleChildAtIndex(int32_t index);
    virtual int32_t numberOfVisibleChildren() { return int32_t(visibleChildren().size()); }
    std::vector<Album *> visibleChildrenInGroup(uint64_t group);
    // The children changed: the visible ones are found again on next use.
    void _setNeedsToRecomputeVisChildren();
    void _recomputeVisChildren();
    // Children shown and at least one visible.
    bool hasVisibleChildren() { return mShowsChildren && numberOfVisibleChildren() > 0; }
    // A photo not shown in the library, here or in a child.
    bool hasNonLibraryPhotos() const;
    bool isVisibleIfNoChildren() const { return mVisibleIfNoChildren; }
    void setVisibleIfNoChildren(bool visible);
    bool nameSort() const { return mNameSort; }
    void setNameSort(bool on) { mNameSort = on; }
    // The album or an album above it is in the group.
    bool isDescendentInGroup(uint64_t group) const;
    // The answer of the top-level album above (subscriptions, shared libraries, imports).
    bool isInSubscriptionGroup() const;
    bool isInDPAPGroup() const;
    bool isInImportGroup() const;
    bool isYearAlbum() const;
    // Reserved-key tests; with the flag also true through the represented album.
    bool isEventAlbum(bool throughRepresented) const;
    bool isPeopleAlbum(bool throughRepresented) const;
    bool isPlacesAlbum(bool throughRepresented) const;
    bool isEventDetailAlbum(bool throughRepresented) const;
    bool isPeopleDetailAlbum(bool throughRepresented) const;
    bool isPlacesDetailAlbum(bool throughRepresented) const;
    // The record's name alone (name() falls back on the represented album's).
    Ref<NSString> _nameNoRecursion() const;
    bool hasName() const;
    // The name with previousVisibleCount when the manager shows counts
    // (never for the shelf); the cached form caches the text per count.
    virtual Ref<NSString> nameWithCount();
    virtual Ref<NSString> nameWithCountAlways() { return cachedNameWithCount(); }
    Ref<NSString> cachedNameWithCount();
    // The ancestors' file names, nearest last, then the album's own name, as a path.
    void _updateFileName();
    // ---- Source-list flags and view settings (AlbumFlags.cpp)
    bool showsChildren() const { return mShowsChildren; }
    void setShowsChildren(bool on);
    bool showRolls() const { return mShowRolls; }
    void setShowRolls(bool on);
    bool showDates() const { return mShowDates; }
    void setShowDates(bool on);
    bool wasShowingChildrenWhenArchived() const { return mWasShowingChildrenWhenArchived; }
    void setWasShowingChildrenWhenArchived(bool on);
    // The record's showingChildren.
    bool showingChildren2() const { return showingChildren(); }
    bool isShared() const override { return mIsShared; }
    void setShared(bool on) override;
    bool isMaskable() const { return mIsMaskable; }
    void setIsMaskable(bool on);
    bool isMasked() const { return mIsMasked; }
    void setIsMasked(bool on);
    bool ignoresRolls() const { return mIgnoresRolls; }
    void setIgnoresRolls(bool on);
    bool showInContext() const { return mShowInContext; }
    void setShowInContext(bool on) override;
    bool allowsModificationFlag() const { return mAllowsModification; }
    bool allowsReorderFlag() const { return mAllowsReorder; }
    void setAllowsReorder(bool on) { mAllowsReorder = on; }
    bool allowsReorder() const { return allowsModification() && mAllowsReorder; }
    bool isReadOnlyRootArchive() const;
    // The action of the source list's eject button with the Option key (0: none).
    int32_t altEjectAction() const { return mAltEjectAction; }
    void setAltEjectAction(int32_t action) { mAltEjectAction = action; }
    Ref<NSString> altEjectPath() const { return mAltEjectPath; }
    void setAltEjectPath(const Ref<NSString> &path);
    bool isAltEjectable() const { return false; }
    void altEject() {}
    bool droppedAlbumsBecomeChildren() const { return mDroppedAlbumsBecomeChildren; }
    void setDroppedAlbumsBecomeChildren(bool on) { mDroppedAlbumsBecomeChildren = on; }
    bool isObscured() const { return mObscured; }
    void setObscured(bool on) { mObscured = on; }
    bool multiSelectAlbum() const { return mMultiSelectAlbum; }
    void setMultiSelectAlbum(bool on) { mMultiSelectAlbum = on; }
    float rowHeight() const { return mRowHeight; }
    void setRowHeight(float height) { mRowHeight = height; }
    int32_t animateState() const { return mAnimateState; }
    void setAnimateState(int32_t state) { mAnimateState = state; }
    bool hasBeenSanityChecked() const { return mHasBeenSanityChecked; }
    void setHasBeenSanityChecked(bool on) { mHasBeenSanityChecked = on; }
    // Subgroups are not used here: always nil, and setting one changes nothing.
    virtual id subgroup() const { return nullptr; }
    virtual void setSubgroup(const id &) {}
    // In the group and, with a subgroup, in that subgroup too.
    virtual bool isInGroup(uint64_t group, const Ref<NSString> &subgroup) const { return isInGroup(group); }
    // Hooks of the views; the base album does nothing.
    virtual void albumWillBeSelected() {}
    virtual void albumDeselected() {}
    virtual void photoViewerLoadHook() {}
    // An album shown by a web address ejects as that (nothing happens here).
    virtual bool isEjectable() const;
    // An album that shows its photos whether they are hidden or not.
    virtual bool ignoresPhotoVisibility() const { return false; }
    virtual bool isEnabled() const { return true; }
    virtual bool isSelectable() const { return true; }
    // The represented album, or the album itself; setting it stores its key for loading.
    Album *representedAlbum() override { return mRepresentedAlbum ? mRepresentedAlbum.get() : this; }
    void setRepresentedAlbumAndKey(const Ref<Album> &album);
    // A parent read from the database: stored and told, nothing else.
    void _setParentDuringSqInit(Album *parent);
    // Year headers: closed dates are stored as NO under "%04i%02i%02i"; open is the default.
    virtual bool isYearOpen(int32_t year, int32_t month, int32_t day) const;
    virtual void setYear(int32_t year, int32_t month, int32_t day, bool open);
    // The image name of the source-list icon (a derived kind's large album icon is its small one).
    Ref<NSString> iconNameUsingLargeAppearance(bool large) const;
    // That image (nil without a name or an image of that name).
    Ref<NSImage> iconUsingLargeAppearance(bool large) const;
    // ---- Old books, marks and the scripting id (AlbumFlags.cpp)
    // The book record an album of an older library carries (it becomes the book's parent).
    void setOldBook(const Ref<Book> &book);
    Ref<Book> oldBook() const { return mOldBook; }
    bool hasOldBook() const { return mOldBook != nullptr; }
    Ref<NSString> oldBookDesignName() const;
    // A counter of marks that never goes below 0.
    void mark();
    void unMark();
    uint32_t markValue() const { return mMarkValue; }
    // The library's key in the high word, the album's in the low word.
    uint64_t uniqueID() const;
    // The message category of albums ("AlbumMessageCategory"), registered once.
    static NSInteger messageCategory();

    // Further payload keys of the progress messages (task 1 of the album
    // category: an update sent to an album, and the summary it broadcasts);
    // the value and wanted keys, which producers in other subsystems send
    // too, are those of the model's album interface.
    static constexpr NSStringConstant kAlbumProgressCancelableKey{"kAlbumProgressCancelableKey"};  // bool
    static constexpr NSStringConstant kAlbumProgressCanceledKey{"kAlbumProgressCanceledKey"};      // bool
    static constexpr NSStringConstant kAlbumTargetKey{"kAlbumTargetKey"};                          // the album
    static constexpr NSInteger kAlbumProgressUpdateTask = 1;
    static constexpr NSInteger kAlbumProgressCanceledTask = 2;
    // ---- Progress in the album's source-list row (AlbumProgress.cpp). Producers
    // on any thread send task-1 messages to the album; everything here runs
    // on the main thread.
    bool wantsProgress() const { return mWantsProgress; }
    NSProgressIndicator *progressIndicator() const { return mProgressIndicator.get(); }
    float progressValue() const { return mProgressValue; }
    // The time-remaining text (nil until an estimate exists).
    Ref<NSString> progressTimeRemaining() const { return mTimeRemainingText; }
    // The class the row drawing code makes the indicator of (the application host's).
    Class progressIndicatorClass() const;
    // The indicator of the row; a cancelable album gives it a stop button (wanted NO).
    void setProgressIndicator(const Ref<NSProgressIndicator> &indicator);
    // Shows the value (negative: indeterminate); answers whether the indicator changed.
    bool setProgressValue(double value);
    // Task 1: value, wanted and cancelable; a change is broadcast as a summary.
    void _updateProgressMsg(const Ref<DVMessage> &message);
    // Task 2: the stop button; the album hides its indicator and passes the cancel on.
    virtual void albumProgressCanceled(const Ref<DVMessage> &message);
    // The time-remaining estimate from the progress values (0 to 1) and their times.
    void startProgressStatistics();
    void stopProgressStatistics();
    void markProgressStatistics(double progress);
    // The faces a smart album's people condition of the named persons asks for.
    Ref<KeyMgr> extractFaceKeysFromAlbum() const;
    // Debugging texts.
    Ref<NSString> description() const override;
    Ref<NSString> listDescription();
    // The localized type name (string table "Album"); empty without a manager or rule.
    Ref<NSString> albumType() const;
    // The visible photos' files, each rounded up to whole blocks, plus a block per photo (0 for block size 0).
    uint64_t albumSize(uint64_t blockSize);
    Ref<NSString> detailViewTitle() const { return mDetailViewTitle; }
    void setDetailViewTitle(const Ref<NSString> &title) { mDetailViewTitle = title; }
    // The settings of another album (name, group, persistence, visibility,
    // order, sort order, slideshow settings); no key, UID, children or photos.
    virtual void initWithAlbum(const Album &other);
    // A new album made from this one: the kind's own copy, or a plain album
    // for a static copy of a smart album (new UID, the photos frozen).
    Ref<Album> makeCopyWithDB(bool attach, bool staticCopy) const;
    // Keys for the album and everything below it, parents first.
    void _recursivelyAssignKeysForUseInDB(ImageDB *db);
    // The album with its visible photos, for the pasteboard.
    Ref<NSDictionary> pasteboardRepresentation();

    // ---- Scripting (AlbumScripting.cpp). The commands take what the script
    // layer evaluated (objects, error number, arguments); they act through
    // the front library window of the application host.
    Ref<NSArray> aeChildren();
    Album *aeParent() const { return mParentX; }
    Ref<NSArray> aeVisibleImageRecs() { return aeVisiblePhotos(); }
    // The keyword texts of the visible photos, each text once, in order of first use.
    Ref<NSArray> aeKeywords();
    // Four-character script type: 'albm' for a plain album, 'aluk' for a kind without its own.
    virtual uint32_t aeAlbumType() const;
    virtual Ref<NSString> aeAlbumURL() const { return ""_ns; }
    // No script class description names albums by id here: no specifier.
    id objectSpecifier() const { return nullptr; }
    // Selects the album, and the photos when the objects are photo proxies; answers the objects.
    id handleSelectScriptCommand(const id &objects, int32_t evaluationErrorNumber);
    // Ordinary, smart, book, slideshow, event albums and folders are removed; others beep.
    void handleRemoveScriptCommand();
    // The duplicate (it becomes the current album), or nil with a beep.
    Ref<Album> handleDuplicateScriptCommand();
    // "FromContainer" (paths or one path) is imported into the album; "ForceCopy" YES unless a NO number.
    void handleImportScriptCommand(const Ref<NSDictionary> &arguments);

protected:
    void notifyChangedFields(uint64_t bits, Key photo = 0);
    // Hook of the kinds: the fields an end of changes has just sent.
    virtual void noteChangedFields(uint64_t) {}
    void listenToLibrary(ImageDB *db);
    static void AlbumDBMessageHandler(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3,
                                void *album);
    // A message of the library (photo, event, stack and keyword changes, 'done').
    virtual void _handleDBMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3);
    void readCoderForm(NSCoder &coder, NSInteger version);
    // A new album takes the flag, then (in a write transaction of the library) its key and the library.
    void attachNew(ImageDB *db, Key key, bool persistent);
    // The facts of the photos of the library (null photos give key 0, not visible).
    virtual std::vector<AlbumPhotoFacts> photoFacts(const std::vector<Key> &keys) const;
    // A stable sort of keys by the photos of the library.
    virtual std::vector<Key> sortKeys(const std::vector<Key> &keys, int32_t order, int32_t direction,
                                      int32_t honorRolls) const;
    // The stored order becomes the given keys (join rows rewritten when
    // attached); a change of photos is announced to the parent and the library.
    void _installPhotos(const std::vector<Key> &keys);
    void appendJoinRows();
    // The stored list as the join rows take it: each photo of the library once, first place kept.
    void keepLinkablePhotos();
    bool allowsManualMoves() const;
    bool writesJoinRows() const;
    std::vector<Key> visibleOfKind(int32_t mode, bool movies);
    void _clearSortedCache() {
        mVisibleCache.clear();
        mVisibleKindCache.clear();
    }

    SqAlbum *mSqAlbum = nullptr;
    ImageDB *mDB = nullptr;
    Key mKey = 0;
    Ref<KeyMgr> mKeysX;
    std::vector<Ref<Album>> mChildren;
    Album *mParentX = nullptr;
    bool mPersistent = true;
    bool mWasShowingChildrenWhenArchived = false;
    int32_t mOriginalSortOrder = 0;
    bool mIsModified = false;
    bool mIsRemovable = true;
    bool mIsPendingRemoval = false;
    bool mArchiveBigEndian = false;
    uint64_t mChangedFields = 0;
    Ref<Album> mRepresentedAlbum;
    Ref<NSString> mFileName;
    int32_t mEjectAction = 0;
    Ref<NSString> mEjectPath;
    bool mAllowsModification = true;
    bool mReleasing = false;
    uint32_t mAcceptsInternalDrop = 1, mAcceptsExternalDrop = 1, mAcceptsAlbumDrop = 16;
    id mEventHiddenObserver;  // the token of "ShowHiddenForEventChangedNotification"
    MessageSender mMessageSender{};
    MessageReceiver mMessageReceiver{};
    // Hears the children: their changes go on through this album's sender.
    MessageReceiver mChildMessageReceiver{};
    std::vector<Key> mChangedPhotos;
    bool mContentsChanged = false;
    // 0: no valid sorted list; 1: mSortedPhotos valid; 2: re-sort pending (a manual album uses its stored order).
    int32_t mIsSorted = 2;
    std::vector<Key> mSortedPhotos;
    // By "shows user-hidden" and "hides already imported": either switch may
    // change while the list is kept.
    std::map<std::pair<bool, bool>, std::vector<Key>> mVisibleCache;
    // The still photos (false) or movies (true) of a kept visible list, by its switches.
    std::map<std::pair<std::pair<bool, bool>, bool>, std::vector<Key>> mVisibleKindCache;
    // Tree, names and copies.
    std::optional<std::vector<Ref<Album>>> mVisibleChildrenCache;
    bool mVisibleIfNoChildren = true;
    bool mNameSort = false;
    bool mDeepsDeleteHACKFlag = false;
    Ref<NSString> mCachedNameWithCount;
    int32_t mCachedNameWithCountCount = 0;
    int32_t mPreviousVisibleCount = -1;
    Ref<NSString> mDetailViewTitle;
    bool mShowsChildren = false, mShowRolls = false, mShowDates = false;
    bool mIsShared = false, mIsMaskable = false, mIsMasked = false, mIgnoresRolls = false, mShowInContext = false;
    bool mAllowsReorder = true, mDroppedAlbumsBecomeChildren = true, mObscured = false, mMultiSelectAlbum = false;
    bool mHasBeenSanityChecked = false;
    int32_t mAltEjectAction = 0, mAnimateState = 1;
    float mRowHeight = 0.0001f;
    Ref<NSString> mAltEjectPath;
    Ref<Book> mOldBook;
    uint32_t mMarkValue = 0;
    Key mFirstVisibleKey = 0;
    // Progress in the row and its time-remaining estimate.
    bool mWantsProgress = false;
    bool mProgressIsCancelable = false;
    Ref<NSProgressIndicator> mProgressIndicator;
    float mProgressValue = 0;
    bool mProgressStatistics = false;
    Ref<NSDate> mUpgradeStartTime;
    Ref<NSDate> mLastUpdateTime;
    double mLastTimeRemaining = 0;
    std::deque<float> mLastNUpgradedPercent;     // oldest first
    std::deque<Ref<NSDate>> mLastNUpgradedTime;  // the times of the same samples
    Ref<NSString> mTimeRemainingText;

private:
    void broadcastProgressSummary(const Ref<DVMessage> &update, bool wantedChanged);
    // Starts or stops hearing a child's messages.
    void listenToChild(Album *child, bool listen);
    // The children stop being heard and forget this album as their parent.
    void detachChildren();
};

// The closed event or stack keys of old archives: 4-byte words in the byte
// order of the archive that held them, added to a copy of `current`. A
// partial word at the end is ignored; an empty result is nil.
Ref<NSIndexSet> AlbumClosedKeysFromData(const Ref<NSData> &data, bool bigEndian, const Ref<NSIndexSet> &current);
// The inverse: words in ascending key order, little-endian.
Ref<NSData> AlbumClosedKeysData(const Ref<NSIndexSet> &keys);

// A smart album: conditions, match all or any, and its own SqFilterAlbum row.
class FilterAlbum : public Album {
    KR_DECLARE_CLASS(FilterAlbum, Album)
public:
    FilterAlbum();
    ~FilterAlbum() override;
    uint64_t defaultGroup() const override { return kSmartGroup; }
    // 'lstR' for the last-import album, 'lstM' for the last-months album, else 'smrt'.
    uint32_t aeAlbumType() const override;
    bool computesPhotos() const override { return true; }
    // Computed when read while out of date (without live filtering the pass waits for this).
    std::vector<Key> photoKeys() const override;
    bool photosAreComputed() const override { return !mNeedsToFilter; }

    Ref<NSArray> filters() const { return mFilters; }
    NSUInteger filterCount() const { return mFilters ? mFilters->count() : 0; }
    Ref<Filter> filterAtIndex(NSUInteger index) const;
    void addFilter(const Ref<Filter> &filter);
    // The conditions appended in order, as addFilter does one by one, the
    // list archived into the album's row once at the end.
    void addFilters(const std::vector<Ref<Filter>> &filters);
    void releaseFilters(bool recreate);
    // The conditions split by location, people and other kinds, made when
    // missing and kept until the conditions change (null without conditions).
    void _ensureFilterSubsets();
    void _clearFilterSubsets() { mFilterSubsets.reset(); }
    const FilterSet *filterSubsets() const { return mFilterSubsets.get(); }
    // The conditions, archived in order, into the album's own row.
    void _writeFilterArrayToSqDB();
    // One condition appended with what follows from it, the row not written
    // (false for none).
    bool _appendFilter(const Ref<Filter> &filter);
    bool matchAllFilters() const;
    void setMatchAllFilters(bool all);
    Ref<NSString> coreName() const;
    void setCoreName(const Ref<NSString> &name);
    SqFilterAlbum *sqFilterAlbum() const { return mSqFilterAlbum; }
    // Runs the conditions over the base photos (the library's when unset)
    // and installs the photos they take; false (photos unchanged, still out
    // of date) without conditions or library, or when canceled.
    bool filterPhotos(AlbumMgr &mgr);
    // The photos the conditions are applied to (nullopt: the library's).
    const std::optional<std::vector<Key>> &basePhotos() const { return mBasePhotos; }
    void setBasePhotos(std::optional<std::vector<Key>> keys);
    // A photo that leaves the album leaves its base photos too.
    bool removePhoto(Key key) override;
    bool keepRollsTogether() const;
    void setKeepRollsTogether(bool keep);

    // ---- Editing the conditions (SmartAlbumEditing.cpp)
    // The n-th condition (from 0) of the type, nil for none.
    Ref<Filter> filterOfType(int32_t type, int32_t n) const;
    // Copies of the conditions replace the album's (announced, stored, observed again).
    void setFilters(const Ref<NSArray> &filters);
    // The condition at the index takes the other's settings (nothing out of
    // range); an album without conditions takes the condition itself.
    void replaceFilterAtIndex(NSUInteger index, const Ref<Filter> &filter);
    // A condition asks for hidden photos: the window shows them.
    bool needsHiddenPhotosVisible() const;
    bool acceptsAdditionalPersonFilter() const;
    bool acceptsAdditionalPlaceFilter() const;
    bool activeFilterBar() const override;
    void setActiveFilterBar(bool active);
    void initWithAlbum(const Album &other) override;
    bool showsEventsByItsKind() const;
    // nil or empty is ignored; else the core name, then the album's name.
    void setName(const Ref<NSString> &name) override;
    // Year headers of the represented album (when it has one) instead of its own.
    bool useRepresentedAlbumYearHeaderState() const { return mUseRepresentedAlbumYearHeaderState; }
    void setUseRepresentedAlbumYearHeaderState(bool on) { mUseRepresentedAlbumYearHeaderState = on; }
    bool isYearOpen(int32_t year, int32_t month, int32_t day) const override;
    void setYear(int32_t year, int32_t month, int32_t day, bool open) override;

    // ---- Refiltering (SmartAlbumRefiltering.cpp)
    // The manager whose library and albums the conditions use (not owned; the
    // document's when unset).
    void setAlbumMgr(AlbumMgr *mgr) { mAlbumMgr = mgr; }
    AlbumMgr *albumMgr() const;
    bool liveFilteringEnabled() const { return mLiveFilteringEnabled; }
    // A notification (nil: an explicit call) asks for a new pass; those of smart albums are ignored.
    void scheduleRefiltering(NSNotification *notification);
    // Marks the photos out of date (once) and, with live filtering, starts the 1-second timer.
    void _doFilterScheduling();
    void _forceFilterScheduling();
    void _filterPhotos();
    void cancelFiltering() { mFilteringCanceled = true; }
    void _didEndFiltering() { mFilteringCanceled = false; }
    void _enableLiveFiltering();
    // The application has finished launching: what the conditions watch is gathered again.
    void _appFinishedLaunching(NSNotification *notification);
    // Gathers what the conditions watch: the change masks, the albums they
    // name, the manager; after launch it connects the receivers and schedules a pass.
    void reobserveAllNotifications();
    // Names observed with scheduleRefiltering (nothing for an empty list).
    void observeNotifications(const std::vector<Ref<NSString>> &names);
    void observeAlbums(const std::vector<Album *> &albums, bool observeRolls);
    void _handleDBMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3) override;
    void _handleAlbumMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3);
    void _handleAlbumMgrMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3);
    void _handleDoneWithChanges();
    void _faceDataChanged();
    uint64_t photoInfoChangeMask() const { return mPhotoInfoChangeMask; }
    uint64_t albumChangeMask() const { return mAlbumChangeMask; }
    uint64_t albumMgrChangeMask() const { return mAlbumMgrChangeMask; }
    bool isRefilterTimerPending() const { return mRefilterTimer != nullptr; }
    void prepareForRelease() override;

    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override;
    bool addToSqDB(SqDB *db) override;
    void loadFromSqDB(SqAlbum *record) override;
    void removeFromSqDB() override;

private:
    void setUpRefiltering();
    // The empty-event album is named after the library's last empty event.
    void nameAfterLastEmptyEvent();
    // Every notification (both lists below) is no longer observed.
    void stopObserving();
    static void removeObservers(std::vector<id> &tokens);
    void runOnMainThread(const std::function<void()> &work);
    SqFilterAlbum *mSqFilterAlbum = nullptr;
    Ref<NSMutableArray> mFilters;
    std::shared_ptr<FilterSet> mFilterSubsets;  // a pass keeps its own hold
    AlbumMgr *mAlbumMgr = nullptr;
    std::optional<std::vector<Key>> mBasePhotos;
    bool mLiveFilteringEnabled = false;
    std::atomic<bool> mNeedsToFilter{true};
    std::atomic<bool> mFilteringCanceled{false};
    bool mInFilterPass = false;
    Ref<NSTimer> mRefilterTimer;
    uint64_t mPhotoInfoChangeMask = 0, mAlbumChangeMask = 0, mAlbumMgrChangeMask = 0;
    MessageReceiver mAlbumMessageReceiver{}, mAlbumMgrMessageReceiver{};
    std::vector<Album *> mObservedAlbums;  // whose senders mAlbumMessageReceiver is connected to
    MessageSender *mLinkedMgrSender = nullptr;
    bool mListenToRolls = false, mObserveLastImport = false;
    std::vector<id> mObservers;          // tokens of the notifications named by observeNotifications
    std::vector<id> mInterestObservers;  // tokens of reobserveAllNotifications' own (launch, live filtering)
    bool mUseRepresentedAlbumYearHeaderState = false;
};

// The album kinds: each a class of its own (the class name is stored in the
// album row and chooses the class when loading) with its default group.
#define KR_ALBUM_KIND(NAME, BASE, GROUP)                                      \
    class NAME : public BASE {                                                \
        KR_DECLARE_CLASS(NAME, BASE)                                          \
    public:                                                                   \
        NAME() = default;                                                     \
        uint64_t defaultGroup() const override { return GROUP; }              \
    };

// The library album: every visible photo of the library, in the library's order.
class ArchiveAlbum : public Album {
    KR_DECLARE_CLASS(ArchiveAlbum, Album)
public:
    ArchiveAlbum();
    uint64_t defaultGroup() const override { return kArchiveAlbumGroup; }
    uint32_t aeAlbumType() const override { return FourCC("aral"); }
    bool computesPhotos() const override { return true; }
    std::vector<Key> photoKeys() const override;
    // The year albums' masked flags read from an older library (name -> bool), nil when absent.
    Ref<NSDictionary> maskedYears() const;
    bool isEjectable() const override { return ejectAction() == 1 || ejectAction() == 2; }
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    // Rebuilds the stored list from the album's own library: every photo
    // that belongs to an event, in the library's order, then sorts it by
    // date within events. The argument is not used.
    void recreateFromDB(ImageDB *db);
    // The album to show for the library while year albums are masked: this
    // system makes no year albums, so none is ever masked and it is the
    // library album itself.
    Album *adjustForMaskedYears() { return this; }
};

// The print project of a book album, as the album sees it: the book folder
// makes the projects (through BookProjectFactory) and answers these.
class BookProject : public NSObject {
    KR_DECLARE_CLASS(BookProject, NSObject)
public:
    // The keys of the photos placed on its pages, once per placement.
    virtual std::vector<Key> placedPhotoKeys() { return {}; }
    // Its dictionary form (what the album stores as its project).
    virtual void encodeWithDictionary(const Ref<NSMutableDictionary> &, bool /*forArchive*/) {}
    Ref<NSDictionary> encodeForArchive();
    // The theme bundle's path of its encoding ("Template" -> "ThemeName"); nil without one.
    Ref<NSString> themePath();
    virtual void unloadCachedObjects() {}
    virtual void clearModified() {}
    // The album that owns the project (not retained).
    virtual void setAlbum(BookAlbum *) {}
    // Every page re-centres (with the flag, resets) the maps the user did not alter.
    virtual void recenterMapElements(bool) {}
    // Holes showing the photo drop their drawing; with refill a photo whose size changed goes in afresh.
    virtual void clearCacheForPageElementsWithPhoto(KRPhotoInfo *, bool /*refill*/) {}
    // Holes showing the photo are emptied.
    virtual void createHolesForPageElementsWithPhoto(KRPhotoInfo *) {}
    // A book of an older library generation moves onto its current theme
    // (covers, flaps and the back cover remade); false when there is no theme to move to.
    virtual bool upgradeFromPre7Library() { return false; }
    // What the library window sets on a project it has just made: whether
    // changes are announced, whether added photos flow into the pages, and
    // whether the editor shows its placard while no photo waits to be placed.
    virtual void setNotificationActive(bool) {}
    virtual void setShouldAutoflow(bool) {}
    virtual void setAlwaysShowPlacard(bool) {}
};

// Makes the print projects the book albums hold (the book folder installs it;
// empty, a book album has no project and its stored data stays as read).
class BookProjectFactory : public KRServiceSlot<BookProjectFactory> {
public:
    virtual ~BookProjectFactory() = default;
    // The project of the stored dictionary, on the album's library; nil when it cannot be read.
    virtual Ref<BookProject> projectFromDictionary(const Ref<NSDictionary> &, BookAlbum *) { return nullptr; }
    // The album's old-format book converted onto the theme that replaced its
    // design and given to the album; nil when the album holds no old book.
    virtual Ref<BookProject> projectFromOldBook(BookAlbum *) { return nullptr; }
};

// The album of a print project (book, calendar, card, slideshow or cut-sheet
// product): the photos the project may use, and the project's own row.
class BookAlbum : public Album {
    KR_DECLARE_CLASS(BookAlbum, Album)
public:
    BookAlbum();
    ~BookAlbum() override;
    uint64_t defaultGroup() const override { return kBookGroup; }
    uint32_t aeAlbumType() const override { return FourCC("book"); }
    bool allowsMovies() const override { return false; }
    bool reducedSlideshowOptions() const override { return true; }
    SqBookAlbum *sqBookAlbum() const { return mSqBookAlbum; }
    // The project, loaded from the stored data on first use (the cached page
    // thumbnails put in while it reads); nil without stored data.
    BookProject *book();
    BookProject *bookIfLoaded() const { return mBook.get(); }
    // Takes the project (retained) and marks the album modified when it is another one.
    void setBook(BookProject *book);
    // Stores the loaded project's encoding when its theme file is there (the cache file refreshed first).
    void saveBookToDatabase();
    // A file exists at the theme path of the project's encoding.
    bool hasValidTheme();
    // A book product of an older library generation (version not 1) moves onto
    // its current theme, becomes version 1 and carries upgrade message 1.
    void upgradePre7Book();
    // An album read from an older library with an old-format book and no
    // project gets the book converted onto its current theme, the old pages'
    // texts kept; the project is stored as current (version 1).
    void convertOldBook();
    // A library loaded from generation 101 or 102 tells its books they were upgraded (message 2).
    void setDB(ImageDB *db) override;

    int32_t productType() const;
    // Writes the product type and the icons of that product.
    void setProductType(int32_t type);
    bool isBookProduct() const { return productType() == 0; }
    bool isCalendarProduct() const { return productType() == 1; }
    bool isCardProduct() const { return productType() == 2; }
    bool isSlideshowProduct() const { return productType() == 3; }
    bool isCutSheetProduct() const { return productType() == 4; }
    int32_t version() const;
    void setVersion(int32_t version);
    bool onePhotoPerPage() const;
    void setOnePhotoPerPage(bool on);
    bool photosAdded() const;
    void setPhotosAdded(bool added);
    void setIsBeingUpgraded(bool upgrading) { mIsBeingUpgraded = upgrading; }
    Ref<NSDictionary> legacyBookInfo() const { return mLegacyBookInfo; }
    void setLegacyBookInfo(const Ref<NSDictionary> &info) {
        if (info) mLegacyBookInfo = info;
    }
    Ref<NSString> cacheFileName() const;
    void setCacheFileName(const Ref<NSString> &name);
    // A plain single file name: not empty, ".", ".." or longer than 255
    // bytes, without "/" or NUL. Any other cache name is never used.
    static bool isSafeCacheFileName(const Ref<NSString> &name);
    // The first library version whose book projects need no upgrade.
    static constexpr int32_t kFirstVersion7Library = 101;
    // The project dictionary of an older archive as it is stored (marked for
    // upgrading when it comes from a library older than version 101).
    static Ref<NSDictionary> projectAsRead(const Ref<NSDictionary> &project);
    // The project dictionary (unarchived from the row), nil when none is stored.
    Ref<NSDictionary> bookData() const;
    void setBookData(const Ref<NSDictionary> &data);
    // Pending upgrade messages (bits 1 and 2).
    void addUpgradeMessage(uint32_t bits);
    void removeUpgradeMessage(uint32_t bits);
    bool hasUpgradeMessage(uint32_t bits) const;

    // Photos: movies are refused; a book album with photos switches to manual order.
    void add(KRPhotoInfo *photo) override;
    bool addUnique(KRPhotoInfo *photo);
    std::vector<Key> addUniqueWithArray(const std::vector<Key> &keys, bool returnResults) override;
    bool addPhoto(Key key, bool unique) override;
    // A photo that leaves the album leaves holes where the project placed it.
    bool removePhoto(Key key) override;
    void setKey(uint32_t key) override;
    void clearModified() override;
    void _handleDBMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3) override;

    // ---- Page thumbnail cache (BookAlbumProject.cpp): a file in the
    // library's "Caches" folder holding each page's thumbnail, kept out of
    // the stored project.
    // The pages' "ThumbnailData" taken out of the project (empty data for a page without).
    static Ref<NSArray> extractThumbnails(const Ref<NSMutableDictionary> &project);
    // The cached thumbnails put back into the pages, when the cache matches the project.
    void injectThumbnails(const Ref<NSMutableDictionary> &project) const;
    static void deinjectThumbnails(const Ref<NSMutableDictionary> &project);
    // The cache file's path; an album without a cache file name gets a new one first.
    Ref<NSString> makeCachePath();
    // Writes {"CacheVersion": "1", "CacheData": thumbnails} over the cache file; false on failure.
    bool writeThumbnailCache(const Ref<NSArray> &thumbnails);
    // The cache file goes with the album.
    void willBeRemoved() override;

    // ---- Placed photos: how often each photo is placed on the pages.
    const std::map<Key, int32_t> &placedPhotos();
    void addPhotoToPlacedList(KRPhotoInfo *photo);
    void removePhotoFromPlacedList(KRPhotoInfo *photo);
    void removePhotosFromPlacedList(const std::vector<KRPhotoInfo *> &photos);
    void clearPlacedPhotoCache() { mPlacedPhotos.reset(); }

    // ---- Idle purge: 60 seconds after the album was left (or photos were
    // added while another album is shown) a loaded project is stored and
    // lets go of its cached objects.
    void albumWillBeSelected() override;
    void albumDeselected() override;
    void _rescheduleBookPurge();
    void _idleBookPurge();
    bool isPurgeScheduled() const { return mPurgeTimer != nullptr; }
    void prepareForRelease() override;

    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    // A copy of another book album stores that album's project as its own.
    void initWithAlbum(const Album &other) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override;
    bool addToSqDB(SqDB *db) override;
    void loadFromSqDB(SqAlbum *record) override;
    void removeFromSqDB() override;

private:
    bool isCurrentAlbum() const;
    void changePlacedCount(KRPhotoInfo *photo, int32_t delta);
    // The loaded project recentres its maps; the purge waits again unless the album is shown.
    void photosWereAdded();
    // The stored project (or the loaded one's encoding) with the album's key.
    void storeKeyInProject();
    SqBookAlbum *mSqBookAlbum = nullptr;
    Ref<BookProject> mBook;
    Ref<NSDictionary> mLegacyBookInfo;
    bool mIsBeingUpgraded = false;
    std::optional<std::map<Key, int32_t>> mPlacedPhotos;
    Ref<NSTimer> mPurgeTimer;
};

// What the albums manager asks of a device's album (the import subsystem
// makes them): the camera layer's handle of its device.
class DeviceAlbum {
public:
    virtual ~DeviceAlbum() = default;
    virtual id icObject() const = 0;
};

// The album of a disc recorder (an opaque device handle): albums dropped on
// it become its children and it takes their photos, each once.
class DiscAlbum : public Album {
    KR_DECLARE_CLASS(DiscAlbum, Album)
public:
    DiscAlbum() = default;
    static Ref<DiscAlbum> initWithDevice(const id &device);
    uint64_t defaultGroup() const override { return kMountedDiscGroup; }
    id device() const { return mDevice; }
    void setDevice(const id &device) { mDevice = device; }
    Album *acceptAlbumDrop(const std::vector<Ref<Album>> &dropped) override;

private:
    id mDevice;
};
// The base of keyword albums: its photo order is rebuilt whenever a
// library ends an update.
class DynamicAlbum : public Album {
    KR_DECLARE_CLASS(DynamicAlbum, Album)
public:
    DynamicAlbum();
    ~DynamicAlbum() override;
    DynamicAlbum(const DynamicAlbum &) = delete;
    DynamicAlbum &operator=(const DynamicAlbum &) = delete;
    uint64_t defaultGroup() const override { return kSearchResultsGroup; }
    void imageDBChanged(NSNotification *notification);
    bool shouldRebuild() const { return true; }

private:
    id mEndUpdateObserver;
};
KR_ALBUM_KIND(KeywordAlbum, DynamicAlbum, kSearchResultsGroup)

// Per photo, a signed count (or a signed change of counts).
using PhotosCountMap = std::map<Key, int32_t>;
int32_t PhotosCountMapCountForPhoto(const PhotosCountMap &map, Key photo);
// Adds the delta; erases the entry at 0; answers the new count (0 without change for photo 0 or delta 0).
int32_t PhotosCountMapAddPhoto(PhotosCountMap &map, Key photo, int32_t delta);
void PhotosCountMapAddPhotoList(PhotosCountMap &map, const std::vector<Key> &photos, int32_t delta);

// A read transaction of a library for the scope (none without a library).
class AlbumReadTransaction {
public:
    explicit AlbumReadTransaction(ImageDB *db);
    ~AlbumReadTransaction();
    AlbumReadTransaction(const AlbumReadTransaction &) = delete;
    AlbumReadTransaction &operator=(const AlbumReadTransaction &) = delete;

private:
    ImageDB *mDB;
};

// Names, for the scope, the library whose stored albums the album manager
// reads on this thread: albums decoded meanwhile (from an older library's
// album data or album files) belong to it. Scopes nest.
class AlbumLibraryBeingRead {
public:
    explicit AlbumLibraryBeingRead(ImageDB *db);
    ~AlbumLibraryBeingRead();
    AlbumLibraryBeingRead(const AlbumLibraryBeingRead &) = delete;
    AlbumLibraryBeingRead &operator=(const AlbumLibraryBeingRead &) = delete;
    // The library of the innermost scope on this thread, or null.
    static ImageDB *library();

private:
    ImageDB *mPrevious;
};

// A folder: its photos are the union of its children's, kept by counting
// per photo the leaf albums below that hold it. Children whose photos are
// not computed yet (smart albums waiting to be filtered) are remembered and
// brought up to date when the folder's photos are asked for.
class FolderAlbum : public Album {
    KR_DECLARE_CLASS(FolderAlbum, Album)
public:
    FolderAlbum();
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    uint64_t defaultGroup() const override { return kFolderGroup; }
    uint32_t aeAlbumType() const override { return FourCC("fldr"); }
    bool computesPhotos() const override { return true; }
    // The waiting children are brought up to date first.
    std::vector<Key> photoKeys() const override;
    bool hasPhoto(Key key) const override;
    // A folder's photos change only through its children.
    bool removePhoto(Key) override { return false; }
    const PhotosCountMap *photosCountMap() const override { return &mPhotosMap; }
    bool photosAreComputed() const override { return _checkPhotoListSynch(); }
    void addChild(const Ref<Album> &child) override;
    void removeChild(Album *child) override;
    void childChangedPhotos(Album *child, const PhotosCountMap *changes) override;

    // The child's photos are out of date.
    void _photoListOutOfSynch(Album *child);
    // Whether no waiting child is still out of date (asking makes none
    // compute); when none is, a change since the last announcement is
    // announced as the folder refiltered.
    bool _checkPhotoListSynch() const;
    // Asks every waiting child for its photos.
    void _synch() const;

private:
    void announceRefiltered() const;

    PhotosCountMap mPhotosMap;
    std::vector<Key> mPhotoList;
    std::set<Album *> mChildrenNeedingSynch;
    mutable bool mChildChanged = false;
};

// The values smart-album conditions test, read from a photo of the library.
FilterPhotoValues FilterPhotoValuesOfPhoto(KRPhotoInfo *photo, KeywordMgr *keywords,
                                           uint32_t groups = kFilterValuesAll);
// The same into `values`, whose lists keep their storage (for a walk over many photos).
void FilterPhotoValuesFill(FilterPhotoValues &values, KRPhotoInfo *photo, KeywordMgr *keywords, uint32_t groups);

// Makes sure every album class of this library is linked and registered for
// decoding (the kinds of the layers above register themselves).
void AlbumRegisterClasses();

#include "Album/AlbumKinds.h"
