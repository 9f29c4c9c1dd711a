// KRHNimboUtilsAsyncHelper: removes an album of the maker's gallery that the
// library knows only by name and location (a photo feed) and calls back on
// the main thread when the removal is over. The helper keeps itself alive
// while it works.
#pragma once

#include "Publish/KRHUnpublishOperation.h"

class KRHNimboUtilsAsyncHelper : public NSObject {
    KR_DECLARE_CLASS(KRHNimboUtilsAsyncHelper, NSObject)
public:
    // Sends target `selector` with {"KRHPublishSetNameKey": name,
    // "KRHPublishSetLocationKey": the location's last component} and the
    // removal's error (nil on success), once it is over.
    static void forceUnpublishAlbumNamed(const Ref<NSString> &name, const Ref<NSString> &location, const id &target,
                                         SEL selector, const id &service);

    id target() const { return mTarget; }
    void setTarget(const id &target) { mTarget = target; }
    SEL selector() const { return mSelector; }
    void setSelector(SEL selector) { mSelector = selector; }
    virtual void operationEnded(const Ref<DVMessage> &) {}

private:
    id mTarget;
    SEL mSelector;
};

class KRHNimboUtilsAlbumUnpublishAsyncHelper : public KRHNimboUtilsAsyncHelper {
    KR_DECLARE_CLASS(KRHNimboUtilsAlbumUnpublishAsyncHelper, KRHNimboUtilsAsyncHelper)
public:
    ~KRHNimboUtilsAlbumUnpublishAsyncHelper() override;
    void forceUnpublishAlbumNamed(const Ref<NSString> &name, const Ref<NSString> &location, const id &service);
    void unpublishOperationEnded(const Ref<DVMessage> &message);  // _unpublishOperationEnded:

private:
    void finish();

    Ref<NSString> mAlbumName;
    Ref<NSString> mLocation;
    Ref<KRHUpdateOperation> mUnpublishOperation;
    id mKeepAlive;  // this object, while it works
};
