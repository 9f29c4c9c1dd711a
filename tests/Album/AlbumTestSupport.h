// Shared helpers of the album tests: the pinned time zone and locale, a
// private defaults folder, temporary folders and small string helpers.
#pragma once

#include "Album/Album.h"
#include "Album/AlbumAppHost.h"
#include "DB/DBAlert.h"
#include "DB/ImageDB.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "support/MessageChannel.h"

#include <gtest/gtest.h>
#include "tests/fixtures/PrivateDefaults.h"
#include "tests/fixtures/SqliteReader.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

// Runs the main loop until the condition holds; false when 5 s of real time
// pass first (the tests' clock may be a fake one that stands still).
inline bool AlbumRunMainLoopUntil(const std::function<bool()> &done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, KRClock::current().now() + 0.01);
    }
    return true;
}

// A fresh empty folder, removed again with everything in it.
class AlbumTempFolder {
public:
    AlbumTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "album-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char *made = mkdtemp(buffer.data());
        path = made ? made : "";
    }
    ~AlbumTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const char *name) const { return path + "/" + name; }
    std::string path;
};

// Every album test runs in Europe/Paris under English collation, and reads
// its defaults from a private folder (never the user's settings).
inline void AlbumTestPinEnvironment() {
    static AlbumTempFolder folder;  // removed when the test program ends
    static bool pinned = false;
    if (!pinned) {
        setenv("TZ", "Europe/Paris", 1);
        NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(KR_SOURCE_DIR "/resources"));
        setenv("LC_ALL", "en_US.UTF-8", 1);  // ICU collates by the English rules
        tzset();
        setenv("HOME", folder.path.c_str(), 1);
    }
    fixtures::keepPrivateDefaults(folder.path);
    pinned = true;
}

inline Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(std::string_view(s)); }

// Answers every alert of the store with its first button.
// A device's album as the import subsystem makes it: made for its device.
class AlbumTestCameraAlbum : public Album, public DeviceAlbum {
public:
    explicit AlbumTestCameraAlbum(const id &device) : mDevice(device) {}
    uint64_t defaultGroup() const override { return kCameraGroup; }
    id icObject() const override { return mDevice; }

private:
    id mDevice;
};

class AlbumFirstButtonAlerts : public DBAlertBackend {
public:
    AlbumFirstButtonAlerts() { DBSetAlertBackend(this); }
    ~AlbumFirstButtonAlerts() override { DBSetAlertBackend(nullptr); }
    int runAlert(const DBAlertRequest &) override { return 0; }
};

// Column 0 of every row of a query, read with SQLite directly.
inline std::vector<std::string> albumQuery(const std::string &dbPath, const std::string &sql) {
    return kr_test::queryFileTexts(dbPath, sql);
}

// The application's host for the albums while it lives, launched unless the
// test says otherwise.
class AlbumLaunchedHost : public AlbumAppHost {
public:
    AlbumLaunchedHost() { AlbumSetAppHost(this); }
    ~AlbumLaunchedHost() override { AlbumSetAppHost(nullptr); }
    bool finishedLaunching() override { return launched; }
    bool launched = true;
};

// An album's photo keys in ascending order, read inside a transaction.
inline std::vector<Key> albumPhotoKeysSorted(ImageDB *db, Album *album) {
    db->beginTransaction();
    std::vector<Key> keys = album->photoKeys();
    db->endTransaction();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Counts the 'alch' of a sender and keeps the last changed fields.
struct AlbumChangeCounter {
    explicit AlbumChangeCounter(MessageSender *sender) {
        MessageReceiverInit(&receiver, handle, this);
        MessageSenderAddReceiver(sender, &receiver);
    }
    ~AlbumChangeCounter() { MessageReceiverDispose(&receiver); }
    static void handle(uint32_t code, SupportWord, SupportWord fields, SupportWord, void *self) {
        if (code != kMsgAlbumChanged) return;
        auto *c = static_cast<AlbumChangeCounter *>(self);
        ++c->count;
        c->fields = *reinterpret_cast<const uint64_t *>(fields);
    }
    MessageReceiver receiver{};
    int count = 0;
    uint64_t fields = 0;
};
