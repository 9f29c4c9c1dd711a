// The style manager finds a style runnable from its art alone: the style's
// folder with its parameters and every picture they name.
#include "platform/TambaSlideshow/XMDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char *kPlistHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)";

class XMStyleManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/xmstyles-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
        const char *old = std::getenv("KR_SLIDESHOW_STYLES_DIR");
        mHadOld = old != nullptr;
        if (old) mOld = old;
        ::setenv("KR_SLIDESHOW_STYLES_DIR", mFolder.c_str(), 1);
    }
    void TearDown() override {
        if (mHadOld) ::setenv("KR_SLIDESHOW_STYLES_DIR", mOld.c_str(), 1);
        else ::unsetenv("KR_SLIDESHOW_STYLES_DIR");
        std::filesystem::remove_all(mFolder);
    }
    // A style folder whose Style.plist holds the entries (raw plist text),
    // or the text as it stands when it is not a dictionary's body.
    void style(const std::string &id, const std::string &entries, std::initializer_list<const char *> files,
               bool plist = true) {
        std::filesystem::create_directories(mFolder + "/" + id);
        if (plist) std::ofstream(mFolder + "/" + id + "/Style.plist") << kPlistHead << entries << "</dict></plist>\n";
        else std::ofstream(mFolder + "/" + id + "/Style.plist") << entries;
        for (const char *file : files) std::ofstream(mFolder + "/" + id + "/" + file) << "art";
    }
    bool runs(const char *id) {
        return XMStyleManager::sharedManager().machineMeetsRequirementsForStyleID(
            id ? NSString::stringWithUTF8String(id) : nullptr);
    }

    std::string mFolder, mOld;
    bool mHadOld = false;
};

TEST_F(XMStyleManagerTest, AStyleRunsWhenItsParametersAndEveryPictureTheyNameAreThere) {
    const std::string background = "<key>Background</key><string>Background.png</string>";
    const std::string mat = "<key>Mat</key><string>Mat.png</string>";
    style("Paper", background, {"Background.png"});
    style("Framed", background + mat, {"Background.png", "Mat.png"});
    style("MatGone", background + mat, {"Background.png"});
    style("Unnamed", "<key>Margin</key><real>0.1</real>", {"Background.png"});
    style("PaperGone", background, {});
    style("Bare", "", {"Background.png"}, false);
    std::filesystem::remove(mFolder + "/Bare/Style.plist");
    style("Garbled", "not a property list", {"Background.png"}, false);
    style("Outside", "<key>Background</key><string>../Paper/Background.png</string>", {});
    style("NotAString", "<key>Background</key><integer>3</integer>", {"Background.png"});
    style("Folder", "<key>Background</key><string>Art</string>", {});
    std::filesystem::create_directories(mFolder + "/Folder/Art");

    const struct {
        const char *id;
        bool runs;
    } cases[] = {
        {"Paper", true},      {"Framed", true},     {"MatGone", false},  {"Unnamed", false},
        {"PaperGone", false}, {"Bare", false},      {"Garbled", false},  {"Outside", false},
        {"NotAString", false}, {"Folder", false},   {"Absent", false},   {"../" "Paper", false},
        {"..", false},        {".", false},         {"", false},         {nullptr, false},
    };
    for (const auto &c : cases) EXPECT_EQ(runs(c.id), c.runs) << (c.id ? c.id : "(nil)");
}

TEST_F(XMStyleManagerTest, TheStylesTheBuildDrawsAllRun) {
    ::unsetenv("KR_SLIDESHOW_STYLES_DIR");
    for (const char *id : {"Classic", "KenBurns", "Scrapbook", "Shatter", "SlidingPanels", "Snapshots"})
        EXPECT_TRUE(runs(id)) << id << " in " << XMStyleManager::stylesFolder();
    EXPECT_FALSE(runs("Kaleidoscope"));
}

}  // namespace

namespace {

// The transition of each container of the laid-out show ("" for none).
std::vector<std::string> TransitionsOf(XMDocument &document) {
    std::vector<std::string> out;
    for (const Ref<XMLayer> &layer : document.layers())
        for (const Ref<XMEffectContainer> &container : layer->effectContainers()) {
            XMTransition *t = container->transition();
            out.push_back(t ? t->transitionID()->UTF8String() + "/" + t->presetID()->UTF8String() : "");
        }
    return out;
}

TEST_F(XMStyleManagerTest, ALaidOutShowChangesSlidesByTheStylesOwnTransitionUnlessTheOptionsListOne) {
    ::unsetenv("KR_SLIDESHOW_STYLES_DIR");
    // The styles' own, as tools/slideshow-content/styles.json describes them.
    const struct {
        const char *style, *transition;
    } own[] = {{"Classic", "Dissolve/Default"},        {"KenBurns", "Dissolve/Default"},
               {"Scrapbook", "PageFlip/BottomToLeft"}, {"Shatter", "TileFlip/LargeToLeft"},
               {"SlidingPanels", "Push/ToLeft"},       {"Snapshots", "Flip/ToLeft"},
               {"Kaleidoscope", "Dissolve/Default"},   {"../Classic", "Dissolve/Default"}};
    for (const auto &c : own) {
        const Ref<NSString> style = NSString::stringWithUTF8String(c.style);
        EXPECT_EQ(XMStyleManager::sharedManager().transitionIDForStyleID(style)->UTF8String(), c.transition) << c.style;
        auto document = makeRef<XMDocument>();
        document->setVideoPaths(NSArray::arrayWithObjects("kestro://1"_ns, "kestro://2"_ns));
        document->applyStyle(style);
        EXPECT_EQ(TransitionsOf(*document), (std::vector<std::string>{c.transition, c.transition})) << c.style;
    }
    const struct {
        std::vector<const char *> listed;
        const char *played;
    } listed[] = {{{"Cube/ToTop"}, "Cube/ToTop"}, {{}, ""}};
    for (const auto &c : listed) {
        Ref<NSMutableArray> list = NSMutableArray::array();
        for (const char *id : c.listed) list->addObject(NSString::stringWithUTF8String(id));
        auto document = makeRef<XMDocument>();
        document->setVideoPaths(NSArray::arrayWithObject("kestro://1"_ns));
        document->setDocumentAttribute(NSDictionary::dictionaryWithObject(list, NSString::stringWithUTF8String(kXMAuthoringTransitionList.UTF8String())),
                                       kXMDocumentAuthoringOptions);
        document->applyStyle("Scrapbook"_ns);
        EXPECT_EQ(TransitionsOf(*document), (std::vector<std::string>{c.played})) << c.listed.size();
    }
}

}  // namespace

namespace {

TEST_F(XMStyleManagerTest, KenBurnsSlidesTakeTheStylesMovesInTurnAsTheirZoomAndCropCentrePaths) {
    ::unsetenv("KR_SLIDESHOW_STYLES_DIR");
    auto document = makeRef<XMDocument>();
    document->setVideoPaths(NSArray::arrayWithObjects("kestro://1"_ns, "kestro://2"_ns, "kestro://3"_ns,
                                                      "kestro://4"_ns, "kestro://5"_ns));
    document->applyStyle("KenBurns"_ns);
    // By hand from the description's moves: the centre of a crop panned p
    // at zoom z is ((0.5 - p) - 0.5 / z) / (1 - 1 / z), the middle at zoom 1.
    const struct {
        size_t slide;
        float zoom, endZoom, x, y, endX, endY;
    } cases[] = {
        {0, 1.0f, 1.4f, 0.5f, 0.5f, 0.85f, 0.325f},
        {1, 1.4f, 1.0f, 0.15f, 0.675f, 0.5f, 0.5f},
        {2, 1.0f, 1.3f, 0.5f, 0.5f, 0.0666667f, 0.0666667f},
        {4, 1.0f, 1.4f, 0.5f, 0.5f, 0.85f, 0.325f},
    };
    std::vector<Ref<XMSlide>> slides = document->allSlides();
    ASSERT_EQ(slides.size(), 5u);
    for (const auto &c : cases) {
        XMAnimationPath *zoom = slides[c.slide]->animationPathForKey("kXMSlideAnimatedCropZoomKey"_ns);
        XMAnimationPath *centre = slides[c.slide]->animationPathForKey("kXMSlideAnimatedCropCenterKey"_ns);
        ASSERT_TRUE(zoom && centre) << c.slide;
        ASSERT_EQ(zoom->keyframes().size(), 2u);
        ASSERT_EQ(centre->keyframes().size(), 2u);
        EXPECT_NEAR(zoom->keyframes()[0].x, c.zoom, 1e-6) << c.slide;
        EXPECT_NEAR(zoom->keyframes()[1].x, c.endZoom, 1e-6) << c.slide;
        EXPECT_EQ(zoom->keyframes()[1].time, 1.0);
        EXPECT_NEAR(centre->keyframes()[0].x, c.x, 1e-5) << c.slide;
        EXPECT_NEAR(centre->keyframes()[0].y, c.y, 1e-5) << c.slide;
        EXPECT_NEAR(centre->keyframes()[1].x, c.endX, 1e-5) << c.slide;
        EXPECT_NEAR(centre->keyframes()[1].y, c.endY, 1e-5) << c.slide;
    }
    // The other styles' slides stand still.
    document->applyStyle("Snapshots"_ns);
    for (const Ref<XMSlide> &slide : document->allSlides())
        EXPECT_FALSE(slide->animationPathForKey("kXMSlideAnimatedCropZoomKey"_ns));
}

}  // namespace
