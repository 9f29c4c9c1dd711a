// The walk's slideshow step: the library window's slideshow of an album
// whose slideshow settings keep a themed style and play a song, on the real
// display (SDL2 under a virtual X server) with SDL's disk audio driver
// writing what the program plays into a file. The song is a tone ffmpeg
// makes; ffmpeg decodes it again to the device's format and python compares
// the two by their samples; the style's background is read from the screen
// (import) against its art as ImageMagick reads it. Escape, typed through
// the X server by xdotool, ends the show and gives the library window its
// grid back.
#include "tests/app/display/LibraryOnDisplay.h"
#include "tests/app/display/ProjectsWalk.h"
#include "tests/app/display/WalkLibrary.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "SlideShow/KRXylaraPlayer.h"
#include "app/MainMenu.h"
#include "platform/AppKit/NSOutlineView.h"
#include "platform/TambaSlideshow/XMDocument.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

using display_test::runUntil;
using walk::xdo;
using display_test::settle;

// Compares the device's output (raw signed 16-bit stereo at 48 kHz) with
// the song decoded the same way: prints the seconds of sound written after
// the leading silence, and the normalised correlation of the first second
// of that sound with the song's first second at the best offset of up to
// 50 ms.
constexpr const char *kCompare = R"(import struct, sys
def samples(path):
    data = open(path, 'rb').read()
    data = data[:len(data) // 4 * 4]
    return struct.unpack('<%dh' % (len(data) // 2), data)[0::2]
played, song = samples(sys.argv[1]), samples(sys.argv[2])
start = next((i for i, v in enumerate(played) if abs(v) > 64), len(played))
played = played[start:]
n = 48000
if len(played) < n + 2400 or len(song) < n:
    print('%.2f 0' % (len(played) / 48000.0)); sys.exit()
a = song[:n]
def corr(lag):
    b = played[lag:lag + n]
    num = sum(x * y for x, y in zip(a, b))
    den = (sum(x * x for x in a) * sum(y * y for y in b)) ** 0.5
    return num / den if den else 0
print('%.2f %.3f' % (len(played) / 48000.0, max(corr(l) for l in range(0, 2400, 8))))
)";

class ProjectsWalkSlideshowTest : public display_test::LibraryOnDisplayTest {
protected:
    ProjectsWalkSlideshowTest() : LibraryOnDisplayTest({"xdotool", "import", "python3", "ffmpeg"}) {}

    void TearDown() override
    {
        LibraryOnDisplayTest::TearDown();
        if (!mShared.empty()) {
            std::error_code ec;
            fs::remove_all(mShared, ec);
            ::unsetenv("KR_WALK_SLIDESHOW_FOLDER");
        }
    }

    // A folder of the test's that its child process finds in the
    // environment: the song, the device's output and the library live there.
    std::string sharedFolder()
    {
        if (const char *given = std::getenv("KR_WALK_SLIDESHOW_FOLDER"))
            return given;
        char pattern[] = "/tmp/kr-walk-slideshow-XXXXXX";
        EXPECT_NE(::mkdtemp(pattern), nullptr);
        mShared = pattern;
        ::setenv("KR_WALK_SLIDESHOW_FOLDER", pattern, 1);
        return mShared;
    }
    std::string mShared;

    // A 12-second song of a 523 Hz tone rising to 880 Hz (a chirp: no two
    // stretches alike), made by ffmpeg.
    static void makeSong(const std::string &path)
    {
        const std::string made = walk::output(
            "ffmpeg -v error -y -f lavfi -i 'aevalsrc=0.5*sin(2*PI*(523*t+15*t*t)):s=44100:d=12' -ac 2 " +
            walk::shellQuoted(path) + " 2>&1");
        ASSERT_TRUE(fs::exists(path)) << made;
    }

    // The song as the device plays it: raw signed 16-bit stereo at 48 kHz.
    static void decodeSong(const std::string &song, const std::string &raw)
    {
        const std::string made = walk::output("ffmpeg -v error -y -i " + walk::shellQuoted(song) +
                                              " -f s16le -ac 2 -ar 48000 " + walk::shellQuoted(raw) + " 2>&1");
        ASSERT_TRUE(fs::exists(raw)) << made;
    }
};

// Step 8 (slideshow), what the window plays today: the album "Holiday"
// chosen by a click on its row, its slideshow settings playing a song (the
// slideshow engine's attributes the settings are kept in: music on, the
// song's path, captions on, the style "Snapshots") and the window's Play: the player's full-screen show
// plays the song, which SDL's disk driver writes as the song's samples
// (correlation above 0.9 with ffmpeg's own decoding) for as long as the show
// ran; Escape ends the show and its song (the device writes nothing more)
// and the library window shows the album's grid.
TEST_F(ProjectsWalkSlideshowTest, Step8_TheWindowsSlideshowPlaysInTheAlbumsStyleWithItsSongAndEscapeReturns)
{
    const std::string folder = sharedFolder();
    const std::string root = folder + "/Walk Library";
    const std::string song = folder + "/Song.wav";
    const std::string played = folder + "/played.raw";
    ASSERT_NO_FATAL_FAILURE(makeSong(song));
    app_test::expectInChildProcess([&] {
        ChildEnd closed{this, nullptr};
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(walk::makeUpgradedLibrary(root));
        ArchiveController *c = openOnDisplay(root);
        ASSERT_NE(c, nullptr);
        KRInstallMainMenu();
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        mDocument->window()->display();
        settle(0.5);
        Album *holiday = mgr->find("Holiday"_ns);
        ASSERT_NE(holiday, nullptr);
        NSOutlineView *list = c->albumView();
        const NSInteger row = list->rowForItem(id(holiday));
        ASSERT_GE(row, 0);
        list->scrollRowToVisible(row);
        const NSRect r = list->convertRectToView(list->rectOfRow(row), nullptr);
        const NSPoint p = display_test::xPointOf(list->window(), NSMakePoint(NSMidX(r), NSMidY(r)));
        ASSERT_TRUE(xdo("mousemove " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) + " sleep 0.2 click 1",
                        [&] { return c->currentAlbum() == holiday; }));
        holiday->setAttribute("XylaraPlaysMusicAttr"_ns, NSNumber::numberWithBool(true));
        holiday->setAttribute("XylaraSongPathsAttr"_ns, NSArray::arrayWithObject(NSSTR(song)));
        holiday->setAttribute("XylaraShowCaptions"_ns, NSNumber::numberWithBool(true));
        holiday->setAttribute("XylaraStyle"_ns, "Snapshots"_ns);

        KRXylaraPlayer &player = KRXylaraPlayer::shared();
        c->showSlides(nullptr, 0, 0);  // the window's Play
        ASSERT_TRUE(player.isPlaying());
        settle(3.0);
        const walk::Screenshot shown("projects-slideshow-playing");
        ASSERT_TRUE(shown.valid());
        // The style's wooden background fills the screen around the framed
        // photo: the screen's top-left corner (inside the style's margin of a
        // tenth) has the background art's mean colour as ImageMagick reads it.
        const int w = shown.width() / 20, h = shown.height() / 20;
        long sum[3] = {0, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int i = 0; i < 3; ++i)
                    sum[i] += long(shown.at(x, y) >> (16 - 8 * i) & 0xff);
        int art[3] = {-1, -1, -1};
        const std::string mean = walk::output("convert " + walk::shellQuoted(XMStyleManager::stylesFolder() + "/Snapshots/Background.png") +
                                              " -resize '1x1!' -depth 8 -format '%[fx:int(255*r+.5)] %[fx:int(255*g+.5)] %[fx:int(255*b+.5)]' info:");
        ASSERT_EQ(std::sscanf(mean.c_str(), "%d %d %d", &art[0], &art[1], &art[2]), 3) << mean;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(double(sum[i]) / (w * h), art[i], 16) << "channel " << i << " of the corner (" << shown.path() << ")";
        EXPECT_TRUE(player.window() && player.window()->isKeyWindow()) << "the show's window takes the keys";
        ASSERT_TRUE(xdo("key Escape", [&] { return !player.isPlaying(); })) << "Escape ends the show";
        std::error_code ec;
        const auto written = fs::file_size(played, ec);
        settle(1.0);
        EXPECT_EQ(fs::file_size(played, ec), written) << "the song stops with the show";
        EXPECT_TRUE(mDocument->window()->isKeyWindow()) << "back to the library window";
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->organizeView())) << "the album's grid";
        EXPECT_EQ(c->currentAlbum(), holiday);
        walk::Screenshot("projects-slideshow-ended");
    });
    const std::string decoded = folder + "/song.raw";
    ASSERT_NO_FATAL_FAILURE(decodeSong(song, decoded));
    ASSERT_TRUE(fs::exists(played)) << "SDL's disk driver wrote the program's sound";
    double seconds = 0, correlation = 0;
    const std::string compared = walk::python(kCompare, {played, decoded});
    ASSERT_EQ(std::sscanf(compared.c_str(), "%lf %lf", &seconds, &correlation), 2) << compared;
    EXPECT_GT(correlation, 0.9) << "the device played the song: " << compared;
    EXPECT_GT(seconds, 2.0) << "the song played while the show ran: " << compared;
    EXPECT_LT(seconds, 12.0) << "Escape stopped the song before its end: " << compared;
}

// Step 8 (slideshow), what is still to walk: the slideshow's style,
// captions and music chosen in the library window's own slideshow settings
// (the main area's slideshow editor) before it plays. Disabled: the window
// has no slideshow editor installed to choose them in.
TEST_F(ProjectsWalkSlideshowTest, DISABLED_Step8_AThemedSlideshowWithMusicPlaysAndEscapeReturns)
{
    const std::string root = sharedFolder() + "/Walk Library";
    app_test::expectInChildProcess([&] {
        ChildEnd closed{this, nullptr};
        ASSERT_NO_FATAL_FAILURE(walk::makeUpgradedLibrary(root));
        ArchiveController *c = openOnDisplay(root);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->slideshowController(), nullptr) << "the window's slideshow settings";
    });
}

}  // namespace
