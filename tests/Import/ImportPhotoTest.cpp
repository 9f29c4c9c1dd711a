// The import's records: a roll's natural date, its photo list, and the date a
// photo takes from its metadata.
#include "Import/ImportPhoto.h"
#include "tests/Import/ImportTestSupport.h"

#include <memory>

namespace {

// 2008-06-14 17:03:22 UTC, seconds since 2001-01-01 (by hand: 2720 days to
// 2008-06-14, then the time of day).
constexpr double kJune14 = 2720 * 86400.0 + 17 * 3600 + 3 * 60 + 22;

TEST(ImportRollTest, NaturalDateIsTheEarliestPhotoDate) {
    struct Case {
        std::vector<PhotoDate> dates;  // in discovery order
        PhotoDate already;
        PhotoDate expected;
    };
    const PhotoDate may1 = PhotoDateFromYearMonthDay(2008, 5, 1), may2 = PhotoDateFromYearMonthDay(2008, 5, 2),
                    may3 = PhotoDateFromYearMonthDay(2008, 5, 3), apr9 = PhotoDateFromYearMonthDay(2008, 4, 9);
    const Case cases[] = {
        {{may3, may1, may2}, kPhotoDateMissing, may1},
        {{may3, kPhotoDateMissing, may2}, kPhotoDateMissing, may2},  // an undated photo does not count
        {{may3, may1}, apr9, apr9},                                  // an earlier date already set stays
    };
    for (const Case &c : cases) {
        auto roll = makeRef<ImportRoll>();
        std::vector<std::unique_ptr<ImportPhoto>> photos;
        for (PhotoDate date : c.dates) {
            photos.push_back(std::make_unique<ImportPhoto>(FourCC("JPEG")));
            photos.back()->photoDate = date;
            roll->addImportPhoto(photos.back().get());
        }
        roll->setRollDate(c.already);
        roll->findNaturalRollDate();
        EXPECT_EQ(roll->rollDate(), c.expected);
    }
}

TEST(ImportRollTest, WithoutDatesTheRollTakesNow) {
    for (int photos : {0, 1}) {
        auto roll = makeRef<ImportRoll>();
        ImportPhoto undated(FourCC("JPEG"));
        if (photos) roll->addImportPhoto(&undated);
        const PhotoDate before = PhotoDateNow();
        roll->findNaturalRollDate();
        EXPECT_GE(roll->rollDate(), before);
        EXPECT_LE(roll->rollDate(), PhotoDateNow());
    }
}

TEST(ImportRollTest, PhotoListIndexesAndRemovals) {
    auto roll = makeRef<ImportRoll>();
    ImportPhoto a(FourCC("JPEG")), b(FourCC("JPEG"));
    roll->addImportPhoto(&a);
    roll->addImportPhoto(&b);
    roll->addImportPhoto(&a);
    EXPECT_EQ(roll->importPhotoAtIndex(2), &a);
    EXPECT_EQ(roll->importPhotoAtIndex(3), nullptr);  // the count as index
    roll->removeImportPhoto(&a);                      // the first entry only
    EXPECT_EQ(roll->importPhotoCount(), 2);
    EXPECT_EQ(roll->importPhotoAtIndex(0), &b);
    EXPECT_EQ(roll->importPhotoAtIndex(1), &a);
    ImportPhoto absent(FourCC("JPEG"));
    roll->removeImportPhoto(&absent);
    EXPECT_EQ(roll->importPhotoCount(), 2);
}

TEST(ImportPhotoTest, MetadataDatesThePhoto) {
    import_test::pinEnvironment();
    auto june14 = NSDate::dateWithTimeIntervalSinceReferenceDate(kJune14);
    auto june15 = NSDate::dateWithTimeIntervalSinceReferenceDate(kJune14 + 86400);
    struct Case {
        const char *what;
        Ref<NSDate> original, creation, dateTime;
        double expectedSeconds;  // since 2001-01-01 UTC
    };
    const Case cases[] = {
        {"original first", june14, june15, june15, kJune14},
        {"then creation", nullptr, june14, june15, kJune14},
        {"then date-time", nullptr, nullptr, june14, kJune14},
        {"else the file's modification date", nullptr, nullptr, nullptr, 86400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ImportPhoto photo(FourCC("JPEG"));
        photo.modificationDate = 86400;  // 2001-01-02 00:00 UTC
        auto data = ImageUserData::imageUserData();
        if (c.original) data->setDateOriginal(c.original, true);
        if (c.creation) data->setCreationDate(c.creation, true);
        if (c.dateTime) data->setDateTime(c.dateTime, true);
        photo.setUserData(data);
        EXPECT_EQ(photo.photoDate, PhotoDateFromAbsoluteTime(c.expectedSeconds, NSTimeZone::timeZoneWithName("UTC"_ns)));
    }
    // By hand: 2001-01-02 is one day after the reference date.
    ImportPhoto plain(FourCC("JPEG"));
    plain.modificationDate = 86400;
    plain.setUserData(ImageUserData::imageUserData());
    EXPECT_EQ(plain.photoDate, PhotoDateFromYearMonthDay(2001, 1, 2));
}

TEST(ImportPhotoTest, NamesOfTheSourceAndTheFaceTiles) {
    ImportPhoto photo(FourCC("JPEG"));
    EXPECT_EQ(photo.fileName(), nullptr);
    EXPECT_EQ(ImportSessionFaceFileName(photo, 1), nullptr);
    photo.setSourcePath("/a/b/IMG_1.JPG"_ns);
    photo.setThumbPath("/lib/Data/IMG_1.jpg"_ns);
    EXPECT_STREQ(photo.fileName()->UTF8String().c_str(), "IMG_1.JPG");
    EXPECT_STREQ(ImportSessionFaceFileName(photo, 2)->UTF8String().c_str(), "/lib/Data/IMG_1_face2.jpg");
}

}  // namespace
