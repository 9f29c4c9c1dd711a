// A converted sample library for the grid tests: the virtual screen, an
// old library of the given number of photos written to a temporary folder
// and opened (upgraded) through a document, and its photos by key order.
// Alerts raised while it opens answer their first button.
#pragma once

#include "tests/fixtures/VirtualScreenSession.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include "Album/AlbumMgr.h"
#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Key/KeyMgr.h"
#include "model/KRPhotoInfo.h"

#include "platform/Foundation/KRFileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pvtest {

class AnswerFirstButton : public DBAlertBackend {
public:
    int runAlert(const DBAlertRequest &) override { return 0; }
};

struct SampleLibrary {
    // Fails the calling test (fatally) when any step does not hold.
    void open(const char *name, NSSize screen, int photoCount) {
        ASSERT_TRUE(session.begin(name, screen));
        DBSetAlertBackend(&alerts);
        AlbumMgr::installStoreFactories();
        ASSERT_TRUE(kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "gridlib", root));
        oldlib::OldLibrary lib = oldlib::sampleLibrary(photoCount);
        ASSERT_TRUE(oldlib::writeImages(root, lib));
        ASSERT_TRUE(oldlib::writeGeneration3(root, lib));
        doc = makeRef<DBDocument>();
        ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root), true));
        db = doc->db();
        ASSERT_TRUE(db);
        db->beginTransaction();
        Ref<KeyMgr> keys = db->allKeys();
        for (Key k : keys->keys())
            if (KRPhotoInfo *p = db->photoForKey(k)) photos.push_back(p);
        db->endTransaction();
        ASSERT_FALSE(photos.empty());
    }
    void close() {
        if (doc) doc->close();
        doc = nullptr;
        db = nullptr;
        photos.clear();
        DBSetAlertBackend(nullptr);
        session.finish(nullptr);
        if (!root.empty()) kr::fs::removeItem(root);
    }

    fixtures::VirtualScreenSession session;
    AnswerFirstButton alerts;
    std::string root;
    Ref<DBDocument> doc;
    ImageDB *db = nullptr;
    std::vector<KRPhotoInfo *> photos;
};

}  // namespace pvtest
