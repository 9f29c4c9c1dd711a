// Slideshow music: lookups of playlists, groups and songs over media
// managers, durations, the built-in music group and the user's music folder.
#include "SlideShow/KRMusicLibrary.h"

#include "SlideShowGLSupport.h"

#include "images/ImageServices.h"
#include "model/KRImageServices.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }
Ref<NSString> Str(const std::string &s) { return NSString::stringWithUTF8String(s.c_str()); }

Ref<TBMediaObject> Song(const std::string &path, double seconds, int type = TBMediaTypeAudio) {
    return TBMediaObject::objectWithPath(
        Str(path), type,
        NSDictionary::dictionaryWithObject(NSNumber::numberWithDouble(seconds), "TBMediaObjectDurationAttribute"_ns));
}

std::vector<std::string> Texts(const Ref<NSArray> &array) {
    std::vector<std::string> out;
    for (NSUInteger i = 0; i < array->count(); ++i) out.push_back(Text(kr_cast<NSString>(array->objectAtIndex(i))));
    return out;
}

Ref<NSString> PathOfSelected(TBMediaBrowserView *view) {
    TBMediaObject *object = view->selectedMediaObject();
    return object ? object->URL()->path() : nullptr;
}

class KRMusicLibraryTest : public slidetest::PrivateHomeTest {
protected:
    void SetUp() override {
        PrivateHomeTest::SetUp();
        mMusic = mHome + "/Music";
        std::filesystem::create_directories(mMusic);
        setenv("XDG_MUSIC_DIR", mMusic.c_str(), 1);
        // Library > Jazz > Bebop (one song), Library > Mix; a second Mix at the top level.
        library = TBMediaGroup::groupWithName("Library"_ns, "/m"_ns);
        jazz = TBMediaGroup::groupWithName("Jazz"_ns, "/m/jazz"_ns, "J1"_ns);
        bebop = TBMediaGroup::groupWithName("Bebop"_ns, "/m/jazz/bebop"_ns, "B1"_ns);
        innerMix = TBMediaGroup::groupWithName("Mix"_ns, "/m/mix"_ns, "M1"_ns);
        outerMix = TBMediaGroup::groupWithName("Mix"_ns, "/other/mix"_ns, "M2"_ns);
        bebop->addMediaObject(Song("/m/jazz/bebop/salt.mp3", 200));
        jazz->addChildGroup(bebop);
        library->addChildGroup(jazz);
        library->addChildGroup(innerMix);
        groups = NSArray::arrayWithObjects(library, outerMix);
        music = makeRef<TBMediaManager>();
        music->setGroups(groups);
        KRSetMusicMediaManagers(music.get(), nullptr, nullptr);
    }
    void TearDown() override {
        KRSetMusicMediaManagers(nullptr, nullptr, nullptr);
        unsetenv("XDG_MUSIC_DIR");
        PrivateHomeTest::TearDown();
    }
    std::string mMusic;
    Ref<TBMediaGroup> library, jazz, bebop, innerMix, outerMix;
    Ref<NSArray> groups;
    Ref<TBMediaManager> music;
};

TEST_F(KRMusicLibraryTest, SearchesGoDepthFirstEachGroupBeforeItsChildren) {
    EXPECT_EQ(KRFindGroupByName(groups, "Mix"_ns), innerMix.get()) << "Library's Mix comes before the top-level one";
    EXPECT_EQ(KRFindGroupByID(groups, "M2"_ns), outerMix.get());
    EXPECT_EQ(KRFindGroupByPath(groups, "/m/jazz/bebop"_ns), bebop.get());
    EXPECT_EQ(KRFindGroupByName(groups, "Blues"_ns), nullptr);
    TBMediaGroup *holder = nullptr;
    TBMediaObject *salt = KRFindObjectByPath(groups, "/m/jazz/bebop/salt.mp3"_ns, &holder);
    ASSERT_TRUE(salt);
    EXPECT_EQ(holder, bebop.get()) << "the innermost group that holds the song";
    EXPECT_EQ(KRFindObjectInGroupByPath(jazz.get(), "/m/jazz/bebop/salt.mp3"_ns), nullptr) << "own objects only";
    holder = jazz.get();
    EXPECT_EQ(KRFindObjectByID(groups, "/nowhere.mp3"_ns, &holder), nullptr);
    EXPECT_EQ(holder, nullptr) << "cleared";
    EXPECT_EQ(KRFindObjectByID(groups, "/m/jazz/bebop/salt.mp3"_ns, &holder), salt);
    EXPECT_EQ(holder, bebop.get());
}

TEST_F(KRMusicLibraryTest, SongsAreFoundInTheirPlaylistOrAnywhereAndSelected) {
    TBMediaGroup *holder = jazz.get();
    innerMix->addMediaObject(Song("/m/mix/one.mp3", 60));
    EXPECT_TRUE(KRFindSong("Mix"_ns, "/m/mix/one.mp3"_ns, &holder));
    EXPECT_EQ(holder, nullptr) << "found in the named playlist: no group given back";
    EXPECT_TRUE(KRFindSong("Mix"_ns, "/m/jazz/bebop/salt.mp3"_ns, &holder));
    EXPECT_EQ(holder, bebop.get());

    auto view = makeRef<TBMediaBrowserView>();
    KRSelectSong(view.get(), "Jazz"_ns, "/m/jazz/bebop/salt.mp3"_ns);
    EXPECT_EQ(view->selectedMediaGroup(), bebop.get()) << "not in Jazz itself: the group that holds it";
    EXPECT_EQ(Text(PathOfSelected(view.get())), "/m/jazz/bebop/salt.mp3");
    // An object seen elsewhere resolves by identifier to the music library's.
    auto copy = Song("/m/jazz/bebop/salt.mp3", 200);
    KRSelectMediaObject(view.get(), outerMix.get(), copy.get());
    EXPECT_EQ(view->selectedMediaGroup(), bebop.get());
    EXPECT_EQ(view->selectedMediaObject(), bebop->mediaObjects()->objectAtIndex(0).get());
}

TEST_F(KRMusicLibraryTest, DurationsAreWholeSecondsWithinThirtyTwoBits) {
    const std::pair<double, uint32_t> cases[] = {{-3, 0}, {0, 0}, {10.7, 10}, {5e9, 4294967295u}, {NAN, 0}};
    for (auto [seconds, expected] : cases) EXPECT_EQ(KRSecondsFromDuration(seconds), expected) << seconds;
    auto group = TBMediaGroup::groupWithName("Trip"_ns, "/t"_ns);
    auto child = TBMediaGroup::groupWithName("Day 2"_ns, "/t/2"_ns);
    group->addMediaObject(Song("/t/a.mp3", 10.7));
    group->addMediaObject(Song("/t/clip.mov", 30, 2));  // not a song
    group->addMediaObject(Song("/t/b.mp3", -3));
    child->addMediaObject(Song("/t/2/c.mp3", 5));
    group->addChildGroup(child);
    Ref<NSMutableArray> paths = NSMutableArray::array();
    EXPECT_EQ(KRCollectSongsOfGroup(group.get(), paths), 15u);
    EXPECT_EQ(Texts(paths), (std::vector<std::string>{"/t/a.mp3", "/t/b.mp3", "/t/2/c.mp3"}));
}

TEST_F(KRMusicLibraryTest, ASongsLengthComesFromItsFile) {
    KRInstallImageServices();
    const std::string wav = mHome + "/tone.wav";
    // 2.5 s of 8 kHz mono silence, written by python's own wave module.
    ASSERT_EQ(std::system(("python3 -c \"import wave; w = wave.open('" + wav +
                           "', 'wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000); "
                           "w.writeframes(bytes(2 * 20000)); w.close()\"").c_str()),
              0);
    EXPECT_EQ(KRSongDurationAtPath(Str(wav)), 2u);
    EXPECT_EQ(KRSongDurationAtPath(Str(mHome + "/none.mp3")), 0u);
    KRImageServices::setShared(nullptr);
}

TEST_F(KRMusicLibraryTest, OnlyTheBuiltInFoldersOwnPathMakesTheBuiltInGroup) {
    Ref<NSString> builtIn = KRBuiltInMusicFolderPath();
    ASSERT_TRUE(builtIn);
    EXPECT_EQ(Text(KRDefaultPlaylistName()), Text(builtIn));
    auto real = TBMediaGroup::groupWithName("Music"_ns, builtIn);
    auto lookAlike = TBMediaGroup::groupWithName(builtIn, "/elsewhere"_ns);
    EXPECT_TRUE(KRIsBuiltInMusicGroup(real.get()));
    EXPECT_FALSE(KRIsBuiltInMusicGroup(lookAlike.get()));
    DefaultMediaBrowserDelegate delegate;
    auto view = makeRef<TBMediaBrowserView>();
    view->setDelegate(&delegate);
    EXPECT_EQ(Text(view->displayNameForMediaGroup(real.get())), "Slideshow Music") << "the strings file's title";
    EXPECT_EQ(Text(view->displayNameForMediaGroup(lookAlike.get())), Text(builtIn)) << "its own name";
    view->selectMediaGroup(real.get(), false);
    EXPECT_EQ(Text(KRPlaylistIdentifierOfSelection(view.get())), Text(builtIn));
    view->selectMediaGroup(jazz.get(), false);
    EXPECT_EQ(Text(KRPlaylistIdentifierOfSelection(view.get())), "Jazz");
    // No folder manager: the built-in path is looked up by name among the music groups.
    auto named = TBMediaGroup::groupWithName(builtIn, "/somewhere"_ns);
    music->setGroups(NSArray::arrayWithObjects(library, named));
    EXPECT_EQ(KRFindPlaylistGroup(builtIn), named.get());
}

TEST_F(KRMusicLibraryTest, TheMusicFolderGivesFolderGroupsAndPlaylists) {
    namespace fs = std::filesystem;
    fs::create_directories(mMusic + "/Road");
    std::ofstream(mMusic + "/a.mp3") << "x";
    std::ofstream(mMusic + "/notes.txt") << "x";
    std::ofstream(mMusic + "/Road/b.flac") << "x";
    std::ofstream(mMusic + "/trip.m3u") << "#EXTM3U\nRoad/b.flac\r\nmissing.mp3\n" << mMusic << "/a.mp3\n";
    KRSetMusicMediaManagers(nullptr, nullptr, nullptr);
    KRSetUpMediaManagers();
    ASSERT_EQ(KRMusicMediaManager(), TBSonviaMediaManager::sharedManager());
    EXPECT_TRUE(TBKestroMediaManager::sharedManager()->loadingDisabled());
    EXPECT_TRUE(TBReelixMediaManager::sharedManager()->loadingDisabled());
    KRSetUpMediaManagers();  // filled already: nothing
    KRLoadMusicMediaManagers();
    Ref<NSArray> loaded = KRMusicMediaManager()->groups();
    ASSERT_EQ(loaded->count(), 2u);
    auto *top = kr_cast<TBMediaGroup>(loaded->objectAtIndex(0).get());
    ASSERT_EQ(top->mediaObjects()->count(), 1u);
    ASSERT_EQ(top->childGroups()->count(), 1u);
    EXPECT_EQ(Text(kr_cast<TBMediaGroup>(top->childGroups()->objectAtIndex(0).get())->name()), "Road");
    TBMediaGroup *trip = KRFindMusicPlaylistByName("trip"_ns);
    ASSERT_TRUE(trip);
    Ref<NSMutableArray> paths = NSMutableArray::array();
    KRCollectSongsOfGroup(trip, paths);
    EXPECT_EQ(Texts(paths), (std::vector<std::string>{mMusic + "/Road/b.flac", mMusic + "/a.mp3"}));
}

}  // namespace
