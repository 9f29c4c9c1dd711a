// The walk's slideshow step: the library window's slideshow of an album
// whose slideshow settings keep a themed style and play a song, and of a
// themed slideshow made in the window's new-album sheet, on the real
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
#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "SlideShow/KRSlideshowSettings.h"
#include "SlideShow/KRXylaraPlayer.h"
#include "app/MainMenu.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSOutlineView.h"
#include "platform/AppKit/NSToolbar.h"
#include "platform/Foundation/NSUserDefaults.h"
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

class ProjectsWalkSlideshowTest : public walk::SharedFolderWalkTest {
protected:
    // The song, the device's output and the library live in the shared folder.
    ProjectsWalkSlideshowTest()
        : SharedFolderWalkTest({"xdotool", "import", "python3", "ffmpeg"}, "KR_WALK_SLIDESHOW_FOLDER",
                               "kr-walk-slideshow")
    {
    }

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

    // What SDL's disk driver wrote is the song (correlation above 0.9 with
    // ffmpeg's own decoding), played for longer than two seconds and
    // stopped before its end.
    static void expectSongPlayed(const std::string &folder, const std::string &song, const std::string &played)
    {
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

    // The style's background fills the screen around the framed photo: the
    // screen's top-left corner (inside the style's margin of a tenth) has the
    // mean colour of the style's background art as ImageMagick reads it.
    static void expectStyleBackground(const walk::Screenshot &shown, const std::string &style)
    {
        ASSERT_TRUE(shown.valid());
        const int w = shown.width() / 20, h = shown.height() / 20;
        long sum[3] = {0, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int i = 0; i < 3; ++i)
                    sum[i] += long(shown.at(x, y) >> (16 - 8 * i) & 0xff);
        int art[3] = {-1, -1, -1};
        const std::string mean = walk::output("convert " + walk::shellQuoted(XMStyleManager::stylesFolder() + "/" + style + "/Background.png") +
                                              " -resize '1x1!' -depth 8 -format '%[fx:int(255*r+.5)] %[fx:int(255*g+.5)] %[fx:int(255*b+.5)]' info:");
        ASSERT_EQ(std::sscanf(mean.c_str(), "%d %d %d", &art[0], &art[1], &art[2]), 3) << mean;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(double(sum[i]) / (w * h), art[i], 16) << "channel " << i << " of the corner (" << shown.path() << ")";
    }

    // The show's window takes the keys; Escape, typed through the X server,
    // ends the show and its song (the device writes nothing more), and the
    // library window is key again with the album's grid.
    void expectEscapeReturnsToTheGrid(ArchiveController *c, Album *album, const std::string &played)
    {
        KRXylaraPlayer &player = KRXylaraPlayer::shared();
        EXPECT_TRUE(player.window() && player.window()->isKeyWindow()) << "the show's window takes the keys";
        ASSERT_TRUE(xdo("key Escape", [&] { return !player.isPlaying(); })) << "Escape ends the show";
        std::error_code ec;
        const auto written = fs::file_size(played, ec);
        settle(1.0);
        EXPECT_EQ(fs::file_size(played, ec), written) << "the song stops with the show";
        EXPECT_TRUE(mDocument->window()->isKeyWindow()) << "back to the library window";
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->organizeView())) << "the album's grid";
        EXPECT_EQ(c->currentAlbum(), album);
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
        ASSERT_TRUE(walk::clickAlbumRow(c, holiday, [&] { return c->currentAlbum() == holiday; }));
        holiday->setAttribute("XylaraPlaysMusicAttr"_ns, NSNumber::numberWithBool(true));
        holiday->setAttribute("XylaraSongPathsAttr"_ns, NSArray::arrayWithObject(NSSTR(song)));
        holiday->setAttribute("XylaraShowCaptions"_ns, NSNumber::numberWithBool(true));
        holiday->setAttribute("XylaraStyle"_ns, "Snapshots"_ns);

        KRXylaraPlayer &player = KRXylaraPlayer::shared();
        c->showSlides(nullptr, 0, 0);  // the window's Play
        ASSERT_TRUE(player.isPlaying());
        settle(3.0);
        const walk::Screenshot shown("projects-slideshow-playing");
        ASSERT_NO_FATAL_FAILURE(expectStyleBackground(shown, "Snapshots"));
        ASSERT_NO_FATAL_FAILURE(expectEscapeReturnsToTheGrid(c, holiday, played));
        walk::Screenshot("projects-slideshow-ended");
    });
    ASSERT_NO_FATAL_FAILURE(expectSongPlayed(folder, song, played));
}

// Step 8 (slideshow), the themed slideshow made in the window: the
// new-album sheet (the bottom bar's button) on the chosen album "Holiday",
// its Slideshow kind and OK make the saved slideshow "Holiday Slideshow",
// whose new themed document writes the show's style, captions and music
// into the album; Return keeps its name, which comes up for editing in the
// source list. The window offers no control of its own for the three
// (its slideshow mode has no editor), so they are the user's slideshow
// defaults, the values a new show's attributes fall back to: the style
// "Snapshots", captions on, music on with the song's path. The slideshow's
// row chosen and the window's Play (the command the slideshow remote and
// scripts reach; the grid's Slideshow item sends playXylaraAction:, which
// does nothing here): the show in that style with its captions on and its
// song, which SDL's disk driver writes; Escape returns to the slideshow's
// grid. After the library closed, its stored slideshow holds the document.
TEST_F(ProjectsWalkSlideshowTest, Step8_AThemedSlideshowWithMusicPlaysAndEscapeReturns)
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
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject("Snapshots"_ns, "XylaraStyle"_ns);
        defaults->setBool(true, "XylaraShowCaptions"_ns);
        defaults->setBool(true, "XylaraPlaysMusicAttr"_ns);
        defaults->setObject(NSArray::arrayWithObject(NSSTR(song)), "XylaraSongPathsAttr"_ns);
        ArchiveController *c = openOnHoliday(root);
        ASSERT_NE(c, nullptr);
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        NSWindow *window = mDocument->window();
        Album *holiday = c->currentAlbum();

        // The new-album sheet's Slideshow kind, then OK (Return).
        ASSERT_TRUE(walk::newAlbumSheetOfKind(window, "Slideshow"));
        settle(0.8);
        walk::Screenshot("projects-slideshow-sheet");
        auto made = [&] { return dynamic_cast<SlideshowAlbum *>(mgr->find("Holiday Slideshow"_ns)); };
        ASSERT_TRUE(xdo("key Return", [&] { return made() && !window->attachedSheet(); }))
            << "OK makes the slideshow of the album's photos";
        SlideshowAlbum *slideshow = made();
        {
            KRPhotoList *shows = slideshow->visiblePhotos(), *album = holiday->visiblePhotos();
            EXPECT_EQ(KRPhotoListCount(shows), KRPhotoListCount(album)) << "the album's photos";
            KRPhotoListDelete(shows);
            KRPhotoListDelete(album);
        }
        // The new show's document wrote its settings into the album.
        auto style = kr_cast<NSString>(slideshow->attribute("XylaraStyle"_ns));
        EXPECT_TRUE(style && style->isEqualToString("Snapshots"_ns));
        auto captions = kr_cast<NSNumber>(slideshow->attribute("XylaraShowCaptions"_ns));
        EXPECT_TRUE(captions && captions->boolValue());
        auto songs = kr_cast<NSArray>(slideshow->attribute("XylaraSongPathsAttr"_ns));
        ASSERT_TRUE(songs && songs->count() == 1);
        EXPECT_EQ(std::string(kr_cast<NSString>(songs->objectAtIndex(0))->UTF8String()), song);
        // Its name comes up for editing in the source list, as a new
        // album's does; Return keeps it and ends the editing.
        NSOutlineView *list = c->albumView();
        ASSERT_TRUE(runUntil([&] { return list->editedRow() >= 0; }, 5)) << "the new slideshow's name is edited";
        settle(0.3);
        ASSERT_TRUE(xdo("key Return", [&] { return list->editedRow() < 0; })) << "Return ends the editing";
        EXPECT_EQ(mgr->find("Holiday Slideshow"_ns), static_cast<Album *>(slideshow));
        ASSERT_TRUE(walk::clickAlbumRow(c, slideshow, [&] { return c->currentAlbum() == slideshow; }));
        settle(0.5);

        KRXylaraPlayer &player = KRXylaraPlayer::shared();
        c->showSlides(nullptr, 0, 0);  // the window's Play
        ASSERT_TRUE(player.isPlaying());
        ASSERT_NE(player.settings(), nullptr);
        EXPECT_TRUE(player.settings()->useTitles()) << "the show has its captions on";
        settle(3.0);
        const walk::Screenshot shown("projects-themed-slideshow-playing");
        ASSERT_NO_FATAL_FAILURE(expectStyleBackground(shown, "Snapshots"));
        ASSERT_NO_FATAL_FAILURE(expectEscapeReturnsToTheGrid(c, slideshow, played));
        walk::Screenshot("projects-themed-slideshow-ended");
    });
    ASSERT_NO_FATAL_FAILURE(expectSongPlayed(folder, song, played));
    // The library closed as on quit: the slideshow's stored dictionary holds
    // its themed document, whose photos carry their dates ("NS.time").
    EXPECT_EQ(walk::mainQuery(root, "SELECT instr(o.slideshowData, CAST('xylara-document' AS BLOB)) > 0, "
                                    "instr(o.slideshowData, CAST('NS.time' AS BLOB)) > 0 "
                                    "FROM aux.SqSlideshowAlbumOffline o JOIN SqAlbum a ON a.primaryKey = o.primaryKey "
                                    "WHERE a.name = 'Holiday Slideshow'"),
              "1|1\n");
}

}  // namespace
