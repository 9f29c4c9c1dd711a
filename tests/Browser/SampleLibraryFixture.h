// A converted sample library for the grid tests: the virtual screen and the
// albums' sample library of the given number of photos (opened, that is
// upgraded, through a document), with its photos by key order. Alerts raised
// while it opens answer their first button.
#pragma once

#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include "Key/KeyMgr.h"
#include "model/KRPhotoInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pvtest {

struct SampleLibrary {
    // Fails the calling test (fatally) when any step does not hold.
    void open(const char *name, NSSize screen, int photoCount) {
        ASSERT_TRUE(session.begin(name, screen));
        doc = AlbumOpenSampleLibrary(folder, photoCount);
        ASSERT_TRUE(doc);
        root = folder.path;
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
        session.finish(nullptr);
    }

    fixtures::VirtualScreenSession session;
    AlbumFirstButtonAlerts alerts;
    AlbumTempFolder folder;
    std::string root;
    Ref<DBDocument> doc;
    ImageDB *db = nullptr;
    std::vector<KRPhotoInfo *> photos;
};

}  // namespace pvtest
