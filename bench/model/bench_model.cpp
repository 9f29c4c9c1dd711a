// Converting 10,000 old photo records (3 images and 2 keywords each) into
// photos and inserting them into a new library database in one write
// transaction, against plain SQLite creating the same tables and indexes,
// inserting the same rows (photo row and its four sub-table rows, 3 file
// rows, 3 file-image rows, 2 keyword joins per photo) with prepared
// statements in one transaction and loading them back, in the same run.
//   bench_model [photos]
// Output: model_convert_insert photos=N ours_rows_per_s=.. baseline=plain_sqlite_insert_and_load
//         baseline_rows_per_s=.. ratio=.. (ours / baseline rate; the goal is 0.5 or more)
#include "../BenchTiming.h"
#include "../SqDB/PlainLibrary.h"
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<IFFPhotoRecordPtr> makeRecords(int count) {
    std::vector<IFFPhotoRecordPtr> records;
    for (int i = 1; i <= count; ++i) {
        auto r = fixtures::makePhotoRecord(uint32_t(i), 18);
        r->caption = NSString::stringWithFormat("Photo %d"_ns, i);
        r->eventKey = uint32_t(count + 1 + i / 6);
        r->photoDate = 2500.0 + i;
        r->keywordKeys = {1, 2};
        r->keywordCount = 2;
        std::string n = std::to_string(i);
        fixtures::addEntry(r.get(), 6, "Modified/2008/E/" + n + ".jpg", kKRFormatJPEG, 640, 480);
        fixtures::addEntry(r.get(), 5, "Data/2008/E/" + n + ".jpg", kKRFormatJPEG, 240, 180);
        fixtures::addEntry(r.get(), 1, "Originals/2008/E/" + n + ".jpg", kKRFormatJPEG, 640, 480);
        records.push_back(std::move(r));
    }
    return records;
}

void convertAndInsert(const std::vector<IFFPhotoRecordPtr> &records) {
    std::string root = fixtures::makeTempFolder("bench-model");
    {
        auto store = makeRef<fixtures::FakeLibraryStore>(root);
        SqDB *engine = store->sqDB();
        store->beginWriteTransaction();
        engine->beginTransaction();
        for (uint32_t k : {1u, 2u}) {
            SqKeyword *kw = SqKeywordCreate();
            SqKeywordSetPrimaryKey(kw, k);
            SqKeywordSetTitle(kw, NSString::stringWithFormat("Keyword %u"_ns, k));
            engine->addKeyword(kw, false);
        }
        for (const auto &r : records) {
            KRPhotoInfo *p = KRPhotoInfo::KRPhotoInfo_fromImageRec(store.get(), r.get());
            p->insertIntoDatabase(engine, false);
            store->adoptPhoto(p);
        }
        engine->endTransaction();
        store->endTransaction();
    }
    fixtures::removeTree(root);
}

// The same rows for plain SQLite: what the conversion writes for each record.
bench::PlainLibrary plainRows(int count) {
    bench::PlainLibrary rows;
    rows.keywords = {{1, "Keyword 1"}, {2, "Keyword 2"}};
    for (int i = 1; i <= count; ++i) {
        bench::PlainPhoto &p = rows.photos.emplace_back();
        p.key = uint32_t(i);
        p.event = uint32_t(count + 1 + i / 6);
        p.photoDate = 2500.0 + i;
        p.caption = "Photo " + std::to_string(i);
        std::string n = std::to_string(i);
        p.files = {{6, "Modified/2008/E/" + n + ".jpg"}, {5, "Data/2008/E/" + n + ".jpg"}, {1, "Originals/2008/E/" + n + ".jpg"}};
        p.keywords = {1, 2};
    }
    return rows;
}

void plainInsertAndLoad(const std::vector<std::string> &schema, const bench::PlainLibrary &rows) {
    std::string root = fixtures::makeTempFolder("bench-sqlite");
    if (bench::plainBuildLibrary(root, schema, rows) == 0) std::fprintf(stderr, "nothing loaded\n");
    fixtures::removeTree(root);
}

}  // namespace

int main(int argc, char **argv) {
    int photos = argc > 1 ? std::atoi(argv[1]) : 10000;
    fixtures::FakeImageServices services;
    auto records = makeRecords(photos);
    std::vector<std::string> schema = bench::librarySchemaStatements();
    bench::PlainLibrary rows = plainRows(photos);
    auto [ours, baseline] = bench::Interleaved([&] { convertAndInsert(records); }, [&] { plainInsertAndLoad(schema, rows); }, 9);
    double oursRate = photos / ours, baseRate = photos / baseline;
    std::printf("model_convert_insert photos=%d ours_rows_per_s=%.0f baseline=plain_sqlite_insert_and_load "
                "baseline_rows_per_s=%.0f ratio=%.2f\n",
                photos, oursRate, baseRate, oursRate / baseRate);
    return 0;
}
