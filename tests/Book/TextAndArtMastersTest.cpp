// Text boxes and art elements read through a master of the theme: the
// master's values stand wherever the element gives none, the element's own
// win, "X" and "Y" centre the merged size, and what is written (read by
// plistlib) carries the merged values without "Master" and reads back the same.
#include "BookElementFakes.h"

#include "Book/Elements/KRArtElement.h"
#include "Book/Elements/KRTextElement.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

class TextAndArtMasters : public ::testing::Test {
protected:
    void SetUp() override {
        folder = book_test::scratchFolder();
        book_test::plistlib("write '" + folder + "/title.plist' '" + R"([{"Class": "KRTextElement",
            "Width": 300, "Height": 40, "TextStyle": "Title", "Align": "Center", "AlignVertical": "Top",
            "Uppercase": true, "BookTitle": true, "Alpha": 0.5, "Name": "Title", "Layer": 4}])" + "'");
        book_test::plistlib("write '" + folder + "/ornament.plist' '" + R"([{"Class": "KRArtElement",
            "Width": 80, "Height": 60, "Image": "Shared/Ornament.tiff", "ImageThumbnail": "Shared/Ornament-thumb.tiff",
            "Branding": true, "Alpha": 0.5, "Name": "Ornament"}])" + "'");
        page.resources["Title.plist"] = folder + "/title.plist";
        page.resources["Ornament.plist"] = folder + "/ornament.plist";
    }
    Ref<KRPageElement> load(const std::string &json) {
        return KRPageElement::loadElementFromDict(book_test::plistlibFixture(json, folder), &page, "Test Theme"_ns,
                                                  nullptr);
    }
    std::string written(const KRPageElement &e, const char *name) {
        auto d = NSMutableDictionary::dictionary();
        e.encodeWithDictionary(d);
        return book_test::plistlibReading(d, folder, name);
    }
    // What the element writes, read back, writes again unchanged.
    void expectRoundTrip(const KRPageElement &e, const std::string &what) {
        auto d = NSMutableDictionary::dictionary();
        e.encodeWithDictionary(d);
        auto back = KRPageElement::loadElementFromDict(d, &page, "Test Theme"_ns, nullptr);
        ASSERT_TRUE(back) << what;
        EXPECT_EQ(written(*back, "again.plist"), written(e, "first.plist")) << what;
    }
    FakePage page;
    std::string folder;
};

struct Frame {
    float w, h, x, y, alpha;
    const char *name;
};

void expectFrame(const KRPageElement &e, const Frame &f, const std::string &what) {
    EXPECT_FLOAT_EQ(e.size().width, f.w) << what;
    EXPECT_FLOAT_EQ(e.size().height, f.h) << what;
    EXPECT_FLOAT_EQ(e.location().x, f.x) << what;
    EXPECT_FLOAT_EQ(e.location().y, f.y) << what;
    EXPECT_FLOAT_EQ(e.alpha(), f.alpha) << what;
    EXPECT_EQ(str(e.elementName()), f.name) << what;
}

TEST_F(TextAndArtMasters, TextBoxTakesWhatItsMasterGivesAndKeepsItsOwn) {
    struct Case {
        const char *keys;
        Frame frame;
        const char *style, *align, *vAlign;
        bool upper, title;
        int layer;
    } cases[] = {
        // Nothing of its own but place and text: all from the master, centred at (200, 100).
        {R"("X": 200, "Y": 100, "Text": "Own")", {300, 40, 50, 80, 0.5f, "Title"}, "Title", "Center", "Top", true,
         true, 4},
        // Its own width, alignment, case and opacity; the master's height and style.
        {R"("X": 200, "Y": 100, "Text": "Own", "Width": 100, "Align": "Right", "Uppercase": false, "Alpha": 0.8,
            "Layer": 1)",
         {100, 40, 150, 80, 0.8f, "Title"}, "Title", "Right", "Top", false, true, 1},
    };
    for (const auto &c : cases) {
        const std::string json =
            std::string(R"({"Class": "KRTextElement", "Master": "Title.plist", )") + c.keys + "}";
        auto e = kr_cast<KRTextElement>(load(json));
        ASSERT_TRUE(e) << json;
        expectFrame(*e, c.frame, json);
        EXPECT_EQ(str(e->textStyleName()), c.style) << json;
        EXPECT_EQ(str(e->localTextAlignment()), c.align) << json;
        EXPECT_EQ(str(e->localVertTextAlignment()), c.vAlign) << json;
        EXPECT_EQ(e->shouldConvertToUppercase(), c.upper) << json;
        EXPECT_EQ(e->isBookTitle(), c.title) << json;
        EXPECT_EQ(e->layer(), c.layer) << json;
        EXPECT_EQ(str(e->rawText()), "Own") << json;
        EXPECT_EQ(str(e->rawTextType()), "Text") << json;
        expectRoundTrip(*e, json);
    }
    auto e = load(R"({"Class": "KRTextElement", "Master": "Title.plist", "X": 200, "Y": 100, "Text": "Own"})");
    ASSERT_TRUE(e);
    const std::string out = written(*e, "text.plist");
    for (const char *k : {R"("Width": 300)", R"("Height": 40)", R"("X": 200)", R"("Y": 100)", R"("TextStyle": "Title")",
                          R"("Align": "Center")", R"("AlignVertical": "Top")", R"("Name": "Title")"})
        EXPECT_NE(out.find(k), std::string::npos) << k << " in " << out;
    EXPECT_EQ(out.find("Master"), std::string::npos) << out;
}

TEST_F(TextAndArtMasters, ArtElementTakesWhatItsMasterGivesAndKeepsItsOwn) {
    struct Case {
        const char *keys;
        Frame frame;
        const char *image, *thumbnail;
        bool branding;
    } cases[] = {
        {R"("X": 100, "Y": 100)", {80, 60, 60, 70, 0.5f, "Ornament"}, "Shared/Ornament.tiff",
         "Shared/Ornament-thumb.tiff", true},
        // Its own picture (made relative to the theme folders), no branding, its own height.
        {R"("X": 100, "Y": 100, "Image": "/themes/Own.tiff", "Branding": false, "Height": 20, "Name": "Mine")",
         {80, 20, 60, 90, 0.5f, "Mine"}, "Own.tiff", "Shared/Ornament-thumb.tiff", false},
    };
    for (const auto &c : cases) {
        const std::string json =
            std::string(R"({"Class": "KRArtElement", "Master": "Ornament.plist", )") + c.keys + "}";
        auto e = kr_cast<KRArtElement>(load(json));
        ASSERT_TRUE(e) << json;
        expectFrame(*e, c.frame, json);
        EXPECT_EQ(str(e->imageName()), c.image) << json;
        EXPECT_EQ(str(e->thumbnailName()), c.thumbnail) << json;
        EXPECT_EQ(e->elementIsBranding(), c.branding) << json;
        expectRoundTrip(*e, json);
    }
    // A master the theme lacks: the element as stored, its absent keys at their absent values.
    auto bare = kr_cast<KRArtElement>(
        load(R"({"Class": "KRArtElement", "Master": "Missing.plist", "X": 100, "Y": 100, "Width": 10, "Height": 10})"));
    ASSERT_TRUE(bare);
    expectFrame(*bare, {10, 10, 95, 95, 1, "(nil)"}, "missing master");
    EXPECT_EQ(bare->imageName(), nullptr);
    EXPECT_FALSE(bare->elementIsBranding());
}

}  // namespace
