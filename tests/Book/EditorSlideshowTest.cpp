// The project as a slideshow: the slides handed to the window's player (from
// the current page's slide), the sizes of slides on a screen (a square
// project on 1920 x 1200 gets 1200 x 1200, a 2:1 project 1920 x 960), the
// slide titles, the rendering into a bitmap with a clear pixel around the
// page, and the page numbers put back after the slides are prepared.
#include "Album/Album.h"
#include "Book/Editor/BookHosts.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Project/KRImageElement.h"
#include "platform/Foundation/NSException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

struct FakeSlideshows : BookSlideshows {
    bool playSlides(BookSlideDelegate *d, Album *a, NSInteger count, NSInteger from, bool force) override {
        delegate = d, album = a, slideCount = count, fromIndex = from, forced = force;
        return true;
    }
    id slideshowForExport(BookSlideDelegate *d, Album *a, NSInteger count, NSSize size) override {
        delegate = d, album = a, slideCount = count, imageSize = size;
        return nullptr;
    }
    BookSlideDelegate *delegate = nullptr;
    Album *album = nullptr;
    NSInteger slideCount = -1, fromIndex = -1;
    bool forced = true;
    NSSize imageSize{0, 0};
};

class EditorSlideshow : public ::testing::Test {
protected:
    void SetUp() override {
        BookSlideshows::setShared(&slideshows);
        editor = makeRef<KRBookController>();
        owner = makeRef<BookAlbum>();
        project = KRBook::initWithAlbum(owner.get(), nullptr);
        project->removeAllPages();
        project->setProductTypeCode(7);
        project->setBookSize(NSMakeSize(400, 300));
        for (int i = 0; i < 5; ++i) project->addPage(KRPage::initWithBook(project.get(), {}));
        owner->setBook(project.get());
        editor->setBook(project.get());
    }
    void TearDown() override {
        editor = nullptr;
        project = nullptr;
        owner->prepareForRelease();
        owner = nullptr;
        BookSlideshows::setShared(nullptr);
    }
    FakeSlideshows slideshows;
    Ref<KRBookController> editor;
    Ref<BookAlbum> owner;
    Ref<KRBook> project;
};

}  // namespace

TEST_F(EditorSlideshow, ThePlayerStartsAtTheCurrentPagesSlide) {
    project->setPrintsPageNumbers(true);
    editor->setCurrentPage(project->pageAtIndex(2), true, false);
    // As the library window sends it: by name, the mode and the screen's index as numbers.
    const SEL play("playBookSlideshowZentascript:displayIndex:");
    ASSERT_TRUE(editor->respondsToSelector(play));
    editor->performSelector(play, NSNumber::numberWithInt(0), NSNumber::numberWithInt(-1));
    EXPECT_EQ(slideshows.delegate, static_cast<BookSlideDelegate *>(editor.get()));
    EXPECT_EQ(slideshows.album, static_cast<Album *>(owner.get()));
    EXPECT_EQ(slideshows.slideCount, 5);
    EXPECT_EQ(slideshows.fromIndex, 2) << "the third user page";
    EXPECT_FALSE(slideshows.forced);
    EXPECT_EQ(editor->slideshowPages().size(), 5u);
    EXPECT_TRUE(project->printsPageNumbers()) << "switched on again";
    EXPECT_TRUE(editor->doNotKillThumbsDoingSlideshow());
    // The editor's view leaving for the slideshow keeps the strip once.
    editor->viewWasRemoved();
    EXPECT_FALSE(editor->doNotKillThumbsDoingSlideshow());
}

TEST_F(EditorSlideshow, AMovieExportTakesSlidesOf1920By1200) {
    editor->slideshowForExport();
    EXPECT_EQ(slideshows.delegate, static_cast<BookSlideDelegate *>(editor.get()));
    EXPECT_EQ(slideshows.album, static_cast<Album *>(owner.get())) << "the project's album gives the settings";
    EXPECT_EQ(slideshows.slideCount, 5);
    EXPECT_TRUE(NSEqualSizes(slideshows.imageSize, NSMakeSize(1920, 1200)));
}

// The export road's exporter lets go of the slideshow, the window and its
// delegate once the movie is made (asked by name, as the exporter does).
TEST_F(EditorSlideshow, AFinishedExportLeavesTheExporterHoldingNothing) {
    struct Exporter : BookSlideshowExporter {
        void setXylaraSlideshow(const id &s) override { log += s ? "show " : "no-show "; }
        void setMainWindow(NSWindow *w) override { log += w ? "window " : "no-window "; }
        void setDelegate(NSObject *d) override { log += d ? "delegate" : "no-delegate"; }
        std::string log;
    };
    editor->performSelector(SEL("exporterDidFinish"));  // none yet: nothing happens
    auto exporter = std::make_shared<Exporter>();
    editor->setSlideshowExporter(exporter);
    editor->performSelector(SEL("exporterDidFinish"));
    EXPECT_EQ(exporter->log, "no-show no-window no-delegate");
}

TEST_F(EditorSlideshow, SlidesTakeTheProjectsProportionsOnTheScreen) {
    const struct {
        NSSize book, expected;
    } cases[] = {{{300, 300}, {1200, 1200}}, {{600, 300}, {1920, 960}}, {{400, 300}, {1600, 1200}}};
    for (const auto &c : cases) {
        project->setBookSize(c.book);
        const NSSize got = editor->slideshowSizeForScreenSize(NSMakeSize(1920, 1200));
        EXPECT_TRUE(NSEqualSizes(got, c.expected)) << c.book.width << " x " << c.book.height << ": " << got.width
                                                   << " x " << got.height;
    }
}

TEST_F(EditorSlideshow, TheCoverIsNamedTheOthersNumbered) {
    editor->playBookSlideshowZentascript(NSNumber::numberWithInt(0), NSNumber::numberWithInt(-1));
    EXPECT_EQ(str(editor->titleForSlideIndex(0)), "Cover");
    EXPECT_EQ(str(editor->titleForSlideIndex(2)), "Page 2");
    EXPECT_EQ(editor->titleForSlideIndex(9), nullptr);
    // Indices outside the slides name nothing, draw nothing and free nothing.
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, 20, 15, 8, 0, space, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(space);
    for (const NSInteger index : {NSInteger(-1), NSInteger(7), NSInteger(2147483647), NSInteger(1) << 31}) {
        EXPECT_EQ(editor->titleForSlideIndex(index), nullptr) << index;
        if (index >= 0) {
            EXPECT_FALSE(editor->renderSlideInContext(context, index)) << index;
        }
        editor->slideshowPlayerReleaseResourcesForSlideIndex(index);
    }
    CGContextRelease(context);
}

// A 400 x 300 project in a 202 x 152 bitmap: the page fits at 202 x 151.5,
// floored to 202 x 151, half a pixel down; one pixel round it stays clear.
TEST_F(EditorSlideshow, ASlideIsDrawnWithAClearPixelAround) {
    editor->playBookSlideshowZentascript(NSNumber::numberWithInt(0), NSNumber::numberWithInt(-1));
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    std::vector<uint8_t> pixels(202 * 152 * 4, 0);
    CGContextRef context = CGBitmapContextCreate(pixels.data(), 202, 152, 8, 202 * 4, space,
                                                 kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big);
    ASSERT_NE(context, nullptr);
    auto alphaAt = [&](int x, int yUp) { return int(pixels[(size_t(151 - yUp) * 202 + size_t(x)) * 4 + 3]); };
    EXPECT_TRUE(editor->renderSlideInContext(context, 1));
    EXPECT_EQ(alphaAt(0, 76), 0) << "the left margin";
    EXPECT_EQ(alphaAt(201, 76), 0) << "the right margin";
    EXPECT_GT(alphaAt(100, 76), 0) << "the page";
    EXPECT_FALSE(editor->renderSlideInContext(context, 7)) << "no such slide";
    // A negative index: the whole bitmap white.
    EXPECT_TRUE(editor->renderSlideInContext(context, -1));
    for (int x : {0, 100, 201}) {
        EXPECT_EQ(alphaAt(x, 0), 255);
        EXPECT_EQ(int(pixels[(151 * 202 + size_t(x)) * 4]), 255);
    }
    CGContextRelease(context);
    CGColorSpaceRelease(space);
}

namespace {

// A photo whose drawing raises, after the page saved a state of its own for it.
struct RaisingPhoto : KRImageElement {
    void fillPageContext(CGContextRef, const id &, NSPoint, CGFloat, CGFloat, bool, int) override {
        throw NSExceptionError(NSException::exceptionWithName("Drawing"_ns, "the photo is gone"_ns, nullptr));
    }
};

TEST_F(EditorSlideshow, ASlideWhoseDrawingRaisesReportsNoAndLeavesTheStateAsItWas) {
    auto photo = makeRef<RaisingPhoto>();
    photo->setSizeAndLocation(NSMakeRect(10, 10, 100, 80));
    project->pageAtIndex(1)->addElement(photo, false);
    editor->playBookSlideshowZentascript(NSNumber::numberWithInt(0), NSNumber::numberWithInt(-1));
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, 202, 152, 8, 0, space, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(space);
    ASSERT_NE(context, nullptr);
    const CGAffineTransform before = CGContextGetCTM(context);
    EXPECT_FALSE(editor->renderSlideInContext(context, 1));
    EXPECT_EQ(KRContextGetGStateDepth(context), 0);
    const CGAffineTransform after = CGContextGetCTM(context);
    EXPECT_TRUE(CGAffineTransformEqualToTransform(before, after))
        << after.a << " " << after.d << " " << after.tx << " " << after.ty;
    CGContextRelease(context);
}

}  // namespace
