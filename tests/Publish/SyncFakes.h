// Fakes of a sync's two sides for the sync engine's tests: photos by UID, a
// log of the calls each side got (from whichever thread), and switches for
// failing transfers.
#pragma once

#include "Publish/KRHDiffUpdateProxy.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSValue.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace syncfakes {

inline Ref<NSString> S(const std::string &s) { return NSString::stringWithUTF8String(s); }

class FakePhoto : public NSObject, public KRHPhotoObjectProtocol {
public:
    explicit FakePhoto(const std::string &uid) : mUID(S(uid)), mPublicationUID(mUID) {}
    // A library photo known to the service under another id.
    FakePhoto(const std::string &publicationUID, const std::string &localUID)
        : mUID(S(localUID)), mPublicationUID(S(publicationUID)) {}
    Ref<NSString> UID() override { return mUID; }
    Ref<NSString> publicationUID() override { return mPublicationUID; }
    id informationForKey(const Ref<NSString> &key) override {
        std::lock_guard<std::mutex> g(mMutex);
        return mInfo->objectForKey(key);
    }
    void setInformation(const id &value, const Ref<NSString> &key) override {
        std::lock_guard<std::mutex> g(mMutex);
        if (value) mInfo->setObject(value, key);
        else mInfo->removeObjectForKey(key);
    }

private:
    Ref<NSString> mUID, mPublicationUID;
    std::mutex mMutex;
    Ref<NSMutableDictionary> mInfo = NSMutableDictionary::dictionary();
};

// One side of a sync: its photos, the calls it got (in order, from whichever
// thread), and the transfers that fail.
// One side of a sync.
class FakeSide : public NSObject, public KRHDiffUpdateProxyProtocol {
public:
    FakeSide(const std::string &name, std::vector<std::string> uids) : mName(name) {
        for (auto &u : uids) mPhotos[u] = makeRef<FakePhoto>(u);
    }
    std::string mName;
    std::map<std::string, Ref<FakePhoto>> mPhotos;
    std::set<std::string> failPreview;
    std::vector<std::string> mainThreadCalls;
    bool prepareAnswer = true;
    std::map<std::string, unsigned long long> contentVersions, propertiesVersions;
    std::map<std::string, std::string> sourceUIDs;
    std::string albumSource;
    bool stallPreviewsUntilAbort = false;
    std::set<std::string> raiseOnFull;  // full-image uploads that raise
    bool gatePreviews = false;  // previews wait until openGate()
    void openGate() {
        {
            std::lock_guard<std::mutex> g(mMutex);
            mGateOpen = true;
        }
        mAbortedChanged.notify_all();
    }

    std::vector<std::string> log() {
        std::lock_guard<std::mutex> g(mMutex);
        return mLog;
    }
    void note(const std::string &call, const Ref<NSString> &uid = nullptr) {
        std::lock_guard<std::mutex> g(mMutex);
        mLog.push_back(uid ? call + " " + uid->UTF8String() : call);
        if (NSThread::isMainThread()) mainThreadCalls.push_back(call);
    }

    void setService(const id &) override {}
    bool prepareForSyncOperation(KRHDiffUpdateOperationProtocol *) override {
        note("prepare");
        return prepareAnswer;
    }
    bool concludeSyncOperation(KRHDiffUpdateOperationProtocol *) override {
        note("conclude");
        return true;
    }
    Ref<NSArray> allPublicationUIDs() override { return allUIDs(); }
    Ref<NSArray> allUIDs() override {
        std::vector<id> v;
        for (auto &[uid, photo] : mPhotos) v.push_back(S(uid));
        return NSArray::arrayWithVector(v);
    }
    id objectForUID(const Ref<NSString> &uid) override { return find(uid, false); }
    id objectForPublicationUID(const Ref<NSString> &uid) override { return find(uid, true); }
    id find(const Ref<NSString> &uid, bool publication) {
        std::lock_guard<std::mutex> g(mMutex);
        for (auto &[key, photo] : mPhotos)
            if ((publication ? photo->publicationUID() : photo->UID())->isEqualToString(uid)) return id(photo);
        return nullptr;
    }
    Ref<NSNumber> contentVersionForObjectPublicationUID(const Ref<NSString> &uid) override {
        return number(contentVersions, uid);
    }
    Ref<NSNumber> propertiesVersionForObjectPublicationUID(const Ref<NSString> &uid) override {
        return number(propertiesVersions, uid);
    }
    Ref<NSString> sourceUIDForObjectPublicationUID(const Ref<NSString> &uid) override {
        auto it = sourceUIDs.find(uid->UTF8String());
        return it == sourceUIDs.end() ? nullptr : S(it->second);
    }
    Ref<NSString> albumSourceUID() override { return albumSource.empty() ? nullptr : S(albumSource); }
    void deleteObjectForPublicationUID(const Ref<NSString> &uid) override { note("delete", uid); }
    void createObjectForPublicationUID(const Ref<NSString> &uid, const id &) override { note("create", uid); }
    void updateObjectForPublicationUID(const Ref<NSString> &uid, const id &) override { note("properties", uid); }
    void startUpdate() override { note("startUpdate"); }
    void endUpdate() override { note("endUpdate"); }
    void completeOverlay(bool final) override { note(final ? "overlay final" : "overlay"); }
    void abortOperation() override {
        note("abort");
        {
            std::lock_guard<std::mutex> g(mMutex);
            mAborted = true;
        }
        mAbortedChanged.notify_all();
    }
    id preparePreviewObjectForPublicationUID(const Ref<NSString> &uid, const id &) override { return uid; }
    id prepareFullObjectForPublicationUID(const Ref<NSString> &uid, const id &) override { return uid; }
    id prepareOriginalObjectForPublicationUID(const Ref<NSString> &uid, const id &) override { return uid; }
    bool updatePreviewObjectForPublicationUID(const Ref<NSString> &uid, const id &, const id &context) override {
        note("preview", uid);
        if (gatePreviews) {
            std::unique_lock<std::mutex> l(mMutex);
            mAbortedChanged.wait_for(l, std::chrono::seconds(10), [&] { return mGateOpen; });
        }
        if (stallPreviewsUntilAbort) {  // a service that stops answering
            std::unique_lock<std::mutex> l(mMutex);
            mAbortedChanged.wait_for(l, std::chrono::seconds(10), [&] { return mAborted; });
            return false;
        }
        return context && !failPreview.count(uid->UTF8String());
    }
    bool updateFullObjectForPublicationUID(const Ref<NSString> &uid, const id &, const id &context) override {
        note("full", uid);
        if (raiseOnFull.count(uid->UTF8String())) NSException::raise(NSGenericException, "connection lost"_ns);
        return bool(context);
    }
    bool updateOriginalObjectForPublicationUID(const Ref<NSString> &uid, const id &, const id &context) override {
        note("original", uid);
        return bool(context);
    }
    id loadPreviewForObjectWithPublicationUID(const Ref<NSString> &uid) override { return load("load preview", uid); }
    id loadFullForObjectWithPublicationUID(const Ref<NSString> &uid) override { return load("load full", uid); }
    id loadOriginalForObjectWithPublicationUID(const Ref<NSString> &uid) override { return load("load original", uid); }
    void savePreviewForObjectWithPublicationUID(const Ref<NSString> &uid, const id &) override { note("save preview", uid); }
    void saveFullForObjectWithPublicationUID(const Ref<NSString> &uid, const id &) override { note("save full", uid); }
    void saveOriginalForObjectWithPublicationUID(const Ref<NSString> &uid, const id &) override {
        note("save original", uid);
    }
    Ref<NSArray> reorderedTasksFromArray(const Ref<NSArray> &tasks) override { return tasks; }

private:
    static Ref<NSNumber> number(const std::map<std::string, unsigned long long> &m, const Ref<NSString> &uid) {
        auto it = m.find(uid->UTF8String());
        return it == m.end() ? nullptr : NSNumber::numberWithUnsignedLongLong(it->second);
    }
    bool mAborted = false;
    bool mGateOpen = false;
    std::condition_variable mAbortedChanged;
    id load(const std::string &what, const Ref<NSString> &uid) {
        note(what, uid);
        return uid;
    }
    std::mutex mMutex;
    std::vector<std::string> mLog;
};


}  // namespace syncfakes
