// The slideshow player on the virtual screen with a fake clock: three
// one-colour photos written by python, the screen read back after each step.
#include "SlideShow/KRXylaraAssetDelegate.h"
#include "SlideShow/KRXylaraPlayer.h"
#include "SlideShow/KRSlideshowSettings.h"
#include "SlideShow/TransitionController.h"
#include "SlideShow/TransitionManager.h"
#include "SlideShow/TransitionTable.h"

#include "SlideShowGLSupport.h"

#include "Album/Album.h"
#include "images/ImageServices.h"
#include "model/KRImage.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSSound.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSRunLoop.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kW = 64, kH = 48;

// A PNG made by python's own zlib: its left half of one colour, its right
// half of another.
void WriteSplitPNG(const std::string &path, int width, int height, const std::array<int, 3> &left,
                   const std::array<int, 3> &rgb)
{
    const std::string script =
        "import struct, zlib, sys\n"
        "w, h = " + std::to_string(width) + ", " + std::to_string(height) + "\n"
        "px = bytes((" + std::to_string(rgb[0]) + ", " + std::to_string(rgb[1]) + ", " + std::to_string(rgb[2]) +
        "))\n"
        "lx = bytes((" + std::to_string(left[0]) + ", " + std::to_string(left[1]) + ", " + std::to_string(left[2]) +
        "))\n"
        "rows = b''.join(b'\\x00' + lx * (w // 2) + px * (w - w // 2) for y in range(h))\n"
        "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))\n"
        "png += chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')\n"
        "open(sys.argv[1], 'wb').write(png)\n";
    const std::string scriptPath = path + ".py";
    FILE *f = std::fopen(scriptPath.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(script.c_str(), f);
    std::fclose(f);
    ASSERT_EQ(std::system(("python3 " + scriptPath + " " + path).c_str()), 0);
}

const std::array<int, 3> kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

class KRXylaraPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mSession.begin("player-test", mScreenSize));
        slidetest::StartFromTheProgramsRegistry();
        mScreen = mSession.screen;
        KRInstallImageServices();
        TransitionManager::sharedInstance().scanForPlugins();  // no transition plug-ins: slides cut
        mAlbum = makeRef<Album>();  // an album's slides last 3 seconds
        mPhotos = KRPhotoListNew();
        for (const auto &colour : {kRed, kGreen, kBlue}) addPhoto(colour);
    }
    void TearDown() override
    {
        player().setClosedHandler(nullptr);
        player().setPlaysOnce(false);
        player().close();
        KRPhotoListDelete(mPhotos);
        for (KRPhotoInfo *photo : mOwned) photo->release();
        KRImageServices::setShared(nullptr);
        TransitionManager::sharedInstance().scanForPlugins();
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    void addPhoto(const std::array<int, 3> &colour) { addPhoto(colour, colour); }
    void addPhoto(const std::array<int, 3> &left, const std::array<int, 3> &right)
    {
        const std::string path = mSession.home + "/photo" + std::to_string(mOwned.size()) + ".png";
        WriteSplitPNG(path, kW, kH, left, right);
        auto *photo = new KRPhotoInfo(nullptr, nullptr);
        auto *image = new KRFileImage(KRFileInfo(nullptr, NSString::stringWithUTF8String(path.c_str()), FourCC("PNGf")));
        image->setSize(CGSizeMake(kW, kH));
        photo->storeImage(kKRImageCurrent, image);
        mOwned.push_back(photo);
        KRPhotoListAddPhoto(mPhotos, photo);
    }
    static KRXylaraPlayer &player() { return KRXylaraPlayer::shared(); }
    void present() { player().presentSlideshowForAlbum(mAlbum.get(), id(mAlbum), mPhotos, true, ""_ns, ""_ns, true); }
    // Lets `seconds` of show time pass in steps of a tenth (a bounded number of turns).
    void runFor(double seconds)
    {
        Ref<NSRunLoop> loop = NSRunLoop::currentRunLoop();
        const int steps = static_cast<int>(seconds * 10 + 0.5);
        for (int i = 0; i < steps; ++i) {
            mClock.clock().advance(0.1);
            loop->runMode(NSDefaultRunLoopMode, mClock.now());
        }
    }
    void press(const char *characters, unsigned short keyCode)
    {
        mScreen->key(characters, keyCode);
        KRVirtualScreen::drain();
    }
    // The screen's centre as R, G, B.
    std::array<int, 3> centre()
    {
        CGImageRef image = mScreen->copyScreenImage();
        uint8_t argb[4] = {0, 0, 0, 0};
        KRImageGetPixelARGB(image, kW / 2, kH / 2, argb);
        CGImageRelease(image);
        return {argb[1], argb[2], argb[3]};
    }
    static ::testing::AssertionResult near(const std::array<int, 3> &seen, const std::array<int, 3> &want)
    {
        for (int i = 0; i < 3; ++i)
            if (std::abs(seen[i] - want[i]) > 2)
                return ::testing::AssertionFailure()
                       << "saw " << seen[0] << "," << seen[1] << "," << seen[2] << " want " << want[0] << ","
                       << want[1] << "," << want[2];
        return ::testing::AssertionSuccess();
    }

    NSSize mScreenSize = NSMakeSize(kW, kH);
    fixtures::VirtualScreenSession mSession;
    KRScopedFakeClock mClock;
    KRVirtualScreen *mScreen = nullptr;
    Ref<Album> mAlbum;
    KRPhotoList *mPhotos = nullptr;
    std::vector<KRPhotoInfo *> mOwned;
};

TEST_F(KRXylaraPlayerTest, PlaysTheSlidesInOrderEachForTheAlbumsSecondsThenCloses)
{
    int closed = 0;
    player().setClosedHandler([&] { ++closed; });
    present();
    ASSERT_TRUE(player().isPlaying());
    ASSERT_TRUE(player().window());
    EXPECT_TRUE(player().window()->isKeyWindow());
    EXPECT_TRUE(NSEqualRects(player().window()->frame(), NSMakeRect(0, 0, kW, kH))) << "the whole screen";
    EXPECT_TRUE(near(centre(), kRed));
    runFor(2.9);
    EXPECT_EQ(player().currentSlideIndex(), 0);
    EXPECT_TRUE(near(centre(), kRed)) << "still the first slide before its 3 seconds";
    runFor(0.2);
    EXPECT_EQ(player().currentSlideIndex(), 1);
    EXPECT_TRUE(near(centre(), kGreen));
    runFor(3.0);
    EXPECT_TRUE(near(centre(), kBlue));
    EXPECT_EQ(closed, 0);
    runFor(3.0);
    EXPECT_FALSE(player().isPlaying()) << "no loop: the show ends after the last slide";
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(mScreen->orderedWindows().empty());
}

TEST_F(KRXylaraPlayerTest, SpacePausesPastTheSlidesTimeAndResumesWithTheTimeLeft)
{
    present();
    runFor(1.0);
    press(" ", KRKeyCodeSpace);
    EXPECT_TRUE(player().isPaused());
    runFor(10.0);
    EXPECT_EQ(player().currentSlideIndex(), 0);
    EXPECT_TRUE(near(centre(), kRed)) << "paused: no change past the duration";
    EXPECT_TRUE(player().isPlaying());
    press(" ", KRKeyCodeSpace);
    EXPECT_FALSE(player().isPaused());
    runFor(1.9);
    EXPECT_TRUE(near(centre(), kRed)) << "two seconds were left of the first slide";
    runFor(0.2);
    EXPECT_TRUE(near(centre(), kGreen));
}

TEST_F(KRXylaraPlayerTest, ArrowsStepAndTheSlidesTimeStartsAgain)
{
    present();
    runFor(2.0);
    press("", KRKeyCodeRightArrow);
    EXPECT_EQ(player().currentSlideIndex(), 1);
    EXPECT_TRUE(near(centre(), kGreen));
    runFor(2.0);
    EXPECT_TRUE(near(centre(), kGreen)) << "the stepped-to slide has its whole time";
    press("", KRKeyCodeRightArrow);
    EXPECT_TRUE(near(centre(), kBlue));
    press("", KRKeyCodeLeftArrow);
    press("", KRKeyCodeLeftArrow);
    EXPECT_TRUE(near(centre(), kRed));
    press("", KRKeyCodeLeftArrow);
    EXPECT_EQ(player().currentSlideIndex(), 0) << "the first slide has none before it";
    // Stepping while paused keeps the show paused.
    press(" ", KRKeyCodeSpace);
    press("", KRKeyCodeRightArrow);
    runFor(5.0);
    EXPECT_TRUE(player().isPaused());
    EXPECT_TRUE(near(centre(), kGreen));
}

TEST_F(KRXylaraPlayerTest, EscapeClosesTheWindowAndTheLibraryWindowIsKeyAgain)
{
    auto library = makeRef<NSWindow>(NSMakeRect(0, 0, kW, kH), NSTitledWindowMask, NSBackingStoreBuffered, false);
    library->setReleasedWhenClosed(false);
    library->makeKeyAndOrderFront(nullptr);
    present();
    ASSERT_TRUE(player().isPlaying());
    EXPECT_FALSE(library->isKeyWindow());
    press("\x1b", KRKeyCodeEscape);
    EXPECT_FALSE(player().isPlaying());
    EXPECT_EQ(player().window(), nullptr);
    EXPECT_EQ(player().currentSlideIndex(), -1);
    EXPECT_TRUE(library->isKeyWindow());
    ASSERT_EQ(mScreen->orderedWindows().size(), 1u);
    EXPECT_EQ(mScreen->orderedWindows()[0], library.get());
    EXPECT_FALSE(TransitionController::sharedInstance().isRendering());
    runFor(5.0);  // the timer went with the window
    EXPECT_FALSE(player().isPlaying());
    library->close();
}

// A source drawing slide i in the i-th of red, green and blue (mod 3), noting
// what the player asks and tells it.
class ColourSource : public KRXylaraSlideshowDelegate {
public:
    void slideshowEnded() override { ++ended; }
    Ref<NSString> title() override { return "Pages"_ns; }
    Ref<NSString> titleForSlideIndex(int index) override { return NSString::stringWithFormat("Page %d"_ns, index); }
    void renderSlideInContext(CGContextRef context, int index) override
    {
        drawn.push_back(index);
        const std::array<int, 3> &rgb = index % 3 == 0 ? kRed : index % 3 == 1 ? kGreen : kBlue;
        CGContextSetRGBFillColor(context, rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0, 1);
        CGContextFillRect(context, CGRectMake(0, 0, CGFloat(CGBitmapContextGetWidth(context)),
                                              CGFloat(CGBitmapContextGetHeight(context))));
    }
    void slideshowPlayerReleaseResourcesForSlideIndex(long index) override { released.push_back(index); }

    int ended = 0;
    std::vector<int> drawn;
    std::vector<long> released;
};

// The same source as an object, which notes when it goes.
class ColourSlides : public NSObject, public ColourSource {
    KR_DECLARE_CLASS(ColourSlides, NSObject)
public:
    ColourSlides() = default;
    ~ColourSlides() override
    {
        if (gone) *gone = true;
    }
    bool *gone = nullptr;
};
KR_DEFINE_CLASS(ColourSlides, NSObject)

TEST_F(KRXylaraPlayerTest, ASourcesSlidesPlayFromTheAskedOneAndTheSourceIsKeptTillItHearsTheEnd)
{
    present();  // a photo show first: nothing of it reaches the source
    ASSERT_TRUE(player().isPlaying());
    bool gone = false;
    Ref<ColourSlides> slides = makeRef<ColourSlides>();
    slides->gone = &gone;
    ColourSlides *source = slides.get();
    ASSERT_TRUE(player().presentSlideshowWithDelegate(source, mAlbum.get(), 3, 1, false));
    slides = nullptr;
    EXPECT_FALSE(gone) << "the player keeps the source while it plays";
    EXPECT_EQ(player().slideSource(), static_cast<KRXylaraSlideshowDelegate *>(source));
    EXPECT_EQ(player().slideCount(), 3);
    EXPECT_EQ(player().currentSlideIndex(), 1);
    EXPECT_TRUE(NSEqualRects(player().window()->frame(), NSMakeRect(0, 0, kW, kH))) << "the whole screen";
    EXPECT_TRUE(near(centre(), kGreen));
    EXPECT_EQ(source->drawn, std::vector<int>{1});
    EXPECT_TRUE(source->released.empty());

    press("", KRKeyCodeRightArrow);
    EXPECT_TRUE(near(centre(), kBlue));
    EXPECT_EQ(source->released, std::vector<long>{1}) << "the slide left the screen";
    press("", KRKeyCodeLeftArrow);
    EXPECT_TRUE(near(centre(), kGreen));
    EXPECT_EQ(source->drawn, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(source->released, (std::vector<long>{1, 2}));
    runFor(3.0);  // the album's 3 seconds a slide
    EXPECT_EQ(player().currentSlideIndex(), 2);
    EXPECT_EQ(source->ended, 0);

    press("\x1b", KRKeyCodeEscape);
    EXPECT_FALSE(player().isPlaying());
    EXPECT_EQ(player().slideSource(), nullptr);
    EXPECT_TRUE(gone) << "told of the end, then let go";
}

TEST_F(KRXylaraPlayerTest, NoSlidesPlayNothingAndAStartOutsideTheSlidesIsTheFirst)
{
    ColourSource source;  // not an object: it stays its owner's
    EXPECT_FALSE(player().presentSlideshowWithDelegate(&source, mAlbum.get(), 0, 0, false));
    EXPECT_FALSE(player().presentSlideshowWithDelegate(nullptr, mAlbum.get(), 3, 0, false));
    EXPECT_FALSE(player().isPlaying());
    EXPECT_EQ(source.ended, 0);
    for (long from : {-1L, 3L, 7L}) {
        source.drawn.clear();
        ASSERT_TRUE(player().presentSlideshowWithDelegate(&source, nullptr, 3, from, true)) << from;
        EXPECT_EQ(player().currentSlideIndex(), 0) << from;
        EXPECT_TRUE(near(centre(), kRed)) << from;
        EXPECT_EQ(source.drawn, std::vector<int>{0}) << from;
    }
    const int endedBefore = source.ended;
    player().presentSlideshowForAlbum(mAlbum.get(), id(mAlbum), mPhotos, true, ""_ns, ""_ns, true);
    EXPECT_EQ(source.ended, endedBefore + 1) << "a new show ends the source's";
    EXPECT_EQ(player().slideCount(), 3);
    EXPECT_EQ(player().slideSource(), nullptr);
    player().close();
    EXPECT_EQ(source.ended, 3);
}

TEST_F(KRXylaraPlayerTest, ALoopingShowStartsAgainUnlessPlayedOnceAndAWindowedOneTakesHalfTheScreen)
{
    mAlbum->setAttribute("XylaraRepeatSlideshow"_ns, NSNumber::numberWithBool(true));
    player().presentSlideshowForAlbum(mAlbum.get(), id(mAlbum), mPhotos, false, ""_ns, ""_ns, true);
    ASSERT_TRUE(player().isPlaying());
    EXPECT_TRUE(NSEqualRects(player().window()->frame(), NSMakeRect(16, 12, 32, 24)));
    runFor(9.1);
    EXPECT_TRUE(player().isPlaying());
    EXPECT_EQ(player().currentSlideIndex(), 0);
    EXPECT_TRUE(near(centre(), kRed));
    // Played once, the looping album's show ends after its last slide.
    player().setPlaysOnce(true);
    present();
    runFor(8.9);
    EXPECT_TRUE(near(centre(), kBlue));
    runFor(0.2);
    EXPECT_FALSE(player().isPlaying());
}

TEST_F(KRXylaraPlayerTest, AnEmptyListPlaysNothingAndANewShowReplacesTheOnePlaying)
{
    KRPhotoList *none = KRPhotoListNew();
    player().presentSlideshowForAlbum(mAlbum.get(), id(mAlbum), none, true, ""_ns, ""_ns, true);
    EXPECT_FALSE(player().isPlaying());
    EXPECT_TRUE(mScreen->orderedWindows().empty());
    KRPhotoListDelete(none);
    present();
    press("", KRKeyCodeRightArrow);
    int closed = 0;
    player().setClosedHandler([&] { ++closed; });
    present();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(player().currentSlideIndex(), 0);
    EXPECT_EQ(mScreen->orderedWindows().size(), 1u);
    EXPECT_TRUE(near(centre(), kRed));
    // The caller's list is the caller's: the show plays its own copy.
    KRPhotoListRemoveAll(mPhotos);
    runFor(3.1);
    EXPECT_TRUE(near(centre(), kGreen));
}

// A plug-in bundle naming a built-in transition, as the plug-ins folder holds it.
void InstallTransition(const std::string &home, const char *className, const char *name)
{
    TXRegisterBuiltInTransitions();
    const std::filesystem::path plugins = std::filesystem::path(home) / "PlugIns";
    const std::filesystem::path folder = plugins / (std::string(className) + ".TXPlugin");
    std::filesystem::create_directories(folder / "Resources/en.lproj");
    std::ofstream(folder / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                            "<key>NSPrincipalClass</key><string>"
                                         << className << "</string></dict></plist>\n";
    std::ofstream(folder / "Resources/en.lproj/TXPlugin.strings") << "\"PluginType\" = \"Transition\";\n";
    std::ofstream(folder / "Resources/en.lproj/Localizable.strings") << "\"PluginName\" = \"" << name << "\";\n";
    TransitionManager::sharedInstance().scanForPluginsInDirectory(NSString::stringWithUTF8String(plugins.string()));
}

void InstallDissolve(const std::string &home) { InstallTransition(home, "DissolveTransition", "Dissolve"); }

TEST_F(KRXylaraPlayerTest, AnAlbumsThemedStyleFramesItsPhotosOnThePaper)
{
    // Snapshots on 64 x 48: margin 5, mat 2, no border (0.48 rounds to 0);
    // the photo fits 50 x 34 as 45 x 34 at (9, 7), the mat from x 7.
    mAlbum->setAttribute("XylaraStyle"_ns, "Snapshots"_ns);
    present();
    CGImageRef image = mScreen->copyScreenImage();
    auto at = [&image](size_t x, size_t y) {
        uint8_t argb[4] = {0, 0, 0, 0};
        KRImageGetPixelARGB(image, x, y, argb);
        return std::array<int, 3>{argb[1], argb[2], argb[3]};
    };
    EXPECT_TRUE(near(at(32, 24), kRed));
    const std::array<int, 3> mat = at(8, 24), paper = at(2, 24);
    CGImageRelease(image);
    EXPECT_TRUE(mat[0] >= 251 && mat[1] >= 251 && mat[2] >= 251) << mat[0] << "," << mat[1] << "," << mat[2];
    // The paper half way down its gradient: (76, 57, 39).
    EXPECT_TRUE(std::abs(paper[0] - 76) <= 10 && std::abs(paper[1] - 57) <= 10 && std::abs(paper[2] - 39) <= 10)
        << paper[0] << "," << paper[1] << "," << paper[2];
    player().close();
    // The next album without a style fills the screen with its photo.
    mAlbum = makeRef<Album>();
    present();
    image = mScreen->copyScreenImage();
    EXPECT_TRUE(near(at(8, 24), kRed));
    EXPECT_TRUE(near(at(2, 2), kRed));
    CGImageRelease(image);
}

TEST_F(KRXylaraPlayerTest, TheAlbumsTransitionBlendsTheSlidesOverItsDuration)
{
    InstallDissolve(mSession.home);
    mAlbum->setAttribute("XylaraTransitionID"_ns, "Dissolve"_ns);
    mAlbum->setAttribute("XylaraTransitionDuration"_ns, NSNumber::numberWithDouble(1.0));
    present();
    runFor(3.5);  // the slide's 3 seconds, then half of the transition
    const std::array<int, 3> half = centre();
    // Half way through a one-second dissolve, by hand: half of (255, 0, 0) and half of (0, 255, 0).
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(half[i], (kRed[i] + kGreen[i]) / 2.0, 8)
            << "halfway: red and green half each, saw " << half[0] << "," << half[1] << "," << half[2];
    EXPECT_EQ(player().currentSlideIndex(), 0) << "the transition has not ended";
    press(" ", KRKeyCodeSpace);
    runFor(5.0);
    EXPECT_EQ(centre(), half) << "a paused transition stands still";
    press(" ", KRKeyCodeSpace);
    runFor(0.3);
    EXPECT_EQ(player().currentSlideIndex(), 0) << "the pause does not count towards the transition";
    runFor(0.4);
    EXPECT_EQ(player().currentSlideIndex(), 1);
    EXPECT_TRUE(near(centre(), kGreen));
}

TEST_F(KRXylaraPlayerTest, TheDefaultTransitionIsTheEnginesDissolveAndNoneCuts)
{
    InstallDissolve(mSession.home);
    struct Case {
        const char *transition;
        bool blends;
    } cases[] = {{"Default", true}, {"None", false}};
    for (const Case &c : cases) {
        mAlbum->setAttribute("XylaraTransitionID"_ns, NSString::stringWithUTF8String(c.transition));
        mAlbum->setAttribute("XylaraTransitionDuration"_ns, NSNumber::numberWithDouble(1.0));
        present();
        runFor(3.5);  // the slide's 3 seconds, then half of a transition
        const std::array<int, 3> half = centre();
        if (c.blends) {
            // Half of each, by hand: (255, 0, 0) and (0, 255, 0) at t = 0.5.
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(half[i], (kRed[i] + kGreen[i]) / 2.0, 8)
                    << c.transition << ": red and green half each, saw " << half[0] << "," << half[1] << "," << half[2];
        } else {
            EXPECT_TRUE(near(half, kGreen)) << c.transition << ": a cut";
        }
        player().close();
    }
}

TEST(KRXylaraPlayerTransitionTest, AStyleThatTakesNoTransitionsAndTheDefaultPlayTheStylesOwn)
{
    // The engine's directions: 0 to the left, 1 to the right, 2 up, 3 down.
    const struct {
        const char *style, *chosen;
        int direction;
        const char *played;
        int playedDirection;
    } cases[] = {
        {nullptr, "Cube", 3, "Cube", 3},
        {nullptr, "Default", 3, "Dissolve", 0},
        {"Classic", "Default", 1, "Dissolve", 0},
        {"KenBurns", "Push", 1, "Push", 1},
        {"KenBurns", "None", 0, "None", 0},
        {"Scrapbook", "Cube", 3, "Page Flip", 0},
        {"Shatter", "Default", 2, "Mosaic Flip Large", 0},
        {"SlidingPanels", "None", 1, "Push", 0},
        {"Snapshots", "Dissolve", 3, "Flip", 0},
    };
    size_t count = 0;
    const TransitionEntry *builtIn = TXBuiltInTransitions(&count);
    for (const auto &c : cases) {
        Ref<KRSlideshowSettings> settings = KRSlideshowSettings::defaultSettings();
        settings->setTransitionIdentifier(NSString::stringWithUTF8String(c.chosen));
        settings->setTransitionDirection(c.direction);
        const auto played =
            KRXylaraPlayer::playedTransition(c.style ? NSString::stringWithUTF8String(c.style) : nullptr, *settings);
        const std::string label = std::string(c.style ? c.style : "(none)") + " " + c.chosen;
        ASSERT_TRUE(played.identifier) << label;
        EXPECT_EQ(played.identifier->UTF8String(), c.played) << label;
        EXPECT_EQ(played.direction, c.playedDirection) << label;
        // A style's own transition is one the engine has.
        bool known = std::string(c.played) == "None";
        for (size_t i = 0; i < count; ++i) known = known || std::string(builtIn[i].identifier) == c.played;
        EXPECT_TRUE(known) << c.played;
    }
}

TEST_F(KRXylaraPlayerTest, ASlidingPanelsShowPushesItsSlidesWhateverTransitionTheAlbumNames)
{
    InstallDissolve(mSession.home);
    InstallTransition(mSession.home, "PushTransition", "Push");
    mAlbum->setAttribute("XylaraStyle"_ns, "SlidingPanels"_ns);
    mAlbum->setAttribute("XylaraTransitionID"_ns, "None"_ns);
    mAlbum->setAttribute("XylaraTransitionDuration"_ns, NSNumber::numberWithDouble(1.0));
    present();
    runFor(3.5);  // the slide's 3 seconds, then half of the push
    // SlidingPanels on 64 x 48 frames the photo as 56 x 42 at (4, 3). Half
    // way to the left the first slide's x 48 is at 16 and the second's x 16
    // at 48: red on the left, green on the right (a cut: green only).
    CGImageRef image = mScreen->copyScreenImage();
    auto at = [&image](size_t x, size_t y) {
        uint8_t argb[4] = {0, 0, 0, 0};
        KRImageGetPixelARGB(image, x, y, argb);
        return std::array<int, 3>{argb[1], argb[2], argb[3]};
    };
    EXPECT_TRUE(near(at(16, 24), kRed));
    EXPECT_TRUE(near(at(48, 24), kGreen));
    CGImageRelease(image);
    runFor(0.6);
    EXPECT_EQ(player().currentSlideIndex(), 1);
}

TEST_F(KRXylaraPlayerTest, AKenBurnsShowPansAndZoomsEachSlideOverItsTimeAndAPauseHoldsIt)
{
    // Photos of a red left and a green right half; slides cut after 3 s.
    KRPhotoListRemoveAll(mPhotos);
    addPhoto(kRed, kGreen);
    addPhoto(kRed, kGreen);
    mAlbum->setAttribute("XylaraStyle"_ns, "KenBurns"_ns);
    present();
    // The first move pans to the left by a tenth of the width over the 3 s
    // (zoom 1 to 1.4): the halves' border, at the screen's centre x 32, is
    // at 32 - 6.4 * t / 3, so at 28.8 after 1.5 s and 25.8 after 2.9 s
    // (give or take a pixel of the photo's place in its frame): probed two
    // pixels off it either side.
    CGImageRef image = nullptr;
    auto at = [&image](size_t x) {
        uint8_t argb[4] = {0, 0, 0, 0};
        KRImageGetPixelARGB(image, x, kH / 2, argb);
        return std::array<int, 3>{argb[1], argb[2], argb[3]};
    };
    const struct {
        double after;
        size_t red, green;
    } frames[] = {{0, 29, 34}, {1.5, 26, 31}, {1.4, 23, 28}};
    for (const auto &f : frames) {
        runFor(f.after);
        image = mScreen->copyScreenImage();
        EXPECT_TRUE(near(at(f.red), kRed)) << f.after << " s on, x " << f.red;
        EXPECT_TRUE(near(at(f.green), kGreen)) << f.after << " s on, x " << f.green;
        CGImageRelease(image);
    }
    EXPECT_EQ(player().currentSlideIndex(), 0);
    // The second slide's move starts zoomed 1.4 and a tenth to the right:
    // the border near 32 + 6.4 - 0.2, coming back to the centre.
    runFor(0.2);
    ASSERT_EQ(player().currentSlideIndex(), 1);
    image = mScreen->copyScreenImage();
    EXPECT_TRUE(near(at(35), kRed));
    EXPECT_TRUE(near(at(40), kGreen));
    CGImageRelease(image);
    // Paused, the slide stands where it is.
    press(" ", KRKeyCodeSpace);
    runFor(2.0);
    image = mScreen->copyScreenImage();
    EXPECT_TRUE(near(at(35), kRed)) << "a paused slide does not move";
    CGImageRelease(image);
}

// The player on a 640 x 480 screen, where a caption's text fits its strip.
class KRXylaraPlayerCaptionTest : public KRXylaraPlayerTest {
protected:
    KRXylaraPlayerCaptionTest() { mScreenSize = NSMakeSize(640, 480); }
};

TEST_F(KRXylaraPlayerCaptionTest, CaptionsOnShowEachPhotosTextsInAStripAtTheFootInTheStylesThatShowThem)
{
    mOwned[0]->setCaption("Harbour"_ns, false, true);
    // Classic's strip is a fifth of the height: 96 of 480 rows at the foot,
    // the caption's white text on black in its text rectangle (6 px in,
    // 53 px high from the strip's foot).
    auto look = [this](size_t x, size_t y) {
        CGImageRef image = mScreen->copyScreenImage();
        uint8_t argb[4] = {0, 0, 0, 0};
        KRImageGetPixelARGB(image, x, y, argb);
        CGImageRelease(image);
        return std::array<int, 3>{argb[1], argb[2], argb[3]};
    };
    auto whiteInStrip = [this]() {
        CGImageRef image = mScreen->copyScreenImage();
        int white = 0;
        for (size_t y = 384; y < 480; ++y)
            for (size_t x = 0; x < 640; ++x) {
                uint8_t argb[4] = {0, 0, 0, 0};
                KRImageGetPixelARGB(image, x, y, argb);
                if (argb[1] > 200 && argb[2] > 200 && argb[3] > 200) ++white;
            }
        CGImageRelease(image);
        return white;
    };
    const struct {
        const char *style;
        bool captions;
        int type;
        bool strip;
    } cases[] = {
        {nullptr, true, 0, true},     {"Classic", true, 0, true},  {"KenBurns", true, 0, true},
        {"Classic", false, 0, false}, {"Classic", true, 1, false}, {"Scrapbook", true, 0, false},
    };
    for (const auto &c : cases) {
        mAlbum = makeRef<Album>();
        if (c.style) mAlbum->setAttribute("XylaraStyle"_ns, NSString::stringWithUTF8String(c.style));
        mAlbum->setAttribute("XylaraShowCaptions"_ns, NSNumber::numberWithBool(c.captions));
        mAlbum->setAttribute("XylaraCaptionType"_ns, NSNumber::numberWithInt(c.type));
        present();
        const std::string label = std::string(c.style ? c.style : "(none)") + (c.captions ? " on " : " off ") +
                                  std::to_string(c.type);
        EXPECT_TRUE(near(look(320, 200), kRed)) << label << ": the photo above the strip";
        if (c.strip) {
            EXPECT_TRUE(near(look(630, 470), {0, 0, 0})) << label << ": the strip's black";
            EXPECT_TRUE(near(look(630, 386), {0, 0, 0})) << label << ": the strip's black at its top";
            EXPECT_GT(whiteInStrip(), 50) << label << ": the title's white";
        } else {
            EXPECT_FALSE(near(look(630, 470), {0, 0, 0})) << label << ": no strip";
            // (Scrapbook's white mat lies in those rows.)
            if (!c.style || std::string(c.style) != "Scrapbook") {
                EXPECT_EQ(whiteInStrip(), 0) << label << ": no text";
            }
        }
        player().close();
    }
}

// A 2 s song (440 Hz, 48 kHz mono, python's wave module) as the album's music.
std::string WriteSong(const std::string &folder)
{
    const std::string path = folder + "/song.wav";
    const std::string script =
        "import math, struct, sys, wave\n"
        "s = [int(round(12000 * math.sin(2 * math.pi * 440 * n / 48000))) for n in range(96000)]\n"
        "w = wave.open(sys.argv[1], 'wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)\n"
        "w.writeframes(struct.pack('<%dh' % len(s), *s)); w.close()\n";
    std::ofstream(path + ".py") << script;
    EXPECT_EQ(std::system(("python3 '" + path + ".py' '" + path + "'").c_str()), 0);
    return path;
}

class KRXylaraPlayerSongTest : public KRXylaraPlayerTest {
protected:
    void SetUp() override
    {
        KRXylaraPlayerTest::SetUp();
        mDisk = mSession.home + "/device.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", mDisk.c_str(), 1);
        mAlbum->setAttribute("XylaraPlaysMusicAttr"_ns, NSNumber::numberWithBool(true));
        mAlbum->setAttribute("XylaraSongPathsAttr"_ns,
                             NSArray::arrayWithObject(NSString::stringWithUTF8String(WriteSong(mSession.home).c_str())));
    }
    void TearDown() override
    {
        KRXylaraPlayerTest::TearDown();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // Real time passes (the device's pace), the run loop's clock faster, until the slide shown is `index`
    // or the deadline has passed; answers the seconds waited.
    double waitForSlide(long index, double seconds)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + std::chrono::duration<double>(seconds);
        while (player().currentSlideIndex() != index && std::chrono::steady_clock::now() < deadline) {
            mClock.clock().advance(0.05);  // the player's timer turns on the run loop's clock
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, mClock.now());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::string mDisk;
};

TEST_F(KRXylaraPlayerSongTest, TheShowFollowsTheSongsSamplesAcrossItsLoops)
{
    present();
    const auto presented = std::chrono::steady_clock::now();
    ASSERT_TRUE(player().song());
    EXPECT_EQ(player().song()->deviceChannels(), 1) << "48 kHz 16-bit mono on the disk device";
    runFor(10.0);  // the run loop's clock runs ahead; the song's does not
    EXPECT_EQ(player().currentSlideIndex(), 0);
    waitForSlide(1, 8.0);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - presented).count();
    ASSERT_EQ(player().currentSlideIndex(), 1);
    EXPECT_GE(waited, 2.9) << "three seconds of the song";
    // The disk device keeps its pace by sleeping between buffers: on a busy
    // machine it falls behind the wall clock, never ahead of it.
    EXPECT_LT(waited, 6.0);
    // The 2 s song started again a second before the slide changed.
    EXPECT_NEAR(player().song()->currentTime(), 1.0, 0.15);

    press(" ", KRKeyCodeSpace);
    EXPECT_FALSE(player().song()->isPlaying());
    press(" ", KRKeyCodeSpace);
    EXPECT_TRUE(player().song()->isPlaying());
    Ref<NSSound> song = player().song();
    player().close();
    EXPECT_FALSE(player().song());
    EXPECT_FALSE(song->isPlaying());
    EXPECT_GT(std::filesystem::file_size(mDisk), size_t(3 * 48000 * 2)) << "the song reached the device";
}

TEST_F(KRXylaraPlayerSongTest, WithoutADeviceTheSongPlaysSilentlyOnTheRunLoopsClock)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    present();
    ASSERT_TRUE(player().song());
    EXPECT_EQ(player().song()->deviceChannels(), 0);
    runFor(2.9);
    EXPECT_EQ(player().currentSlideIndex(), 0);
    runFor(0.2);
    EXPECT_EQ(player().currentSlideIndex(), 1);
    EXPECT_NEAR(player().song()->currentTime(), 1.1, 0.05);
}

}  // namespace
