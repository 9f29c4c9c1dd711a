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
struct DetectedFaceState {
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

DetectedFaceState DetectedFaceEntryOfValues(const DetectedFaceValues &face);
// Every field of the entry onto the face (the doubles narrowed).
void DetectedFaceValuesSetFromEntry(DetectedFaceValues &face, const DetectedFaceState &entry);

// The person of a detected face (detected_face row).
struct FaceCorrelationState {
    int32_t image_key = 0, face_index = 0, face_key = 0;
};

// A person's identity at a web service (face_external row).
struct FaceExternalState {
    int32_t face_key = 0, service_key = 0;
    Ref<NSString> reference;
};

// One feature point of a face (face_feature row).
struct FaceFeatureState {
    int32_t image_key = 0, face_index = 0, feature_index = 0;
    double x = 0, y = 0, confidence = 0;
};

class FaceKeyState : public NSObject {
    KR_DECLARE_CLASS(FaceKeyState, NSObject)
public:
    FaceKeyState() = default;

    void setFaceKeys(const std::vector<int32_t> &keys) { _faceKeys = keys; }
    const std::vector<int32_t> &faceKeys() const { return _faceKeys; }
    // Empty until faces are given (a snapshot of persons only).
    void setFaceIndexPaths(const Ref<NSArray> &paths) { _faceIndexPaths = paths; }
    Ref<NSArray> faceIndexPaths() const { return _faceIndexPaths; }

    // Copies of the cached persons (their attributes copied one level deep).
    void addFaceNameEntry(const Ref<KRPerson> &person);
    const std::vector<Ref<KRPerson>> &faceNameEntries() const { return _faceNameState; }
    // Each adder appends a copy of the entry (null: nothing).
    void addFaceCorrelationEntry(const FaceCorrelationState *entry) { append(_faceCorrelationState, entry); }
    const std::vector<FaceCorrelationState> &correlationEntries() const { return _faceCorrelationState; }
    void addFaceExternalEntry(const FaceExternalState *entry) { append(_faceExternalState, entry); }
    const std::vector<FaceExternalState> &externalEntries() const { return _faceExternalState; }
    void addFaceFeatureEntry(const FaceFeatureState *entry) { append(_faceFeatureState, entry); }
    const std::vector<FaceFeatureState> &featureEntries() const { return _faceFeatureState; }

    // Counts, and entries by position: null (nil for names) outside 0 to
    // count - 1; an entry stays valid while the snapshot lives and no entry
    // of its kind is added.
    int32_t faceNameEntryCount() const { return int32_t(_faceNameState.size()); }
    Ref<KRPerson> faceNameEntryAtIndex(int32_t index) const { return inRange(_faceNameState, index) ? _faceNameState[size_t(index)] : nullptr; }
    int32_t faceCorrelationEntryCount() const { return int32_t(_faceCorrelationState.size()); }
    const FaceCorrelationState *faceCorrelationEntryAtIndex(int32_t index) const { return at(_faceCorrelationState, index); }
    int32_t faceFeatureEntryCount() const { return int32_t(_faceFeatureState.size()); }
    const FaceFeatureState *faceFeatureEntryAtIndex(int32_t index) const { return at(_faceFeatureState, index); }
    int32_t faceExternalEntryCount() const { return int32_t(_faceExternalState.size()); }
    const FaceExternalState *faceExternalEntryAtIndex(int32_t index) const { return at(_faceExternalState, index); }

    // Copies the entry (its two buffers are shared, not copied).
    void addDetectedFaceEntry(const DetectedFaceState *entry);
    int32_t detectedFaceEntryCount() const { return int32_t(_detectedFaceState.size()); }
    // Null outside 0 to count - 1.
    const DetectedFaceState *detectedFaceEntryAtIndex(int32_t index) const;

private:
    template <class T> static bool inRange(const std::vector<T> &v, int32_t index) { return index >= 0 && size_t(index) < v.size(); }
    template <class T> static const T *at(const std::vector<T> &v, int32_t index) { return inRange(v, index) ? &v[size_t(index)] : nullptr; }
    template <class T> static void append(std::vector<T> &v, const T *entry)
    {
        if (entry)
            v.push_back(*entry);
    }

    std::vector<int32_t> _faceKeys;
    Ref<NSArray> _faceIndexPaths = NSArray::array();
    std::vector<Ref<KRPerson>> _faceNameState;
    std::vector<FaceCorrelationState> _faceCorrelationState;
    std::vector<FaceExternalState> _faceExternalState;
    std::vector<FaceFeatureState> _faceFeatureState;
    std::vector<DetectedFaceState> _detectedFaceState;
};
