// The library's photo share of web publishing: one dictionary of properties
// the whole library's web albums share (the service's album order, a version
// number of the properties), kept by the library database, its contents
// delegate. It is saved whenever an update operation of any album ends.
#pragma once

#include "DB/DBServices.h"

#include "platform/DravikCore/DVMessage.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"

// What keeps the share's dictionary: the library database, which holds it
// among the library's globals (persistentDictionaryForShare,
// setPersistentDictionaryForShare) and answers the gallery's name (galleryName).
using TBShareContentsDelegate = ImageDB;

class TBPublishPhotoShare : public TBPhotoShare {
public:
    // init: an empty dictionary; listens on the main thread for the end of operations.
    TBPublishPhotoShare();
    ~TBPublishPhotoShare() override;
    TBPublishPhotoShare(const TBPublishPhotoShare &) = delete;
    TBPublishPhotoShare &operator=(const TBPublishPhotoShare &) = delete;

    // The delegate's stored dictionary under what the share holds (its own entries win); saved.
    void setShareContentsDelegate(TBShareContentsDelegate *delegate);
    TBShareContentsDelegate *shareContentsDelegate() const { return contentsDelegate(); }
    Ref<NSDictionary> persistenceDictionary() override { return mProperties; }

    id propertyForKey(const Ref<NSString> &key) const;
    // A nil value removes the key; an equal value is not stored again.
    void setProperty(const id &value, const Ref<NSString> &key);
    // "KRHPropertiesVersionKey", bumped first when missing.
    Ref<NSNumber> propertiesVersion();
    void setPropertiesVersion(const Ref<NSNumber> &version);
    // The version plus one, or 0 when there was none.
    void bumpPropertiesVersion() override;
    void operationEnded(const Ref<DVMessage> &message);

private:
    Ref<NSMutableDictionary> mProperties = NSMutableDictionary::dictionary();
    Ref<NSObject> mSubscriber = makeRef<NSObject>();  // its identity on the main thread
};

// The factory the library database makes its share with (none while no
// update services are installed: the library's stored share stays as it is).
std::unique_ptr<TBPhotoShare> TBMakePhotoShare(ImageDB *db);
