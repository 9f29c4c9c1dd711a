// Damaged archives of the older generations: a library that cannot be read
// is refused with an alert and no item of the library changes; one that is
// read keeps every photo record it holds (the check before the commit
// refuses a conversion that would lose one); none of it crashes (the
// sanitizer build runs the same cases).
#include "DBTestSupport.h"

#include "platform/Foundation/KRFileSystem.h"

TEST(HostileArchiveTest, BitFlippedArchivesAreRefusedOrReadWithoutHarm) {
    ScriptedAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(2, false);
    // The two photos and the record that stands for their event.
    const size_t records = lib.photos.size() + lib.events.size();
    for (int32_t version : {14, 13}) {
        std::vector<uint8_t> bytes = oldlib::archiveBytes(lib, version);
        size_t refused = 0, read = 0;
        for (size_t i = 0; i < bytes.size(); i += 7) {
            SCOPED_TRACE("version " + std::to_string(version) + " byte " + std::to_string(i));
            DBTempDir d;
            std::vector<uint8_t> flipped = bytes;
            flipped[i] ^= uint8_t(1u << (i % 8));
            std::string path = d.file(oldlib::imageDBName("IDBArchive5FileName"));
            ASSERT_TRUE(kr::fs::writeFile(path, flipped.data(), flipped.size()));
            auto before = snapshot(d.path);
            alerts.shown.clear();
            TestStore db;
            db->_setRoot(d.ns());
            if (db->unarchive()) {
                // A flip in a value leaves a readable library: every record
                // it read is a photo (a repeated key waits for a new one)
                // or was dropped because its event is gone.
                ++read;
                db->beginTransaction();
                EXPECT_EQ(db->count() + db->upgradeNewKeyPhotos().size() + db->droppedRecordCount(),
                          db->readRecordCount());
                EXPECT_GE(db->readRecordCount(), records - 1);  // one flip skips at most one record
                db->endTransaction();
                EXPECT_TRUE(alerts.shown.empty() || alerts.shown.front() != "DBLibraryUpgradeCorruptLibraryTitle");
                continue;
            }
            ++refused;
            EXPECT_FALSE(alerts.shown.empty());
            EXPECT_EQ(before, snapshot(d.path));
        }
        // Flips in the structure are refused, flips in values read.
        EXPECT_GT(refused, 10u) << "version " << version;
        EXPECT_GT(read, 10u) << "version " << version;
    }
}

TEST(HostileArchiveTest, AHeaderFlipIsAlwaysRefused) {
    ScriptedAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(2, false);
    std::vector<uint8_t> bytes = oldlib::archiveBytes(lib, 14);
    for (size_t i = 0; i < 8; ++i) {
        DBTempDir d;
        std::vector<uint8_t> flipped = bytes;
        flipped[i] ^= 0x40;
        ASSERT_TRUE(kr::fs::writeFile(d.file(oldlib::imageDBName("IDBArchive5FileName")), flipped.data(), flipped.size()));
        TestStore db;
        EXPECT_FALSE(db->setRoot(d.ns())) << "byte " << i;
        EXPECT_FALSE(d.has("KestroMain.db"));
    }
}
