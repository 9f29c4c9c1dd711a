// A themed slideshow of the twenty-photo album made in the library window as
// a person makes one: the album chosen, its photos selected, the window's
// new themed slideshow command answered in the slideshow theme sheet with
// the shipped theme it offers. The new album after the album's name holds a
// project on the Dissolve theme with one slide a photo, in album order, on
// the slide design of 792 x 612 points (the large photos are wide, the small
// ones square, so none takes the upright design): no photo left out, no
// slide without its photo; the window's player shows the first slide.
#include "TwentyPhotoWindow.h"

#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Graphics/CoreGraphics.h"
#include "SlideShow/KRXylaraPlayer.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace app_test;

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

using ShippedSlideshowProjectTest = TwentyPhotoWindowTest;

// Played in the window's player on the 1024 x 768 screen, the first slide
// is the page fitted to the screen's height: 768 / 612 = 1.255 points a
// pixel, 792 x 1.255 = 993 pixels wide from x = (1024 - 993) / 2 = 15.5;
// the middle of the screen lies in its hole and shows the first photo (37,
// 90, 200), the page's margin of 36 points (45 pixels) the theme's dark
// background. The screen is left as a PNG in the build's
// "shipped-theme-pages" for a person to look at.
TEST_F(ShippedSlideshowProjectTest, TheSheetsThemeMakesASlideOfEachOfTwentyPhotos)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeTwentyPhotoWindowLibrary("Slideshows"));
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openOnTwenty());
        ASSERT_NO_FATAL_FAILURE(selectAllOfTwenty());
        ArchiveController *c = controller();

        c->makeNewThemedSlideshow(nullptr);
        KRVirtualScreen::drain();
        KRBookController *editor = nullptr;
        ASSERT_NO_FATAL_FAILURE(editorWithSheetUp(&KRBookController::slideshowThemePanel, "slideshow", &editor));
        ASSERT_EQ(editor->numberOfRowsInTableView(editor->slideshowThemeTable()), 1);
        editor->handleSlideshowThemeSelection(nullptr);
        KRVirtualScreen::drain();

        BookAlbum *made = nullptr;
        ASSERT_NO_FATAL_FAILURE(madeAlbum("Twenty Slideshow", KRBookController::kSlideshowProduct, &made));
        auto *project = dynamic_cast<KRBook *>(made->bookIfLoaded());
        ASSERT_NO_FATAL_FAILURE(expectProjectOnTheme(project, "Dissolve-Slideshow"));
        EXPECT_EQ(editor->book(), project) << "the editor shows the new slideshow";
        EXPECT_TRUE(project->isSlideshowProduct());
        EXPECT_EQ(project->bookSize().width, 792);
        EXPECT_EQ(project->bookSize().height, 612);
        std::vector<std::string> slides, expected;
        for (const auto &page : project->pages()) {
            std::string slide = text(page->pageDesign());
            for (KRPageElement *hole : page->orderedHoleElements()) {
                KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo());
                slide += " " + (photo ? std::to_string(photo->key()) : std::string("empty"));
            }
            slides.push_back(slide);
        }
        for (Key k = 1; k <= 20; ++k) expected.push_back("Slide " + std::to_string(k));
        EXPECT_EQ(slides, expected);

        editor->setCurrentPage(project->pageAtIndex(0), true, false);
        c->showSlides(nullptr, 0, 0);
        KRXylaraPlayer &player = KRXylaraPlayer::shared();
        ASSERT_TRUE(player.isPlaying());
        EXPECT_EQ(player.slideCount(), 20);
        EXPECT_EQ(player.currentSlideIndex(), 0);
        CGImageRef screen = mScreen->copyScreenImage();
        ASSERT_NE(screen, nullptr);
        uint8_t photo[4] = {}, margin[4] = {};
        KRImageGetPixelARGB(screen, 512, 384, photo);
        KRImageGetPixelARGB(screen, 15 + 20, 384, margin);
        const std::string pages = KR_BINARY_DIR "/shipped-theme-pages";
        std::filesystem::create_directories(pages);
        EXPECT_TRUE(KRImageWritePNGFile(screen, (pages + "/Dissolve-Slideshow-slide1.png").c_str()));
        CGImageRelease(screen);
        EXPECT_NEAR(photo[1], 37, 8);
        EXPECT_NEAR(photo[2], 90, 8);
        EXPECT_NEAR(photo[3], 200, 8);
        EXPECT_LT(margin[1] + margin[2] + margin[3], 3 * 48) << "the dark background";
        EXPECT_GT(margin[1] + margin[2] + margin[3], 0) << "the page, not the black screen beside it";
        mScreen->key("\x1b", KRKeyCodeEscape);
        KRVirtualScreen::drain();
        EXPECT_FALSE(player.isPlaying());
    });
}

}  // namespace
