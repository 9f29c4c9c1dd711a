// Planning one two-way sync of N photos (10,000 and 100,000, or the sizes
// given as arguments): 10 % of them only in the library (new there), 10 % only
// on the service (new there), 5 % with a newer version on the service, the
// rest unchanged since the last sync, which left a link for every photo that
// both sides hold. Ours is what the sync worker does before its first job:
// the local side's snapshot of the album and the distant side's of the
// service's copy, both listings compared against the diff bag with the sync
// operation answering its questions, the task lists, and the enumeration of
// the task stream. The baseline, in the same run, loads both listings and the
// links into an in-memory SQLite database and gets the same ordered stream
// of (task kind, identifier) pairs from one classifying query. Both streams
// are compared once before timing.
//
// Prints, per size, the median seconds per photo of each side and their ratio
// (goal: at most 1.0), then how far the per-photo time of the largest size is
// from the smallest one's (goal: within 10 %).
#include "Publish/KRHArchivedPhotoDB.h"
#include "Publish/KRHDiffBag.h"
#include "Publish/KRHDiffUpdateBackgroundSetDistantProxy.h"
#include "Publish/KRHDiffUpdateBackgroundSetLocalProxy.h"
#include "Publish/KRHDiffUpdateOperation.h"
#include "Publish/KRHPhotoObjectImpl.h"
#include "bench/BenchTiming.h"

#include "platform/Foundation/NSValue.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using Stream = std::vector<std::pair<int, std::string>>;

struct Photo {
    std::string uid, publicationUID;  // empty: not on that side
    int localVersion = 1, distantVersion = 1;
    bool linked = false;  // synced before
};

// The photos of one case, in album order.
std::vector<Photo> makePhotos(int n) {
    std::vector<Photo> photos;
    char text[32];
    for (int i = 0; i < n; ++i) {
        Photo p;
        std::snprintf(text, sizeof text, "u-%07d", i);
        const std::string uid = text;
        std::snprintf(text, sizeof text, "p-%07d", i);
        const std::string publicationUID = text;
        switch (i % 20) {
        case 0:
        case 1:  // only in the library: never published, no publication ID yet
            p.uid = uid;
            break;
        case 2:
        case 3:  // only on the service
            p.publicationUID = publicationUID;
            break;
        case 4:  // a newer version on the service
            p = {uid, publicationUID, 1, 2, true};
            break;
        default:
            p = {uid, publicationUID, 1, 1, true};
        }
        photos.push_back(p);
    }
    return photos;
}

Ref<KRHPhotoObjectImpl> record(const std::string &uid, const std::string &publicationUID, int version) {
    auto r = makeRef<KRHPhotoObjectImpl>();
    if (!uid.empty()) r->setUID(NSString::stringWithUTF8String(uid));
    if (!publicationUID.empty()) r->setPublicationUID(NSString::stringWithUTF8String(publicationUID));
    r->setContentVersion(NSNumber::numberWithInt(version));
    r->setPropertiesVersion(NSNumber::numberWithInt(1));
    return r;
}

// ---- ours ---------------------------------------------------------------------------------

struct Sides {
    Ref<KRHArchivedPhotoDB> library, service;
    Ref<NSDictionary> links;  // the bag as the last sync saved it
};

Sides makeSides(const std::vector<Photo> &photos) {
    std::vector<id> local, distant;
    auto links = NSMutableDictionary::dictionary();
    auto none = NSArray::arrayWithObjects(NSNumber::numberWithInt(0), NSNumber::numberWithInt(0));
    for (const auto &p : photos) {
        if (!p.uid.empty()) local.push_back(record(p.uid, p.publicationUID, p.localVersion));
        if (!p.publicationUID.empty()) distant.push_back(record(p.publicationUID, p.publicationUID, p.distantVersion));
        if (p.linked) links->setObject(none, NSString::stringWithUTF8String(p.uid));
    }
    return {makeRef<KRHArchivedPhotoDB>(NSArray::arrayWithVector(std::move(local)), nullptr),
            makeRef<KRHArchivedPhotoDB>(NSArray::arrayWithVector(std::move(distant)), nullptr), links};
}

Ref<KRHDiffBag> savedBag(const Sides &sides) {
    auto bag = makeRef<KRHDiffBag>();
    bag->setResolvePolicy(KRHDiffResolveTwoWay);
    bag->loadWithPersistencePropertyList(sides.links);
    return bag;
}

// What the worker does before its first job, on a bag as the last sync left it.
std::vector<id> planSync(const Sides &sides, const Ref<KRHDiffBag> &bag) {
    auto op = makeRef<KRHDiffUpdateOperation>();
    auto local = makeRef<KRHDiffUpdateBackgroundSetLocalProxy>(sides.library);
    auto distant = makeRef<KRHDiffUpdateBackgroundSetDistantProxy>();
    op->setLocalProxy(local);
    op->setDistantProxy(distant);
    sides.library->setDiffBag(bag);
    distant->setDistantAlbum(sides.service);
    local->prepareForSyncOperation(op.get());
    bag->setDelegate(op.get());
    bag->updateWithDistantIDs(distant->allPublicationUIDs());
    bag->updateWithLocalIDs(local->allUIDs());
    auto enumerator = diffTaskEnumerator(bag->syncTasks());
    std::vector<id> tasks;
    while (id task = enumerator->nextObject()) tasks.push_back(task);
    bag->setDelegate(nullptr);
    return tasks;
}

Stream asStream(const std::vector<id> &tasks) {
    Stream out;
    for (const auto &task : tasks) {
        auto pair = kr_cast<NSArray>(task);
        auto uid = kr_cast<NSString>(pair->objectAtIndex(1));
        out.emplace_back(int(kr_cast<NSNumber>(pair->objectAtIndex(0))->integerValue()), uid ? uid->UTF8String() : "");
    }
    return out;
}

// ---- the baseline ---------------------------------------------------------------------------

void exec(sqlite3 *db, const char *sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
        std::exit(1);
    }
}

// Each listed photo is classified against the links: new on a side when it
// has no link, changed when the other side has an older version, deleted when
// a linked photo is missing and was not added on the other side; the state
// pair picks the task kinds from a table, markers included.
constexpr const char *kClassify = R"(
WITH listed AS (
  SELECT l.uid AS id, 1 AS here, d.pub IS NOT NULL AS there, l.cv AS lcv, d.cv AS dcv, l.pv AS lpv, d.pv AS dpv
    FROM loc l LEFT JOIN dist d ON d.pub = l.pub
  UNION ALL
  SELECT d.pub, 0, 1, NULL, d.cv, NULL, d.pv FROM dist d WHERE NOT EXISTS (SELECT 1 FROM loc l WHERE l.pub = d.pub)
),
states AS (
  SELECT COALESCE(s.id, k.id) AS id,
    CASE WHEN k.id IS NULL THEN CASE WHEN s.here THEN 1 ELSE 0 END
         WHEN s.here IS NULL OR NOT s.here THEN CASE WHEN k.ds = 1 THEN k.ls ELSE 8 END
         WHEN s.there AND s.lcv > s.dcv THEN 4
         WHEN s.there AND s.lcv = s.dcv AND s.lpv > s.dpv THEN 5
         ELSE k.ls END AS ls,
    CASE WHEN k.id IS NULL THEN CASE WHEN s.there AND NOT s.here THEN 1 ELSE 0 END
         WHEN s.there IS NULL OR NOT s.there THEN CASE WHEN k.ls = 1 THEN k.ds ELSE 8 END
         WHEN s.here AND s.dcv > s.lcv THEN 4
         WHEN s.here AND s.lcv = s.dcv AND s.dpv > s.lpv THEN 5
         ELSE k.ds END AS ds
    FROM listed s LEFT JOIN link k ON k.id = s.id
  UNION ALL
  SELECT k.id, CASE WHEN k.ds = 1 THEN k.ls ELSE 8 END, CASE WHEN k.ls = 1 THEN k.ds ELSE 8 END
    FROM link k WHERE NOT EXISTS (SELECT 1 FROM loc l WHERE l.uid = k.id)
                  AND NOT EXISTS (SELECT 1 FROM dist d WHERE d.pub = k.id)
)
SELECT r.kind, s.id FROM states s JOIN route r ON r.ls = s.ls AND (r.ls <> 0 OR r.ds = s.ds)
UNION ALL SELECT 9, NULL UNION ALL SELECT 11, NULL UNION ALL SELECT 13, NULL
ORDER BY 1, 2
)";

// (local state, distant state consulted only when the local one is 0, kind).
constexpr int kRoutes[][3] = {
    {1, 0, 4}, {1, 0, 14}, {1, 0, 15}, {2, 0, 14}, {2, 0, 15}, {3, 0, 15}, {4, 0, 6}, {4, 0, 14}, {4, 0, 15},
    {5, 0, 5}, {6, 0, 7},  {7, 0, 8},  {8, 0, 3},  {0, 1, 12}, {0, 1, 10}, {0, 1, 16}, {0, 4, 12}, {0, 4, 10},
    {0, 4, 16}, {0, 5, 12}, {0, 8, 2},
};

void bindText(sqlite3_stmt *s, int column, const std::string &text) {
    if (text.empty()) sqlite3_bind_null(s, column);
    else sqlite3_bind_text(s, column, text.data(), int(text.size()), SQLITE_STATIC);
}

void insertAll(sqlite3 *db, const char *sql, const std::vector<Photo> &photos,
               bool (*wanted)(const Photo &), void (*bind)(sqlite3_stmt *, const Photo &)) {
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    for (const auto &p : photos) {
        if (!wanted(p)) continue;
        bind(s, p);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

Stream planWithSQLite(const std::vector<Photo> &photos) {
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    exec(db, "CREATE TABLE loc(uid TEXT PRIMARY KEY, pub TEXT UNIQUE, cv INT, pv INT);"
             "CREATE TABLE dist(pub TEXT PRIMARY KEY, cv INT, pv INT);"
             "CREATE TABLE link(id TEXT PRIMARY KEY, ls INT, ds INT);"
             "CREATE TABLE route(ls INT, ds INT, kind INT); BEGIN");
    for (const auto &r : kRoutes) {
        const std::string row = "INSERT INTO route VALUES(" + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                                std::to_string(r[2]) + ")";
        exec(db, row.c_str());
    }
    insertAll(
        db, "INSERT INTO loc VALUES(?,?,?,1)", photos, [](const Photo &p) { return !p.uid.empty(); },
        [](sqlite3_stmt *s, const Photo &p) {
            bindText(s, 1, p.uid);
            bindText(s, 2, p.publicationUID.empty() ? p.uid : p.publicationUID);  // the UID until published
            sqlite3_bind_int(s, 3, p.localVersion);
        });
    insertAll(
        db, "INSERT INTO dist VALUES(?,?,1)", photos, [](const Photo &p) { return !p.publicationUID.empty(); },
        [](sqlite3_stmt *s, const Photo &p) {
            bindText(s, 1, p.publicationUID);
            sqlite3_bind_int(s, 2, p.distantVersion);
        });
    insertAll(
        db, "INSERT INTO link VALUES(?,0,0)", photos, [](const Photo &p) { return p.linked; },
        [](sqlite3_stmt *s, const Photo &p) { bindText(s, 1, p.uid); });
    exec(db, "COMMIT");
    Stream out;
    sqlite3_stmt *q = nullptr;
    if (sqlite3_prepare_v2(db, kClassify, -1, &q, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    while (sqlite3_step(q) == SQLITE_ROW) {
        auto text = reinterpret_cast<const char *>(sqlite3_column_text(q, 1));
        out.emplace_back(sqlite3_column_int(q, 0), text ? text : "");
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {10000, 100000};
    constexpr unsigned kRuns = 5;
    std::vector<double> perItem;
    bool ok = true;
    for (int n : sizes) {
        const auto photos = makePhotos(n);
        const Sides sides = makeSides(photos);
        // A bag as the last sync saved it for the check and for each run
        // (warm-up included), made before the timing.
        std::vector<Ref<KRHDiffBag>> bags;
        for (unsigned i = 0; i < kRuns + 2; ++i) bags.push_back(savedBag(sides));
        const Stream expected = planWithSQLite(photos);
        size_t next = 0;  // the bags outlive the timing, as the album's own does
        const Stream planned = asStream(planSync(sides, bags[next++]));
        if (planned != expected) {
            std::printf("photos=%d: the sync planned %zu tasks, the query %zu, and they differ\n", n, planned.size(),
                        expected.size());
            return 1;
        }
        size_t tasks = 0, rows = 0;
        auto [ours, baseline] = bench::Interleaved(
            [&] {
                tasks = planSync(sides, bags.at(next++)).size();
            },
            [&] { rows = planWithSQLite(photos).size(); }, kRuns);
        if (tasks != rows) return 1;
        const double ratio = ours / baseline;
        perItem.push_back(ours / n);
        std::printf("sync photos=%d tasks=%zu ours_us_per_photo=%.3f baseline=sqlite-memory baseline_us_per_photo=%.3f "
                    "ratio=%.2f\n",
                    n, tasks, ours / n * 1e6, baseline / n * 1e6, ratio);
        ok = ok && ratio <= 1.0;
    }
    if (perItem.size() > 1) {
        const double spread = perItem.back() / perItem.front() - 1;
        std::printf("per-photo spread largest/smallest=%+.1f%% (goal within 10%%)\n", spread * 100);
        ok = ok && std::fabs(spread) <= 0.10;
    }
    std::printf("%s\n", ok ? "goals met" : "goals missed");
    return 0;
}
