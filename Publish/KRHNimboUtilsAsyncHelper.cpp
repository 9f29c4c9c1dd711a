#include "Publish/KRHNimboUtilsAsyncHelper.h"

#include "Publish/KRHPublishServiceProtocol.h"

KR_DEFINE_CLASS(KRHNimboUtilsAsyncHelper, NSObject)
KR_DEFINE_CLASS(KRHNimboUtilsAlbumUnpublishAsyncHelper, KRHNimboUtilsAsyncHelper)

void KRHNimboUtilsAsyncHelper::forceUnpublishAlbumNamed(const Ref<NSString> &name, const Ref<NSString> &location,
                                                        const id &target, SEL selector, const id &service) {
    auto helper = makeRef<KRHNimboUtilsAlbumUnpublishAsyncHelper>();
    helper->setTarget(target);
    helper->setSelector(selector);
    helper->forceUnpublishAlbumNamed(name, location, service);
}

KRHNimboUtilsAlbumUnpublishAsyncHelper::~KRHNimboUtilsAlbumUnpublishAsyncHelper() {
    DVThread::mainThread()->removeSubscriber(this);
}

void KRHNimboUtilsAlbumUnpublishAsyncHelper::forceUnpublishAlbumNamed(const Ref<NSString> &name,
                                                                      const Ref<NSString> &location,
                                                                      const id &service) {
    auto *plugin = KRHPublishService(service);
    if (!plugin || !plugin->serviceKey() || !plugin->serviceKey()->isEqualToString(KRHPublishServiceCumulo.str()))
        return;
    auto *classSide = KRHPublishServiceClassOfPlugin(service);
    id utilitiesObject = classSide ? classSide->nimboUtils() : nullptr;
    auto *utilities = KRHNimboUtils(utilitiesObject);
    if (!utilities) return;
    Ref<NSString> login, password;
    utilities->getNimboLogin(&login, &password);
    if (!login || !password) {
        utilities->displayNimboNotConfiguredAlert();
        return;
    }
    mAlbumName = name ? kr_cast<NSString>(name->copy()) : nullptr;
    mLocation = location ? kr_cast<NSString>(location->copy()) : nullptr;
    Ref<NSURL> url = KRHURLResolvedAgainst(mLocation, utilities->galleryUploadHostWithUsername());
    plugin->setUsernameSetPassword(login, password);
    KRHPluginManagerProtocol *manager = plugin->manager();
    if (!manager) return;
    mUnpublishOperation = manager->unpublishOperationForDB(nullptr, url, service);
    if (!mUnpublishOperation) return;
    mKeepAlive = self();
    if (mUnpublishOperation->error()) {
        finish();
        return;
    }
    DVThread::mainThread()->addSubscriber(
        this, [this](const Ref<DVMessage> &m) { unpublishOperationEnded(m); }, KRHUpdateOperation::messageCategory(),
        KRHUpdateTaskEnded);
    manager->addUpdateOperation(mUnpublishOperation);
}

void KRHNimboUtilsAlbumUnpublishAsyncHelper::unpublishOperationEnded(const Ref<DVMessage> &message) {
    if (!mUnpublishOperation || KRHUpdateOperation::targetOf(message) != id(mUnpublishOperation)) return;
    DVThread::mainThread()->removeSubscriber(this);
    finish();
}

void KRHNimboUtilsAlbumUnpublishAsyncHelper::finish() {
    auto info = NSMutableDictionary::dictionary();
    if (mAlbumName) info->setObject(id(mAlbumName), KRHPublishSetNameKey.str());
    if (mLocation) info->setObject(id(mLocation->lastPathComponent()), KRHPublishSetLocationKey.str());
    Ref<NSError> error = mUnpublishOperation->error();
    id target = this->target();
    SEL sel = selector();
    mUnpublishOperation = nullptr;
    mAlbumName = nullptr;
    mLocation = nullptr;
    id keep;
    keep.swap(mKeepAlive);  // released when this call returns
    if (target && sel) target->performSelector(sel, id(info), id(error));
}
