// Fakes of web publishing as the albums see it: a web album recording what
// it heard, a plug-in with settable answers, and services handing out both
// (with the sign-in prompt, keychain guesses and option alerts a test sets).
#pragma once

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumPublishing.h"
#include "DB/ImageDB.h"
#include "SqDB/Generated/SqPublishedAlbum.h"
#include "platform/Foundation/NSURL.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// The calls the web album heard, from any thread.
class FakeWebAlbum : public AlbumWebAlbum {
public:
    void publishNow() override { note("publish"); }
    void updateNow() override { note("update"); }
    void unpublishNow() override { note("unpublish"); }
    bool isUpdating() const override { return updating; }
    void markPhotoWithUIDasModified(const Ref<NSString> &uid, bool propertiesOnly) override {
        note(std::string(propertiesOnly ? "properties " : "modified ") + uid->UTF8String());
    }
    void markPhotoWithUIDchangedToState(const Ref<NSString> &uid, int32_t state) override {
        note("state " + std::to_string(state) + " " + uid->UTF8String());
    }
    void markAlbumAsModified() override { note("album"); }
    void newPhotoWithUID(const Ref<NSString> &uid) override { note(std::string("new ") + uid->UTF8String()); }
    void deletePhotoWithUID(const Ref<NSString> &uid) override { note(std::string("delete ") + uid->UTF8String()); }
    void updatePropertiesForPhotoDB(const Ref<NSDictionary> &properties) override {
        Ref<NSArray> keys = properties->allKeys();
        for (const id &key : *keys) {
            auto value = kr_cast<NSString>(properties->objectForKey(key));
            note(std::string("property ") + kr_cast<NSString>(key)->UTF8String() + "=" +
                 (value ? value->UTF8String() : "?"));
        }
    }
    id property(const Ref<NSString> &key) override {
        if (key->isEqualToString("TBPhotoShareAlbumOrder"_ns)) return albumOrder;
        if (key->isEqualToString("TBPhotoAlbumName"_ns)) return remoteName;
        return key->isEqualToString("TBPhotoAlbumSubscribeURL"_ns) ? id(subscribeURL) : nullptr;
    }
    Ref<NSString> albumOrder, remoteName;
    AlbumPublishPlugin *servicePlugin() override { return plugin; }
    Ref<NSDictionary> propertiesForPhotoWithUID(const Ref<NSString> &uid) override {
        auto found = photoProperties.find(uid->UTF8String());
        return found == photoProperties.end() ? nullptr : found->second;
    }
    std::map<std::string, Ref<NSDictionary>> photoProperties;  // main thread
    void setPhotoShare(TBPhotoShare *share) override { shares.push_back(share); }
    NSUInteger photoCount() override { return knownPhotos; }
    void resetPhotoDB() override { note("reset"); }
    Ref<NSArray> orderedPhotoUIDs() override { return serviceOrder; }
    void cancelUpdate() override { note("cancel"); }
    void updateNowIfNeeded() override { note("update if needed"); }
    void updatePhotoWithUID(const Ref<NSString> &uid, bool previewOnly) override {
        note(std::string(previewOnly ? "preview " : "photo ") + uid->UTF8String());
    }
    void setSubscribeToPreviewsOnly(bool previewOnly) override { note(previewOnly ? "previews only" : "full images"); }
    std::vector<TBPhotoShare *> shares;
    NSUInteger knownPhotos = 0;
    Ref<NSArray> serviceOrder;

    void note(const std::string &call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    std::vector<std::string> heard() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    void forget() {
        std::lock_guard<std::mutex> lock(mutex);
        calls.clear();
    }
    std::atomic<bool> updating{false};
    bool publishedHere = true;
    bool isPublishedByThisLibrary() const override { return publishedHere; }
    Ref<NSString> subscribeURL;
    AlbumPublishPlugin *plugin = nullptr;
    std::mutex mutex;
    std::vector<std::string> calls;
};

class FakePlugin : public AlbumPublishPlugin {
public:
    Ref<NSString> serviceKey() const override { return "vnd.test.Gallery"_ns; }
    Ref<NSString> sectionLabel() const override { return serviceKey(); }
    void beginSettingsInWindow(NSWindow *, const Ref<NSDictionary> &, Album *, const id &, bool) override {}
    Ref<NSDictionary> settings() const override { return nullptr; }
    Ref<NSError> error() const override { return nullptr; }
    void setError(const Ref<NSError> &) override {}
    void publish(Album &) override {}
    Ref<NSError> removeFeed(const Ref<NSString> &, const Ref<NSString> &) override { return nullptr; }
    bool validateCredentials() override { return valid; }
    bool photoSizeSettingsDiffer(const Ref<NSDictionary> &, const Ref<NSDictionary> &) override { return sizes; }
    bool protectionSettingsDiffer(const Ref<NSDictionary> &, const Ref<NSDictionary> &) override { return protection; }
    bool permissionsAppliedPerPhotoNotPerAlbum() const override { return perPhoto; }
    // The service's own settings: "user", "contributions", "mail", "captions".
    Ref<NSString> protectionUsername(const Ref<NSDictionary> &settings) override {
        return settings ? kr_cast<NSString>(settings->objectForKey("user"_ns)) : nullptr;
    }
    void setProtectionUsername(const Ref<NSString> &name, const Ref<NSMutableDictionary> &settings) override {
        settings->setObject(name, "user"_ns);
    }
    bool allowsContributions(const Ref<NSDictionary> &settings) override {
        return settings && settings->objectForKey("contributions"_ns);
    }
    Ref<NSString> contributionEmailAddress(const Ref<NSDictionary> &settings) override {
        return settings ? kr_cast<NSString>(settings->objectForKey("mail"_ns)) : nullptr;
    }
    int32_t showCaptionsSetting(const Ref<NSDictionary> &) override { return captions; }
    Ref<NSString> tbMBServiceName() const override { return "Test Gallery"_ns; }
    void setUsername(const Ref<NSString> &user, const Ref<NSString> &password) override {
        signedIn.push_back(std::string(user ? user->UTF8String() : "") + ":" + (password ? password->UTF8String() : ""));
    }
    std::vector<std::string> signedIn;
    bool valid = true, sizes = false, protection = false, perPhoto = false;
    int32_t captions = 0;
};

struct OptionAlertSeen {
    std::string title, message, option;
    bool state = false;
};

class FakeServices : public AlbumPublishServices {
public:
    FakeServices() { AlbumSetPublishServices(this); }
    ~FakeServices() override { AlbumSetPublishServices(nullptr); }
    AlbumPublishPlugin *pluginForServiceKey(const Ref<NSString> &key) override {
        return key && key->isEqualToString(plugin.serviceKey()) ? &plugin : nullptr;
    }
    Ref<NSString> errorDisplayStringForError(const Ref<NSError> &, const Ref<NSString> &) override {
        return "Sign in again."_ns;
    }
    std::shared_ptr<AlbumWebAlbum> makeWebAlbum(const Ref<NSString> &service, Album &) override {
        web = std::make_shared<FakeWebAlbum>();
        webServices.push_back(service ? service->UTF8String() : "(none)");
        web->plugin = &plugin;
        web->subscribeURL = subscribeURL;
        return web;
    }
    bool isCurrentAlbum(const Album &album) override { return current == &album; }
    void beginOptionAlert(Album &, const Ref<NSString> &title, const Ref<NSString> &message,
                          const Ref<NSString> &option, bool state, const Ref<NSString> &,
                          const Ref<NSString> &, std::function<void(NSInteger, bool)> didEnd) override {
        alerts.push_back({title->UTF8String(), message->UTF8String(), option->UTF8String(), state});
        if (answer) didEnd(answer->first, answer->second);
    }
    void deleteAlbumWithoutUnpublishing(Album &album) override { deleted.push_back(&album); }
    void suspendFaceDetection(ImageDB *) override { faces.push_back("suspend"); }
    void resumeFaceDetection(ImageDB *) override { faces.push_back("resume"); }
    void detectFacesInPhotos(ImageDB *, const std::vector<uint32_t> &keys, const Ref<NSString> &context) override {
        std::string call = std::string("detect ") + context->UTF8String();
        for (uint32_t k : keys) call += " " + std::to_string(k);
        faces.push_back(call);
    }
    void removeExternalFacesForPhotoKey(ImageDB *, uint32_t photo, uint32_t album) override {
        faces.push_back("forget " + std::to_string(photo) + " of " + std::to_string(album));
    }
    void removeExternalFacesForAlbum(ImageDB *, uint32_t album) override {
        faces.push_back("forget all of " + std::to_string(album));
    }
    std::vector<std::string> faces;
    // The sign-in prompts, the keychain's guesses, the online service's host.
    std::shared_ptr<AlbumSubscriptionPrompt> makeSubscriptionPrompt() override { return prompt; }
    void guessLoginPasswordForURL(const Ref<NSURL> &url, Ref<NSString> *login, Ref<NSString> *password) override {
        guessedFor.push_back(url->absoluteString()->UTF8String());
        *login = guessedLogin;
        *password = guessedPassword;
    }
    bool isOnlineServiceURL(const Ref<NSURL> &url) override {
        return url && url->host() && url->host()->hasSuffix(".online.example"_ns);
    }
    // The gallery's account check, from the check's thread: it waits (5 s at
    // most) until the test opens the gate, then answers as set beforehand.
    bool canTalkToNimbo(Ref<NSError> *error) override {
        std::unique_lock<std::mutex> lock(checkMutex);
        checkedOnMain = NSThread::isMainThread();
        ++checks;
        checkGate.wait_for(lock, std::chrono::seconds(5), [this] { return checkOpen; });
        if (refuseCheck) *error = checkError;
        return !refuseCheck;
    }
    void openCheck() {
        std::lock_guard<std::mutex> lock(checkMutex);
        checkOpen = true;
        checkGate.notify_all();
    }
    int checksSeen() {
        std::lock_guard<std::mutex> lock(checkMutex);
        return checks;
    }
    void announceEmailForAlbum(Album &album) override { announced.push_back(dynamic_cast<PublishedAlbum *>(&album)); }
    std::vector<PublishedAlbum *> announced;
    std::mutex checkMutex;
    std::condition_variable checkGate;
    bool checkOpen = false, checkedOnMain = false, refuseCheck = false;
    int checks = 0;
    Ref<NSError> checkError;
    std::shared_ptr<AlbumSubscriptionPrompt> prompt;
    std::vector<std::string> guessedFor;
    Ref<NSString> guessedLogin, guessedPassword;
    std::vector<std::string> webServices;

    FakePlugin plugin;
    std::shared_ptr<FakeWebAlbum> web;
    Ref<NSString> subscribeURL;
    const Album *current = nullptr;
    std::vector<OptionAlertSeen> alerts;
    std::optional<std::pair<NSInteger, bool>> answer;  // the option alert ends at once with it
    std::vector<Album *> deleted;
};

// A published album of the gallery service "vnd.test.Gallery" named `name`
// there and at `location`, holding `keys`; made inside a write transaction of
// the library, which it opens and ends itself.
inline Ref<PublishedAlbum> makeGalleryAlbum(ImageDB *db, const Ref<NSString> &name, const Ref<NSString> &location,
                                            const std::vector<Key> &keys)
{
    db->beginWriteTransaction();
    Ref<PublishedAlbum> album = PublishedAlbum::initWithDB(db, db->nextKeyAndIncrement(), true);
    album->setName(name);
    album->setGroup(kPublishedGroup);
    album->setPublishServiceKey("vnd.test.Gallery"_ns);
    SqPublishedAlbumSetPublishedName(album->sqPublishedAlbum(), name);
    album->createPublishedAlbumAtLocation(location);
    album->addWithArray(keys);
    db->endTransaction();
    return album;
}

}  // namespace
