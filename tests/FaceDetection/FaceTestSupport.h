// Shared fixtures of the face store tests: a private folder, defaults that
// read an empty preferences folder, a fake library, and python3's sqlite3 as
// an independent reader and writer of face database files.
#pragma once

#include "FaceDetection/FaceLibrary.h"
#include "FaceDetection/FaceRecognitionEngine.h"
#include "FaceDetection/FaceRecognitionInfo.h"
#include "FaceDetection/NewFaceDetector.h"
#include "model/KRImageServices.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "support/MessageChannel.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace face_test {

class ScratchFolder {
public:
    ScratchFolder() : mPath(KRCreatePrivateTemporaryDirectory("face-test-"_ns)) {}
    ~ScratchFolder()
    {
        if (mPath)
            NSFileManager::defaultManager()->removeItemAtPath(mPath);
    }
    const Ref<NSString> &path() const { return mPath; }
    std::string str() const { return mPath->UTF8String(); }
    std::string operator/(const std::string &component) const { return str() + "/" + component; }

private:
    Ref<NSString> mPath;
};

// A library of plain photo keys. Every call is recorded where tests look.
class FakeFaceLibrary : public FaceLibrary {
public:
    explicit FakeFaceLibrary(Ref<NSString> root, std::vector<uint32_t> photos = {})
        : mRoot(std::move(root)), mPhotos(std::move(photos))
    {
        MessageSenderInit(&mSender);
    }
    ~FakeFaceLibrary() override { MessageSenderDispose(&mSender); }

    id libraryObject() override { return mObject; }
    Ref<NSString> root() override { return mRoot; }
    void beginTransaction() override { mTransactionLock.lock(); }
    void endTransaction() override { mTransactionLock.unlock(); }
    std::vector<uint32_t> allPhotoKeys() override
    {
        ++mAllKeysCalls;
        return mPhotos;
    }
    bool photoExists(uint32_t key) override
    {
        return std::find(mPhotos.begin(), mPhotos.end(), key) != mPhotos.end();
    }
    int photoEditState(uint32_t key) override { return mEditStates.count(key) ? mEditStates[key] : 0; }
    Ref<NSString> photoOriginalFilename(uint32_t key) override
    {
        return NSString::stringWithFormat("IMG_%u.JPG"_ns, key);
    }
    CGAffineTransform originalToCurrentTransform(uint32_t key) override
    {
        auto it = mTransforms.find(key);
        return it == mTransforms.end() ? CGAffineTransformIdentity : it->second;
    }
    Ref<NSString> faceImagePath(uint32_t key, int32_t index) override
    {
        return NSString::stringWithFormat("%@/tiles/%u_%d.jpg"_ns, mRoot, key, index);
    }
    // The tile image of a photo: none without an entry, no pixels for a null entry.
    CGImageRef beginFaceTileImage(uint32_t key, id *, FaceImageOutcome *outcome) override
    {
        ++mTileImageUses;
        auto it = mTileImages.find(key);
        *outcome = it == mTileImages.end() ? kFaceImageNoFile : it->second ? kFaceImageDecoded : kFaceImageNotDecoded;
        return it == mTileImages.end() ? nullptr : it->second;
    }
    void endFaceTileImage(uint32_t, id *token) override
    {
        --mTileImageUses;
        if (token)
            *token = nullptr;
    }
    KRFileImage *newFaceImage(uint32_t key, int32_t index) override
    {
        auto *image = new KRFileImage(KRFileInfo(nullptr, faceImagePath(key, index), kKRFormatJPEG));
        image->retain();
        return image;
    }
    MessageSender *messageSender() override { return &mSender; }
    uint32_t photoKeyOfMessageData(uintptr_t data) override { return uint32_t(data); }
    Ref<NSIndexSet> hiddenOrDeletedPhotoKeys() override { return NSIndexSet::indexSet(); }
    id peopleAlbum() override { return mPeopleAlbum; }
    void writeBackupStatusFile(bool complete) override { mBackupStatus.push_back(complete); }
    void addToTerminateQueue(NSObject *, SEL) override { ++mTerminateMembers; }
    void removeFromTerminateQueue(NSObject *, SEL) override { --mTerminateMembers; }

    Ref<NSString> mRoot;
    std::vector<uint32_t> mPhotos;
    std::map<uint32_t, CGAffineTransform> mTransforms;
    std::map<uint32_t, int> mEditStates;
    std::map<uint32_t, CGImageRef> mTileImages;  // not owned
    std::atomic<int> mTileImageUses{0};
    id mObject = "library"_ns;
    id mPeopleAlbum;
    MessageSender mSender{};
    std::recursive_mutex mTransactionLock;
    std::vector<bool> mBackupStatus;
    std::atomic<int> mAllKeysCalls{0};
    std::atomic<int> mTerminateMembers{0};
};

// An engine that detects and correlates nothing; tests script the rest.
class IdleEngine : public FaceRecognitionEngine {
public:
    NSInteger detectFacesInPhotos(const Ref<NSArray> &, unsigned, FaceRecognitionManagerDelegate *,
                                  const Ref<NSString> &) override { return 0; }
    void beginCorrelationWithDelegate(FaceRecognitionManagerDelegate *, const Ref<NSString> &) override {}
    bool performCorrelationOfFacesInPhotos(const Ref<NSArray> &, FaceRecognitionManagerDelegate *,
                                           const Ref<NSString> &) override { return true; }
    void endCorrelationWithDelegate(FaceRecognitionManagerDelegate *, const Ref<NSString> &) override {}
};

// Defaults from an empty folder: "LogFaceDB" off, "DEBUG_DETECT_ON_LAUNCH" absent.
class FaceStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NSUserDefaults::setDefaultsRoot(NSString::stringWithUTF8String((mFolder / "Preferences").c_str()));
        NSUserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override
    {
        NSUserDefaults::setDefaultsRoot(nullptr);
        NSUserDefaults::resetStandardUserDefaults();
    }
    Ref<NewFaceDetector> openStore(FaceLibrary &library, const std::string &folder)
    {
        FaceDetectorOptions options;
        options.startDetectOnUpgrade = false;
        options.startWorkQueues = false;
        return NewFaceDetector::detectorWithLibrary(&library, NSString::stringWithUTF8String(folder.c_str()), options);
    }
    ScratchFolder mFolder;
};

// A store over a fake library of photos 1, 2 and 3, without worker or queues.
class OpenedStoreTest : public FaceStoreTest {
protected:
    void SetUp() override
    {
        FaceStoreTest::SetUp();
        mStore = openStore(mLibrary, mFolder.str());
        ASSERT_TRUE(mStore->isOpen());
    }
    void TearDown() override
    {
        mStore->detachFromLibrary();
        mStore = nullptr;
        FaceStoreTest::TearDown();
    }
    FakeFaceLibrary mLibrary{mFolder.path(), {1, 2, 3}};
    Ref<NewFaceDetector> mStore;
};

// The corners of an upright face over a unit rectangle (origin bottom-left).
inline void setFaceBox(FaceRecognitionInfo &face, CGRect box)
{
    const CGFloat x = box.origin.x, y = box.origin.y, w = box.size.width, h = box.size.height;
    face.m_faceTopLeft = {x, y + h}, face.m_faceTopRight = {x + w, y + h};
    face.m_faceBottomLeft = {x, y}, face.m_faceBottomRight = {x + w, y};
}

// Stores face records as the photo's faces, as a detection does.
inline void storeFaceRecords(NewFaceDetector &store, uint32_t photoKey, const Ref<NSArray> &faces)
{
    std::lock_guard<std::recursive_mutex> g(store.databaseLock());
    store.beginTransaction();
    store.storeDetectedFaces(faces, photoKey);
    store.commitTransaction();
}

// Runs python3 with the helper script and `arguments`; answers its output.
inline std::string runHelper(const std::string &arguments, int *status = nullptr)
{
    std::string command = "LC_ALL=C.UTF-8 TZ=UTC python3 '" KR_SOURCE_DIR "/tests/FaceDetection/data/facedb.py' " +
                          arguments + " 2>&1";
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        int rc = pclose(p);
        if (status)
            *status = rc;
    }
    return out;
}

inline std::string fileBytes(const std::string &path)
{
    std::string bytes;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        fclose(f);
    }
    return bytes;
}

// The number of `upgrade_detect` rows of a store matching a condition.
inline int64_t rows(NewFaceDetector &store, const char *where)
{
    std::lock_guard<std::recursive_mutex> g(store.databaseLock());
    sqlite3_stmt *stmt = nullptr;
    std::string sql = std::string("select count(*) from upgrade_detect where ") + where;
    sqlite3_prepare_v2(store.database(), sql.c_str(), -1, &stmt, nullptr);
    int64_t n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return n;
}

// An opaque sRGB image of `width` x `height` whose pixel (x, y) is rgb(x, y).
inline CGImageRef opaqueImage(size_t width, size_t height, const std::function<std::array<uint8_t, 3>(size_t, size_t)> &rgb)
{
    std::vector<uint8_t> bytes(width * height * 4);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            const auto c = rgb(x, y);
            uint8_t *p = &bytes[(y * width + x) * 4];
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    CGDataProviderRef provider = KRDataProviderCreateWithBytes(std::move(bytes));
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGImageRef image = CGImageCreate(width, height, 8, 32, width * 4, srgb,
                                     kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big, provider, nullptr, false,
                                     kCGRenderingIntentDefault);
    CGColorSpaceRelease(srgb);
    CGDataProviderRelease(provider);
    return image;
}

} // namespace face_test
