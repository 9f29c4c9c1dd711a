// Month previews rendered into a vector page, read back by pdftotext (an
// outside reader): the numbers of the month, the weekday column of the 1st,
// the page kept across drawings and dropped with a new date; the caption
// formatter's phrases from the "Book" strings.
#include "BookElementFakes.h"

#include "Book/Elements/CalendarCaptionFormatter.h"
#include "Book/Elements/KRCalendarPreviewElement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

namespace {

struct WeekPage : FakePage {
    bool monday = false;
    bool startsWeekOnMonday() const override { return monday; }
};

std::string writePDF(const Ref<NSData> &data, const std::string &name) {
    std::string path = book_test::scratchFolder() + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data->bytes()), data->length());
    return path;
}

// Words and their horizontal centres, from pdftotext's boxes.
std::vector<std::pair<std::string, double>> words(const std::string &pdf) {
    std::string html = book_test::commandOutput("timeout 20 pdftotext -bbox '" + pdf + "' - 2>/dev/null");
    std::vector<std::pair<std::string, double>> out;
    std::regex word(R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        out.push_back({(*it)[3], (std::stod((*it)[1]) + std::stod((*it)[2])) / 2});
    return out;
}

Ref<KRCalendarPreviewElement> preview(KRPageElementPage *page, int year, int month) {
    auto p = makeRef<KRCalendarPreviewElement>();
    p->setParent(page);
    p->setSize({70, 80});
    p->setDate(PhotoDateFromYearMonthDay(year, month, 1));
    return p;
}

TEST(CalendarPreviewTest, MonthPageHoldsTheMonthsNumbers) {
    struct Case {
        int year, month, days;
    } cases[] = {{2008, 2, 29}, {2009, 2, 28}, {2009, 3, 31}};
    FakePage page;
    for (const Case &c : cases) {
        auto p = preview(&page, c.year, c.month);
        p->cachePDFData();
        ASSERT_TRUE(p->cachedImage()) << c.month;
        std::set<int> numbers;
        for (const auto &[w, x] : words(writePDF(p->cachedPDFData(), "month.pdf")))
            if (!w.empty() && std::isdigit(static_cast<unsigned char>(w[0])) && w.size() <= 2) numbers.insert(std::stoi(w));
        EXPECT_EQ(int(numbers.size()), c.days) << c.year << "-" << c.month;
        EXPECT_EQ(*numbers.rbegin(), c.days) << c.year << "-" << c.month;
    }
}

TEST(CalendarPreviewTest, FirstDaySitsInItsWeekdayColumn) {
    // 1 June 2008 is a Sunday. Boxes are 10 wide from x = 0; labels centred.
    struct Case {
        bool monday;
        double centre;
    } cases[] = {{false, 5}, {true, 65}};
    for (const Case &c : cases) {
        WeekPage page;
        page.monday = c.monday;
        auto p = preview(&page, 2008, 6);
        p->cachePDFData();
        ASSERT_TRUE(p->cachedPDFData());
        double found = -1;
        for (const auto &[w, x] : words(writePDF(p->cachedPDFData(), "june.pdf")))
            if (w == "1") found = x;
        EXPECT_NEAR(found, c.centre, 2.5) << c.monday;
    }
}

TEST(CalendarPreviewTest, PageIsMadeOnceAtScaleOneAndDroppedWithANewDate) {
    FakePage page;
    auto p = preview(&page, 2009, 3);
    const int w = 140, h = 160;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, space, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(space);
    // Production raster pages and slideshow frames draw no preview at all.
    p->fillPageContext(c, nullptr, {0, 0}, 1, 2, false, 2);
    p->fillPageContext(c, nullptr, {0, 0}, 1, 2, false, 4);
    EXPECT_FALSE(p->cachedImage());
    p->fillPageContext(c, nullptr, {0, 0}, 1, 2, false, 1);
    CGPDFDocumentRef first = p->cachedImage();
    ASSERT_TRUE(first);
    EXPECT_EQ(p->currentDrawScale(), 1);
    p->fillPageContext(c, nullptr, {0, 0}, 1, 1, false, 5);
    EXPECT_EQ(p->cachedImage(), first);
    // Something was drawn: some pixel is no longer clear.
    const auto *pixels = static_cast<const uint8_t *>(CGBitmapContextGetData(c));
    bool inked = false;
    for (int i = 0; i < w * h * 4 && !inked; i += 4) inked = pixels[i + 3] != 0;
    EXPECT_TRUE(inked);
    p->setDate(PhotoDateFromYearMonthDay(2009, 4, 1));
    EXPECT_FALSE(p->cachedImage());
    CGContextRelease(c);
}

TEST(CalendarCaptionFormatterTest, PhrasesByLocation) {
    struct Case {
        int location;
        const char *shown;
    } cases[] = {{0, "Lake"}, {1, "Lake \u2191"}, {2, "Lake \u2193"}, {3, "\u2190 Lake"}, {4, "Lake \u2192"}, {9, "Lake"}};
    for (const Case &c : cases) {
        auto f = makeRef<CalendarCaptionFormatter>();
        f->setCaptionLocation(c.location);
        EXPECT_EQ(f->stringForObjectValue("Lake"_ns)->UTF8String(), std::string(c.shown)) << c.location;
        EXPECT_EQ(f->editingStringForObjectValue("Lake"_ns)->UTF8String(), std::string("Lake"));
        EXPECT_EQ(f->attributedStringForObjectValue("Lake"_ns, nullptr)->string()->UTF8String(), std::string(c.shown));
    }
    auto f = makeRef<CalendarCaptionFormatter>();
    id value;
    EXPECT_TRUE(f->getObjectValue(&value, "typed"_ns, nullptr));
    EXPECT_TRUE(kr_cast<NSString>(value)->isEqualToString("typed"_ns));
}

}  // namespace
