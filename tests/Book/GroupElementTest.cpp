// Groups: members read and written with the group, hidden on a last page
// without photos, hit tests, turning, drawing and frame masters.
#include "BookElementFakes.h"

#include "Book/Elements/KRGroupElement.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

namespace {

id num(double v) { return NSNumber::numberWithDouble(v); }

// A photo slot as the photo kinds have one.
struct Slot : KRPageElement {
    id photo;
    bool hasEmptyHole() const override { return !photo; }
    bool canCreateHole() const override { return bool(photo); }
    void createHole() override { photo = nullptr; }
    void fillHole(const id &p) override { photo = p; }
    id photoInfo() const override { return photo; }
};

Ref<NSMutableDictionary> member(double rx, double ry, double w, double h) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject(num(rx), "RelativeX"_ns);
    d->setObject(num(ry), "RelativeY"_ns);
    d->setObject(num(w), "Width"_ns);
    d->setObject(num(h), "Height"_ns);
    return d;
}

Ref<KRGroupElement> group(FakePage &page, Ref<NSArray> members) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject("KRGroupElement"_ns, "Class"_ns);
    d->setObject(num(300), "Width"_ns);
    d->setObject(num(200), "Height"_ns);
    d->setObject(num(250), "X"_ns);  // lower-left corner (100, 100)
    d->setObject(num(200), "Y"_ns);
    d->setObject(members, "Elements"_ns);
    return kr_cast<KRGroupElement>(KRPageElement::loadElementFromDict(d, &page, nullptr, nullptr));
}

TEST(GroupElement, MembersAreReadAndWrittenWithTheGroup) {
    FakePage page;
    auto bad = NSMutableDictionary::dictionary();
    bad->setObject("NSFileManager"_ns, "Class"_ns);
    auto g = group(page, NSArray::arrayWithObjects(member(10, 20, 50, 40), bad, member(60, 0, 30, 30)));
    ASSERT_TRUE(g);
    ASSERT_EQ(g->elements().size(), 2u);  // the unreadable member is left out
    KRPageElement *first = g->elements()[0].get();
    EXPECT_EQ(first->enclosingElement(), g.get());
    EXPECT_EQ(first->drawingRect(1), (NSRect{{110, 120}, {50, 40}}));
    g->setLocation({0, 0});  // members move with the group
    EXPECT_EQ(first->drawingRect(1), (NSRect{{10, 20}, {50, 40}}));
    auto d = NSMutableDictionary::dictionary();
    g->encodeWithDictionary(d);
    auto written = kr_cast<NSArray>(d->objectForKey("Elements"_ns));
    ASSERT_EQ(written->count(), 2u);
    auto entry = kr_cast<NSDictionary>(written->objectAtIndex(0));
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(entry->objectForKey("RelativeX"_ns))->floatValue(), 10);
    EXPECT_FALSE(entry->objectForKey("X"_ns));
    EXPECT_FALSE(d->objectForKey("BackgroundIdentifier"_ns));
    auto copy = kr_cast<KRGroupElement>(g->copyElement());
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->elements().size(), 2u);
    EXPECT_NE(copy->elements()[0].get(), first);
}

TEST(GroupElement, HiddenOnTheLastPageWhileNoPhotoIsIn) {
    struct Case {
        bool lastPage;
        int slots, filled;
        bool suppressed;
    } cases[] = {{true, 2, 0, true}, {false, 2, 0, false}, {true, 2, 1, false}, {true, 0, 0, true}};
    for (const auto &c : cases) {
        FakePage page;
        page.lastPage = c.lastPage;
        auto g = group(page, NSArray::array());
        std::vector<Ref<KRPageElement>> members;
        for (int i = 0; i < c.slots; ++i) {
            auto slot = makeRef<Slot>();
            if (i < c.filled) slot->photo = "photo"_ns;
            members.push_back(slot);
        }
        g->setElements(members);
        g->setParent(&page);
        EXPECT_EQ(g->shouldSupressDrawing(), c.suppressed) << c.lastPage << c.slots << c.filled;
        EXPECT_EQ(g->cropRect(1).size.width == 0, c.suppressed);
        EXPECT_EQ(g->emptyHoleCount(), c.slots - c.filled);
        EXPECT_EQ(int(g->holeElements().size()), c.slots);
    }
}

TEST(GroupElement, HitTestsFindTheTopmostUnlockedMember) {
    FakePage page;
    auto g = group(page, NSArray::arrayWithObjects(member(0, 0, 100, 100), member(50, 50, 100, 100)));
    ASSERT_TRUE(g);
    KRPageElement *lower = g->elements()[0].get(), *upper = g->elements()[1].get();
    EXPECT_EQ(g->containedElementAtPoint({175, 175}, false), upper);  // both overlap at (75, 75) in the group
    EXPECT_EQ(g->containedElementAtPoint({120, 120}, true), lower);
    EXPECT_EQ(g->containedElementAtPoint({390, 290}, false), nullptr);  // the group's own background
    upper->setLocked(true);  // a member's lock is its group's: no member answers now
    EXPECT_TRUE(g->isLocked());
    EXPECT_TRUE(lower->isLocked());
    EXPECT_EQ(g->containedElementAtPoint({175, 175}, false), nullptr);
}

TEST(GroupElement, TurningSwapsMemberPlacesAndSizes) {
    FakePage page;
    auto landscape = member(10, 40, 100, 60);
    landscape->setObject("Landscape"_ns, "Orientation"_ns);
    auto g = group(page, NSArray::arrayWithObjects(landscape));
    ASSERT_TRUE(g);
    g->rotateSizeAndLocation();
    KRPageElement *m = g->elements()[0].get();
    EXPECT_EQ(m->relativeLocation(), (NSPoint{40, 10}));
    EXPECT_EQ(m->size(), (NSSize{60, 100}));
    EXPECT_TRUE(m->orientation()->isEqualToString("Portrait"_ns));
    EXPECT_EQ(g->size(), (NSSize{200, 300}));
}

TEST(GroupElement, MembersDrawAtTheirOffsetsInsideTheGroup) {
    FakePage page;
    auto red = member(10, 20, 30, 30);
    red->setObject("255,0,0,1"_ns, "FillColor"_ns);
    auto outside = member(290, 190, 40, 40);  // runs past the group: clipped
    outside->setObject("0,255,0,1"_ns, "FillColor"_ns);
    auto g = group(page, NSArray::arrayWithObjects(red, outside));
    ASSERT_TRUE(g);
    g->setFillColor(NSColor::colorWithDeviceRed(0, 0, 1, 1));
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, 400, 320, 8, 1600, space, kCGImageAlphaPremultipliedLast);
    g->fillPageContext(c, nullptr, {100, 100}, 1, 1, false, 1);
    auto px = [&](int x, int y) { return static_cast<const uint8_t *>(CGBitmapContextGetData(c)) + ((319 - y) * 400 + x) * 4; };
    EXPECT_EQ(px(125, 135)[0], 255);  // the member at (100 + 10, 100 + 20)
    EXPECT_EQ(px(105, 105)[2], 255);  // the group's own fill
    EXPECT_EQ(px(395, 295)[1], 255);  // the outside member inside the group
    EXPECT_EQ(px(398, 305)[3], 0);    // and not past it
    page.lastPage = true;             // no holes at all on the last page: nothing drawn
    CGContextRef empty = CGBitmapContextCreate(nullptr, 400, 320, 8, 1600, space, kCGImageAlphaPremultipliedLast);
    g->fillPageContext(empty, nullptr, {100, 100}, 1, 1, false, 1);
    EXPECT_EQ(static_cast<const uint8_t *>(CGBitmapContextGetData(empty))[(319 - 135) * 1600 + 125 * 4 + 3], 0);
    CGContextRelease(empty);
    CGContextRelease(c);
    CGColorSpaceRelease(space);
}

TEST(GroupElement, FrameMastersReplaceMembersAtTheirPlaces) {
    FakePage page;
    auto kept = member(5, 5, 20, 20);
    kept->setObject(NSNumber::numberWithBool(true), "IgnoreAlternateMasters"_ns);
    auto oval = member(40, 60, 80, 50);
    oval->setObject(NSNumber::numberWithBool(true), "IsOval"_ns);
    auto g = group(page, NSArray::arrayWithObjects(kept, oval));
    ASSERT_TRUE(g);
    KRPageElement *keptMember = g->elements()[0].get();
    auto master = NSMutableDictionary::dictionary();
    master->setObject("KRPageElement"_ns, "Class"_ns);
    master->setObject("0,0,0,1"_ns, "BorderColor"_ns);
    master->setObject(num(4), "BorderTop"_ns);
    master->setObject(num(1), "X"_ns);
    g->applyFrameMasterToElements(master);
    EXPECT_EQ(g->elements()[0].get(), keptMember);
    KRPageElement *replaced = g->elements()[1].get();
    EXPECT_TRUE(replaced->borderColor());
    EXPECT_EQ(replaced->relativeLocation(), (NSPoint{40, 60}));
    EXPECT_EQ(replaced->size(), (NSSize{80, 50}));
    EXPECT_TRUE(replaced->isOval());
    EXPECT_EQ(replaced->enclosingElement(), g.get());
}

}  // namespace
