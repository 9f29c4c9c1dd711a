// Shared fixtures of the face store tests: a private folder, defaults that
// read an empty preferences folder, a fake library, and python3's sqlite3 as
// an independent reader and writer of face database files.
#pragma once

#include "FaceDetection/FaceLibrary.h"
#include "FaceDetection/NewFaceDetector.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "support/MessageChannel.h"

#include <gtest/gtest.h>

#include <atomic>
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
    id mObject = "library"_ns;
    id mPeopleAlbum;
    MessageSender mSender{};
    std::recursive_mutex mTransactionLock;
    std::vector<bool> mBackupStatus;
    std::atomic<int> mAllKeysCalls{0};
    std::atomic<int> mTerminateMembers{0};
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

} // namespace face_test
