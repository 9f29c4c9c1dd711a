// Face records and a recording delegate for the engine tests over the
// scripted vendor library.
#pragma once

#include "ScriptedFaceVendor.h"

#include "platform/Foundation/NSNumber.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace face_test {

// A face of photo `owner` with its recognition data named `data`.
inline Ref<FaceRecognitionInfo> faceRecord(uint32_t owner, uint32_t index, uint32_t key, const std::string &data)
{
    auto face = makeRef<FaceRecognitionInfo>();
    face->m_owner = owner, face->m_faceIndex = index, face->m_faceKey = face->m_initialFaceKey = key;
    if (!data.empty())
        face->m_faceData = NSData::dataWithBytes(data.data(), data.size());
    return face;
}

inline std::string dataName(const FaceRecognitionInfo *face)
{
    if (!face || !face->m_faceData)
        return "-";
    return std::string(reinterpret_cast<const char *>(face->m_faceData->bytes()), face->m_faceData->length());
}

inline Ref<NSArray> photoKeys(std::initializer_list<uint32_t> keys)
{
    auto list = NSMutableArray::array();
    for (uint32_t k : keys)
        list->addObject(NSNumber::numberWithUnsignedInt(k));
    return list;
}

// Answers the faces the test lists per photo and per face key, and writes
// every call it gets into `events` as text.
class RecordingDelegate : public FaceRecognitionManagerDelegate {
public:
    std::map<uint32_t, std::vector<Ref<FaceRecognitionInfo>>> facesByPhoto;
    std::map<NSUInteger, std::vector<Ref<FaceRecognitionInfo>>> facesByKey;
    std::vector<std::string> events;
    std::function<bool(NSUInteger)> abortAfter = [](NSUInteger) { return false; };

    static uint32_t keyOf(const id &photo) { return kr_cast<NSNumber>(photo)->unsignedIntValue(); }
    void note(std::string text) { events.push_back(std::move(text)); }
    std::vector<std::string> eventsStartingWith(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const auto &e : events)
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e);
        return out;
    }

    void faceRecognitionDidStart(FaceRecognitionEngine *, int phase, const Ref<NSString> &) override
    {
        note("start " + std::to_string(phase));
    }
    void faceRecognitionDidEnd(FaceRecognitionEngine *, int phase, const Ref<NSString> &) override
    {
        note("end " + std::to_string(phase));
    }
    void faceRecognitionProcessedItemAtIndex(NSUInteger i, NSUInteger n, int phase, bool *abort, FaceRecognitionEngine *,
                                             const Ref<NSString> &) override
    {
        note("item " + std::to_string(i) + "/" + std::to_string(n) + " phase " + std::to_string(phase));
        *abort = abortAfter(i);
    }
    NSUInteger numberOfPhotos(const Ref<NSArray> &photos, FaceRecognitionEngine *, int, const Ref<NSString> &) override
    {
        return photos->count();
    }
    id photoAtIndex(NSUInteger i, const Ref<NSArray> &photos, id *, FaceRecognitionEngine *, int,
                    const Ref<NSString> &) override
    {
        id photo = photos->objectAtIndex(i);
        return keyOf(photo) ? photo : nullptr;  // photo 0 stands for a photo gone
    }
    void releasePhoto(const id &photo, id *, FaceRecognitionEngine *, int, const Ref<NSString> &) override
    {
        note("release " + std::to_string(keyOf(photo)));
    }
    Ref<NSArray> facesOfPhoto(const id &photo, bool, FaceRecognitionEngine *, const Ref<NSString> &) override
    {
        auto it = facesByPhoto.find(keyOf(photo));
        if (it == facesByPhoto.end())
            return nullptr;
        auto list = NSMutableArray::array();
        for (const auto &f : it->second)
            list->addObject(f);
        return list;
    }
    void completedCorrelationOfFace(const id &face, FaceRecognitionEngine *, const Ref<NSString> &) override
    {
        note("completed " + dataName(kr_cast<FaceRecognitionInfo>(face).get()));
    }
    // The face's person takes the known face's key, as the face store does.
    NSUInteger makeFace(FaceRecognitionInfo *face, FaceRecognitionInfo *known, FaceRecognitionEngine *,
                        const Ref<NSString> &) override
    {
        note("merge " + dataName(face) + ">" + dataName(known));
        const uint32_t from = face->m_faceKey, to = known->m_faceKey;
        for (auto &[photo, faces] : facesByPhoto)
            for (auto &f : faces)
                if (f->m_faceKey == from)
                    f->m_faceKey = to;
        return to;
    }
    void logCorrelateTestFace(FaceRecognitionInfo *test, FaceRecognitionInfo *seed, float score,
                              const Ref<NSString> &debug, FaceRecognitionEngine *, const Ref<NSString> &) override
    {
        char s[16];
        std::snprintf(s, sizeof s, "%.3f", double(score));
        note("log " + dataName(test) + " " + dataName(seed) + " " + s + (debug ? debug->UTF8String() : std::string()));
    }
    Ref<NSArray> recentFacesWithFaceKey(NSUInteger key, NSUInteger maxCount, FaceRecognitionEngine *,
                                        const Ref<NSString> &) override
    {
        note("recent " + std::to_string(key) + " max " + std::to_string(maxCount));
        auto it = facesByKey.find(key);
        if (it == facesByKey.end())
            return nullptr;
        auto list = NSMutableArray::array();
        for (const auto &f : it->second)
            if (maxCount == 0 || list->count() < maxCount)
                list->addObject(f);
        return list;
    }
    void addedSimilarFace(FaceRecognitionInfo *face, FaceRecognitionInfo *seed, float score, const Ref<NSString> &,
                          FaceRecognitionEngine *, const Ref<NSString> &) override
    {
        note("added " + dataName(face) + " to " + dataName(seed) + " " + std::to_string(int(score * 1000 + 0.5f)));
    }
    void replacedSimilarFace(FaceRecognitionInfo *old, FaceRecognitionInfo *face, FaceRecognitionInfo *seed,
                             float score, const Ref<NSString> &, FaceRecognitionEngine *, const Ref<NSString> &) override
    {
        note("replaced " + dataName(old) + " by " + dataName(face) + " to " + dataName(seed) + " " +
             std::to_string(int(score * 1000 + 0.5f)));
    }
};

} // namespace face_test
