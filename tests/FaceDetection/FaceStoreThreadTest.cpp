// Several threads on one face store: the main thread edits persons, a worker
// stores detection bookkeeping and faces, a queue thread reads both caches;
// and a web-service face tag whose values one thread replaces while others read.
// Runs under ThreadSanitizer in CI.
#include "FaceTestSupport.h"

#include "platform/Foundation/NSIndexPath.h"

#include <cstring>
#include <thread>

using namespace face_test;

namespace {

int64_t count(NewFaceDetector &store, const char *sql)
{
    std::lock_guard<std::recursive_mutex> g(store.databaseLock());
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(store.database(), sql, -1, &stmt, nullptr);
    int64_t n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return n;
}

// What detection storing does for one face: the row, then the cache record.
void storeFace(NewFaceDetector &store, uint32_t photo, int index)
{
    std::lock_guard<std::recursive_mutex> g(store.databaseLock());
    store.beginTransaction();
    std::string sql = "insert into detected_face (image_key, face_index, topLeftX, topLeftY, bottomRightX, bottomRightY) "
                      "values (" + std::to_string(photo) + ", " + std::to_string(index) + ", 0.1, 0.2, 0.3, 0.4)";
    sqlite3_exec(store.database(), sql.c_str(), nullptr, nullptr, nullptr);
    auto face = makeRef<DetectedFace>();
    face->image_key = int32_t(photo);
    face->face_index = index;
    face->topLeftX = 0.1f, face->topLeftY = 0.2f, face->bottomRightX = 0.3f, face->bottomRightY = 0.4f;
    face->topRightX = 0.3f, face->topRightY = 0.2f, face->bottomLeftX = 0.1f, face->bottomLeftY = 0.4f;
    store.detectedFaceCache()->addDetectedFace(face);
    store.commitTransaction();
}

} // namespace

class FaceStoreThreadTest : public FaceStoreTest {};

TEST_F(FaceStoreThreadTest, EditorsWorkerAndReaderAgreeWithTheFile)
{
    constexpr uint32_t kPhotos = 400;
    std::vector<uint32_t> photos;
    for (uint32_t i = 1; i <= kPhotos; ++i)
        photos.push_back(i);
    FakeFaceLibrary library(mFolder.path(), photos);
    auto store = openStore(library, mFolder.str());
    ASSERT_TRUE(store->isOpen());
    sqlite3_exec(store->database(), "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> operations{0};

    std::thread worker([&] {  // stores faces and moves detection states, photo by photo
        for (uint32_t p = 1; p <= kPhotos; ++p) {
            store->setDetectStateToDetectingOfPhotoWithKey(p);
            storeFace(*store, p, 0);
            storeFace(*store, p, 1);
            store->setDetectStateToNeedingCorrelationOfPhotoWithKey(p);
            store->notifyChangedImages(NSIndexSet::indexSetWithIndex(p), nullptr);
            operations += 5;
        }
    });
    std::thread reader([&] {  // the queue thread's questions
        for (int asked = 0; !done || asked < 7200;) {
            for (uint32_t p = 1; p <= kPhotos; p += 37, asked += 4) {
                store->detectedFaceCache()->faceIndicesForImageKey(int32_t(p), false);
                store->detectedFaceCache()->photoKeysForFaceKeys(nullptr);
                store->personCache()->filterFaceKeys(nullptr, 1, false);
                store->faceXMLForImageKey(p);
                operations += 4;
            }
        }
    });
    // The main thread names people and moves faces between them.
    std::vector<int32_t> people;
    for (int i = 0; i < 300; ++i) {
        NewFaceDetector::FaceNameInfo info{NSString::stringWithFormat("P%d"_ns, i), nullptr, nullptr};
        int32_t key = store->addNewFaceNameInfo(info);
        people.push_back(key);
        uint32_t photo = uint32_t(1 + (i * 7) % kPhotos);
        store->updateFaceCorrelationFaceKey(key, key, photo, 0);
        if (i % 3 == 0)
            store->deleteFaceNameWithKey(people[size_t(i / 2)]);
        operations += 3;
    }
    worker.join();
    done = true;
    reader.join();
    EXPECT_GE(operations.load(), 10000);

    // Cache, file and backup queue agree.
    EXPECT_EQ(count(*store, "select count(*) from detected_face"), int64_t(store->detectedFaceCache()->count()));
    EXPECT_EQ(count(*store, "select count(*) from face_name"), int64_t(store->personCache()->count()));
    EXPECT_EQ(count(*store, "select count(*) from upgrade_detect where state = 1"), int64_t(kPhotos));
    EXPECT_EQ(count(*store, "select count(*) from images_needing_backup"), int64_t(kPhotos));
    for (uint32_t p = 1; p <= kPhotos; p += 13) {
        DetectedFaceValues face;
        ASSERT_TRUE(store->detectedFaceCache()->copyFace(int32_t(p), 0, &face));
        std::string sql = "select face_key from detected_face where image_key = " + std::to_string(p) +
                          " and face_index = 0";
        EXPECT_EQ(count(*store, sql.c_str()), face.face_key) << "photo " << p;
    }
}

// A web-service face tag handed between the publishing thread and the face
// store: its identifier and data are replaced while other threads read them.
TEST(FaceExternalFaceThreadTest, ValuesAreReadWholeWhileAnotherThreadReplacesThem)
{
    auto tag = makeRef<KRExternalFace>();
    tag->imageKey = 3, tag->faceIndex = 1, tag->albumKey = 40, tag->serviceKey = 2;
    tag->setPublicationUID("uid-0"_ns);
    tag->setServiceData(NSData::dataWithBytes("data-0", 6));
    constexpr int kWrites = 20000, kReads = 20000;
    std::thread writer([&] {
        for (int i = 1; i <= kWrites; ++i) {
            // New objects each time, so that every replaced value goes away.
            tag->setPublicationUID(NSString::stringWithFormat("uid-%d"_ns, i));
            const std::string bytes = "data-" + std::to_string(i);
            tag->setServiceData(i % 5 ? NSData::dataWithBytes(bytes.data(), bytes.size()) : nullptr);
        }
    });
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&, r] {
            for (int i = 0; i < kReads; ++i) {
                const Ref<NSString> uid = tag->publicationUID();
                if (!uid || uid->UTF8String().rfind("uid-", 0) != 0)
                    ++bad;
                const Ref<NSData> data = tag->serviceData();
                if (data && (data->length() < 6 || std::memcmp(data->bytes(), "data-", 5) != 0))
                    ++bad;
                if (r == 0 && i % 50 == 0 &&
                    tag->description()->UTF8String().find(" Image:3 Face Idx:1 albumKey:40 serviceKey:2 publicationUID:uid-") ==
                        std::string::npos)
                    ++bad;
            }
        });
    writer.join();
    for (auto &t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_TRUE(tag->publicationUID()->isEqualToString(NSString::stringWithFormat("uid-%d"_ns, kWrites)));
    EXPECT_FALSE(tag->serviceData());  // the last write (a multiple of 5) cleared it
}
