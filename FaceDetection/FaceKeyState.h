// FaceKeyState: a snapshot of face-database state that the people views keep
// for undo and redo: the persons it covers (face keys), optionally faces
// (index paths), and the rows captured for them. Also a buffer of feature
// points for copies of photos.
#pragma once

#include "FaceDetection/FaceRecords.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <vector>

// One detected face as the snapshot keeps it (every field of the cached face,
// its single-precision values widened).
struct DetectedFaceEntry {
    int32_t image_key = 0, face_index = 0;
    double width = 0, height = 0;
    double topLeftX = 0, topLeftY = 0, topRightX = 0, topRightY = 0;
    double bottomLeftX = 0, bottomLeftY = 0, bottomRightX = 0, bottomRightY = 0;
    double confidence = 0;
    int32_t recogBufferSize = 0;
    Ref<NSData> recogBuffer;
    double sharpness = 0, dateCreated = 0, exposureValue = 0;
    int32_t histogram64BufferSize = 0;
    Ref<NSData> histogram64Buffer;
    int32_t rejected = 0, faceCount = 0;
    double userX = 0, userY = 0, userW = 0, userH = 0;
    int32_t ignore = 0, tile_face_position = 0;
    double face_angle = 0;
    int32_t face_flags = 0;
    double face_direction_angle = 0, face_skin_score = 0;
    int32_t face_key = 0, initial_face_key = 0, owner_service_key = 0;
};

DetectedFaceEntry DetectedFaceEntryOfValues(const DetectedFaceValues &face);
// Every field of the entry onto the face (the doubles narrowed).
void DetectedFaceValuesSetFromEntry(DetectedFaceValues &face, const DetectedFaceEntry &entry);

// The person of a detected face (detected_face row).
struct FaceCorrelationEntry {
    int32_t image_key = 0, face_index = 0, face_key = 0;
};

// A person's identity at a web service (face_external row).
struct FaceExternalEntry {
    int32_t face_key = 0, service_key = 0;
    Ref<NSString> reference;
};

// One feature point of a face (face_feature row).
struct FaceFeatureEntry {
    int32_t image_key = 0, face_index = 0, feature_index = 0;
    double x = 0, y = 0, confidence = 0;
};

class FaceKeyState : public NSObject {
    KR_DECLARE_CLASS(FaceKeyState, NSObject)
public:
    FaceKeyState() = default;

    void setFaceKeys(const std::vector<int32_t> &keys) { mFaceKeys = keys; }
    const std::vector<int32_t> &faceKeys() const { return mFaceKeys; }
    // Nil when the state covers persons only.
    void setFaceIndexPaths(const Ref<NSArray> &paths) { mFaceIndexPaths = paths; }
    Ref<NSArray> faceIndexPaths() const { return mFaceIndexPaths; }

    // Copies of the cached persons (their attributes copied one level deep).
    void addFaceNameEntry(const Ref<KRPerson> &person);
    const std::vector<Ref<KRPerson>> &faceNameEntries() const { return mFaceNames; }
    void addCorrelationEntry(const FaceCorrelationEntry &entry) { mCorrelations.push_back(entry); }
    const std::vector<FaceCorrelationEntry> &correlationEntries() const { return mCorrelations; }
    void addExternalEntry(const FaceExternalEntry &entry) { mExternals.push_back(entry); }
    const std::vector<FaceExternalEntry> &externalEntries() const { return mExternals; }
    void addFeatureEntry(const FaceFeatureEntry &entry) { mFeatures.push_back(entry); }
    const std::vector<FaceFeatureEntry> &featureEntries() const { return mFeatures; }

    // Copies the entry (its two buffers are shared, not copied).
    void addDetectedFaceEntry(const DetectedFaceEntry *entry);
    int32_t detectedFaceEntryCount() const { return int32_t(mDetectedFaces.size()); }
    // Null outside 0 to count - 1.
    const DetectedFaceEntry *detectedFaceEntryAtIndex(int32_t index) const;

private:
    std::vector<int32_t> mFaceKeys;
    Ref<NSArray> mFaceIndexPaths;
    std::vector<Ref<KRPerson>> mFaceNames;
    std::vector<FaceCorrelationEntry> mCorrelations;
    std::vector<FaceExternalEntry> mExternals;
    std::vector<FaceFeatureEntry> mFeatures;
    std::vector<DetectedFaceEntry> mDetectedFaces;
};
