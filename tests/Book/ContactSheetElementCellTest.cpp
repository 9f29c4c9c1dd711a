// Contact sheet cells: the photo's share of the frame on each side (worked
// out by hand), the stored position words, the photo's questions, empty
// cells drawing nothing, copies and the caption size per column count.
#include "BookElementFakes.h"

#include "Book/Elements/KRContactSheetElementCell.h"
#include "Book/Elements/KRElementValues.h"
#include "Book/Elements/KRTextElement.h"

#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

namespace {

using book_test::dict;
using book_test::ns;
using book_test::num;

Ref<KRContactSheetElementCell> cell(FakePage *page, std::initializer_list<std::pair<const char *, id>> extra) {
    auto d = dict({{"Class", ns("KRContactSheetElementCell")}, {"X", num(50)}, {"Y", num(25)}, {"Width", num(100)},
                   {"Height", num(50)},
                   {"ImageElement", dict({{"Class", ns("KRPageElement")}, {"Width", num(10)}, {"Height", num(10)}})},
                   {"TextElement", dict({{"Class", ns("KRTextElement")}, {"Text", ns("caption")}})}});
    for (const auto &[key, value] : extra) d->setObject(value, ns(key));
    return kr_cast<KRContactSheetElementCell>(KRPageElement::loadElementFromDict(d, page, "Test Theme"_ns, nullptr));
}

void expectFrame(KRPageElement *e, NSRect r, const std::string &what) {
    ASSERT_TRUE(e) << what;
    EXPECT_NEAR(e->location().x, r.origin.x, 1e-3) << what;
    EXPECT_NEAR(e->location().y, r.origin.y, 1e-3) << what;
    EXPECT_NEAR(e->size().width, r.size.width, 1e-3) << what;
    EXPECT_NEAR(e->size().height, r.size.height, 1e-3) << what;
}

TEST(ContactSheetCellTest, PhotoTakesItsShareOnItsSide) {
    struct Case {
        const char *word;  // null: absent
        int position;
        NSRect photo, text;
    } cases[] = {
        {nullptr, 2, NSMakeRect(0, 10, 100, 40), NSMakeRect(0, 0, 100, 10)},  {"Top", 2, NSMakeRect(0, 10, 100, 40), NSMakeRect(0, 0, 100, 10)},
        {"Sideways", 2, NSMakeRect(0, 10, 100, 40), NSMakeRect(0, 0, 100, 10)}, {"Left", 0, NSMakeRect(0, 0, 80, 50), NSMakeRect(80, 0, 20, 50)},
        {"Right", 1, NSMakeRect(20, 0, 80, 50), NSMakeRect(0, 0, 20, 50)},    {"Bottom", 3, NSMakeRect(0, 0, 100, 40), NSMakeRect(0, 40, 100, 10)},
    };
    FakePage page;
    for (const Case &c : cases) {
        auto sheet = c.word ? cell(&page, {{"ImagePosition", ns(c.word)}}) : cell(&page, {});
        ASSERT_TRUE(sheet);
        const std::string what = c.word ? c.word : "(absent)";
        EXPECT_EQ(sheet->imagePosition(), c.position) << what;
        sheet->setLocation({0, 0});
        expectFrame(sheet->imageElement(), c.photo, what);
        expectFrame(sheet->textElement(), c.text, what);
        auto stored = NSMutableDictionary::dictionary();
        sheet->encodeWithDictionary(stored);
        EXPECT_EQ(kr::elements::floatValue(stored, "ImagePercentage"), 0.8f) << what;
        Ref<NSString> word = kr::elements::stringValue(stored, "ImagePosition");
        if (c.position == 2) EXPECT_FALSE(word) << what;
        else EXPECT_TRUE(word && word->isEqualToString(ns(c.word))) << what;
        auto copy = kr_cast<KRContactSheetElementCell>(sheet->copyElement());
        EXPECT_EQ(copy->imagePosition(), c.position) << what;
        EXPECT_EQ(copy->textElement()->enclosingElement(), copy.get()) << what;
        EXPECT_EQ(copy->imageElement()->enclosingElement(), copy.get()) << what;
    }
}

TEST(ContactSheetCellTest, EmptyPhotoHoleDrawsNothing) {
    FakePage page;
    auto sheet = makeRef<KRContactSheetElementCell>();
    auto d = dict({{"Class", ns("KRContactSheetElementCell")}, {"Width", num(100)}, {"Height", num(50)}});
    sheet->initWithDictionary(d, &page);
    EXPECT_FALSE(sheet->hasEmptyHole());
    EXPECT_FALSE(sheet->holeElement());
    EXPECT_TRUE(sheet->embeddedTextElements().empty());

    // A photo element without a photo is an empty hole: the cell, border and
    // fill included, draws nothing.
    auto empty = cell(&page, {{"ImageElement", dict({{"Class", ns("KRImageElement")}})},
                              {"FillColor", ns("255.000000,0.000000,0.000000,1.000000")}});
    ASSERT_TRUE(empty && empty->imageElement());
    EXPECT_TRUE(empty->hasEmptyHole());
    EXPECT_EQ(empty->holeElement(), empty->imageElement()->holeElement());
    EXPECT_EQ(empty->containedElementAtPoint({99, 1}, true), empty->imageElement());
    EXPECT_EQ(empty->embeddedTextElements().size(), 1u);
    // Copying and dragging the cell copies and drags its photo.
    auto board = NSPasteboard::pasteboardWithUniqueName();
    empty->fillPasteboard(board.get());
    auto list = kr_cast<NSArray>(board->propertyListForType(Ref<NSString>(NSStringPboardType)));
    ASSERT_TRUE(list && list->count() == 1);
    EXPECT_TRUE(kr::elements::stringValue(kr_cast<NSDictionary>(list->objectAtIndex(0)), "Class")
                    ->isEqualToString("KRImageElement"_ns));
    const int w = 120, h = 60;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, space, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(space);
    auto inked = [&] {
        const auto *px = static_cast<const uint8_t *>(CGBitmapContextGetData(c));
        for (int i = 0; i < w * h * 4; i += 4)
            if (px[i + 3] != 0) return true;
        return false;
    };
    empty->fillPageContext(c, nullptr, {0, 0}, 1, 1, false, 5);
    EXPECT_FALSE(inked());
    // The same cell with a plain element for its photo draws its fill.
    auto shown = cell(&page, {{"FillColor", ns("255.000000,0.000000,0.000000,1.000000")}});
    shown->fillPageContext(c, nullptr, {0, 0}, 1, 1, false, 5);
    EXPECT_TRUE(inked());
    CGContextRelease(c);
}

TEST(ContactSheetCellTest, CaptionSizeIsRememberedPerColumnCount) {
    FakePage page;
    Ref<KRTextElementStyle> style =
        KRTextElementStyle::styleWithString("Default,Helvetica,10,12,Black,Center,Top"_ns, "Caption"_ns, nullptr);
    page.textStyles["Caption"] = style;
    auto sheet = cell(&page, {{"TextElement", dict({{"Class", ns("KRTextElement")}, {"TextStyle", ns("Caption")}})}});
    ASSERT_EQ(sheet->textElement()->textStyle(), style.get());
    sheet->preserveFontSizeForColumnCount(4);
    style->setFont(KRTextElementStyle::fontForName("Helvetica"_ns, 7));
    sheet->preserveFontSizeForColumnCount(6);
    sheet->restoreFontToSizeForColumnCount(4);
    EXPECT_EQ(style->size(), 10);
    sheet->restoreFontToSizeForColumnCount(6);
    EXPECT_EQ(style->size(), 7);
    sheet->restoreFontToSizeForColumnCount(9);  // never visited: unchanged
    EXPECT_EQ(style->size(), 7);
}

}  // namespace
