// Configuration passes keep what single slides have of their own across a
// rebuild of the slides; caption effects follow the caption settings;
// random transitions never repeat the last drawn id.
#include "SlideShow/KRXylaraSlideshow.h"

#include "XylaraShowSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

using namespace xylaratest;

class XylaraConfigurationTest : public XylaraDocumentTest {
protected:
    Ref<PhotoShow> threeSlides() {
        auto show = showWith({1, 2, 3});
        show->initWithNewAlbum(album.get());
        return show;
    }
    static XMEffectContainer *containerOf(KRXylaraSlideshow *show, size_t i) {
        return show->xmDocument()->layers()[0]->effectContainers()[i].get();
    }
    static XMSlide *slideOf(KRXylaraSlideshow *show, size_t i) { return show->xmDocument()->allSlides()[i].get(); }
    static Ref<NSNumber> Yes() { return NSNumber::numberWithBool(true); }
};

TEST_F(XylaraConfigurationTest, APassKeepsASlidesOwnTransitionDurationAndMove) {
    auto show = threeSlides();
    XMSlide *own = slideOf(show.get(), 1);
    auto cube = XMTransition::transitionWithTransitionID(S("Cube"));
    cube->setPresetID(S("ToTop"));
    cube->setDuration(0.7);
    containerOf(show.get(), 1)->setTransition(cube);
    containerOf(show.get(), 1)->setDuration(9.0);
    auto zoom = makeRef<XMAnimationPath>();
    zoom->addScalarKeyframe(1.5f, 0);
    own->setAnimationPath(zoom, S("kXMSlideAnimatedCropZoomKey"));
    own->setSizingMode(0);
    own->setFilters(NSArray::arrayWithObject(S("Sepia")));
    for (const char *flag : {"keepTransition", "keepDuration", "keepKenBurns"}) own->setUserInfoAttribute(Yes(), S(flag));

    show->_reconfigureImagesInRange(NSMakeRange(1, 1));
    EXPECT_FALSE(show->isModifyingDocument());
    EXPECT_EQ(XMAuthoringController::sharedController().delegate(), nullptr);
    XMSlide *rebuilt = slideOf(show.get(), 1);
    ASSERT_NE(rebuilt, own);  // the framework made new slides
    XMEffectContainer *kept = containerOf(show.get(), 1);
    ASSERT_TRUE(kept->transition());
    EXPECT_EQ(Text(kept->transition()->transitionID()), "Cube");
    EXPECT_EQ(Text(kept->transition()->presetID()), "ToTop");
    EXPECT_DOUBLE_EQ(kept->transition()->duration(), 0.7);
    EXPECT_DOUBLE_EQ(kept->duration(), 9.0);
    ASSERT_TRUE(rebuilt->animationPathForKey(S("kXMSlideAnimatedCropZoomKey")));
    EXPECT_EQ(rebuilt->animationPathForKey(S("kXMSlideAnimatedCropZoomKey"))->keyframes()[0].x, 1.5f);
    EXPECT_EQ(rebuilt->sizingMode(), 0);
    EXPECT_EQ(Text(rebuilt->filters()->objectAtIndex(0)), "Sepia");
    for (const char *flag : {"keepTransition", "keepDuration", "keepKenBurns"}) EXPECT_TRUE(flag_(rebuilt, flag)) << flag;
    // The others take the style's own.
    EXPECT_EQ(Text(containerOf(show.get(), 0)->transition()->transitionID()), "Dissolve");
    EXPECT_FALSE(flag_(slideOf(show.get(), 0), "keepTransition"));
    EXPECT_TRUE(show->isDirty());
}

TEST_F(XylaraConfigurationTest, ASlidesFiltersMoveToItsRebuiltSlideAndLeaveTheOldOne) {
    auto show = threeSlides();
    Ref<XMSlide> old = slideOf(show.get(), 2);  // kept alive past the rebuild
    auto sepia = XMFilter::filterWithFilterID(S("Sepia")), mono = XMFilter::filterWithFilterID(S("Mono"));
    old->setFilters(NSArray::arrayWithObjects(id(sepia), id(mono)));
    show->_reconfigureImagesInRange(NSMakeRange(0, 3));
    XMSlide *rebuilt = slideOf(show.get(), 2);
    ASSERT_NE(rebuilt, old.get());
    ASSERT_EQ(rebuilt->filters()->count(), 2u);
    EXPECT_EQ(rebuilt->filters()->objectAtIndex(0).get(), sepia.get());
    EXPECT_EQ(rebuilt->filters()->objectAtIndex(1).get(), mono.get());
    EXPECT_EQ(sepia->parentSlide(), rebuilt);
    EXPECT_EQ(mono->parentSlide(), rebuilt);
    EXPECT_EQ(mono->index(), 1);
    EXPECT_EQ(old->filters()->count(), 0u) << "each filter is taken off the slide it had";
    EXPECT_EQ(slideOf(show.get(), 0)->filters()->count(), 0u);
}

TEST_F(XylaraConfigurationTest, AKeptTransitionAndMoveLeaveTheOldContainerAndSlideForTheRebuiltOnes) {
    auto show = threeSlides();
    Ref<XMEffectContainer> oldContainer = containerOf(show.get(), 0);  // kept alive past the rebuild
    Ref<XMSlide> oldSlide = slideOf(show.get(), 0);
    auto push = XMTransition::transitionWithTransitionID(S("Push"));
    oldContainer->setTransition(push);
    auto zoom = makeRef<XMAnimationPath>();
    zoom->addScalarKeyframe(1.5f, 0);
    oldSlide->setAnimationPath(zoom, S("kXMSlideAnimatedCropZoomKey"));
    for (const char *flag : {"keepTransition", "keepKenBurns"}) oldSlide->setUserInfoAttribute(Yes(), S(flag));
    show->_reconfigureImagesInRange(NSMakeRange(0, 3));
    ASSERT_NE(containerOf(show.get(), 0), oldContainer.get());
    EXPECT_EQ(containerOf(show.get(), 0)->transition(), push.get());
    EXPECT_EQ(push->parentContainer(), containerOf(show.get(), 0));
    EXPECT_EQ(oldContainer->transition(), nullptr) << "taken off the container it had";
    ASSERT_NE(slideOf(show.get(), 0), oldSlide.get());
    EXPECT_EQ(slideOf(show.get(), 0)->animationPathForKey(S("kXMSlideAnimatedCropZoomKey")), zoom.get());
    EXPECT_EQ(zoom->parentSlide(), slideOf(show.get(), 0));
    EXPECT_FALSE(oldSlide->animationPathForKey(S("kXMSlideAnimatedCropZoomKey"))) << "taken off the slide it had";
}

TEST_F(XylaraConfigurationTest, AKeptMissingTransitionStaysMissing) {
    auto show = threeSlides();
    containerOf(show.get(), 0)->setTransition(nullptr);
    slideOf(show.get(), 0)->setUserInfoAttribute(Yes(), S("keepTransition"));
    show->_reconfigureImagesInRange(NSMakeRange(0, 3));
    EXPECT_FALSE(containerOf(show.get(), 0)->transition());
    EXPECT_TRUE(flag_(slideOf(show.get(), 0), "keepTransition"));
    EXPECT_TRUE(containerOf(show.get(), 1)->transition());
}

TEST_F(XylaraConfigurationTest, FittedToMusicTheFrameworksDurationsStand) {
    auto show = threeSlides();
    show->setAudioScaleMode(1);
    const double framework = containerOf(show.get(), 0)->duration();
    containerOf(show.get(), 0)->setDuration(framework + 5);
    slideOf(show.get(), 0)->setUserInfoAttribute(Yes(), S("keepDuration"));
    show->_reconfigureImagesInRange(NSMakeRange(0, 3));
    EXPECT_DOUBLE_EQ(containerOf(show.get(), 0)->duration(), framework);
}

TEST_F(XylaraConfigurationTest, CaptionTextsFollowTheCaptionType) {
    auto show = threeSlides();
    show->setCaptionType(2);
    Ref<NSArray> two = show->_captions();
    ASSERT_EQ(two->count(), 6u);
    EXPECT_EQ(Text(two->objectAtIndex(0)), "title 1");
    EXPECT_EQ(Text(two->objectAtIndex(5)), "comments 3");
    show->setCaptionType(1);
    EXPECT_EQ(show->_captions()->count(), 3u);
}

TEST_F(XylaraConfigurationTest, CaptionEffectsFollowTheSettings) {
    auto show = threeSlides();
    show->setShowCaptions(true);
    show->setCaptionType(2);
    show->configureCaptions();
    auto caption = [&](size_t i) { return containerOf(show.get(), i)->effects().back(); };
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Text(caption(i)->effectID()), "LowerCaption");
        ASSERT_EQ(caption(i)->texts()->count(), 2u);
    }
    EXPECT_EQ(Text(caption(2)->texts()->objectAtIndex(0)), "title 3");
    EXPECT_EQ(Text(caption(2)->texts()->objectAtIndex(1)), "comments 3");
    // One text: the second goes; two again: it comes back.
    show->setCaptionType(0);
    show->configureCaptions();
    EXPECT_EQ(caption(1)->texts()->count(), 1u);
    EXPECT_EQ(containerOf(show.get(), 1)->effects().size(), 2u);
    show->setCaptionType(2);
    show->configureCaptions();
    EXPECT_EQ(caption(1)->texts()->count(), 2u);
    EXPECT_EQ(Text(caption(1)->texts()->objectAtIndex(1)), "comments 2");
    // Off: every caption effect goes.
    show->setShowCaptions(false);
    show->configureCaptions();
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(containerOf(show.get(), i)->effects().size(), 1u);
}

TEST_F(XylaraConfigurationTest, CaptionsTakeThePhotosCharactersInTheFrameworksCaptionStyle) {
    auto show = threeSlides();
    show->setShowCaptions(true);
    show->setCaptionType(0);
    show->configureCaptions();
    auto caption = [&](size_t i) { return containerOf(show.get(), i)->effects().back(); };
    XMEffectManager &effects = XMEffectManager::sharedManager();
    auto styleOf = [](const Ref<NSAttributedString> &text) { return text->attributesAtIndex(0, nullptr); };
    const Ref<NSDictionary> first = styleOf(effects.defaultStringForTextInEffectID(S("LowerCaption"), S("Default"), 0));
    const Ref<NSDictionary> second = styleOf(effects.defaultStringForTextInEffectID(S("LowerCaption"), S("Default"), 1));
    ASSERT_FALSE(first->isEqual(second)) << "the two texts of a caption have styles of their own";
    ASSERT_EQ(caption(1)->texts()->count(), 1u);
    EXPECT_EQ(Text(caption(1)->textAtIndex(0)), "title 2");
    EXPECT_TRUE(styleOf(caption(1)->textAtIndex(0)->attributedString())->isEqual(first));
    // Two texts on existing caption effects: text 0 is filled again, text 1
    // is added in the second text's style.
    show->setCaptionType(2);
    show->configureCaptions();
    ASSERT_EQ(caption(1)->texts()->count(), 2u);
    EXPECT_EQ(Text(caption(1)->textAtIndex(0)), "title 2");
    EXPECT_TRUE(styleOf(caption(1)->textAtIndex(0)->attributedString())->isEqual(first));
    EXPECT_EQ(Text(caption(1)->textAtIndex(1)), "comments 2");
    EXPECT_TRUE(styleOf(caption(1)->textAtIndex(1)->attributedString())->isEqual(second));
}

TEST_F(XylaraConfigurationTest, RandomTransitionsNeverRepeatTheLastIdDrawn) {
    const std::set<std::string> sides = {"ToLeft", "ToTop", "ToRight", "ToBottom"};
    const std::set<std::string> undirected = {"Dissolve", "Droplet", "Fade", "Twirl"};
    srandom(7);
    std::string last;
    for (int i = 0; i < 300; ++i) {
        auto transition = makeRef<XMTransition>();
        KRXylaraSlideshow::applyRandomTransitionToTransition(transition.get());
        const std::string name = Text(transition->transitionID()), preset = Text(transition->presetID());
        std::string drawn = name;
        if (undirected.count(name)) {
            EXPECT_EQ(preset, "Default");
        } else if (name == "TileFlip") {
            const std::string size = preset.substr(0, 5);
            ASSERT_TRUE(size == "Small" || size == "Large") << preset;
            EXPECT_TRUE(sides.count(preset.substr(5))) << preset;
            drawn += size;
        } else {
            EXPECT_TRUE(sides.count(preset)) << name << "/" << preset;
        }
        EXPECT_NE(drawn, last) << "draw " << i;
        last = drawn;
    }
}

TEST_F(XylaraConfigurationTest, TheTitleFollowsTheAlbumsName) {
    auto show = threeSlides();
    album->setName(S("Winter"));
    show->updateTitle();
    auto titles = kr_cast<NSArray>(option(show.get(), kXMAuthoringTitleStrings));
    ASSERT_TRUE(titles);
    EXPECT_EQ(Text(titles->objectAtIndex(0)), "Winter");
    EXPECT_TRUE(show->isDirty());
}

}  // namespace

namespace {

using namespace xylaratest;

std::vector<std::string> TitleTexts(KRXylaraSlideshow *show) {
    const auto &layers = show->xmDocument()->layers();
    if (layers.size() < 2) return {};
    XMEffect *title = layers[1]->effectContainers().at(0)->effects().at(0).get();
    EXPECT_EQ(Text(title->effectID()), "Title");
    std::vector<std::string> texts;
    for (NSUInteger i = 0; i < title->texts()->count(); ++i) texts.push_back(Text(title->texts()->objectAtIndex(i)));
    return texts;
}

TEST_F(XylaraConfigurationTest, TheTitleFollowsTheAlbumsNameUnlessTitleSlidesAreOff) {
    auto show = showWith({1, 2, 3});
    show->initWithNewAlbum(album.get());
    EXPECT_EQ(TitleTexts(show.get()), (std::vector<std::string>{"Summer", ""}));
    EXPECT_EQ(show->xmDocument()->allSlides().size(), 3u) << "the title is no slide";
    album->setName(S("Winter"));
    show->updateTitle();
    EXPECT_EQ(TitleTexts(show.get()), (std::vector<std::string>{"Winter", ""}));
    show->setTitle(NSAttributedString::attributedStringWithString(S("Styled")));
    XMAuthoringController::sharedController().reconfigureTitleEffectInDocument(
        show->xmDocument(), kr_cast<NSDictionary>(show->xmDocument()->documentAttributeForKey(kXMDocumentAuthoringOptions)));
    EXPECT_EQ(TitleTexts(show.get()), (std::vector<std::string>{"Styled", ""})) << "its plain text";
    show->setShowTitleSlides(false);
    show->_applyDefaults();
    show->updateTitle();
    EXPECT_EQ(show->xmDocument()->layers().size(), 1u);
}

}  // namespace
