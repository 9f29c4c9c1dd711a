// A walk over every photo of the library sees the photos as they are when it
// starts: those added and removed since the last walk included.
#include "DBTestSupport.h"

#include "model/KRPhotoInfo.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<uint32_t> walkedKeys(ImageDB *db, bool visibleOnly) {
    std::vector<uint32_t> keys;
    db->beginTransaction();
    ImageDBPhotoIterator photos(db);
    while (KRPhotoInfo *p = visibleOnly ? photos.nextVisible() : photos.next()) keys.push_back(p->key());
    db->endTransaction();
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

TEST(PhotoWalkTest, SeesThePhotosAddedAndRemovedSinceTheLastWalk) {
    TestStore db;
    struct Step {
        const char *what;
        std::vector<uint32_t> add, remove, hide;
        std::vector<uint32_t> all, visible;
    };
    const Step steps[] = {
        {"an empty library", {}, {}, {}, {}, {}},
        {"three photos", {10, 11, 12}, {}, {}, {10, 11, 12}, {10, 11, 12}},
        {"nothing changed", {}, {}, {}, {10, 11, 12}, {10, 11, 12}},
        {"one removed", {}, {11}, {}, {10, 12}, {10, 12}},
        {"two added", {20, 21}, {}, {}, {10, 12, 20, 21}, {10, 12, 20, 21}},
        {"one hidden from the walk of visible photos", {}, {}, {20}, {10, 12, 20, 21}, {10, 12, 21}},
        {"one added and one removed", {30}, {10}, {}, {12, 20, 21, 30}, {12, 21, 30}},
        {"all removed", {}, {12, 20, 21, 30}, {}, {}, {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        db->beginWriteTransaction();
        for (uint32_t k : s.add) {
            KRPhotoInfo *p = db->addKeyDuringImport(k, "/camera/IMG.JPG"_ns, "Photo"_ns, 7, 0.0, 100.0, true, false);
            ASSERT_TRUE(p);
            p->setVisible(true, false);
        }
        for (uint32_t k : s.remove) db->removeImageWithKey(k, false);
        for (uint32_t k : s.hide) db->photoForKey(k)->setVisible(false, false);
        db->endTransaction();
        EXPECT_EQ(walkedKeys(db.get(), false), s.all);
        EXPECT_EQ(walkedKeys(db.get(), true), s.visible);
    }
}
