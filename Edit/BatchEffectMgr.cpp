#include "Edit/BatchEffectMgr.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "Edit/Edit.h"
#include "Utils/StringUtil.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSRunLoop.h"

KR_DEFINE_CLASS(BatchEffectMgr, NSObject)

namespace {
BatchEffectMgr::ControllerFactory &controllerFactory() {
    static BatchEffectMgr::ControllerFactory factory;
    return factory;
}

// The effects panel's button of each effect code from black and white on.
constexpr int32_t kButtons[] = {0, 1, 2, 3, 5, 6, 7, 8};
}  // namespace

void BatchEffectMgr::setControllerFactory(ControllerFactory factory) { controllerFactory() = std::move(factory); }
bool BatchEffectMgr::hasControllerFactory() { return bool(controllerFactory()); }

BatchEffectMgr::~BatchEffectMgr() {
    if (mProgress) mProgress->stop();
}

void BatchEffectMgr::applyEffect(int32_t effect, KRPhotoList *selection) {
    const int32_t count = KRPhotoListCount(selection);
    if (count < 1 || !controllerFactory()) return;
    mPhotoCount = count;
    mCurrentEffect = effect;
    mSelf = Ref<BatchEffectMgr>(this);
    if (mProgress) {
        mProgress->startWithMin(0, float(count), StringUtil::localizedString("BatchChangeProgress"_ns), count > 1);
        mProgress->setCancelAction([this] { _cancelProgress(); });
    }
    KRPhotoInfo *first = KRPhotoListPhotoAtIndex(selection, 0);
    mAlbum = Album::initWithDB(first ? dynamic_cast<ImageDB *>(first->database()) : nullptr, kBatchAlbumKey, false);
    KRLibraryStore *db = first ? first->database() : nullptr;
    if (db) db->beginWriteTransaction();
    for (int32_t i = 0; i < count; ++i)
        if (KRPhotoInfo *p = KRPhotoListPhotoAtIndex(selection, i)) mAlbum->addPhoto(p->key(), false);
    if (db) db->endTransaction();
    mController = controllerFactory()();
    if (!mController) return finish(nullptr);
    mController->setDelegate(this);
    mController->setCurrentAlbum(mAlbum.get());
    mController->setCurrentPhoto(first, mAlbum.get());
}

void BatchEffectMgr::editMgrLoadedImage(BatchEditController *controller, KRImage *image, KRPhotoInfo *photo) {
    if (controller != mController.get() || !mController) return;
    if (mCurrentEffect == kBatchNone) return finish(image);
    // A photo without an editor gets nothing and the batch moves on.
    if (Edit *edit = mController->currentEdit()) applyTo(edit);
    nextPhoto(photo);
    if (mCurrentEffect == kBatchNone) finish(image);
}

void BatchEffectMgr::applyTo(Edit *edit) {
    if (mCurrentEffect == kBatchEnhance) return mController->applyEnhance();
    if (mCurrentEffect < kBatchBlackAndWhite || mCurrentEffect > kBatchEdgeBlur) return;
    const int32_t button = kButtons[mCurrentEffect - kBatchBlackAndWhite];
    // Black and white and sepia are switches: a photo that has the effect
    // keeps it (pressing the button again would take it off).
    const bool toggle = mCurrentEffect == kBatchBlackAndWhite || mCurrentEffect == kBatchSepia;
    if (toggle && edit->effectsViewButtonLevel(button) != 0) return;
    edit->respondToEffectsViewButton(button, 1);
}

void BatchEffectMgr::nextPhoto(KRPhotoInfo *photo) {
    Album *album = mController->actualCurrentAlbum();
    if (!album) album = mAlbum.get();
    KRLibraryStore *db = photo ? photo->database() : nullptr;
    KRPhotoInfo *next = nullptr;
    if (db) db->beginWriteTransaction();
    if (photo) album->removePhoto(photo->key());
    while (!next && album->count() > 0) {
        next = db ? db->photoForKey(album->photoAtIndex(0)) : nullptr;
        if (!next) album->removePhoto(album->photoAtIndex(0));  // gone from the library
    }
    if (db) db->endTransaction();
    if (next) mController->setCurrentPhoto(next, album);
    else mCurrentEffect = kBatchNone;
}

void BatchEffectMgr::finish(KRImage *) {
    if (!mSelf) return;  // finished already
    if (mProgress) mProgress->stop();
    // The controller may be the caller: it, the album and the manager's hold
    // on itself go once the caller has returned to the run loop.
    struct Leftovers {
        Ref<BatchEffectMgr> self;
        std::unique_ptr<BatchEditController> controller;
        Ref<Album> album;
    };
    auto left = std::make_shared<Leftovers>(Leftovers{std::move(mSelf), std::move(mController), std::move(mAlbum)});
    KRPerformOnMainThread([left] { left->controller.reset(), left->album = nullptr, left->self = nullptr; }, false);
}

void BatchEffectMgr::editMgrCommittedEditsForPhotoInfo(BatchEditController *, KRPhotoInfo *) {
    if (mProgress) mProgress->incrementBy(1);
}

void BatchEffectMgr::_cancelProgress() {
    mCurrentEffect = kBatchNone;
    if (mProgress && mPhotoCount >= 2) mProgress->setPrimaryText(StringUtil::localizedString("BatchChangeCanceled"_ns));
}
