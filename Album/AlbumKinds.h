// The album kinds that older libraries hold beside plain albums and folders:
// event and roll albums, the trash, saved slideshows and the saved print
// project (web publishing's kinds are Publish/Albums'). Each reads its own keys
// of the dictionary form and, where it has one, keeps the row of its kind's
// table under the album's key (added before the album row, removed with it).
#pragma once

#include "Album/Album.h"
#include "Album/AlbumPublishing.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSThread.h"

#include "model/KRImage.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSValue.h"

#include <deque>
#include <memory>
#include <set>
#include <string>

struct SqPrintAlbum;
struct SqPublishedAlbum;
struct SqSlideshowAlbum;
struct SqSubscribedAlbum;
class KRPhotoInfo;
class PasswordItemKeychain;
class AlbumSubscriptionPrompt;
class NSTimer;
class KRRoll;

// A key of the dictionary form of older archives: a number or an archived key object alike.
std::optional<Key> AlbumKeyInDictionary(const Ref<NSDictionary> &dictionary, const char *name);

// The album form of an event of the older library format.
class RollAlbum : public Album {
    KR_DECLARE_CLASS(RollAlbum, Album)
public:
    RollAlbum();
    static Ref<RollAlbum> initWithDB(ImageDB *db, Key key, bool persistent, uint32_t rollID);
    uint64_t defaultGroup() const override { return kRollGroup; }
    bool isVisible() const override { return false; }
    uint32_t rollID() const { return mRollID; }
    // A caption the user gave the roll photo becomes the album's name; else
    // the photo takes the new default name.
    void setRollID(uint32_t rollID);
    uint32_t keyPhotoID() const { return mKeyPhotoID; }
    void setKeyPhotoID(uint32_t key) { mKeyPhotoID = key; }
    // The localized "RollName" filled with the roll number.
    Ref<NSString> rollName() const;
    // The stored name, else the roll name; the roll name itself is stored empty.
    Ref<NSString> name() const override;
    void setName(const Ref<NSString> &name) override;
    // The photo standing for the roll (the one with the album's key), made when missing.
    KRPhotoInfo *photoInfo();
    // The stored key photo while visible and held, else the first visible photo (remembered).
    KRPhotoInfo *keyPhotoInfo();
    bool isCollapsed() const;
    void setCollapsed(bool collapsed);
    NSComparisonResult rollIDCompare(const RollAlbum &other) const;

    void initWithCoder(NSCoder &coder) override;
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override;

private:
    KRPhotoInfo *rollPhoto() const;
    uint32_t mRollID = 0;
    uint32_t mKeyPhotoID = 0;
};

// A smart album standing for one event: name and comment are the event's.
class EventAlbum : public FilterAlbum {
    KR_DECLARE_CLASS(EventAlbum, FilterAlbum)
public:
    EventAlbum();
    uint64_t defaultGroup() const override { return kEventGroup; }
    // The event's key (0 for none).
    Key rollID() const { return mRollID; }
    void setRollID(Key key) { mRollID = key; }
    // Out of date photos are brought up to date first.
    bool photosAreComputed() const override;
    Ref<NSString> name() const override;
    // Empty or nil names and comments are ignored; else the event takes them too.
    void setName(const Ref<NSString> &name) override;
    Ref<NSString> comments() const override;
    void setComments(const Ref<NSString> &comments) override;
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override;
    // The smart-album row has no place for the event, so in the library
    // database the album keeps it among its conditions: entering the database
    // without a condition naming a single event, it gains one for its event;
    // loaded, it takes the event that the first such condition names.
    bool addToSqDB(SqDB *db) override;
    void loadFromSqDB(SqAlbum *record) override;

protected:
    KRRoll *event() const;
    Key mRollID = 0;
};

// One of the five recent-events albums (the manager sets group and event).
class RecentAlbum : public EventAlbum {
    KR_DECLARE_CLASS(RecentAlbum, EventAlbum)
public:
    RecentAlbum();
    uint64_t defaultGroup() const override { return kRecentGroup; }
    bool photosAreComputed() const override { return FilterAlbum::photosAreComputed(); }
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override { FilterAlbum::initWithDictionary(dictionary); }
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override {
        FilterAlbum::encodeWithDictionary(dictionary);
    }
};

// A smart album with a stored switch for following the latest event.
class LatestEventAlbum : public FilterAlbum {
    KR_DECLARE_CLASS(LatestEventAlbum, FilterAlbum)
public:
    LatestEventAlbum();
    uint64_t defaultGroup() const override { return kPredefinedGroup; }
    bool updateEnabled() const;
    // Announces field 0x80000000 and tells the library when the stored value changed.
    void setUpdateEnabled(bool enabled);
    void eject() override;
    bool isEjectable() const override { return false; }
    // The follow switch's image (nil unless the eject action is 6), whatever the highlight.
    Ref<NSString> ejectIconName() const;
    Ref<NSImage> ejectIcon(bool highlighted) const override;
    Ref<NSImage> ejectClickedIcon(bool highlighted) const override;
    Ref<NSImage> ejectHighlightedIcon(bool highlighted) const override;
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override;
};

// The library's trash: putting a photo in hides it everywhere else.
class TrashAlbum : public Album {
    KR_DECLARE_CLASS(TrashAlbum, Album)
public:
    enum State : int32_t { kComputed = 0, kEmpty = 1, kFull = 2, kEjectDisc = 3, kUnmountLibrary = 4 };
    TrashAlbum();
    uint64_t defaultGroup() const override { return kTrashGroup; }
    uint32_t aeAlbumType() const override { return FourCC("tral"); }
    int32_t trashState() const { return mTrashState; }
    // State 0 computes empty or full from the contents; states 1-4 set icons and name.
    void setTrashState(int32_t state);
    bool isEmptyingTrash() const { return mIsEmptying; }
    void setEmptyingTrash(bool emptying) { mIsEmptying = emptying; }
    // The trash shows every photo it holds, hidden or not, in its sorted order.
    int32_t visibleCount(int32_t mode = 0) override { return count(); }
    Key visiblePhotoAtIndex(int32_t index, int32_t mode = 0) override;
    // -1 for key 0 and for a photo the trash does not hold.
    int32_t visibleIndexOfPhoto(Key key, int32_t mode = 0) override;
    // Every photo of the trash, in stored order.
    Ref<NSArray> aeVisiblePhotos() override;
    bool ignoresPhotoVisibility() const override { return true; }
    std::vector<Key> unsortedVisibleRecs() { return unsortedVisiblePhotoKeys(); }
    std::vector<Key> invisibleImageRecs() { return hiddenOrDeletedPhotoKeys(); }
    bool addPhoto(Key key, bool unique) override;
    bool removePhoto(Key key) override;
    bool doneWithChanges(bool send) override;
    Album *acceptAlbumDrop(const std::vector<Ref<Album>> &dropped) override;

private:
    void tellRecentAlbums();
    int32_t mTrashState = 0;
    bool mIsEmptying = false;
};

// A saved slideshow: its stored slideshow dictionary in the slideshow table.
class SlideshowAlbum : public Album {
    KR_DECLARE_CLASS(SlideshowAlbum, Album)
public:
    SlideshowAlbum();
    ~SlideshowAlbum() override;
    uint64_t defaultGroup() const override { return kSlideshowGroup; }
    uint32_t aeAlbumType() const override { return FourCC("slds"); }
    SqSlideshowAlbum *sqSlideshowAlbum() const { return mSqSlideshowAlbum; }
    // The live show's dictionary, else a copy of the stored one (an empty
    // one when none is stored).
    Ref<NSMutableDictionary> slideshowDict() const;
    void setSlideshowDict(const Ref<NSDictionary> &dictionary);
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override;
    bool addToSqDB(SqDB *db) override;
    void loadFromSqDB(SqAlbum *record) override;
    void removeFromSqDB() override;
    void prepareForRelease() override;
    // A copy of another saved slideshow keeps its show and attributes.
    void initWithAlbum(const Album &other) override;
    // The fixed answers of a saved slideshow; the song is the first of the
    // show's songs ("" without one).
    int32_t secondsPerSlide() const override { return 3; }
    int32_t slideShowTransitionDirection() const override { return 1; }
    float slideShowTransitionSpeed() const override { return 1.0f; }
    Ref<NSString> slideshowSongPath() const override;
    bool allowsMovies() const override { return true; }
    // A face-data message of the face detector (task 1), on the main thread:
    // the show's live document hears of this library's member photos; none
    // is made for it.
    void _faceDataChanged(const Ref<DVMessage> &message);

    // -- The themed show, made by the slideshow engine from the stored
    // dictionary when first needed (nil without one).
    id slideshow();
    // Made only to convert a stored show of the older form ("Slides").
    id _slideshowIfConverting();
    void setSlideshow(const id &slideshow);
    void newSlideshow();
    void saveSlideshowToDatabase();
    bool photosRemoved() const { return _photosRemoved; }
    // The show's photo order, and that order given to the album.
    std::vector<Key> slideshowPhotoList();
    void forceSlideshowOrderOnAlbum();

    // Photo changes reach the show.
    void add(KRPhotoInfo *photo) override;
    bool addUnique(KRPhotoInfo *photo);
    void addWithArray(const std::vector<Key> &keys) override;
    std::vector<Key> addUniqueWithArray(const std::vector<Key> &keys, bool returnResults) override;
    void remove(KRPhotoInfo *photo) override;
    void removeWithArray(const std::vector<Key> &keys) override;
    // Renaming (not the first naming) retitles the show.
    void setName(const Ref<NSString> &name) override;
    void _handleDBMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3) override;

private:
    id makeSlideshow(bool reconfigure);
    void _slideshowContentsChanged();
    std::vector<KRPhotoInfo *> photosOf(const std::vector<Key> &keys) const;
    // Ends the observation of the show's contents when the album goes.
    struct ContentsObservation {
        id token;
        void end();
        ~ContentsObservation() { end(); }
    };
    id mSlideshow;
    ContentsObservation mContentsObservation;  // after the show: ended first
    bool _photosRemoved = false;
    // Ends the album's face-data subscription when the album goes.
    struct FaceDataSubscription {
        NSObject *subscriber = nullptr;
        ~FaceDataSubscription();
    };
    SqSlideshowAlbum *mSqSlideshowAlbum = nullptr;
    FaceDataSubscription mFaceDataSubscription;  // last: ended before the rest goes
};

// The album behind the print project: the print settings in the print table.
class PrintAlbum : public BookAlbum {
    KR_DECLARE_CLASS(PrintAlbum, BookAlbum)
public:
    PrintAlbum();
    ~PrintAlbum() override;
    uint64_t defaultGroup() const override { return kPrinterGroup; }
    SqPrintAlbum *sqPrintAlbum() const { return mSqPrintAlbum; }
    int32_t photoLayoutPreference() const;
    void setPhotoLayoutPreference(int32_t value);
    int32_t numberOfContactSheetColumns() const;
    void setNumberOfContactSheetColumns(int32_t value);
    NSSize paperSize() const;
    void setPaperSize(NSSize size);
    NSRect photoRect() const;
    void setPhotoRect(NSRect rect);
    Ref<NSString> printer() const;
    void setPrinter(const Ref<NSString> &name);
    Ref<NSString> paperID() const;
    void setPaperID(const Ref<NSString> &paperID);
    Ref<NSString> presetID() const;
    void setPresetID(const Ref<NSString> &presetID);
    // Replaces the photos by the list's, in its order.
    void setPhotoList(const std::vector<Key> &photos);
    // The print theme (the print layer's object), held while the album lives; never stored.
    id theme() const { return mTheme; }
    void setTheme(const id &theme) { mTheme = theme; }
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override;
    bool addToSqDB(SqDB *db) override;
    void loadFromSqDB(SqAlbum *record) override;
    void removeFromSqDB() override;
    void prepareForRelease() override;

private:
    SqPrintAlbum *mSqPrintAlbum = nullptr;
    id mTheme;
};
