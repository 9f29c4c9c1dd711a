// KRHArchivedPhotoDB: the in-memory photo database of one web album: album
// properties, an ordered list of remote photo records and the diff bag of what
// changed since the last sync. The album facade keeps one as its mirror of the
// service; a sync fills a fresh one from the service. It is written as a
// property list and read back.
//
// A recursive lock guards the photo list; the property dictionary is changed
// from one thread at a time.
#pragma once

#include "Publish/KRHDiffBag.h"
#include "Publish/KRHDiffUpdateProxy.h"
#include "Publish/KRHPhotoObjectImpl.h"
#include "Publish/KRHPublicationProperties.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSXMLNode.h"

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What the album facade offers its photo database beyond what records ask.
struct _xmlNode;

class KRHAlbumUpdateDelegate {
public:
    virtual ~KRHAlbumUpdateDelegate() = default;
    virtual void beginChangeSession() = 0;
    virtual void endChangeSession() = 0;
};

class KRHArchivedPhotoDBAlbum : public KRHPhotoObjectAlbum {
public:
    virtual KRHAlbumUpdateDelegate *updateDelegate() { return nullptr; }
    virtual void prepareToSync() {}
    virtual id photoShare() { return nullptr; }
    virtual void setRemoteDirectory(const Ref<NSString> &) {}
};

// What a publisher plug-in offers for filling a store from its listing.
class KRHPublishServicePhotoReader {
public:
    virtual ~KRHPublishServicePhotoReader() = default;
    virtual Ref<NSString> serviceKey() = 0;
    // The record properties of one downloaded XML photo element (nil: none).
    virtual Ref<NSDictionary> photoPropertiesFromXML(const Ref<NSXMLElement> &element,
                                                     const Ref<NSString> &downloadedAtURL) = 0;
};

// A feed address as one to download: "feed…" and then "wpp…" become "http…".
Ref<NSString> KRHDownloadableURLString(const Ref<NSString> &urlString);
// An address as it may be logged or shown: a "user:password@" part dropped.
Ref<NSString> KRHURLStringWithoutCredentials(const Ref<NSString> &urlString);

class KRHArchivedPhotoDB : public NSObject,
                           public KRHPhotoDBProtocol,
                           public KRHPhotoDBPropertiesProtocol,
                           public KRHPhotoDBDiffBagSupportProtocol {
    KR_DECLARE_CLASS(KRHArchivedPhotoDB, NSObject)
public:
    KRHArchivedPhotoDB();  // resolve policy 3
    KRHArchivedPhotoDB(const Ref<NSArray> &photos, const Ref<NSDictionary> &properties);  // initWithPhotos:properties:
    // initWithDictionary: the persisted form; parts of the wrong type read as
    // empty, photo entries that are no dictionary are left out.
    static Ref<KRHArchivedPhotoDB> databaseWithDictionary(const id &dictionary);
    static Ref<KRHArchivedPhotoDB> databaseWithSerializedPropertyListData(const Ref<NSData> &data);
    Ref<KRHArchivedPhotoDB> copy() const;  // the same records, a new diff bag

    Ref<NSDictionary> dictionaryToSave() const;
    Ref<NSData> serializedPropertyListData() const;

    id informationForKey(const Ref<NSString> &key) const;
    void setInformation(const id &value, const Ref<NSString> &key);
    Ref<NSMutableDictionary> informationDictionary() const { return mProperties; }

    // The photo database.
    Ref<NSString> UID();
    Ref<NSString> readableName();
    void setReadableName(const Ref<NSString> &name);
    bool allowAddition() const { return false; }
    bool allowDeletion() const { return false; }
    bool allowReorder() const { return false; }
    Ref<NSMutableDictionary> photoDBExportedProperties() override { return mProperties; }
    Ref<NSMutableDictionary> photoDBLocalProperties() override { return mProperties; }
    id photoShare() const;
    NSUInteger photoCount() const;
    Ref<NSArray> allPhotos() override;
    std::vector<id> photoList() override;
    Ref<NSArray> orderedPhotoUIDs();
    Ref<NSDictionary> allPhotosByUID();
    id photoWithUID(const Ref<NSString> &uid);
    id photoWithPublicationUID(const Ref<NSString> &uid);
    NSUInteger indexOfPhoto(const id &photo) const;  // NSNotFound when absent
    id photoAtIndex(NSUInteger index) const;         // nil beyond the end
    id photoWithFilepath(const Ref<NSString> &path);
    id nextPhoto(const id &photo, bool loop);
    id previousPhoto(const id &photo, bool loop);
    Ref<NSString> ensureOriginalForPhoto(const id &photo);
    NSSize sizeOfPhoto(const id &photo);
    // An upload image of the record through the contents delegate; without
    // one (or when it makes none) the record's own image.
    Ref<TBPhotoRefImpl> refForPhoto(const id &photo, uint32_t format, int quality, NSUInteger maxDimensions);
    // The scrub sprite of the records (nil without a contents delegate).
    id prepareSpriteForPhotos(const Ref<NSArray> &photos, float qualityValue, NSUInteger maxDimensions);
    // The album's folder on the maker's web gallery, with its download
    // address (when the gallery utilities tell one); nil is ignored.
    void setPublishServerSetUID(const Ref<NSString> &directoryName);

    void addPhoto(const id &photo);
    void insertPhoto(const id &photo, NSUInteger index);
    void removePhoto(const id &photo);
    void removePhotoAtIndex(NSUInteger index);
    void removePhotoWithPublicationUID(const Ref<NSString> &uid);
    void replacePhototAtIndex(NSUInteger index, const id &photo);
    void removeAllPhotos();
    void movePhotoAtIndex(NSUInteger from, NSUInteger to);  // exchanges the two
    [[noreturn]] void movePhotosAtIndexes(const Ref<NSArray> &indexes, NSUInteger to);
    void updatePhotosOrder(bool byPublicationUID);
    // Empties the store and fills it from a plug-in's photo elements; NO when
    // an exception rose on the way.
    bool loadPhotos(const Ref<NSArray> &elements, KRHPublishServicePhotoReader *service,
                    const Ref<NSString> &downloadedAtURL);

    // Empties the store and fills it from an RSS 2.0, RSS 1.0 or Atom feed
    // downloaded from the address: album properties from the channel, one
    // record per item that names an image. NO when the data is no feed.
    bool readRSSFeedData(const Ref<NSData> &data, const Ref<NSString> &downloadedAtURL);
    // The first image an XHTML element or an HTML text shows, made absolute
    // with the feed's folder address when it has no host (nil: none).
    static Ref<NSString> imageLinkFromXHTML(const Ref<NSXMLElement> &xhtml, const Ref<NSString> &feedBaseURLString);
    static Ref<NSString> imageLinkFromDescription(const Ref<NSString> &description,
                                                  const Ref<NSString> &feedBaseURLString);

    Ref<NSNumber> version();  // 1, stored, for a new album
    void setVersion(const Ref<NSNumber> &version);
    void bumpVersion();
    bool isDirty() const { return false; }
    void setIsDirty(bool) {}
    void markDirty() override {}
    void save() {}
    void beginChangeSession();
    void endChangeSession();
    void prepareToSync();
    bool isLive() const;
    void setIsLive(bool live);
    // Set by the transfer threads of a sync, read by its progress reports.
    id currentPhotoBeingUpdated() const {
        std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
        return mCurrentPhotoBeingUpdated;
    }
    void setCurrentPhotoBeingUpdated(const id &photo) {
        std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
        mCurrentPhotoBeingUpdated = photo;
    }

    Ref<KRHDiffBag> diffBag() const override { return mDiffBag; }
    void setDiffBag(const Ref<KRHDiffBag> &bag) override;
    void resetDiffBag() override;
    void markDiffBagChangedToState(NSInteger state, const id &photo) override;
    void markDiffBagChangedToStateForDistantPhotoObject(NSInteger state, const id &photo) override;

    KRHArchivedPhotoDBAlbum *photoAlbum() const { return mPhotoAlbum; }
    void setPhotoAlbum(KRHArchivedPhotoDBAlbum *album) { mPhotoAlbum = album; }  // not owned
    KRHAlbumContentsDelegate *albumContentsDelegate() const;
    KRHAlbumUpdateDelegate *updateDelegate() const;

    // Whether UIDs compare ignoring case (the publisher plug-in manager's answer).
    void setUIDsAreCaseInsensitive(bool insensitive) { mUIDsAreCaseInsensitive = insensitive; }

private:
    void loadDictionary(const Ref<NSDictionary> &stored);
    void readChannel(const _xmlNode *channel, const Ref<NSString> &url);  // a feed document's channel element
    // A feed item's record, from its properties (its publication UID first).
    void addFeedRecord(const Ref<NSMutableDictionary> &properties);
    bool sameUID(const Ref<NSString> &a, const Ref<NSString> &b) const;
    id neighbour(const id &photo, bool loop, int step);
    Ref<NSString> createLibraryPhoto(KRHPhotoObjectImpl *record, const Ref<NSDictionary> &initial);
    Ref<NSDictionary> initialPropertiesFor(KRHPhotoObjectImpl *record, const Ref<NSString> &publicationUID);
    void link(const id &photo);
    // The position of each UID (upper-cased when UIDs ignore case), the first
    // photo's when two share one; remade by the lookup that finds it stale.
    void indexUIDs() const;

    Ref<NSMutableDictionary> mProperties = NSMutableDictionary::dictionary();
    std::vector<id> mPhotos;
    Ref<KRHDiffBag> mDiffBag;
    KRHArchivedPhotoDBAlbum *mPhotoAlbum = nullptr;
    id mCurrentPhotoBeingUpdated;
    mutable std::recursive_mutex mPhotoListLock;
    bool mUIDsAreCaseInsensitive = false;
    // Positions by UID in one flat table: each slot keeps the key's hash and
    // an immutable copy of the key (the photo's own UID string when it is
    // immutable and case counts). A lookup first tries the position after
    // the one it found last (photos asked for in their order).
    class UIDPositions {
    public:
        void clear();
        // Keeps the first position given for a key.
        void add(const Ref<NSString> &key, size_t position);
        size_t find(const Ref<NSString> &key);  // SIZE_MAX when absent

    private:
        struct Slot {
            NSUInteger hash = 0;
            Ref<NSString> key;  // nil: free
            size_t position = 0;
        };
        size_t slotFor(const Ref<NSString> &key, NSUInteger hash) const;
        void grow();
        std::vector<Slot> mSlots;
        size_t mCount = 0;
        std::vector<const NSString *> mKeyAt;  // by position: the slot's key held for it, or null
        size_t mNext = 0;                     // the position after the one found last
    };
    mutable UIDPositions mUIDPositions;  // under mPhotoListLock
    mutable bool mUIDPositionsIgnoreCase = false;
};
