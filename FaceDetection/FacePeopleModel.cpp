#include "FaceDetection/FacePeopleModel.h"

#include "FaceDetection/NewFaceDetector.h"

KR_DEFINE_CLASS(KRPersonInfo, NSObject)
KR_DEFINE_CLASS(KRPeopleModel, NSObject)
KR_DEFINE_CLASS(PersonCompletionItem, NSObject)

void KRPersonInfo::setupPersonInfo(uint32_t key, const Ref<NSString> &personName, const Ref<NSString> &personEmail,
                                   const Ref<NSString> &personFullName, int32_t order)
{
    faceKey = key;
    name = personName;
    email = personEmail;
    fullName = personFullName;
    manualOrder = order;
    faces.clear();
}

void PersonCompletionItem::initWithFaceNameInfo(const Ref<NSString> &itemName, const Ref<NSString> &itemFullName,
                                                const Ref<NSString> &itemEmail, int32_t key)
{
    name = itemName;
    fullName = itemFullName;
    email = itemEmail;
    faceKey = key;
}

void PersonCompletionItem::acquireImageUsingDatabase(NewFaceDetector *faces)
{
    if (!faces)
        return;
    Ref<NSIndexPath> path = faces->keyImageKeyForFaceKey(faceKey, nullptr);
    keyImageKey = path ? uint32_t(path->photoKey()) : 0;
    keyFaceIndex = path ? int32_t(path->faceIndex()) : 0;
    imagePath = keyImageKey && faces->library() ? faces->library()->faceImagePath(keyImageKey, keyFaceIndex) : nullptr;
}
