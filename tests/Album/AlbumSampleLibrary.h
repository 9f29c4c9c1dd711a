// Opens a library converted from a small older sample library written into a
// temporary folder (null when writing or opening fails).
#pragma once

#include "AlbumTestSupport.h"

#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <algorithm>
#include <vector>

// The application's own library document (the one whose album export files are kept).
class AlbumMainLibraryDocument : public DBDocument {
public:
    bool isApplicationLibraryDocument() const override { return true; }
};

inline Ref<DBDocument> AlbumOpenSampleLibrary(const AlbumTempFolder &root, int photoCount, bool mainLibrary = false) {
    AlbumTestPinEnvironment();
    AlbumMgr::installStoreFactories();
    oldlib::OldLibrary lib = oldlib::sampleLibrary(photoCount);
    if (!oldlib::writeImages(root.path, lib) || !oldlib::writeGeneration3(root.path, lib)) return nullptr;
    Ref<DBDocument> doc = mainLibrary ? Ref<DBDocument>(makeRef<AlbumMainLibraryDocument>()) : makeRef<DBDocument>();
    return doc->setRoot(NSString::stringWithUTF8String(root.path), true) ? doc : nullptr;
}

// A fixture over a converted sample library: its document, store, album
// manager and photo keys (ascending); the library is closed after the test.
class AlbumSampleLibraryTest : public ::testing::Test {
protected:
    // Opens a library of `photoCount` photos (fails the test when it cannot).
    void openLibrary(int photoCount, bool mainLibrary = false) {
        doc = AlbumOpenSampleLibrary(root, photoCount, mainLibrary);
        ASSERT_TRUE(doc);
        db = doc->db();
        ASSERT_TRUE(db);
        mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
        ASSERT_TRUE(mgr);
        db->beginTransaction();
        photos = db->allKeys()->keys();
        db->endTransaction();
        std::sort(photos.begin(), photos.end());
    }
    void TearDown() override {
        if (doc) doc->close();
    }

    AlbumFirstButtonAlerts alerts;
    AlbumTempFolder root;
    Ref<DBDocument> doc;
    ImageDB *db = nullptr;
    AlbumMgr *mgr = nullptr;
    std::vector<Key> photos;
};

// The same, for tests that make albums of their own in the library: they
// outlive the library's closing (it still knows them until then).
class AlbumsMadeInSampleLibraryTest : public AlbumSampleLibraryTest {
protected:
    void TearDown() override {
        for (auto &a : made) a->prepareForRelease();
        AlbumSampleLibraryTest::TearDown();
        made.clear();
    }
    // A new album of the kind with the key, in the library.
    template <class Kind>
    Ref<Kind> inLibrary(Key key) {
        auto album = makeRef<Kind>();
        album->setKey(key);
        album->setDB(db);
        made.push_back(album);
        return album;
    }
    std::vector<Ref<Album>> made;
};
