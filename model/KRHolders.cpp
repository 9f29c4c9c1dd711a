#include "model/KRHolders.h"

KR_DEFINE_CLASS(PLHolder, NSObject)
KR_DEFINE_CLASS(SLHolder, NSObject)
KR_DEFINE_CLASS(SHolder, NSObject)
KR_DEFINE_CLASS(ALHolder, NSObject)

Ref<PLHolder> PLHolder::hold(const KRPhotoList *list) {
    auto h = makeRef<PLHolder>();
    h->mList = KRPhotoListNewCopy(list);
    return h;
}

Ref<PLHolder> PLHolder::holdNoCopy(KRPhotoList *list) {
    auto h = makeRef<PLHolder>();
    h->mList = list;
    return h;
}

void PLHolder::setPhotoList(KRPhotoList *list) {
    if (list == mList) return;
    KRPhotoList *old = mList;
    mList = KRPhotoListNewCopy(list);
    KRPhotoListDelete(old);
}

PLHolder::~PLHolder() { KRPhotoListDelete(mList); }

Ref<SLHolder> SLHolder::hold(const KRSelectionList *list) {
    auto h = makeRef<SLHolder>();
    h->mList = KRSelectionListNewCopy(list);
    return h;
}

Ref<SLHolder> SLHolder::holdNoCopy(KRSelectionList *list) {
    auto h = makeRef<SLHolder>();
    h->mList = list;
    return h;
}

SLHolder::~SLHolder() { KRSelectionListDelete(mList); }

Ref<SHolder> SHolder::hold(KRSelectable *selectable) {
    auto h = makeRef<SHolder>();
    h->mSelectable = selectable;
    return h;
}

Ref<ALHolder> ALHolder::hold(const KRAlbumList *list) {
    auto h = makeRef<ALHolder>();
    h->mList = KRAlbumListNewCopy(list);
    return h;
}

ALHolder::~ALHolder() {
    // The holder's copy took a reference of each album.
    KRAlbumListRemoveAll(mList);
    KRAlbumListDelete(mList);
}
