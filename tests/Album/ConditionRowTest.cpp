// Condition rows of the smart-album editor: what a row writes and how a
// stored condition shows again.
#include "AlbumTestSupport.h"

#include "Album/ConditionRow.h"
#include "Utils/PhotoDate.h"

namespace {

ConditionRow row(int32_t field, int32_t comparison) {
    ConditionRow r;
    r.field = field;
    r.comparison = comparison;
    return r;
}

}  // namespace

TEST(ConditionRowTest, RowsWriteTheirConditionsAndShowThemAgain) {
    AlbumTestPinEnvironment();
    ConditionRowInfo info;
    auto lastWeeks = row(kFieldDate, 5);
    lastWeeks.inLastText = "3"_ns;
    lastWeeks.inLastUnit = 2;
    auto f = ConditionRowGetFilter(lastWeeks, info);
    EXPECT_EQ(f->type(), 9);
    EXPECT_EQ(f->operation(), 8);
    EXPECT_EQ(f->intArg1(), 3);
    EXPECT_EQ(f->intArg2(), 7);
    auto shown = ConditionRowLoad(*f, info);
    EXPECT_EQ(shown.comparison, 5);
    EXPECT_TRUE(shown.inLastText->isEqualToString("3"_ns));
    EXPECT_EQ(shown.inLastUnit, 2);

    // Ratings "unrated" and "rated" show as 0 stars and as the range 1 to 5.
    auto unrated = Filter::rankingFilterWithOperation(9, 3, 0);
    auto r9 = ConditionRowLoad(*unrated, info);
    EXPECT_EQ(r9.comparison, 301);
    EXPECT_EQ(r9.rating, 0);
    auto saved9 = ConditionRowGetFilter(r9, info);
    EXPECT_EQ(saved9->operation(), 1);
    EXPECT_EQ(saved9->intArg1(), 0);
    auto rated = Filter::rankingFilterWithOperation(8, 0, 0);
    auto r8 = ConditionRowLoad(*rated, info);
    EXPECT_EQ(r8.comparison, 305);
    auto saved8 = ConditionRowGetFilter(r8, info);
    EXPECT_EQ(saved8->operation(), 6);
    EXPECT_EQ(saved8->intArg1(), 1);
    EXPECT_EQ(saved8->intArg2(), 5);

    // A shutter range typed 1/500 to 1/30, shown longer exposure first.
    auto shutter = row(kFieldShutter, 405);
    shutter.exifStart = "1/500"_ns;
    shutter.exifEnd = "1/30"_ns;
    auto s = ConditionRowGetFilter(shutter, info);
    EXPECT_EQ(s->doubleArg1(), double(float(1.0 / 500)));
    EXPECT_EQ(s->doubleArg2(), double(float(1.0 / 30)));
    auto sr = ConditionRowLoad(*s, info);
    EXPECT_TRUE(sr.exifStart->isEqualToString("1/30"_ns));
    EXPECT_TRUE(sr.exifEnd->isEqualToString("1/500"_ns));

    auto isoRange = row(kFieldISO, 505);
    isoRange.exifStart = "800"_ns;
    isoRange.exifEnd = "100"_ns;
    auto iso = ConditionRowGetFilter(isoRange, info);
    EXPECT_EQ(iso->longArg1(), 100);
    EXPECT_EQ(iso->longArg2(), 800);
    auto aperture = row(kFieldAperture, 601);
    aperture.exifValue = "2.84"_ns;
    EXPECT_NEAR(ConditionRowGetFilter(aperture, info)->doubleArg1(), 2.8, 1e-12);
    auto focal = row(kFieldFocalLength, 701);
    focal.exifValue = "50.126"_ns;
    EXPECT_NEAR(ConditionRowGetFilter(focal, info)->doubleArg1(), 50.13, 1e-12);
}

TEST(ConditionRowTest, ChoicesPlacesEventsAndOldForms) {
    AlbumTestPinEnvironment();
    ConditionRowInfo info;
    auto favorite = row(kFieldKeyword, 103);
    favorite.keywordItem = ConditionKeywordItem::favorite;
    EXPECT_TRUE(kr_cast<NSString>(ConditionRowGetFilter(favorite, info)->queryValue())->isEqualToString("_Favorite_"_ns));
    favorite.keywordItem = ConditionKeywordItem::none;
    EXPECT_EQ(kr_cast<NSString>(ConditionRowGetFilter(favorite, info)->queryValue())->length(), 0u);

    auto place = row(kFieldPlace, 110);
    place.text = "123 custom place"_ns;
    auto custom = ConditionRowGetFilter(place, info);
    EXPECT_EQ(custom->type(), 27);
    place.text = "123"_ns;
    auto plain = ConditionRowGetFilter(place, info);
    EXPECT_EQ(plain->type(), 26);
    EXPECT_TRUE(ConditionRowLoad(*custom, info).text->isEqualToString("123 custom place"_ns));

    auto events = row(kFieldEvent, 201);
    events.rollText = "99999999999"_ns;
    EXPECT_EQ(ConditionRowGetFilter(events, info)->intArg1(), 2147483647);

    auto lastImport = Filter::rollFilter(16, 1, 5);
    auto li = ConditionRowLoad(*lastImport, info);
    EXPECT_EQ(li.field, kFieldEvent);
    EXPECT_EQ(li.comparison, 0);

    // A condition of the old date form shows its absolute date and is saved as type 9.
    auto old = Filter::initWithType(0, 1);
    old->setDoubleArg1(86400 * 366.0);  // 2002-01-02 00:00 GMT
    auto od = ConditionRowLoad(*old, info);
    EXPECT_NEAR(od.date, PhotoDateFromYearMonthDay(2002, 1, 2) + 1.0 / 24, 1e-9);
    EXPECT_EQ(ConditionRowGetFilter(od, info)->type(), 9);
}
