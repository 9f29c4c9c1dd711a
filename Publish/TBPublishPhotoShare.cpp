#include "Publish/TBPublishPhotoShare.h"

#include "DB/ImageDB.h"
#include "Publish/KRHUpdateOperation.h"
#include "Publish/TBUpdateServices.h"

#include "platform/DravikCore/DVThread.h"

namespace {
constexpr NSStringConstant kVersionKey{"KRHPropertiesVersionKey"};
}

TBPublishPhotoShare::TBPublishPhotoShare() {
    DVThread::mainThread()->addSubscriber(
        mSubscriber.get(), [this](const Ref<DVMessage> &m) { operationEnded(m); },
        KRHUpdateOperation::messageCategory(), KRHUpdateTaskEnded);
}

TBPublishPhotoShare::~TBPublishPhotoShare() { DVThread::mainThread()->removeSubscriber(mSubscriber.get()); }

void TBPublishPhotoShare::setShareContentsDelegate(TBShareContentsDelegate *delegate) {
    if (delegate == contentsDelegate()) return;
    Ref<NSMutableDictionary> kept = mProperties;
    initWithContentsDelegate(delegate);
    Ref<NSDictionary> stored = delegate ? delegate->persistentDictionaryForShare(this) : nullptr;
    mProperties = stored ? stored->mutableCopy() : NSMutableDictionary::dictionary();
    mProperties->addEntriesFromDictionary(kept);
    savePersistenceDictionary();
}

id TBPublishPhotoShare::propertyForKey(const Ref<NSString> &key) const {
    return key ? mProperties->objectForKey(key) : nullptr;
}

void TBPublishPhotoShare::setProperty(const id &value, const Ref<NSString> &key) {
    if (!key) return;
    if (!value) {
        mProperties->removeObjectForKey(key);
        return;
    }
    id current = mProperties->objectForKey(key);
    if (current && current->isEqual(value)) return;
    mProperties->setObject(value, key);
}

Ref<NSNumber> TBPublishPhotoShare::propertiesVersion() {
    if (!kr_cast<NSNumber>(propertyForKey(kVersionKey.str()))) bumpPropertiesVersion();
    return kr_cast<NSNumber>(propertyForKey(kVersionKey.str()));
}

void TBPublishPhotoShare::setPropertiesVersion(const Ref<NSNumber> &version) { setProperty(version, kVersionKey.str()); }

void TBPublishPhotoShare::bumpPropertiesVersion() {
    auto current = kr_cast<NSNumber>(propertyForKey(kVersionKey.str()));
    const unsigned long next = current ? current->unsignedLongValue() + 1 : 0;
    setPropertiesVersion(NSNumber::numberWithUnsignedLong(next));
}

void TBPublishPhotoShare::operationEnded(const Ref<DVMessage> &) { savePersistenceDictionary(); }

std::unique_ptr<TBPhotoShare> TBMakePhotoShare(ImageDB *db) {
    // Nothing writes the share's properties while no update operation can run.
    if (!TBUpdateServicesInstalled()) return nullptr;
    auto share = std::make_unique<TBPublishPhotoShare>();
    share->setShareContentsDelegate(db);
    return share;
}
