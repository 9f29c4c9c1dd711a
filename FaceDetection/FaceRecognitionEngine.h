// The face engine as the face store sees it: the work entry points of one
// engine request (detection, correlation), made per batch by a factory that
// the program installs at start-up, and the delegate protocol through which
// the engine asks the store for photos and images and reports progress.
//
// Photos travel as photo-key numbers; userInfo is the delegate's per-photo
// slot. Phases: 1 detection, 2 correlation run, 3 correlation of a photo,
// 5 similar faces.
#pragma once

#include "FaceDetection/FaceRecognitionInfo.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"

#include <functional>
#include <memory>

class FaceRecognitionEngine;

class FaceRecognitionManagerDelegate {
public:
    virtual ~FaceRecognitionManagerDelegate() = default;

    virtual void faceRecognitionDidStart(FaceRecognitionEngine *sender, int phase, const Ref<NSString> &context) {}
    virtual void faceRecognitionDidEnd(FaceRecognitionEngine *sender, int phase, const Ref<NSString> &context) {}
    virtual void faceRecognitionProcessedItemAtIndex(NSUInteger index, NSUInteger count, int phase, bool *abort,
                                                     FaceRecognitionEngine *sender, const Ref<NSString> &context) {}
    virtual NSUInteger numberOfPhotos(const Ref<NSArray> &photos, FaceRecognitionEngine *sender, int phase,
                                      const Ref<NSString> &context) { return 0; }
    virtual id photoAtIndex(NSUInteger index, const Ref<NSArray> &photos, id *userInfo, FaceRecognitionEngine *sender,
                            int phase, const Ref<NSString> &context) { return nullptr; }
    virtual void releasePhoto(const id &photo, id *userInfo, FaceRecognitionEngine *sender, int phase,
                              const Ref<NSString> &context) {}
    virtual CGImageRef getCGImageOfPhoto(const id &photo, id *userInfo, CGFloat maxDimension,
                                         FaceRecognitionEngine *sender, const Ref<NSString> &context) { return nullptr; }
    virtual void releaseCGImage(CGImageRef image, const id &photo, id *userInfo, FaceRecognitionEngine *sender,
                                const Ref<NSString> &context) {}
    virtual bool writeDetectionAndThumbnailInfoOfFaces(const Ref<NSArray> &faces, const id &photo, id *userInfo,
                                                       FaceRecognitionEngine *sender, const Ref<NSString> &context)
    {
        return false;
    }
    virtual Ref<NSArray> facesOfPhoto(const id &photo, bool assignFaceKeys, FaceRecognitionEngine *sender,
                                      const Ref<NSString> &context) { return nullptr; }
    virtual void completedCorrelationOfFace(const id &face, FaceRecognitionEngine *sender, const Ref<NSString> &context) {}

    // Detection: the capture date (nil when none) and exposure settings of a
    // photo (time in seconds, f-number, ISO; left 0 when unknown).
    virtual Ref<NSDate> getDateOriginalOfPhoto(const id &photo, id *userInfo, float *shutterSpeedValue,
                                               float *apertureValue, float *ISOSpeedRating,
                                               FaceRecognitionEngine *sender, const Ref<NSString> &context)
    {
        return nullptr;
    }
    // Unit coordinates of the provided image to those of the photo's original
    // image, and back (the engine only asks the first).
    virtual CGAffineTransform transformForProvidedImageSpaceToOriginalImageOfPhoto(const id &photo, id *userInfo,
                                                                                   FaceRecognitionEngine *sender,
                                                                                   const Ref<NSString> &context)
    {
        return CGAffineTransformIdentity;
    }
    virtual CGAffineTransform transformForOriginalImageSpaceToPovidedImageSpaceOfPhoto(const id &photo, id *userInfo,
                                                                                      FaceRecognitionEngine *sender,
                                                                                      const Ref<NSString> &context)
    {
        return CGAffineTransformIdentity;
    }
    // NO rejects the face (asked when faces are analysed fully).
    virtual bool validateFace(FaceRecognitionInfo *face, const id &photo, id *userInfo, FaceRecognitionEngine *sender,
                              const Ref<NSString> &context, NSMutableString *debugString)
    {
        return true;
    }
    // A face analysed or skipped; `face` is null when the photo had none.
    virtual void logDetectFace(FaceRecognitionInfo *face, const id &photo, const Ref<NSString> &debugString,
                               FaceRecognitionEngine *sender, const Ref<NSString> &context) {}

    // Correlation: `face` becomes the person of `knownFace`; answers the face key they now share.
    virtual NSUInteger makeFace(FaceRecognitionInfo *face, FaceRecognitionInfo *knownFace, FaceRecognitionEngine *sender,
                                const Ref<NSString> &context)
    {
        return 0;
    }
    virtual NSUInteger desolidarizeFace(FaceRecognitionInfo *face, FaceRecognitionEngine *sender,
                                        const Ref<NSString> &context) { return 0; }
    virtual void logCorrelateTestFace(FaceRecognitionInfo *testFace, FaceRecognitionInfo *seedFace, float score,
                                      const Ref<NSString> &debugString, FaceRecognitionEngine *sender,
                                      const Ref<NSString> &context) {}

    // Similar faces: a person's faces, newest first, at most `maxCount` (0: all).
    virtual Ref<NSArray> recentFacesWithFaceKey(NSUInteger faceKey, NSUInteger maxCount, FaceRecognitionEngine *sender,
                                                const Ref<NSString> &context)
    {
        return nullptr;
    }
    virtual void addedSimilarFace(FaceRecognitionInfo *face, FaceRecognitionInfo *seedFace, float score,
                                  const Ref<NSString> &debugString, FaceRecognitionEngine *sender,
                                  const Ref<NSString> &context) {}
    virtual void replacedSimilarFace(FaceRecognitionInfo *oldFace, FaceRecognitionInfo *newFace,
                                     FaceRecognitionInfo *seedFace, float score, const Ref<NSString> &debugString,
                                     FaceRecognitionEngine *sender, const Ref<NSString> &context) {}
    virtual void removedSimilarFace(FaceRecognitionInfo *face, FaceRecognitionInfo *seedFace, float score,
                                    const Ref<NSString> &debugString, FaceRecognitionEngine *sender,
                                    const Ref<NSString> &context) {}
};

class FaceRecognitionEngine {
public:
    virtual ~FaceRecognitionEngine() = default;
    // Detects photo by photo; answers the number of photos handled.
    virtual NSInteger detectFacesInPhotos(const Ref<NSArray> &photos, unsigned options,
                                          FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) = 0;
    virtual void beginCorrelationWithDelegate(FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) = 0;
    // NO when the delegate aborted.
    virtual bool performCorrelationOfFacesInPhotos(const Ref<NSArray> &photos, FaceRecognitionManagerDelegate *delegate,
                                                   const Ref<NSString> &context) = 0;
    virtual void endCorrelationWithDelegate(FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) = 0;
    // How alike the face is to the closest of `faces` (0..1, higher is more
    // alike) and that face's place in the list (NSNotFound: none).
    virtual float testCorrelateFace(FaceRecognitionInfo *face, const Ref<NSArray> &faces, NSUInteger *bestIndex)
    {
        if (bestIndex)
            *bestIndex = NSNotFound;
        return 0;
    }
    // Similar faces of a seed person among the given persons' faces (phase
    // 5): matches (MatchInfo) best first. An engine that cannot compare faces
    // finds none.
    virtual void beginSimilarFacesWithDelegate(FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) {}
    virtual void similarFacesAddSeedFaceKey(uint32_t faceKey, const Ref<NSIndexSet> &excludeFaceKeys,
                                            FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context)
    {
    }
    virtual Ref<NSMutableArray> similarFacesWithKeys(const Ref<NSArray> &faceKeys, NSInteger matchCriteria,
                                                     FaceRecognitionManagerDelegate *delegate,
                                                     const Ref<NSString> &context)
    {
        return nullptr;
    }
    virtual void endSimilarFacesWithDelegate(FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) {}
    virtual uint32_t maxCorrelatedFacesPerPerson() const { return 250; }
    // The score a similar face must reach (0..1); an engine that cannot
    // compare faces has none to change.
    virtual float similarFacesTestThreshold() const { return 0; }
    virtual void setSimilarFacesTestThreshold(float) {}
};

// Makes one engine request; unset (the default) means no engine is available.
using FaceRecognitionEngineFactory = std::function<std::unique_ptr<FaceRecognitionEngine>()>;
void FaceSetRecognitionEngineFactory(FaceRecognitionEngineFactory factory);
std::unique_ptr<FaceRecognitionEngine> FaceMakeRecognitionEngine();
