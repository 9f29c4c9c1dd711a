// A library shared by the real switch, read by the python test client: photos
// 1..36 in events of six; album "A" holds 1..29 (27 hidden, 28 a movie, 29
// trashed, 26 without its thumbnail file), album "B" holds 1, 30 and 31.
#pragma once

#include "SharingTestHost.h"
#include "tests/Album/AlbumSampleLibrary.h"

#include "Sharing/Library/KRShDatabaseItemsResponse.h"
#include "Sharing/Library/KestroSharingAdapter.h"
#include "Sharing/Server/ShServer.h"
#include "images/ImageServices.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

class LibrarySharingTest : public ::testing::Test {
protected:
    static constexpr int kPhotoCount = 36;
    static constexpr uint32_t kHidden = 27, kMovie = 28, kTrashed = 29, kNoThumb = 26;

    void SetUp() override {
        AlbumTestPinEnvironment();
        AlbumMgr::installStoreFactories();
        KRInstallImageServices();
        oldlib::OldLibrary lib = oldlib::sampleLibrary(kPhotoCount);
        for (oldlib::Photo &photo : lib.photos) {
            if (photo.key == kHidden) photo.visible = false;
            if (photo.key == kMovie) photo.imageFormat = FourCC("MooV");
        }
        std::vector<uint32_t> inA;
        for (uint32_t key = 1; key <= kTrashed; ++key) inA.push_back(key);
        lib.albums.clear();
        oldlib::Album a, b;
        a.key = 900, a.name = "A", a.photoKeys = inA;
        b.key = 901, b.name = "B", b.photoKeys = {1, 30, 31};
        lib.albums = {a, b};
        ASSERT_TRUE(oldlib::writeImages(root.path, lib));
        ASSERT_TRUE(oldlib::writeGeneration3(root.path, lib));
        doc = makeRef<DBDocument>();
        ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root.path), true));
        db = doc->db();
        mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
        ASSERT_TRUE(db && mgr);
        for (const Ref<Album> &album : mgr->albumList()) {
            std::string name = album->name() ? album->name()->UTF8String() : "";
            if (name == "A") albumA = album.get();
            if (name == "B") albumB = album.get();
        }
        ASSERT_TRUE(albumA && albumB);
        db->addPhotoToCutList(db->photoForKey(kTrashed));
        writeManifest();
        std::remove(manifest[kNoThumb].first.c_str());
        host.document = doc.get();
        host.libraryName = "Shared Test";
        ShInstallAppHooks(&hooks);
        setBool("DPAPService.isAuthenticationRequired", false);
        setBool("DPAPService.isContainerSpecific", false);
    }

    void TearDown() override {
        if (context.server) {
            SetSharingEnabled(&context, false);
            EXPECT_TRUE(NSRunLoop::runUntil([this] { return SharingFinishShutdown(&context); }, 30));
        }
        KRShDatabaseItemsResponse::setBodyLimit(0xFFFFFFFFull);
        if (doc) doc->close();
    }

    void setBool(const char *key, bool value) {
        NSUserDefaults::standardUserDefaults()->setBool(value, NSString::stringWithUTF8String(key));
    }

    // Only the albums whose keys plus 1 are listed are shared.
    void shareSelected(const std::vector<Album *> &albums) {
        setBool("DPAPService.isContainerSpecific", true);
        auto ids = NSMutableArray::array();
        for (Album *album : albums) ids->addObject(NSNumber::numberWithUnsignedLong(uint64_t(album->key()) + 1));
        NSUserDefaults::standardUserDefaults()->setObject(ids, "DPAPService.sharedContainerDMAPIds"_ns);
        db->invalidateSharedImageState();
    }

    void startSharing() {
        SetSharingEnabled(&context, true);
        ASSERT_NE(context.server, nullptr);
        ASSERT_NE(context.port, 0);
    }

    // Each photo's thumbnail and full-size file, for the client to compare with.
    void writeManifest() {
        manifestPath = root.path + "/manifest.json";
        std::ofstream out(manifestPath);
        out << "{\"password\": \"" << password << "\", \"photos\": {";
        db->beginTransaction();
        for (uint32_t key = 1; key <= kPhotoCount; ++key) {
            KRPhotoInfo *photo = db->photoForKey(key);
            ASSERT_TRUE(photo) << key;
            auto thumb = photo->thumbnailPath(kKRPathResolve, true);
            auto image = photo->imagePath(kKRPathResolve);
            manifest[key] = {thumb ? thumb->UTF8String() : "", image ? image->UTF8String() : ""};
            out << (key > 1 ? ", " : "") << "\"" << key << "\": {\"thumb\": \"" << manifest[key].first
                << "\", \"original\": \"" << manifest[key].second << "\"}";
        }
        db->endTransaction();
        out << "}}";
    }

    // The python client's key=value output; the main run loop serves meanwhile.
    std::map<std::string, std::string> python(const std::string &arguments,
                                              const std::string &script = "dpap_library_client.py") {
        std::string out;
        std::atomic<bool> done{false};
        std::thread thread([&] {
            std::string command = "python3 " KR_TEST_DATA_DIR "/" + script + " " + std::to_string(context.port) + " " +
                                  manifestPath + " " + arguments;
            if (FILE *p = popen(command.c_str(), "r")) {
                char buffer[4096];
                while (fgets(buffer, sizeof buffer, p)) out += buffer;
                pclose(p);
            }
            done = true;
        });
        bool finished = NSRunLoop::runUntil([&] { return done.load(); }, 90);
        thread.join();
        EXPECT_TRUE(finished) << "the client did not finish in time";
        std::map<std::string, std::string> values;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string word;
            // "a=1 b=2" lines hold several values; a value runs to the next blank.
            while (words >> word) {
                size_t equals = word.find('=');
                if (equals != std::string::npos) values[word.substr(0, equals)] = word.substr(equals + 1);
            }
        }
        values["_raw"] = out;
        return values;
    }

    static std::string Range(uint32_t first, uint32_t last) {
        std::string text;
        for (uint32_t i = first; i <= last; ++i) text += (text.empty() ? "" : ",") + std::to_string(i);
        return text;
    }

    AlbumFirstButtonAlerts alerts;
    AlbumTempFolder root;
    Ref<DBDocument> doc;
    ImageDB *db = nullptr;
    AlbumMgr *mgr = nullptr;
    Album *albumA = nullptr, *albumB = nullptr;
    std::string password;
    std::string manifestPath;
    std::map<uint32_t, std::pair<std::string, std::string>> manifest;
    KRShAppHooks hooks;
    TestSharingHost host;
    SharingContext context;
};
