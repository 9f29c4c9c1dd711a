// What the build puts into the program's resources for slideshows: a bundle
// for each built-in transition, found by the registry as an outside plug-in
// would be, and the song of the built-in music folder.
#include "SlideShow/KRMusicLibrary.h"
#include "SlideShow/KRXylaraSlideshow.h"
#include "SlideShow/TransitionController.h"
#include "SlideShow/TransitionManager.h"

#include "SlideShowGLSupport.h"
#include "tests/fixtures/CommandOutput.h"

#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/TambaSlideshow/XMDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

using krtest::commandOutput;

using BuiltInContentTest = slidetest::PrivateHomeTest;

TEST_F(BuiltInContentTest, EachBuiltInTransitionIsABundleTheRegistryOpens) {
    TransitionManager &manager = TransitionManager::sharedInstance();
    manager.scanForPlugins();
    // The thirteen transitions the program brings, by the names menus show.
    const std::set<std::string> expected = {"Cube", "Dissolve", "Droplet", "Fade Through Black", "Flip",
                                            "Mosaic Flip Large", "Mosaic Flip Small", "Move In", "Page Flip",
                                            "Push", "Reveal", "Twirl", "Wipe"};
    std::set<std::string> names;
    for (const TXPluginProtocol *cls : manager.pluginsOfType(1)) {
        names.insert(text(manager.pluginName(cls)));
        EXPECT_EQ(text(manager.bundleNameForPlugin(cls)), text(manager.pluginName(cls)));
        EXPECT_EQ(text(manager.bundleVersionForPlugin(cls)), "1.0");
        EXPECT_EQ(text(cls->pluginID()), text(manager.pluginName(cls)));
        EXPECT_TRUE(cls->canRunWithControllerClass(TransitionController::classObject()));
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(manager.pluginsOfType(0).size(), expected.size());
    EXPECT_EQ(text(manager.pluginIdentifierForName("Fade Through Black"_ns)), "Fade Through Black");
}

// Each of the themed shows' transitions, named back as the albums name them,
// is one of the built-in transitions (a name run together finds the
// transition of that name with its spaces).
TEST_F(BuiltInContentTest, EveryThemedTransitionNamesABuiltInOne) {
    TransitionManager &manager = TransitionManager::sharedInstance();
    manager.scanForPlugins();
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"Cube/ToLeft", "Cube"}, {"Dissolve/Default", "Dissolve"}, {"Droplet/Default", "Droplet"},
        {"Fade/Default", "Fade Through Black"}, {"Flip/ToLeft", "Flip"},
        {"TileFlip/LargeToLeft", "Mosaic Flip Large"}, {"TileFlip/SmallToLeft", "Mosaic Flip Large"},
        {"MoveIn/ToLeft", "Move In"}, {"PageFlip/BottomToLeft", "Page Flip"}, {"Push/ToLeft", "Push"},
        {"Reveal/ToLeft", "Reveal"}, {"Twirl/Default", "Twirl"}, {"Wipe/ToLeft", "Wipe"}};
    ASSERT_EQ(KRXylaraSlideshow::transitionIDs()->count(), cases.size());
    for (const auto &[themed, builtIn] : cases) {
        Ref<NSString> old = KRXylaraSlideshow::oldTransitionIDFromXylaraTransitionID(NSString::stringWithUTF8String(themed));
        TXPluginProtocol *cls = manager.pluginWithIdentifier(old);
        ASSERT_NE(cls, nullptr) << themed << " named " << text(old);
        EXPECT_EQ(text(manager.pluginName(cls)), builtIn) << themed;
    }
    EXPECT_EQ(manager.pluginWithIdentifier("Mo veIn"_ns), nullptr);
    EXPECT_EQ(manager.pluginWithIdentifier("Nothing"_ns), nullptr);
}

TEST_F(BuiltInContentTest, TheBuiltInMusicFolderHoldsAThirtySecondSongAt120BeatsAMinute) {
    const std::string resources = NSBundle::mainBundle()->resourcePath()->UTF8String();
    const Ref<NSString> song = KRDefaultSongPath();
    ASSERT_TRUE(song);
    EXPECT_EQ(text(song), resources + "/Music/Slideshow Beat.flac");
    // ffprobe, an outside reader of the file.
    EXPECT_EQ(commandOutput("ffprobe -v error -show_entries format=duration:stream=codec_name,sample_rate -of "
                            "default=nw=1 '" + text(song) + "'"),
              "codec_name=flac\nsample_rate=44100\nduration=30.000000\n");
    EXPECT_NEAR(XMAssetManager::sharedManager().durationForAssetAtPath(song), 30.0, 0.001);
    XMSongManager songs;
    Ref<NSDictionary> found = songs.descriptionForSongsAtPaths(NSArray::arrayWithObject(song), nullptr, nullptr);
    Ref<NSArray> beats = kr_cast<NSArray>(found->objectForKey(song));
    ASSERT_TRUE(beats);
    std::vector<double> gaps;
    for (NSUInteger i = 1; i < beats->count(); ++i)
        gaps.push_back(kr_cast<NSNumber>(beats->objectAtIndex(i))->doubleValue() -
                       kr_cast<NSNumber>(beats->objectAtIndex(i - 1))->doubleValue());
    ASSERT_GE(gaps.size(), 40u) << "about one beat every half second";
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_NEAR(60.0 / gaps[gaps.size() / 2], 120.0, 3.0);
}

}  // namespace
