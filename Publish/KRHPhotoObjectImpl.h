// KRHPhotoObjectImpl: one photo of a web album's photo database: properties
// under web publishing's own keys, linked to a library photo by its UID and to
// the service's photo by its publication UID.
//
// The library side speaks the album facade's keys ("TBPhoto…"); the record
// translates between the two vocabularies and tells the facade's contents
// delegate about every property it stores, so that the library photo follows.
// A lock makes single reads and writes safe between the main thread and the
// sync threads.
#pragma once

#include "Publish/KRHDiffUpdateProxy.h"
#include "Publish/TBPhotoRef.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <mutex>

// What a record asks of the contents delegate of the album facade (facade keys).
class KRHAlbumContentsDelegate {
public:
    virtual ~KRHAlbumContentsDelegate() = default;
    virtual Ref<NSDictionary> allPropertiesForPhotoWithUID(const Ref<NSString> &uid) = 0;
    virtual void updatePropertiesForPhotoWithUID(const Ref<NSDictionary> &properties, const Ref<NSString> &uid) = 0;
    virtual NSSize sizeOfPhotoWithUID(const Ref<NSString> &uid) = 0;
    // For the photo database: a new library photo (its UID, or nil), one gone,
    // and the path of a photo's original.
    virtual Ref<NSString> createNewPhotoWithInitialProperties(const Ref<NSDictionary> &) { return nullptr; }
    virtual void deleteOldPhotoWithUID(const Ref<NSString> &) {}
    virtual Ref<NSString> ensureOriginalForPhotoWithUID(const Ref<NSString> &) { return nullptr; }
    // An image of the photo made for upload in the format, quality and
    // largest dimension asked (nil: none made), and the scrub sprite of the
    // photos (nil: none).
    virtual Ref<TBPhotoRefImpl> refForPhotoWithUID(const Ref<NSString> &, uint32_t /*format*/, int /*quality*/,
                                                   NSUInteger /*maxDimensions*/) {
        return nullptr;
    }
    virtual id prepareSpriteForUIDs(const Ref<NSArray> &, float /*qualityValue*/, NSUInteger /*maxDimensions*/) {
        return nullptr;
    }
    // The folder the photos' files lie in: downloads are written only below
    // it (nil: nowhere).
    virtual Ref<NSString> libraryFolder() { return nullptr; }
};

// What a record asks of the album facade that holds it.
class KRHPhotoObjectAlbum {
public:
    virtual ~KRHPhotoObjectAlbum() = default;
    virtual KRHAlbumContentsDelegate *albumContentsDelegate() = 0;
    // Subscribed web albums only: the subscription takes previews alone.
    virtual bool subscribeToPreviewsOnly() { return false; }
};

class KRHPhotoObjectImpl : public NSObject, public KRHPhotoObjectProtocol {
    KR_DECLARE_CLASS(KRHPhotoObjectImpl, NSObject)
public:
    KRHPhotoObjectImpl() = default;
    // initWithDictionary: the entries of a stored dictionary (anything else:
    // no properties).
    explicit KRHPhotoObjectImpl(const id &dictionary);
    // A record whose properties are the dictionary itself, not a copy (for a
    // reader that made it for this record alone).
    static Ref<KRHPhotoObjectImpl> recordHolding(const Ref<NSMutableDictionary> &properties);
    struct Holding;  // for recordHolding alone
    KRHPhotoObjectImpl(const Holding &, const Ref<NSMutableDictionary> &properties) : mProperties(properties) {}
    Ref<NSMutableDictionary> dictionaryToSave() const;  // a copy, taken under the lock

    id informationForKey(const Ref<NSString> &key) override;
    void setInformation(const id &value, const Ref<NSString> &key) override;
    // Stores the value under the key as given and answers the notice for the
    // contents delegate (sent when notify is set).
    Ref<NSDictionary> setInformation(const id &value, const Ref<NSString> &key, bool notify);
    void updateInformation(const Ref<NSDictionary> &information);  // one merged notice
    // The live dictionary: the record no longer keeps its versions (the
    // dictionary may change without it).
    Ref<NSMutableDictionary> informationDictionary() const;
    void remapTBPubSubKeysToKRHKeys();
    void updatePublishPhotoInformationFromPhoto(const Ref<KRHPhotoObjectImpl> &photo);

    Ref<NSString> UID() override;
    void setUID(const Ref<NSString> &uid);
    Ref<NSString> publicationUID() override;  // the UID, stored, when missing
    // The same with its hash, kept with it.
    Ref<NSString> publicationUID(NSUInteger *hash);
    void setPublicationUID(const Ref<NSString> &uid);
    Ref<NSString> sourceUID();
    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;

    Ref<NSString> imageFilePath();
    // A reference to the record's own image file, sized by the contents delegate.
    Ref<TBPhotoRefImpl> photoRef();
    Ref<NSString> thumbnailFilePath();
    Ref<NSString> originalFilePath();
    id keywords();
    bool isMovie();
    float movieDuration();

    bool originalIsNeeded();
    bool imageIsNeeded();
    bool thumbnailIsNeeded();
    void setOriginalIsAvailable(bool available);
    void setFileIsAvailable(bool available);
    void setPreviewIsAvailable(bool available);

    Ref<NSNumber> contentVersion();  // 1, stored, when missing
    void setContentVersion(const Ref<NSNumber> &version);
    void bumpContentVersion();  // not for read-only photos
    Ref<NSNumber> propertiesVersion();
    void setPropertiesVersion(const Ref<NSNumber> &version);
    // Both versions and the source UID, as the three calls answer them.
    struct Versions {
        Ref<NSNumber> content, properties;
        Ref<NSString> source;
    };
    Versions versionsAndSource();
    // The same as numbers, kept in the record from one read to the next
    // until its properties change.
    KRHDiffPhotoVersions versionNumbers();
    void bumpPropertiesVersion();

    KRHPhotoObjectAlbum *photoAlbum() const { return mPhotoAlbum; }
    void setPhotoAlbum(KRHPhotoObjectAlbum *album) { mPhotoAlbum = album; }  // not owned
    void markDirty() {}

private:
    id stored(const Ref<NSString> &key) const;  // under the lock, no key mapping
    id stored(const Ref<NSString> &key, NSUInteger keyHash) const;  // the key's hash worked out once
    id store(const id &value, const Ref<NSString> &key);  // under the lock; answers the value now stored
    bool storedFlag(const char *key) const;
    KRHAlbumContentsDelegate *contentsDelegate() const;
    id libraryValue(const char *facadeKey);
    void tellDelegate(const Ref<NSDictionary> &notice);
    void noticeAvailability(const char *flagKey, bool available, const char *widthKey, const char *heightKey);
    Ref<NSNumber> version(const Ref<NSString> &key);
    void bumpVersion(const Ref<NSString> &key);

    mutable std::mutex mPropertiesLock;
    // What a sync reads of every photo in each of its walks, as last read
    // while the properties stay as they were (under the lock): found in the
    // record itself, without the dictionary's lookups and the number objects.
    struct Kept {
        bool versionsValid = false;
        bool identityValid = false;
        KRHDiffPhotoVersions versions;
        id uid, publicationUID;  // as stored
        // Its hash, when it is a string that cannot change (0: worked out
        // on each call).
        NSUInteger publicationUIDHash = 0;
    };
    mutable Kept mKept;
    mutable bool mHandedOut = false;  // the live dictionary was handed out: nothing is kept
    void forgetKept() const { mKept = {}; }  // under the lock
    const id &keptIdentity(bool publication) const;  // under the lock
    Ref<NSMutableDictionary> mProperties = NSMutableDictionary::dictionary();
    KRHPhotoObjectAlbum *mPhotoAlbum = nullptr;
};
