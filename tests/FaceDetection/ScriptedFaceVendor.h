// A scripted vendor face library for the engine tests: detection answers the
// faces the test lists, recognition data is the face's name, and albums hold
// names whose identification scores the test gives pair by pair.
#pragma once

#include "FaceDetection/FaceRecognitionManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace face_test {

struct ScriptedFace {
    VFACEPoint topLeft, topRight, bottomLeft, bottomRight;
    int32_t confidence = 900;
    std::string data;  // its recognition data
};

// A face box of side `s` at (x, y), upright (y down).
inline ScriptedFace uprightFace(int32_t x, int32_t y, int32_t s, std::string data)
{
    return {{x, y}, {x + s, y}, {x, y + s}, {x + s, y + s}, 900, std::move(data)};
}
// The same box turned upside down: its top edge at the bottom.
inline ScriptedFace upsideDownFace(int32_t x, int32_t y, int32_t s, std::string data)
{
    return {{x + s, y + s}, {x, y + s}, {x + s, y}, {x, y}, 900, std::move(data)};
}

class ScriptedFaceVendor : public FaceVendorLibrary {
public:
    struct Album {
        int32_t maxUsers = 0, maxEntries = 0;
        std::vector<std::vector<std::string>> users;
    };

    // -- Script
    std::vector<ScriptedFace> faces;
    std::map<std::string, int32_t> failures;  // call name -> code
    std::set<int32_t> cornerFailures;         // face indexes
    std::map<std::pair<std::string, std::string>, int32_t> scores;  // (probe, entry) -> score
    void score(const std::string &a, const std::string &b, int32_t s) { scores[{a, b}] = scores[{b, a}] = s; }

    // -- What was asked
    int32_t detectedWidth = 0, detectedHeight = 0, minSize = 0, maxSize = 0, angle = -1, identifyCalls = 0;
    std::vector<std::string> calls;
    std::map<VFACEHandle, Album> albums;

    int32_t fail(const std::string &call)
    {
        calls.push_back(call);
        auto it = failures.find(call);
        return it == failures.end() ? 0 : it->second;
    }
    VFACEHandle handle() { return reinterpret_cast<VFACEHandle>(++mNextHandle); }

    VFACEHandle VFACE_CreateDetection(int32_t) override { return handle(); }
    VFACEHandle VFACE_CreateDtResult() override { return handle(); }
    VFACEHandle VFACE_CreatePointer() override { return handle(); }
    VFACEHandle VFACE_CreatePtResult() override { return handle(); }
    VFACEHandle VFACE_CreateFaceData() override
    {
        if (fail("CreateFaceData"))
            return nullptr;
        VFACEHandle h = handle();
        mFaceData[h];
        return h;
    }
    int32_t VFACE_DeleteFaceData(VFACEHandle h) override { return mFaceData.erase(h) ? 0 : -2; }
    int32_t VFACE_DeletePtResult(VFACEHandle) override { return 0; }
    int32_t VFACE_DeletePointer(VFACEHandle) override { return 0; }
    int32_t VFACE_DeleteDtResult(VFACEHandle) override { return 0; }
    int32_t VFACE_DeleteDetection(VFACEHandle) override { return 0; }
    int32_t VFACE_SetDtFaceSizeRange(VFACEHandle, int32_t a, int32_t b) override
    {
        minSize = a, maxSize = b;
        return 0;
    }
    int32_t VFACE_SetDtDetectDirection(VFACEHandle, int32_t) override { return 0; }
    int32_t VFACE_SetDtDetectAngle(VFACEHandle, int32_t a) override
    {
        angle = a;
        return 0;
    }
    int32_t VFACE_SetDtThreshold(VFACEHandle, int32_t) override { return 0; }
    int32_t VFACE_SetDtPose(VFACEHandle, int32_t) override { return 0; }
    int32_t VFACE_SetPtMode(VFACEHandle, int32_t) override { return 0; }

    int32_t VFACE_Detection(VFACEHandle, const uint8_t *bitmap, int32_t w, int32_t h, VFACEHandle) override
    {
        detectedWidth = w, detectedHeight = h;
        return bitmap ? fail("Detection") : -3;
    }
    int32_t VFACE_GetDtFaceCount(VFACEHandle, int32_t *count) override
    {
        *count = int32_t(faces.size());
        return fail("GetDtFaceCount");
    }
    int32_t VFACE_GetDtCorner(VFACEHandle, int32_t i, VFACEPoint *tl, VFACEPoint *tr, VFACEPoint *bl, VFACEPoint *br,
                              int32_t *confidence) override
    {
        if (cornerFailures.count(i))
            return 5;
        const ScriptedFace &f = faces.at(size_t(i));
        *tl = f.topLeft, *tr = f.topRight, *bl = f.bottomLeft, *br = f.bottomRight, *confidence = f.confidence;
        return 0;
    }
    int32_t VFACE_SetPtPosition(VFACEHandle, VFACEHandle, int32_t i) override
    {
        mChosen = i;
        return fail("SetPtPosition");
    }
    int32_t VFACE_Pointer(VFACEHandle, const uint8_t *, int32_t, int32_t, VFACEHandle, int32_t *confidence) override
    {
        mPointConfidence = *confidence;
        return fail("Pointer");
    }
    // Point k lies k pixels right of the face's top-left corner; its confidence is the face's minus k.
    int32_t VFACE_GetPtPoint(VFACEHandle, VFACEPoint points[kVFACEPointCount], int32_t confidences[kVFACEPointCount]) override
    {
        const ScriptedFace &f = faces.at(size_t(mChosen));
        for (int k = 0; k < kVFACEPointCount; ++k) {
            points[k] = {f.topLeft.x + k, f.topLeft.y};
            confidences[k] = mPointConfidence - k;
        }
        return fail("GetPtPoint");
    }
    int32_t VFACE_SetFaceData(VFACEHandle h, const uint8_t *, int32_t, int32_t, VFACEHandle) override
    {
        if (int32_t code = fail("SetFaceData"))
            return code;
        mFaceData[h] = faces.at(size_t(mChosen)).data;
        return 0;
    }
    int32_t VFACE_GetFaceDataSize(VFACEHandle h, int32_t *size) override
    {
        *size = int32_t(mFaceData[h].size());
        return fail("GetFaceDataSize");
    }
    int32_t VFACE_GetFaceData(VFACEHandle h, uint8_t *buffer, int32_t size) override
    {
        const std::string &d = mFaceData[h];
        if (size != int32_t(d.size()))
            return -3;
        std::copy(d.begin(), d.end(), buffer);
        return fail("GetFaceData");
    }
    int32_t VFACE_SetFaceDataBuffer(VFACEHandle h, const uint8_t *bytes, int32_t size) override
    {
        if (int32_t code = fail("SetFaceDataBuffer"))
            return code;
        if (!mFaceData.count(h) || !bytes || size <= 0)
            return -3;
        mFaceData[h].assign(reinterpret_cast<const char *>(bytes), size_t(size));
        return 0;
    }

    VFACEHandle VFACE_CreateAlbum(int32_t maxUsers, int32_t maxEntries) override
    {
        VFACEHandle h = handle();
        albums[h] = {maxUsers, maxEntries, {}};
        return h;
    }
    int32_t VFACE_DeleteAlbum(VFACEHandle album) override { return albums.erase(album) ? 0 : -2; }
    int32_t VFACE_QueryRegistUserNum(VFACEHandle album, int32_t *users) override
    {
        *users = int32_t(albums.at(album).users.size());
        return fail("QueryRegistUserNum");
    }
    int32_t VFACE_QueryRegistUserDataNum(VFACEHandle album, int32_t user, int32_t *entries) override
    {
        *entries = int32_t(albums.at(album).users.at(size_t(user)).size());
        return fail("QueryRegistUserDataNum");
    }
    int32_t VFACE_RegistAlbum(VFACEHandle album, VFACEHandle h, int32_t user, int32_t entry) override
    {
        Album &a = albums.at(album);
        if (int32_t code = fail("RegistAlbum"))
            return code;
        if (user == int32_t(a.users.size()) && user < a.maxUsers && entry == 0)
            a.users.emplace_back();
        if (user >= int32_t(a.users.size()) || entry != int32_t(a.users[size_t(user)].size()) || entry >= a.maxEntries)
            return -10;
        a.users[size_t(user)].push_back(mFaceData.at(h));
        return 0;
    }
    // Users by their best entry's score, best first (equal scores: lower user first).
    int32_t VFACE_Identify(VFACEHandle album, VFACEHandle h, int32_t maxResults, int32_t *users, int32_t *out,
                           int32_t *count) override
    {
        ++identifyCalls;
        if (int32_t code = fail("Identify"))
            return code;
        const Album &a = albums.at(album);
        std::vector<std::pair<int32_t, int32_t>> ranked;  // (-score, user)
        for (size_t u = 0; u < a.users.size(); ++u) {
            int32_t best = 0;
            for (const auto &entry : a.users[u])
                best = std::max(best, scoreOf(mFaceData.at(h), entry));
            ranked.emplace_back(-best, int32_t(u));
        }
        std::sort(ranked.begin(), ranked.end());
        *count = std::min(maxResults, int32_t(ranked.size()));
        for (int32_t i = 0; i < *count; ++i)
            users[i] = ranked[size_t(i)].second, out[i] = -ranked[size_t(i)].first;
        return 0;
    }
    int32_t scoreOf(const std::string &a, const std::string &b) const
    {
        if (a == b)
            return 1000;
        auto it = scores.find({a, b});
        return it == scores.end() ? 0 : it->second;
    }
    size_t liveFaceData() const { return mFaceData.size(); }

private:
    uintptr_t mNextHandle = 0x1000;
    int32_t mChosen = 0, mPointConfidence = 0;
    std::map<VFACEHandle, std::string> mFaceData;
};

// Installs a scripted vendor for one test, before the fixture's own members
// (engines) are made and after they are gone.
class ScriptedVendorTest : public ::testing::Test {
protected:
    ScriptedVendorTest() { FaceSetVendorLibrary(&vendor); }
    ~ScriptedVendorTest() override { FaceSetVendorLibrary(nullptr); }
    ScriptedFaceVendor vendor;
};

} // namespace face_test
