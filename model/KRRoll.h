// KRRoll: an event of the library (class and record names call events
// rolls). A stack whose data lives in one SqEvent record: name, comment,
// date, key photo, display order, location, place keys, attributes and the
// folders the event's files live in. Changes reach listeners as 'rlch'.
#pragma once

#include "model/KRStack.h"

#include "SqDB/SqDB.h"

#include "platform/Foundation/NSXMLNode.h"

#include <cstdint>
#include <mutex>

// Change bits of events (in addition to those of stacks).
enum : uint32_t {
    kKRRollChangeName = 128,
    kKRRollChangeComment = 256,
    kKRRollChangeDate = 512,
    kKRRollChangeRollID = 1024,
    kKRRollChangeCurrentPhoto = 4096,
    kKRRollChangeDisplayOrder = 8192,
    kKRRollChangeEmptyRoll = 16384,
    kKRRollChangeLocation = 32768,
    kKRRollChangeAttributes = 65536,
};

class KREventObjCProxy;
class NSTimeZone;

// What the default names of events are built from besides each event: the
// localized name formats and the zone their dates are shown in. Taken once
// for a walk over many events, so each event need not look them up again.
struct KRRollNaming {
    Ref<NSString> rollFormat;     // "RollName"
    Ref<NSString> oldRollFormat;  // "OldRollName"
    Ref<NSTimeZone> zone;         // the default zone
    static KRRollNaming current();
};

class KRRoll : public KRStack {
public:
    KRRoll();                                        // a new event: now, a fresh uid, no location
    explicit KRRoll(const Ref<NSXMLElement> &xml);   // from the album export file's "roll" element
    KRRoll(KRLibraryStore *database, SqEvent *record);  // takes the record; members from the database
    // Takes the record with its members' records, read by the caller (the
    // library's load reads every event's members in one pass).
    KRRoll(KRLibraryStore *database, SqEvent *record, const std::vector<SqPhotoInfo *> &members);
    explicit KRRoll(KRRoll *other);                   // a copy for a new library document
    ~KRRoll() override;

    // KRPhotoList / KRStack / KRSelectable
    int32_t listKind() const override { return kKRListEvent; }
    const char *className() const override { return "KRRoll"; }
    int32_t selectableKind() const override { return kKRSelectableEvent; }
    Ref<NSString> description() const override;
    void invalidateDateRange() override;
    void photoAdded(KRPhotoInfo *photo) override;
    void photoRemoved(KRPhotoInfo *photo) override;
    void readIFFData(KRLibraryStore *database, IFFStream *stream) override;
    void writeIFFData(IFFStream *stream) override;
    int32_t countVisiblePhotos(bool honourEventSwitch) override;
    KRPhotoList *newVisiblePhotoList(bool honourEventSwitch) override;
    Ref<NSString> uid() const override;
    void setUid(const Ref<NSString> &uid) override;
    void setKeyPhotoAtIndex(int32_t index) override;
    void setDatabase(KRLibraryStore *database) override;
    void setKey(uint32_t key) override;
    uint32_t storedKeyPhotoKey() const override;
    void setStoredKeyPhotoKey(uint32_t key) override { setKeyPhotoKey(key); }
    uint32_t changeMessageCode() const override;
    void setKeyPhotoKey(uint32_t key);
    Ref<NSXMLElement> xmlElement();
    int32_t keyPhotoIndex() const;
    uint32_t effectiveKeyPhotoKey() const;
    KRPhotoInfo *effectiveKeyPhoto() const;

    SqEvent *record() const { return mRecord; }
    bool hasValidRecord() const { return mRecord && mRecord->tag == kSqEventTag; }

    // ---- Accessors
    Ref<NSString> name(bool emptyIfNil, bool defaultIfNil) const;
    Ref<NSString> comment(bool emptyIfNil) const;
    Ref<NSString> displayName(bool emptyIfNil, bool defaultIfNil);
    // The name shown: the stored one, or the date of the earliest photo when
    // the event has a default name. Kept between calls while the stored
    // name, the roll ID, the earliest date and the naming stay the same.
    Ref<NSString> displayName(const KRRollNaming &naming);
    Ref<NSString> defaultName() const;
    Ref<NSString> defaultName(const KRRollNaming &naming) const;
    static bool isOldRollName(const Ref<NSString> &name);
    static bool isOldRollName(const Ref<NSString> &name, const Ref<NSString> &oldRollFormat);
    bool hasDefaultName() const;
    bool hasDefaultName(const KRRollNaming &naming) const;
    uint32_t rollID() const;
    int32_t displayOrder() const;
    bool isEmptyRoll() const;
    PhotoDate rollDate() const;
    float locationLatitude() const;
    float locationLongitude() const;
    float locationRadius() const;
    bool manualLocation() const;
    uint32_t oceanKey() const;
    uint32_t countryKey() const;
    uint32_t provinceKey() const;
    uint32_t countyKey() const;
    uint32_t cityKey() const;
    uint32_t neighborhoodKey() const;
    uint32_t aoiKey() const;
    uint32_t poiKey() const;
    uint32_t namedPlaceKey() const;
    id attribute(const Ref<NSString> &key) const;
    bool hasAttribute(const Ref<NSString> &key) const;
    PhotoDate earliestDate();
    uint32_t currentPhotoKey() const;
    KRPhotoInfo *currentPhoto() const;
    Ref<NSString> placeName(bool emptyIfNone, const Ref<NSString> &language);
    // The name of one place level (no other level stands in).
    Ref<NSString> poiName(bool emptyIfNone, const Ref<NSString> &language);
    Ref<NSString> aoiName(bool emptyIfNone, const Ref<NSString> &language);
    Ref<NSString> neighborhoodName(bool emptyIfNone, const Ref<NSString> &language);
    Ref<NSString> cityName(bool emptyIfNone, const Ref<NSString> &language);
    Ref<NSString> countyName(bool emptyIfNone, const Ref<NSString> &language);
    Ref<NSString> provinceName(bool emptyIfNone, const Ref<NSString> &language);
    Ref<NSString> countryName(bool emptyIfNone, const Ref<NSString> &language);
    bool showHiddenPhotos() const { return mShowHiddenPhotos; }
    // The index of the event's header cell in the photo grid (only the grid
    // reads and writes it; all bits set for none).
    uint32_t viewerIndex() const { return mViewerIndex; }
    void setViewerIndex(uint32_t index) { mViewerIndex = index; }
    void setShowHiddenPhotos(bool flag);

    // ---- Setters
    void setName(const Ref<NSString> &name);
    void setComment(const Ref<NSString> &comment);
    void setRollDate(PhotoDate date);
    void setRollID(uint32_t rollID);
    void setDisplayOrder(int32_t order);
    void setEmptyRoll(bool empty);
    void setLocationLatitude(double value);
    void setLocationLongitude(double value);
    void setLocationRadius(double value);
    void setOceanKey(uint32_t key);
    void setCountryKey(uint32_t key);
    void setProvinceKey(uint32_t key);
    void setCountyKey(uint32_t key);
    void setCityKey(uint32_t key);
    void setNeighborhoodKey(uint32_t key);
    void setAoiKey(uint32_t key);
    void setPoiKey(uint32_t key);
    // Joins a GPS track record to the event (both in the same database).
    void addGpsTrack(SqGpsTrack *track);
    void setCurrentPhotoAtIndex(int32_t index);
    void setCurrentPhoto(KRPhotoInfo *photo);
    void setRollDirectories(const Ref<NSArray> &directories);
    void setAttribute(const Ref<NSString> &key, const id &value);
    void removeAttribute(const Ref<NSString> &key);
    void addPhoto(KRPhotoInfo *photo, bool notify);
    void addPhotoIfAbsent(KRPhotoInfo *photo, bool notify);
    void addPhotosIfAbsent(const KRPhotoList *photos, bool notify);
    // Members hidden by the user (and of those, the ones visible); new lists
    // belong to the caller.
    int32_t hiddenCount() const;
    int32_t hiddenVisibleCount() const;
    KRPhotoList *newHiddenPhotoList() const;

    // ---- Folders
    static Ref<NSString> folderNameForKind(int32_t kind);
    Ref<NSString> folderPath(int32_t kind, KRLibraryStore *otherDatabase);
    // The folder of a photo's image kind: thumbnails (5) the data folder,
    // originals and sources (1, 8) the originals folder, the current image
    // (6) the modified folder when an original is kept; nil for other kinds.
    Ref<NSString> folderPathForImageKind(int32_t imageKind, bool hasOriginal);
    void setFolderPathForKind(int32_t kind, const Ref<NSString> &path);
    KRLibraryStore *importDatabase() const { return mImportDatabase; }

    // ---- Database
    void insertIntoDatabase(SqDB *engine);
    void deleteFromDatabase();

protected:
    bool ownsMemberFromOldData(KRPhotoInfo *photo) const override;

private:
    void initNew(bool withUidAndLocation);
    void adoptMembers(const std::vector<SqPhotoInfo *> &rows);
    void readEventChunks(IFFStream *stream);
    KRPhotoList *newPhotoListWhere(bool (*test)(KRPhotoInfo *)) const;
    Ref<NSString> levelName(SqPlace *(*level)(SqEvent *), bool emptyIfNone, const Ref<NSString> &language);
    void setRecordString(int (*setter)(SqEvent *, const Ref<NSString> &), const Ref<NSString> &value,
                         uint32_t bit);
    void setRecordKey(int (*setter)(SqEvent *, uint32_t), uint32_t key);

    // The last default-name answers and what they were built from.
    struct NameCache {
        bool hasDefaultKnown = false;
        bool hasDefault = false;
        Ref<NSString> storedName;
        uint32_t rollID = 0;
        Ref<NSString> rollFormat, oldRollFormat;
        bool dateNameKnown = false;
        PhotoDate date = 0;
        Ref<NSTimeZone> zone;
        Ref<NSString> dateName;
    };
    bool cachedHasDefaultName(const KRRollNaming &naming);
    Ref<NSString> cachedDateName(const KRRollNaming &naming);

    KRLibraryStore *mImportDatabase = nullptr;
    SqEvent *mRecord = nullptr;
    std::mutex mNameLock;
    NameCache mNames;
    bool mShowHiddenPhotos = false;
    uint32_t mViewerIndex = 0xffffffffu;
    uint32_t mSpare[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    Ref<NSObject> mProxy;
};

// The event's scripting object (does not retain the event).
class KREventObjCProxy : public NSObject {
    KR_DECLARE_CLASS(KREventObjCProxy, NSObject)
public:
    KREventObjCProxy() = default;
    void initWithEvent(KRRoll *event) { mEvent = event; }
    KRRoll *event() const { return mEvent; }
    KRLibraryStore *db() const;
    id attributeForKey(const Ref<NSString> &key) const;
    void setAttribute(const id &value, const Ref<NSString> &key);

private:
    friend class KRRoll;
    KRRoll *mEvent = nullptr;
};

class RollHolder : public NSObject {
    KR_DECLARE_CLASS(RollHolder, NSObject)
public:
    RollHolder() = default;
    ~RollHolder() override;
    static Ref<RollHolder> hold(KRRoll *roll, bool deleteOnDealloc = false);
    KRRoll *roll() const { return mRoll; }

private:
    KRRoll *mRoll = nullptr;
    bool mDeleteOnDealloc = false;
};

// Names events that still carry a default name by their date (medium style).
Ref<NSString> RollDateNamingLocalizedStringWithDate(const Ref<NSDate> &date);
