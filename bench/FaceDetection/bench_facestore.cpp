// The face store against plain SQLite doing the same work, in the same run
// (timing and lines as in bench/BenchTiming.h):
// - set-up of a library with 100,000 faces and 5,000 persons (open, version
//   read, the four cache-filling selects into records) against a plain loop
//   over the same four selects reading every column;
// - priming 10,000 photos for detection (rows in upgrade_detect, queued for
//   the backup at the commit) against plain prepared inserts into
//   upgrade_detect and images_needing_backup in one transaction.
//   faces <case> ours_ms=.. baseline=sqlite baseline_ms=.. ratio=..
#include "FaceDetection/NewFaceDetector.h"
#include "bench/BenchTiming.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kFaces = 100000, kPersons = 5000, kPhotos = 10000;
volatile int64_t gSink;

class BenchLibrary : public FaceLibrary {
public:
    BenchLibrary(Ref<NSString> root, std::vector<uint32_t> photos) : mRoot(std::move(root)), mPhotos(std::move(photos)) {}
    Ref<NSString> root() override { return mRoot; }
    std::vector<uint32_t> allPhotoKeys() override { return mPhotos; }
    bool photoExists(uint32_t) override { return true; }

private:
    Ref<NSString> mRoot;
    std::vector<uint32_t> mPhotos;
};

FaceDetectorOptions quietOptions()
{
    FaceDetectorOptions options;
    options.startDetectOnUpgrade = false;
    options.startWorkQueues = false;
    return options;
}

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

sqlite3 *openPlain(const std::string &folder)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open((folder + "/face.db").c_str(), &db), db);
    check(sqlite3_exec(db, ("attach database '" + folder + "/face_blob.db' as aux").c_str(), nullptr, nullptr, nullptr), db);
    return db;
}

// A library with faces and persons, written with plain SQLite.
void fillLibrary(const std::string &folder)
{
    sqlite3 *db = openPlain(folder);
    check(sqlite3_exec(db, "begin", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *face = nullptr, *blob = nullptr, *person = nullptr, *attrs = nullptr;
    sqlite3_prepare_v2(db, "insert into detected_face (image_key, face_index, width, height, topLeftX, topLeftY, "
                           "topRightX, topRightY, bottomLeftX, bottomLeftY, bottomRightX, bottomRightY, confidence, "
                           "face_key, initial_face_key) values (?1, ?2, 640, 480, 0.1, 0.2, 0.3, 0.2, 0.1, 0.4, 0.3, "
                           "0.4, 0.9, ?3, ?3)", -1, &face, nullptr);
    sqlite3_prepare_v2(db, "insert into detected_face_blob values (?1, ?2, ?3, ?4)", -1, &blob, nullptr);
    sqlite3_prepare_v2(db, "insert into face_name (face_key, name, email) values (?1, 'Person ' || ?1, 'p@example.com')",
                       -1, &person, nullptr);
    sqlite3_prepare_v2(db, "insert into face_name_blob values (?1, NULL)", -1, &attrs, nullptr);
    std::vector<uint8_t> recog(512, 7), histogram(1024, 1);
    for (int i = 0; i < kFaces; ++i) {
        sqlite3_bind_int(face, 1, i / 2 + 1);
        sqlite3_bind_int(face, 2, i % 2);
        sqlite3_bind_int(face, 3, i % kPersons + 1);
        check(sqlite3_step(face), db);
        sqlite3_reset(face);
        sqlite3_bind_int(blob, 1, i / 2 + 1);
        sqlite3_bind_int(blob, 2, i % 2);
        sqlite3_bind_blob(blob, 3, recog.data(), int(recog.size()), SQLITE_STATIC);
        sqlite3_bind_blob(blob, 4, histogram.data(), int(histogram.size()), SQLITE_STATIC);
        check(sqlite3_step(blob), db);
        sqlite3_reset(blob);
    }
    for (int p = 1; p <= kPersons; ++p) {
        sqlite3_bind_int(person, 1, p);
        check(sqlite3_step(person), db);
        sqlite3_reset(person);
        sqlite3_bind_int(attrs, 1, p);
        check(sqlite3_step(attrs), db);
        sqlite3_reset(attrs);
    }
    for (auto *s : {face, blob, person, attrs})
        sqlite3_finalize(s);
    check(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// The four selects of the cache fill, every column read into plain records.
void plainSelects(const std::string &folder)
{
    struct Face {
        int values[5];
        double reals[26];
        std::vector<uint8_t> recog, histogram;
    };
    std::vector<Face> faces;
    std::vector<std::pair<int, std::string>> people;
    sqlite3 *db = openPlain(folder);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "select * from detected_face", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        Face f{};
        for (int c = 0; c < 31; ++c)
            c < 26 ? void(f.reals[c] = sqlite3_column_double(s, c)) : void(f.values[c - 26] = sqlite3_column_int(s, c));
        faces.push_back(std::move(f));
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "select image_key, face_index, recogBuffer, histogram64Buffer from detected_face_blob", -1, &s,
                       nullptr);
    size_t i = 0;
    while (sqlite3_step(s) == SQLITE_ROW && i < faces.size()) {
        auto r = static_cast<const uint8_t *>(sqlite3_column_blob(s, 2));
        faces[i].recog.assign(r, r + sqlite3_column_bytes(s, 2));
        auto h = static_cast<const uint8_t *>(sqlite3_column_blob(s, 3));
        faces[i++].histogram.assign(h, h + sqlite3_column_bytes(s, 3));
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "select * from face_name", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        people.emplace_back(sqlite3_column_int(s, 0), reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "select face_key, attrs from face_name_blob", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        gSink = gSink + sqlite3_column_bytes(s, 1);
    sqlite3_finalize(s);
    sqlite3_close(db);
    gSink = int64_t(faces.size() + people.size());
}

void report(const char *name, const std::function<void()> &ours, const std::function<void()> &plain)
{
    const auto [o, p] = bench::Interleaved(ours, plain, 5);
    std::printf("faces %s ours_ms=%.1f baseline=sqlite baseline_ms=%.1f ratio=%.4g\n", name, o * 1e3, p * 1e3, o / p);
    std::fflush(stdout);
}

} // namespace

int main()
{
    auto root = KRCreatePrivateTemporaryDirectory("face-bench-"_ns);
    NSUserDefaults::setDefaultsRoot(root->stringByAppendingPathComponent("Preferences"_ns));
    std::vector<uint32_t> photos;
    for (uint32_t p = 1; p <= kPhotos; ++p)
        photos.push_back(p);
    BenchLibrary library(root, photos);
    std::string folder = root->UTF8String();
    {
        auto store = NewFaceDetector::detectorWithLibrary(&library, root, quietOptions());  // the layout
        store->execute("delete from upgrade_detect; delete from images_needing_backup;", __LINE__);
    }
    fillLibrary(folder);

    report("setup_100000_faces_5000_persons",
           [&] { gSink = int64_t(NewFaceDetector::detectorWithLibrary(&library, root, quietOptions())->detectedFaceCache()->count()); },
           [&] { plainSelects(folder); });

    auto store = NewFaceDetector::detectorWithLibrary(&library, root, quietOptions());
    sqlite3 *db = openPlain(folder);  // both sides work on an open connection
    report("prime_10000_photos",
           [&] {
               store->execute("delete from upgrade_detect; delete from images_needing_backup;", __LINE__);
               store->primeDetectOnUpgradeOfAllPhotos();
           },
           [&] {
               sqlite3_exec(db, "delete from upgrade_detect; delete from images_needing_backup; begin", nullptr,
                            nullptr, nullptr);
               sqlite3_stmt *a = nullptr, *b = nullptr;
               sqlite3_prepare_v2(db, "insert into upgrade_detect (image_key) values (?1)", -1, &a, nullptr);
               sqlite3_prepare_v2(db, "insert or replace into images_needing_backup (image_key) values (?1)", -1, &b,
                                  nullptr);
               for (uint32_t p : photos)
                   for (auto *s : {a, b}) {
                       sqlite3_bind_int64(s, 1, p);
                       check(sqlite3_step(s), db);
                       sqlite3_reset(s);
                   }
               sqlite3_finalize(a);
               sqlite3_finalize(b);
               check(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr), db);
           });
    sqlite3_close(db);
    store = nullptr;
    NSFileManager::defaultManager()->removeItemAtPath(root);
    return 0;
}
