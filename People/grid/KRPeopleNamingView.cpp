#include "People/grid/KRPeopleNamingView.h"

#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceRecords.h"

KR_DEFINE_CLASS(KRPeopleNamingView, KRPeopleView)

namespace {

// Fill order is kept: the detector lists the largest groups first.
constexpr int kFillOrder = 1;

}  // namespace

void KRPeopleNamingView::populateWithEvents(const Ref<NSIndexSet> &eventKeys, ImageDB *db) {
    _eventKeys = eventKeys;
    _namingAlbum = KRPeopleAlbumOf(db);
    relayout(true);
}

int KRPeopleNamingView::shownUnnamedFaceCount() const {
    int64_t faces = 0;
    for (int32_t i = 0; i < cellCount(); ++i) faces += cellAtIndex(i)->count;
    return int(std::min<int64_t>(faces, INT32_MAX));
}

// One person per unnamed face group, with its faces on the shown photos.
Ref<KRPeopleModel> KRPeopleNamingView::newPeopleModel() {
    NewFaceDetector *faces = faceDetector();
    if (!faces) return nullptr;
    Ref<NSIndexSet> photos = _eventKeys ? Ref<NSIndexSet>(faces->imageKeysInEventKeys(_eventKeys)) : nullptr;
    Ref<NSMutableArray> groups = _eventKeys ? faces->unnamedFaceInfoInEventKeys(_eventKeys) : faces->unnamedFaceInfo();
    auto model = makeRef<KRPeopleModel>();
    model->setFaceDetector(faces);
    for (NSUInteger g = 0; groups && g < groups->count(); ++g) {
        auto *info = kr_cast<FaceInfo>(groups->objectAtIndex(g).get());
        if (!info) continue;
        KRPersonInfo person;
        KRPeopleModel::setupPersonInfo(&person);
        person.faceKey = int32_t(info->faceKey);
        person.keyImageKey = info->keyImageKey;
        Ref<NSMutableArray> paths = faces->facePathsForFaceKey(person.faceKey);
        for (NSUInteger i = 0; paths && i < paths->count(); ++i) {
            auto *path = kr_cast<NSIndexPath>(paths->objectAtIndex(i).get());
            if (!path || (photos && !photos->containsIndex(NSUInteger(path->photoKey())))) continue;
            person.faces.push_back({uint32_t(path->photoKey()), int32_t(path->faceIndex())});
        }
        if (!person.keyImageKey && !person.faces.empty()) person.keyImageKey = person.faces.front().imageKey;
        if (!person.faces.empty()) model->addPersonInfo(&person);
        KRPeopleModel::tearDownPersonInfo(&person);
    }
    model->setFilterMode(1);
    model->setSortOrder(kFillOrder);
    return model;
}
