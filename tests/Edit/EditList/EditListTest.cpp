#include "Edit/EditList/EditList.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

Ref<NSDictionary> sub(const Ref<EditList> &e, const char *key) { return e->dictionaryForKey(NSSTR(key)); }

float value(const Ref<NSDictionary> &d, const char *key) {
    auto n = kr_cast<NSNumber>(d ? d->objectForKey(NSSTR(key)) : nullptr);
    return n ? n->floatValue() : NAN;
}

EditListData freshRecord() {
    EditListData d;
    std::memset(static_cast<void *>(&d), 0, sizeof d);
    EditListDataInit(&d);
    for (auto &v : d.channelBlackPoints) v = 0;
    for (auto &v : d.channelWhitePoints) v = 0;
    for (auto &v : d.channelGammas) v = 0;
    return d;
}

TEST(EditListRecordTest, FreshRecordAndEmptyListConvertToEachOther) {
    EditListData d = freshRecord();
    auto e = EditList::editListWithEditListData(&d);
    EXPECT_FALSE(e->hasEdits());
    EXPECT_TRUE(e->isRotateOnly());
    EXPECT_FALSE(e->hasCrop());
    EXPECT_EQ(e->editForKey("contrast"_ns), 0.0f);
    EditListData back;
    std::memset(static_cast<void *>(&back), 0, sizeof back);
    makeRef<EditList>()->editListData(&back);
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);
}

TEST(EditListRecordTest, EdgeCasesOfTheRecordConversion) {
    EditListData d = freshRecord();
    d.whitePoint = 0.9f;
    auto limits = sub(EditList::editListWithEditListData(&d), "limits");
    ASSERT_TRUE(limits);
    EXPECT_FLOAT_EQ(value(limits, "blackPoint"), 0.0f);
    EXPECT_FLOAT_EQ(value(limits, "whitePoint"), 0.9f);
    EXPECT_FLOAT_EQ(value(limits, "gamma"), 0.5f);

    d = freshRecord();
    d.temperature = 5200;
    d.tint = 10;
    auto raw = EditList::editListWithEditListData(&d, true);
    auto adj = sub(raw, "RAWAdjustment");
    ASSERT_TRUE(adj);
    EXPECT_FLOAT_EQ(value(adj, "temperature"), 5200);
    EXPECT_FLOAT_EQ(value(adj, "tint"), 10);
    EXPECT_FLOAT_EQ(value(adj, "exposure"), 0);
    EXPECT_FLOAT_EQ(value(adj, "recovery"), 0);
    auto plain = EditList::editListWithEditListData(&d, false);
    EXPECT_EQ(plain->data()->count(), 2u);
    EXPECT_FLOAT_EQ(plain->editForKey("temperature"_ns), 5200);

    d = freshRecord();
    d.cropRect[0] = d.cropRect[1] = d.cropRect[2] = d.cropRect[3] = 0.5f;
    d.cropConstrainTag = 10001;
    auto crop = EditList::editListWithEditListData(&d);
    EXPECT_EQ(kr_cast<NSNumber>(sub(crop, "crop")->objectForKey("cropConstrainTag"_ns))->intValue(), -10001);
    EditListData back;
    crop->editListData(&back);
    EXPECT_EQ(back.cropConstrainTag, -10001);
    EXPECT_FLOAT_EQ(back.cropRect[2], 0.5f);

    d = freshRecord();
    d.fade = 3;
    EXPECT_FLOAT_EQ(EditList::editListWithEditListData(&d)->editForKey("fade"_ns), 3.0f);
}

TEST(EditListRecordTest, EffectLevelsTruncateAndSaturate) {
    struct Case {
        float stored;
        uint16_t level;
    } cases[] = {{2.7f, 2}, {-3.0f, 0}, {NAN, 0}, {1e9f, 65535}, {std::numeric_limits<float>::infinity(), 65535}};
    for (const auto &c : cases) {
        auto e = makeRef<MutableEditList>();
        e->setEdit(c.stored, "fade"_ns);
        EditListData d;
        e->editListData(&d);
        EXPECT_EQ(d.fade, c.level) << c.stored;
    }
}

TEST(EditListRecordTest, ExposureOfTheTopLevelWinsOverRAWAndDroppedKeysVanish) {
    auto e = makeRef<MutableEditList>();
    auto raw = NSMutableDictionary::dictionary();
    raw->setObject(NSNumber::numberWithFloat(0.5f), "exposure"_ns);
    e->mutableData()->setObject(raw, "RAWAdjustment"_ns);
    e->setEdit(1.2f, "exposure"_ns);
    e->setEdit(0.4f, "definition"_ns);
    EditListData d;
    e->editListData(&d);
    EXPECT_FLOAT_EQ(d.exposure, 1.2f);
    auto back = EditList::editListWithEditListData(&d);
    EXPECT_FALSE(back->hasKey("definition"_ns));
}

TEST(EditListRecordTest, BlemishEventsWithoutRecord) {
    EditBlemishEvent events[2] = {};
    events[1].i[3] = 2;
    auto e = EditList::editListWithEditListData(nullptr, false, 2, events);
    auto blemish = kr_cast<NSArray>(sub(e, "blemish")->objectForKey("blemish"_ns));
    ASSERT_TRUE(blemish);
    ASSERT_EQ(blemish->count(), 2u);
    EXPECT_EQ(kr_cast<NSData>(blemish->objectAtIndex(1))->length(), 44u);
    EXPECT_FALSE(EditList::editListWithEditListData(nullptr, false, 0, events)->hasKey("blemish"_ns));
}

TEST(EditListTest, RotationIsKeptInZeroTo360) {
    for (auto [stored, expected] : {std::pair{-90.0f, 270.0f}, {450.0f, 90.0f}, {360.0f, 0.0f}, {0.0f, 0.0f}}) {
        auto e = makeRef<MutableEditList>();
        e->setEdit(stored, "rotation"_ns);
        EXPECT_FLOAT_EQ(e->rotation(), expected) << stored;
        EXPECT_TRUE(e->isRotateOnly());
    }
    auto two = makeRef<MutableEditList>();
    two->setEdit(90, "rotation"_ns);
    two->setEdit(0.2f, "contrast"_ns);
    EXPECT_FALSE(two->isRotateOnly());
}

TEST(EditListTest, SetEditChangesNoCopyThatSharesTheSubDictionary) {
    auto e = makeRef<MutableEditList>();
    e->setEdit(0.35f, "contrast"_ns);
    EXPECT_EQ(e->data()->count(), 1u);
    EXPECT_FLOAT_EQ(value(sub(e, "contrast"), "version"), 1.0f);
    auto frozen = e->copy();
    auto other = e->mutableCopy();
    e->setEdit(0.5f, "contrast"_ns);
    EXPECT_FLOAT_EQ(e->editForKey("contrast"_ns), 0.5f);
    EXPECT_FLOAT_EQ(frozen->editForKey("contrast"_ns), 0.35f);
    EXPECT_FLOAT_EQ(other->editForKey("contrast"_ns), 0.35f);
    EXPECT_TRUE(frozen->copy() == frozen);
    EXPECT_FALSE(e->isEqualToEditListDictionary(nullptr));
    EXPECT_TRUE(EditList::editListWithDictionary(other->data())->isEqualToEditList(other));
}

TEST(EditListTest, DumpOfAFadeEntry) {
    auto e = makeRef<MutableEditList>();
    e->setEdit(2, "fade"_ns);
    EXPECT_EQ(e->description()->UTF8String(),
              "Editlist dictionary = dict(\n"
              "    fade = dict(\n"
              "        fade = 2\n"
              "        version = 1\n"
              "    )\n"
              ")\n");
}

CGPoint apply(const CGAffineTransform &t, float x, float y) {
    return CGPoint{t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
}

TEST(EditListTransformTest, CropRotationAndStraighten) {
    EXPECT_TRUE(CGAffineTransformIsIdentity(makeRef<EditList>()->transformForOriginalToCurrentWithAspectRatio(1.5f)));

    auto crop = makeRef<MutableEditList>();
    auto c = NSMutableDictionary::dictionary();
    c->setObject(NSStringFromRect(NSMakeRect(0.5, 0.5, 0.5, 0.5)), "cropRect"_ns);
    crop->mutableData()->setObject(c, "crop"_ns);
    CGPoint p = apply(crop->transformForOriginalToCurrentWithAspectRatio(1.0f), 0.25f, 0.25f);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 0, 1e-6);
    p = apply(crop->transformForOriginalToCurrentWithAspectRatio(1.0f), 0.75f, 0.75f);
    EXPECT_NEAR(p.x, 1, 1e-6);

    auto rot = makeRef<MutableEditList>();
    rot->setEdit(90, "rotation"_ns);
    p = apply(rot->transformForOriginalToCurrentWithAspectRatio(1.0f), 1, 0);
    EXPECT_NEAR(p.x, 1, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);
    EXPECT_TRUE(CGAffineTransformIsIdentity(rot->transformForOriginalToCurrentWithAspectRatio(1.0f, true, true, false)));

    auto straight = makeRef<MutableEditList>();
    straight->setEdit(10, "straighten"_ns);
    p = apply(straight->transformForOriginalToCurrentWithAspectRatio(1.5f, false, true, true), 0.5f, 0.5f);
    EXPECT_NEAR(p.x, 0.5, 1e-5);
    EXPECT_NEAR(p.y, 0.5, 1e-5);
    // A straightened list without a crop rectangle is taken as uncropped, not divided by zero.
    CGAffineTransform t = straight->transformForOriginalToCurrentWithAspectRatio(1.5f);
    EXPECT_TRUE(std::isfinite(t.a) && std::isfinite(t.tx) && std::isfinite(t.ty));
    CGPoint q = apply(t, 0.5f, 0.5f);
    EXPECT_NEAR(q.x, 0.5, 1e-5);
}

TEST(RAWV1ModelTest, TintLimitsAndRoundTrip) {
    EXPECT_NEAR(RAWV1MaxTintForTemperature(5000), 150, 1e-9);
    EXPECT_NEAR(RAWV1MaxTintForTemperature(3000), 64.2, 0.1);
    // A tint moves the daylight point by tint / 3000 in CIE 1960 u, v: at
    // 3000 K a tint of 150 acts as about 64.2, while -150 stays -150.
    auto uvShift = [](double temperature, double tint) {
        double x0, y0, x, y;
        RAWV1XYFromTemperatureTint(temperature, 0, &x0, &y0);
        RAWV1XYFromTemperatureTint(temperature, tint, &x, &y);
        auto u = [](double x, double y) { return 4 * x / (-2 * x + 12 * y + 3); };
        auto v = [](double x, double y) { return 6 * y / (-2 * x + 12 * y + 3); };
        return std::hypot(u(x, y) - u(x0, y0), v(x, y) - v(x0, y0)) * 3000;
    };
    EXPECT_NEAR(uvShift(3000, 150), 64.2, 0.1);
    EXPECT_NEAR(uvShift(3000, -150), 150, 1e-6);
    EXPECT_NEAR(uvShift(5000, 300), 150, 1e-6);
    double x1, y1, t, tint;
    RAWV1XYFromTemperatureTint(5000, 20, &x1, &y1);
    RAWV1TemperatureTintFromXY(x1, y1, &t, &tint);
    EXPECT_NEAR(t, 5000, 1);
    EXPECT_NEAR(tint, 20, 0.5);
    double dx, dy;
    RAWV1DaylightXYForTemperature(1000, &dx, &dy);
    RAWV1DaylightXYForTemperature(2000, &x1, &y1);
    EXPECT_EQ(dx, x1);
    RAWV1XYFromTemperatureTint(5000, 0, &x1, &y1);
    RAWV1DaylightXYForTemperature(5000, &dx, &dy);
    EXPECT_NEAR(x1, dx, 1e-12);
    EXPECT_NEAR(y1, dy, 1e-12);
}

TEST(RAWWhiteBalanceV2Test, ALocusRowIsItsOwnPointAndTemperatureAndTintComeBack) {
    // 5000 K is the row of 200 per megakelvin: u 0.21142, v 0.32312, so by
    // x = 1.5u / (u - 4v + 2), y = v / (u - 4v + 2): (0.345109, 0.351623).
    double x = 0, y = 0, t = 0, tint = 0;
    RAWV2XYFromTemperatureTint(5000, 0, &x, &y);
    EXPECT_NEAR(x, 1.5 * 0.21142 / 0.91894, 1e-9);
    EXPECT_NEAR(y, 0.32312 / 0.91894, 1e-9);
    RAWV2TemperatureTintFromXY(x, y, &t, &tint);
    EXPECT_NEAR(t, 5000, 1e-6);
    EXPECT_NEAR(tint, 0, 1e-6);
    // A tint moves the point along the row's isotemperature line, 1/3000 of u, v a step, away from green.
    RAWV2XYFromTemperatureTint(5000, 30, &x, &y);
    double u = 2 * x / (1.5 - x + 6 * y), v = 3 * y / (1.5 - x + 6 * y);
    const double len = std::sqrt(1 + 1.0182 * 1.0182);
    EXPECT_NEAR(u, 0.21142 - 0.01 / len, 1e-9);
    EXPECT_NEAR(v, 0.32312 + 0.01 * 1.0182 / len, 1e-9);
    struct Case {
        double t, tint;
    } cases[] = {{3077, 5}, {10000, -20}, {6500, 10}, {2000, -40}};
    for (const Case &c : cases) {
        RAWV2XYFromTemperatureTint(c.t, c.tint, &x, &y);
        RAWV2TemperatureTintFromXY(x, y, &t, &tint);
        EXPECT_NEAR(t, c.t, 0.5) << c.t;
        EXPECT_NEAR(tint, c.tint, 0.05) << c.t;
    }
    // Temperatures of no meaning stay on the table; no number comes out NaN.
    for (double bad : {0.0, -5.0, std::nan(""), 1e9, 100.0}) {
        RAWV2XYFromTemperatureTint(bad, std::nan(""), &x, &y);
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y)) << bad;
    }
    RAWV2TemperatureTintFromXY(std::nan(""), 0.3, &t, &tint);
    EXPECT_TRUE(std::isfinite(t) && std::isfinite(tint));
}

}  // namespace
