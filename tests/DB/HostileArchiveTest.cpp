// Damaged archives of the older generations: a library that cannot be read
// is refused with an alert and no file of the library changes; none of it
// crashes (the sanitizer build runs the same cases).
#include "DBTestSupport.h"

#include "platform/Foundation/KRFileSystem.h"

TEST(HostileArchiveTest, BitFlippedArchivesAreRefusedOrReadWithoutHarm) {
    ScriptedAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(2, false);
    for (int32_t version : {14, 13}) {
        std::vector<uint8_t> bytes = oldlib::archiveBytes(lib, version);
        for (size_t i = 0; i < bytes.size(); i += 7) {
            DBTempDir d;
            std::vector<uint8_t> flipped = bytes;
            flipped[i] ^= uint8_t(1u << (i % 8));
            std::string path = d.file(oldlib::imageDBName("IDBArchive5FileName"));
            ASSERT_TRUE(kr::fs::writeFile(path, flipped.data(), flipped.size()));
            auto before = snapshot(d.path);
            alerts.shown.clear();
            TestStore db;
            db->_setRoot(d.ns());
            if (db->unarchive()) continue;  // a flip in a value may leave a readable library
            EXPECT_FALSE(alerts.shown.empty()) << "version " << version << " byte " << i;
            auto after = snapshot(d.path);
            after.erase("FileJournal.txt");
            EXPECT_EQ(before, after) << "version " << version << " byte " << i;
        }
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
