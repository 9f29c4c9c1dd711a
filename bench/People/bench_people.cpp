// The people grid over a library whose face store names 1,000 and then
// 10,000 persons, one face each, each face in a photo of its own (as many
// photos as persons, so that a person brings the same work at both sizes,
// its photo's with it): a rebuild of the grid (the people model read from
// the face store, then one cell per person with its photos) against one
// SQLite query of the same person, face and photo rows ordered by name,
// read into plain rows. Same run, medians of 21 (bench/BenchTiming.h);
// per-person figures and their spread from the smaller count to the larger.
#include "bench/BenchDesktop.h"
#include "bench/BenchTiming.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "People/grid/KRPeopleView.h"
#include "model/KRModelServices.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 800;

class FirstButton : public DBAlertBackend {
public:
    int runAlert(const DBAlertRequest &) override { return 0; }
};

class PeopleAlbumServices : public KRApplicationServices {
public:
    AlbumInterface *currentAlbum() override { return album; }
    AlbumInterface *album = nullptr;
};

// One plain row of the baseline.
struct PersonRow {
    int photo, faceIndex, faceKey;
    std::string name, email, fullName;
    int keyImage, manualOrder;
};

struct PeopleLibrary {
    std::string root;
    Ref<DBDocument> doc;
    PeopleAlbumServices services;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<KRPeopleView> grid;
    std::string faceDB;
    sqlite3 *plain = nullptr;
    sqlite3_stmt *query = nullptr;

    PeopleLibrary(const std::string &home, int persons) : root(home + "/library-" + std::to_string(persons)) {
        kr::fs::createDirectory(root, true);
        oldlib::OldLibrary lib = oldlib::sampleLibrary(persons);
        if (!oldlib::writeImages(root, lib) || !oldlib::writeGeneration3(root, lib)) return;
        doc = makeRef<DBDocument>();
        if (!doc->setRoot(NSString::stringWithUTF8String(root), true)) return;
        ImageDB *db = doc->db();
        ImageDBFaceDetector *detector = FaceDetectorOfStore(db);
        NewFaceDetector *faces = detector ? detector->detector() : nullptr;
        if (!faces) return;
        faces->beginTransaction();
        for (int p = 0; p < persons; ++p) {
            int32_t faceKey = 0, faceIndex = -1;
            faces->createUserFaceWithPercentageRect(CGRectMake(0.05, 0.3, 0.72, 0.3), CGSizeMake(640, 480),
                                                    uint32_t(1 + p), &faceKey, &faceIndex);
            NewFaceDetector::FaceNameInfo info;
            info.name = NSString::stringWithUTF8String("Person " + std::to_string(100000 + p * 7919 % 100000));
            faces->updateFaceNameInfo(&info, faceKey);
        }
        faces->commitTransaction();
        for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.path().filename() == "face.db") faceDB = entry.path().string();
        auto *mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
        services.album = mgr ? mgr->peopleAlbum() : nullptr;
        KRApplicationServices::setShared(&services);
        window = makeRef<NSWindow>(NSMakeRect(0, 0, kWidth, kHeight), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, kWidth, kHeight));
        grid = makeRef<KRPeopleView>(NSMakeRect(0, 0, kWidth, kHeight));
        scroll->setDocumentView(grid);
        window->setContentView(scroll);
        grid->relayout(true);
        if (sqlite3_open_v2(faceDB.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
        sqlite3_prepare_v2(plain,
                           "select df.image_key, df.face_index, df.face_key, fn.name, fn.email, fn.key_image_key, "
                           "fn.full_name, fn.manual_order from detected_face as df, face_name as fn where df.face_key "
                           "= fn.face_key and df.ignore = 0 and fn.name notnull order by fn.name, df.image_key",
                           -1, &query, nullptr);
    }
    ~PeopleLibrary() {
        if (query) sqlite3_finalize(query);
        if (plain) sqlite3_close(plain);
        if (scroll) scroll->setDocumentView(nullptr);
        grid = nullptr;
        scroll = nullptr;
        if (window) window->close();
        window = nullptr;
        KRApplicationServices::setShared(nullptr);
        if (doc) doc->close();
        doc = nullptr;
        kr::fs::removeItem(root);
    }
    bool ready() const { return grid && query; }
    void rebuild() { grid->rebuildCellDataVector(grid->frame()); }
    static std::string text(sqlite3_stmt *s, int column) {
        const unsigned char *t = sqlite3_column_text(s, column);
        return t ? reinterpret_cast<const char *>(t) : "";
    }
    size_t plainQuery() {
        std::vector<PersonRow> rows;
        sqlite3_reset(query);
        while (sqlite3_step(query) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int(query, 0), sqlite3_column_int(query, 1), sqlite3_column_int(query, 2),
                            text(query, 3), text(query, 4), text(query, 6), sqlite3_column_int(query, 5),
                            sqlite3_column_int(query, 7)});
        return rows.size();
    }
};

}  // namespace

int main() {
    const std::string home = bench::pinDesktop("bench-people");
    if (home.empty()) return 1;
    FirstButton alerts;
    DBSetAlertBackend(&alerts);
    AlbumMgr::installStoreFactories();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(kWidth, kHeight), 1));
    NSApplication::sharedApplication();
    FaceDetectionInstall();
    std::vector<double> perPerson;
    for (int persons : {1000, 10000}) {
        PeopleLibrary lib(home, persons);
        if (!lib.ready()) {
            std::printf("people grid_rebuild persons=%d not measured: the library or its face store could not be made\n",
                        persons);
            continue;
        }
        size_t rows = 0;
        auto [o, b] = bench::Interleaved([&] { lib.rebuild(); }, [&] { rows = lib.plainQuery(); }, 21);
        perPerson.push_back(o / persons);
        std::printf("people grid_rebuild persons=%d cells=%d rows=%zu ours_ms=%.2f ours_us_per_person=%.3f "
                    "baseline=sqlite_query baseline_ms=%.2f ratio=%.3f\n",
                    persons, lib.grid->cellCount(), rows, o * 1e3, o * 1e6 / persons, b * 1e3, b > 0 ? o / b : 0.0);
        std::fflush(stdout);
    }
    if (perPerson.size() == 2)
        std::printf("people grid_rebuild per_person_spread_1000_to_10000=%.1f%%\n",
                    100.0 * std::fabs(perPerson[1] - perPerson[0]) / perPerson[0]);
    NSApplication::resetSharedApplication();
    DBSetFaceDetectorFactory(nullptr);
    KRFaceServices::setShared(nullptr);
    DBSetAlertBackend(nullptr);
    kr::fs::removeItem(home);
    return 0;
}
