// Detection requests: queued on the detection queue or run at once, the
// counted suspension of detection, and the engine's delegate answers that
// concern faces (the faces of a photo, a person's faces in play, log lines).
#include "FaceDetection/NewFaceDetector.h"

#include "Utils/KRInvocationQueue.h"
#include "Utils/KRInvoker.h"
#include "platform/Foundation/NSNumber.h"

namespace {

const NSStringConstant kTryHarderContext{"FR_TRYHARDER_CONTEXT"};
constexpr uint32_t kDetectionRequestKey = 2;

uint32_t keyOf(const id &photo) { return KR_SEND(kr_cast<NSNumber>(photo), unsignedIntValue()); }

std::string contextKey(const Ref<NSString> &context) { return context ? kr::toStdString(context) : std::string(); }

} // namespace

void NewFaceDetector::queueDetectFacesInPhotosWithKeys(const Ref<NSArray> &photoKeys, const Ref<NSArray> &correlateKeys,
                                                       bool discardPreviousCorrelation, const Ref<NSString> &context)
{
    std::vector<uint32_t> keys;
    if (photoKeys)
        for (const auto &k : *photoKeys)
            keys.push_back(keyOf(k));
    primeDetectAtLaunchOfPhotosWithKeys(keys);
    if (!mQueue)
        return;
    Ref<NewFaceDetector> self(this);
    auto request = KRInvocation::invocationWithBody(
        self,
        [photoKeys, correlateKeys, discardPreviousCorrelation, context](NSObject *target) -> id {
            static_cast<NewFaceDetector *>(target)->detectFacesInPhotosWithKeys(photoKeys, correlateKeys,
                                                                               discardPreviousCorrelation, context);
            return nullptr;
        },
        SEL("detectFacesInPhotosWithKeys:correlatePhotosKeys:discardPreviousCorrelation:context:"));
    mQueue->queueAction(request, kDetectionRequestKey, nullptr, SEL(), false, false);
}

void NewFaceDetector::detectFacesInPhotosWithKeys(const Ref<NSArray> &photoKeys, const Ref<NSArray> &correlateKeys,
                                                  bool discardPreviousCorrelation, const Ref<NSString> &context)
{
    std::lock_guard<std::mutex> running(mRequestLock);
    if (mDetachedFromLibrary)
        return;  // the rows recorded for it wait for the next open
    suspendDetectOnUpgrade();
    deferOrphanCleaningForCurrentThread(true);
    beginChangeNotificationTransaction();
    if (auto engine = FaceMakeRecognitionEngine()) {
        if (photoKeys) {
            logFaceWork("Face", "Importing",
                        NSString::stringWithFormat("Face detection needed on %d photos"_ns, int(photoKeys->count())));
            const bool tryHarder = context && context->isEqualToString(kTryHarderContext);
            engine->detectFacesInPhotos(photoKeys, tryHarder ? 17 : 1, this, context);
        }
        if (discardPreviousCorrelation && correlateKeys) {
            for (const auto &k : *correlateKeys)
                deleteDataForImageKey(keyOf(k), -1, true, true);
            deleteOrphanFaceNameAndExternal();
        }
        logFaceWork("Face", "Importing",
                    NSString::stringWithFormat("Face correlation needed on %d photos"_ns,
                                               int(correlateKeys ? correlateKeys->count() : 0)));
        engine->beginCorrelationWithDelegate(this, context);
        engine->performCorrelationOfFacesInPhotos(correlateKeys ? correlateKeys : NSArray::array(), this, context);
        engine->endCorrelationWithDelegate(this, context);
    }
    endChangeNotificationTransaction();
    deferOrphanCleaningForCurrentThread(false);
    resumeDetectOnUpgrade();
}

void NewFaceDetector::suspendFaceDetection()
{
    mSuspendFaceDetectionLock->lock();
    showActivity(false);
    const long condition = mSuspendFaceDetectionLock->condition();
    if (++mSuspendAllFaceRecognitionCounter == 1) {
        logFaceWork("Face", "Detecting", "Suspended all operations by program"_ns);
        mSuspendFaceDetectionLock->unlockWithCondition(0);
        return;
    }
    mSuspendFaceDetectionLock->unlockWithCondition(condition);
}

void NewFaceDetector::resumeFaceDetection()
{
    mSuspendFaceDetectionLock->lock();
    showActivity(true);
    const long condition = mSuspendFaceDetectionLock->condition();
    if (--mSuspendAllFaceRecognitionCounter > 0) {
        mSuspendFaceDetectionLock->unlockWithCondition(condition);
        return;
    }
    mSuspendAllFaceRecognitionCounter = 0;  // an unpaired resume leaves detection running
    logFaceWork("Face", "Detecting", "Resumed all operations by program"_ns);
    mSuspendFaceDetectionLock->unlockWithCondition(1);
}

bool NewFaceDetector::isFaceDetectionSuspended() const { return mSuspendFaceDetectionLock->condition() == 0; }

void NewFaceDetector::setCorrelationCachedFaces(const Ref<NSString> &context, const Ref<NSArray> &faces)
{
    std::lock_guard<std::mutex> g(mCorrelationCachedFacesLock);
    _correlationCachedFaces[contextKey(context)] = faces;
}

void NewFaceDetector::removeCorrelationCachedFaces(const Ref<NSString> &context)
{
    std::lock_guard<std::mutex> g(mCorrelationCachedFacesLock);
    _correlationCachedFaces.erase(contextKey(context));
}

// -- The engine's delegate --

void NewFaceDetector::faceRecognitionDidStart(FaceRecognitionEngine *, int, const Ref<NSString> &) { showActivity(true); }

void NewFaceDetector::faceRecognitionDidEnd(FaceRecognitionEngine *, int, const Ref<NSString> &) { showActivity(false); }

CGImageRef NewFaceDetector::getCGImageOfPhoto(const id &photo, id *userInfo, CGFloat, FaceRecognitionEngine *,
                                              const Ref<NSString> &)
{
    if (!photo)
        return nullptr;
    const uint32_t key = keyOf(photo);
    setDetectStateToDetectingOfPhotoWithKey(key);
    FaceLibrary::FaceImageOutcome outcome = FaceLibrary::kFaceImageNotDecoded;
    Ref<NSString> name;
    id token;
    CGImageRef image = mLibrary ? mLibrary->beginFaceDetectionImage(key, &token, &outcome, &name) : nullptr;
    if (userInfo)
        *userInfo = token;
    else if (token)
        mLibrary->endFaceDetectionImage(key, &token);  // nowhere to keep it: nothing can be detected
    if (image && userInfo)
        return image;
    if (outcome == FaceLibrary::kFaceImageNotDecoded || outcome == FaceLibrary::kFaceImageDecoded) {
        logFaceWork("Face", "Detecting", NSString::stringWithFormat("'%@' did not provide an image (will retry)"_ns, name));
        setDetectStateToDetectionFailedOfPhotoWithKey(key);
        return nullptr;
    }
    const bool retry = outcome == FaceLibrary::kFaceImageNoFile;
    logFaceWork("Face", "Detecting",
                NSString::stringWithFormat("'%@' did not provide a file image (will %@retry)"_ns, name,
                                           retry ? ""_ns : "not "_ns));
    if (retry)
        setDetectStateToDetectionFailedOfPhotoWithKey(key);
    else
        deleteDetectStateOfPhotoWithKey(key);
    notifyDetectProgress();
    return nullptr;
}

void NewFaceDetector::releaseCGImage(CGImageRef, const id &photo, id *userInfo, FaceRecognitionEngine *,
                                     const Ref<NSString> &)
{
    if (!photo)
        return;
    if (mLibrary)
        mLibrary->endFaceDetectionImage(keyOf(photo), userInfo);
    notifyDetectProgress();
}

Ref<NSDate> NewFaceDetector::getDateOriginalOfPhoto(const id &photo, id *, float *shutterSpeedValue,
                                                    float *apertureValue, float *ISOSpeedRating,
                                                    FaceRecognitionEngine *, const Ref<NSString> &)
{
    return mLibrary ? mLibrary->captureFactsOfPhoto(keyOf(photo), shutterSpeedValue, apertureValue, ISOSpeedRating)
                    : nullptr;
}

CGAffineTransform NewFaceDetector::transformForProvidedImageSpaceToOriginalImageOfPhoto(const id &photo, id *,
                                                                                        FaceRecognitionEngine *,
                                                                                        const Ref<NSString> &)
{
    return mLibrary ? mLibrary->faceDetectionTransform(keyOf(photo), false) : CGAffineTransformIdentity;
}

CGAffineTransform NewFaceDetector::transformForOriginalImageSpaceToPovidedImageSpaceOfPhoto(const id &photo, id *,
                                                                                           FaceRecognitionEngine *,
                                                                                           const Ref<NSString> &)
{
    return mLibrary ? mLibrary->faceDetectionTransform(keyOf(photo), true) : CGAffineTransformIdentity;
}

Ref<NSArray> NewFaceDetector::facesOfPhoto(const id &photo, bool assignFaceKeys, FaceRecognitionEngine *,
                                           const Ref<NSString> &)
{
    const uint32_t photoKey = keyOf(photo);
    Ref<NSMutableArray> faces = mDetectedFaceCache->faceRecognitionInfoForPhotoKey(int32_t(photoKey), true);
    if (!faces || faces->count() == 0)
        return nullptr;
    for (const auto &item : *faces) {
        auto face = kr_cast<FaceRecognitionInfo>(item);
        Ref<KRPerson> person = face->m_faceKey ? mPersonCache->getPersonForKey(int32_t(face->m_faceKey)) : nullptr;
        face->m_isNamed = person && person->isNamed();
        if (face->m_isRejected || face->m_isNamed)
            continue;
        face->m_owner = photoKey;
        if (assignFaceKeys && face->m_faceKey == 0) {
            const int32_t key = createNewFaceKey();
            updateFaceCorrelationFaceKey(key, key, photoKey, int32_t(face->m_faceIndex));
            face->m_faceKey = uint32_t(key);
        }
        face->m_initialFaceKey = face->m_faceKey;
    }
    return faces;
}

Ref<NSArray> NewFaceDetector::recentFacesWithFaceKey(NSUInteger faceKey, NSUInteger maxCount, FaceRecognitionEngine *,
                                                     const Ref<NSString> &context)
{
    if (!context)
        return nullptr;
    Ref<NSArray> cached;
    {
        std::lock_guard<std::mutex> g(mCorrelationCachedFacesLock);
        auto it = _correlationCachedFaces.find(contextKey(context));
        if (it == _correlationCachedFaces.end())
            return nullptr;
        cached = it->second;
    }
    auto faces = NSMutableArray::array();
    for (const auto &item : *cached) {
        auto face = kr_cast<FaceRecognitionInfo>(item);
        if (face && face->m_faceKey == faceKey && (maxCount == 0 || faces->count() < maxCount))
            faces->addObject(face);
    }
    return faces->copy();
}

namespace {

// "name:key:index" of a face for log lines.
Ref<NSString> faceTag(NewFaceDetector &store, const FaceRecognitionInfo *face)
{
    Ref<NSString> path = store.fullPathOfPhotoInfo(face->m_owner);
    return NSString::stringWithFormat("%@:%lu:%lu"_ns,
                                      path ? path->lastPathComponent()->stringByDeletingPathExtension() : ""_ns,
                                      (unsigned long)face->m_owner, (unsigned long)face->m_faceIndex);
}

Ref<NSString> textOf(const Ref<NSString> &debug) { return debug ? debug : ""_ns; }

} // namespace

void NewFaceDetector::logDetectFace(FaceRecognitionInfo *face, const id &photo, const Ref<NSString> &debugString,
                                    FaceRecognitionEngine *, const Ref<NSString> &)
{
    const uint32_t photoKey = keyOf(photo);
    Ref<NSString> path = fullPathOfPhotoInfo(photoKey);
    Ref<NSString> name = path ? path->lastPathComponent()->stringByDeletingPathExtension() : ""_ns;
    if (!face) {
        logFaceWork("Face", "Detecting",
                    NSString::stringWithFormat("[%@:%lu:x] detected no faces%@"_ns, name, (unsigned long)photoKey,
                                               textOf(debugString)));
        return;
    }
    logFaceWork("Face", "Detecting",
                NSString::stringWithFormat(face->m_isRejected
                                               ? "[%@:%lu:%lu] rejected face: conf=%01.02lf, shar=%01.02lf, angl=%01.01lf°%@"_ns
                                               : "[%@:%lu:%lu] found face: conf=%01.02lf, shar=%01.02lf, angl=%01.01lf°%@"_ns,
                                           name, (unsigned long)photoKey, (unsigned long)face->m_faceIndex,
                                           double(face->m_faceConfidence), double(face->m_faceSharpness),
                                           double(face->m_faceDirectionAngle), textOf(debugString)));
}

void NewFaceDetector::logCorrelateTestFace(FaceRecognitionInfo *testFace, FaceRecognitionInfo *seedFace, float score,
                                           const Ref<NSString> &debugString, FaceRecognitionEngine *,
                                           const Ref<NSString> &)
{
    if (!logsFaceWork())
        return;
    logFaceWork("Face", "Matching",
                NSString::stringWithFormat("[%@ -> %@] tested faceKey %lu to %lu with score=%01.02lf%@"_ns,
                                           faceTag(*this, seedFace), faceTag(*this, testFace),
                                           (unsigned long)seedFace->m_faceKey, (unsigned long)testFace->m_faceKey,
                                           double(score), textOf(debugString)));
}

NSUInteger NewFaceDetector::makeFace(FaceRecognitionInfo *face, FaceRecognitionInfo *knownFace, FaceRecognitionEngine *,
                                     const Ref<NSString> &)
{
    const int32_t from = int32_t(face->m_faceKey), to = int32_t(knownFace->m_faceKey);
    bool bothThere = true;
    if (mLibrary) {
        mLibrary->beginTransaction();
        bothThere = mLibrary->photoExists(face->m_owner) && mLibrary->photoExists(knownFace->m_owner);
        mLibrary->endTransaction();
    }
    if (!bothThere || isFaceKeyNamed(from) || isFaceKeyNamed(to))
        return NSUInteger(uint32_t(from));
    if (logsFaceWork())
        logFaceWork("Face", "Matching",
                    NSString::stringWithFormat("[%@ <- %@] merged faceKey %lu (revoked) to %lu (permanent)"_ns,
                                               faceTag(*this, face), faceTag(*this, knownFace), (unsigned long)from,
                                               (unsigned long)to));
    if (from == to)
        return NSUInteger(uint32_t(to));
    const std::vector<int32_t> keys = {from, to};
    mergeFaceKeys(&keys, to, true);
    DetectedFaceValues now;  // a merge that did not stand leaves the face where it was
    const bool moved = mDetectedFaceCache->copyFace(int32_t(face->m_owner), int32_t(face->m_faceIndex), &now) &&
                       now.face_key == to;
    return NSUInteger(uint32_t(moved ? to : from));
}

void NewFaceDetector::addedSimilarFace(FaceRecognitionInfo *face, FaceRecognitionInfo *seedFace, float score,
                                       const Ref<NSString> &debugString, FaceRecognitionEngine *,
                                       const Ref<NSString> &)
{
    if (!logsFaceWork())
        return;
    logFaceWork("Face", "Matching",
                NSString::stringWithFormat("[%@] (faceKey %lu) matched to [%@] (faceKey %lu) with score=%01.02lf%@"_ns,
                                           faceTag(*this, seedFace), (unsigned long)seedFace->m_faceKey,
                                           faceTag(*this, face), (unsigned long)face->m_faceKey, double(score),
                                           textOf(debugString)));
}

void NewFaceDetector::replacedSimilarFace(FaceRecognitionInfo *oldFace, FaceRecognitionInfo *newFace,
                                          FaceRecognitionInfo *seedFace, float score, const Ref<NSString> &debugString,
                                          FaceRecognitionEngine *, const Ref<NSString> &)
{
    if (!logsFaceWork())
        return;
    logFaceWork("Face", "Matching",
                NSString::stringWithFormat(
                    "[%@] (faceKey %lu) matched to [%@] (faceKey %lu) instead of [%@] with score=%01.02lf%@"_ns,
                    faceTag(*this, seedFace), (unsigned long)seedFace->m_faceKey, faceTag(*this, newFace),
                    (unsigned long)newFace->m_faceKey, faceTag(*this, oldFace), double(score), textOf(debugString)));
}
