// The face engine as the face store sees it: the work entry points of one
// engine request (detection, correlation), made per batch by a factory that
// the program installs at start-up, and the delegate protocol through which
// the engine asks the store for photos and images and reports progress.
//
// Photos travel as photo-key numbers; userInfo is the delegate's per-photo
// slot. Phases: 1 detection, 2 correlation run, 3 correlation of a photo,
// 5 similar faces.
#pragma once

#include "platform/Foundation/NSArray.h"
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
};

class FaceRecognitionEngine {
public:
    virtual ~FaceRecognitionEngine() = default;
    // Detects photo by photo; answers the number of photos handled.
    virtual NSInteger detectFacesInPhotos(const Ref<NSArray> &photos, unsigned options,
                                          FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) = 0;
    virtual void beginCorrelationWithDelegate(FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) = 0;
    virtual void performCorrelationOfFacesInPhotos(const Ref<NSArray> &photos, FaceRecognitionManagerDelegate *delegate,
                                                   const Ref<NSString> &context) = 0;
    virtual void endCorrelationWithDelegate(FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) = 0;
};

// Makes one engine request; unset (the default) means no engine is available.
using FaceRecognitionEngineFactory = std::function<std::unique_ptr<FaceRecognitionEngine>()>;
void FaceSetRecognitionEngineFactory(FaceRecognitionEngineFactory factory);
std::unique_ptr<FaceRecognitionEngine> FaceMakeRecognitionEngine();
