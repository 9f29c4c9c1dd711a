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
    // Each adder appends a copy of the entry (null: nothing).
    void addFaceCorrelationEntry(const FaceCorrelationEntry *entry) { append(mCorrelations, entry); }
    const std::vector<FaceCorrelationEntry> &correlationEntries() const { return mCorrelations; }
    void addFaceExternalEntry(const FaceExternalEntry *entry) { append(mExternals, entry); }
    const std::vector<FaceExternalEntry> &externalEntries() const { return mExternals; }
    void addFaceFeatureEntry(const FaceFeatureEntry *entry) { append(mFeatures, entry); }
    const std::vector<FaceFeatureEntry> &featureEntries() const { return mFeatures; }

    // Counts, and entries by position: null (nil for names) outside 0 to
    // count - 1; an entry stays valid while the snapshot lives and no entry
    // of its kind is added.
    int32_t faceNameEntryCount() const { return int32_t(mFaceNames.size()); }
    Ref<KRPerson> faceNameEntryAtIndex(int32_t index) const { return inRange(mFaceNames, index) ? mFaceNames[size_t(index)] : nullptr; }
    int32_t faceCorrelationEntryCount() const { return int32_t(mCorrelations.size()); }
    const FaceCorrelationEntry *faceCorrelationEntryAtIndex(int32_t index) const { return at(mCorrelations, index); }
    int32_t faceFeatureEntryCount() const { return int32_t(mFeatures.size()); }
    const FaceFeatureEntry *faceFeatureEntryAtIndex(int32_t index) const { return at(mFeatures, index); }
    int32_t faceExternalEntryCount() const { return int32_t(mExternals.size()); }
    const FaceExternalEntry *faceExternalEntryAtIndex(int32_t index) const { return at(mExternals, index); }

    // Copies the entry (its two buffers are shared, not copied).
    void addDetectedFaceEntry(const DetectedFaceEntry *entry);
    int32_t detectedFaceEntryCount() const { return int32_t(mDetectedFaces.size()); }
    // Null outside 0 to count - 1.
    const DetectedFaceEntry *detectedFaceEntryAtIndex(int32_t index) const;

private:
    template <class T> static bool inRange(const std::vector<T> &v, int32_t index) { return index >= 0 && size_t(index) < v.size(); }
    template <class T> static const T *at(const std::vector<T> &v, int32_t index) { return inRange(v, index) ? &v[size_t(index)] : nullptr; }
    template <class T> static void append(std::vector<T> &v, const T *entry)
    {
        if (entry)
            v.push_back(*entry);
    }

    std::vector<int32_t> mFaceKeys;
    Ref<NSArray> mFaceIndexPaths;
    std::vector<Ref<KRPerson>> mFaceNames;
    std::vector<FaceCorrelationEntry> mCorrelations;
    std::vector<FaceExternalEntry> mExternals;
    std::vector<FaceFeatureEntry> mFeatures;
    std::vector<DetectedFaceEntry> mDetectedFaces;
};
