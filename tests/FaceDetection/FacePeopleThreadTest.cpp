// People edits on one thread while similar-face loads run on the queue's
// thread and another thread draws and removes faces: every write stands
// whole, and afterwards files and caches agree.
#include "FacePeopleSupport.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace face_test;

class PeopleThreadTest : public PeopleStoreTest {};

TEST_F(PeopleThreadTest, EditsLoadsAndDrawnFacesInterleave)
{
    std::string rows = "insert into face_name (face_key, name) values ";
    std::string faces = "insert into detected_face (image_key, face_index, face_key, topLeftX, topLeftY, topRightX, "
                        "topRightY, bottomLeftX, bottomLeftY, bottomRightX, bottomRightY) values ";
    for (int k = 1; k <= 20; ++k) {
        rows += (k > 1 ? ", " : "") + std::string("(") + std::to_string(k) + ", 'P" + std::to_string(k) + "')";
        faces += (k > 1 ? ", " : "") + std::string("(") + std::to_string(1 + k % 9) + ", " + std::to_string(k) + ", " +
                 std::to_string(k) + ", 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3)";
    }
    mStore->detachFromLibrary();
    mStore = nullptr;
    ASSERT_EQ(mFiles->exec(rows + ";" + faces + ";"), SQLITE_OK);
    FaceDetectorOptions options;
    options.startDetectOnUpgrade = false;  // the work queues run
    mStore = NewFaceDetector::detectorWithLibrary(mLibrary.get(), mFolder.path(), options);

    std::atomic<bool> stop{false};
    auto drawing = std::async(std::launch::async, [&] {
        for (int i = 0; i < 30 && !stop; ++i) {
            int32_t key = 0, index = 0;
            mStore->createUserFaceWithPercentageRect(CGRectMake(0.1, 0.1, 0.2, 0.2), CGSizeMake(100, 100), 9, &key, &index);
            if (i % 2)
                mStore->deleteDataForImageKey(9, index, false, false);
        }
    });
    for (int k = 2; k <= 20; k += 2) {
        mStore->loadSimilarFacesForFaceKey(k - 1);  // queued for the queue's thread
        const std::vector<int32_t> sources{k};
        mStore->mergeFaceKeys(&sources, k - 1, true);
        NewFaceDetector::FaceNameInfo name{NSString::stringWithFormat("Q%d"_ns, k), nullptr, nullptr};
        mStore->updateFaceNameInfo(&name, k - 1);
        mStore->setAttribute("v"_ns, "k"_ns, k - 1);
    }
    ASSERT_EQ(drawing.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    stop = true;
    mStore->detachFromLibrary();  // the queues stop

    // Every face's person exists, and the cache agrees with the file.
    EXPECT_EQ(value("select count(*) from detected_face where face_key != 0 and face_key not in (select face_key from "
                    "face_name)"),
              "0");
    EXPECT_EQ(value("select count(*) from face_name where face_key % 2 = 0 and face_key <= 20"), "0");
    EXPECT_EQ(value("select count(*) from face_name"), std::to_string(mStore->personCache()->count()));
    for (const auto &row : mFiles->rows("select image_key, face_index, face_key from detected_face"))
        EXPECT_EQ(cachedFaceKey(uint32_t(std::stoi(row[0])), std::stoi(row[1])), std::stoi(row[2]));
}
