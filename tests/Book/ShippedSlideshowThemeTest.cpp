// The shipped slideshow theme, Dissolve, as the build draws it: its bundle
// read back by python's plistlib and a PNG header reader of its own, its
// place in the slideshow theme sheet with its icon and preview, and a slide
// show of twenty photos filled by it.
//
// Worked out by hand: the slideshow has the default page of 792 x 612
// points; its slide holds one photo within a margin of 36 points, 720 x 540
// centred at (396, 306); a portrait photo takes the design turned to an
// upright hole of the same height, 540 x 3 / 4 = 405 wide, from x = (792 -
// 405) / 2 = 193.5, centred likewise. The pictures are the slide drawn 240,
// 64 and 48 pixels wide: 612 x 240 / 792 = 185.45, 612 x 64 / 792 = 49.45
// and 612 x 48 / 792 = 37.09 pixels high, rounded; the background covers
// the page and 4.5 points about it at 300 dpi: 801 x 300 / 72 = 3337.5 by
// 621 x 300 / 72 = 2587.5 pixels, rounded up.
#include "BookProjectSupport.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Theme/CachedBundle.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/Graphics/NSImage.h"
#include "model/KRPhotoList.h"
#include "tests/fixtures/CommandOutput.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

std::string bundleResources() {
    return KR_BINARY_DIR "/resources-generated/Themes/Dissolve-Slideshow.KRBookTheme/Contents/Resources";
}

// One line a fact of the bundle, as the test compares them.
const char *const kRead = R"PY(
import os, plistlib, re, struct, sys

res = sys.argv[1]
def png(name):
    with open(os.path.join(res, name), 'rb') as f:
        head = f.read(24)
    return '%dx%d' % struct.unpack('>II', head[16:24]) if head[:8] == b'\x89PNG\r\n\x1a\n' else 'no PNG'
def rect(e):
    return '%g,%g %gx%g' % (e['X'], e['Y'], e['Width'], e['Height'])

settings = plistlib.load(open(os.path.join(res, 'Implementation.plist'), 'rb'))
for key in ('ProductType', 'ProductWidth', 'ProductHeight', 'VisiblePageDesigns', 'PageTypes', 'DefaultFirstPages',
            'DefaultCyclePages', 'DefaultLastPages', 'MasterBackgrounds', 'PageTypeIcons'):
    print('settings', key, settings.get(key))
prototype = plistlib.load(open(os.path.join(res, 'DesignPrototype.plist'), 'rb'))
print('prototype', prototype.get('Width'), 'x', prototype.get('Height'))
for page in prototype['Pages']:
    print('page', page['PageDesignTag'], page.get('PageType'), page.get('BackgroundPage', page.get('BackgroundImage')),
          page.get('HoleCount'), page.get('AlternativePages'),
          ' '.join(e['Class'] + ' ' + rect(e) for e in page['Elements']))
text = open(os.path.join(res, 'en.lproj', 'Localizable.strings')).read()
strings = dict(re.findall(r'^"((?:[^"\\]|\\.)*)" = "((?:[^"\\]|\\.)*)";$', text, re.M))
for key in ('ThemeName', 'ThemeCategory', 'ThemeIcon', 'ThemePreview'):
    print('string', key, strings.get(key))
for name in ('ThemePreview.png', 'ThemeIcon.png', 'PageType-Slide.png', 'Background.png'):
    print('image', name, png(name), png(name[:-4] + '_screen.png'))
)PY";

TEST(ShippedSlideshowTheme, TheBundleHoldsTheSlideDesignsAndThePicturesTheSheetShows) {
    const std::string script = book_test::scratchFolder() + "/shipped-slideshow-theme.py";
    std::ofstream(script) << kRead;
    const std::string read = krtest::commandOutput("python3 '" + script + "' '" + bundleResources() + "' 2>&1");
    const std::vector<std::string> expected = {
        "settings ProductType Slideshow",
        "settings ProductWidth 792",
        "settings ProductHeight 612",
        "settings VisiblePageDesigns ['Slide']",
        "settings PageTypes ['Slide']",
        "settings DefaultFirstPages []",
        "settings DefaultCyclePages ['Slide']",
        "settings DefaultLastPages []",
        "settings MasterBackgrounds ['Master']",
        "settings PageTypeIcons {'Slide': 'PageType-Slide.png'}",
        "prototype 792 x 612",
        "page Master None Background.png None None \n",
        "page Slide Slide Master 1 ['Slide-Portrait'] KRImageElement 396,306 720x540\n",
        "page Slide-Portrait Slide Master 1 None KRImageElement 396,306 405x540\n",
        "string ThemeName Dissolve",
        "string ThemeCategory Slideshows",
        "string ThemeIcon ThemeIcon.png",
        "string ThemePreview ThemePreview.png",
        "image ThemePreview.png 240x185 120x93",
        "image ThemeIcon.png 64x49 32x25",
        "image PageType-Slide.png 48x37 24x19",
        "image Background.png 3338x2588 1669x1294",
    };
    for (const std::string &line : expected) EXPECT_NE(read.find(line), std::string::npos) << line << "\n" << read;
}

// The slideshow sheet of the editor over the themes the build draws.
class ShippedSlideshowSheet : public ::testing::Test {
protected:
    void SetUp() override {
        booktest::home().apply();
        booktest::home().clear();
        if (const char *was = std::getenv("KR_THEMES_DIR")) mThemesWere = was;
        setenv("KR_THEMES_DIR", KR_BINARY_DIR "/resources-generated/Themes", 1);
        KRTemplate::_resetCatalogue();
        ASSERT_TRUE(mSession.begin("krt-shipped-slideshow", NSMakeSize(1024, 768)));
    }
    void TearDown() override {
        editor = nullptr;
        if (mThemesWere) setenv("KR_THEMES_DIR", mThemesWere->c_str(), 1);
        else unsetenv("KR_THEMES_DIR");
        KRTemplate::_resetCatalogue();
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    id cell(const char *column, NSInteger row) {
        auto c = makeRef<NSTableColumn>(id(NSString::stringWithUTF8String(column)));
        return editor->tableViewObjectValueForTableColumn(editor->slideshowThemeTable(), c.get(), row);
    }
    static std::string sizeOf(const Ref<NSImage> &image) {
        return image ? std::to_string(int(image->size().width)) + "x" + std::to_string(int(image->size().height)) : "none";
    }

    fixtures::VirtualScreenSession mSession;
    Ref<KRBookController> editor;
    std::optional<std::string> mThemesWere;
};

// The sheet lists the theme by its name under the slideshow category, with
// its icon in the list and its preview beside it; its OK makes the choice a
// slideshow on that theme.
TEST_F(ShippedSlideshowSheet, OffersDissolveWithItsIconAndPreview) {
    editor = makeRef<KRBookController>();
    editor->themePanel();  // the sheets' layout
    ASSERT_TRUE(editor->slideshowThemePanel());
    editor->resetSlideshowThemePanel();
    ASSERT_EQ(editor->numberOfRowsInTableView(editor->slideshowThemeTable()), 1);
    EXPECT_EQ(editor->slideshowThemeTable()->selectedRow(), 0);
    EXPECT_EQ(str(kr_cast<NSString>(cell("name", 0))), "Dissolve");
    EXPECT_EQ(sizeOf(kr_cast<NSImage>(cell("icon", 0))), "64x49");
    EXPECT_EQ(sizeOf(editor->slideshowThemePreview()->image()), "240x185");
    editor->handleSlideshowThemeSelection(nullptr);
    EXPECT_EQ(editor->productType(), KRBookController::kSlideshowProduct);
    Ref<KRTemplate> chosen = editor->selectedTheme();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(str(chosen->bundleName()), "Dissolve-Slideshow");
    EXPECT_EQ(chosen->productTypeCode(), 2);
    EXPECT_EQ(sizeOf(chosen->iconForPageType("Slide"_ns)), "48x37");
}

// A slideshow of twenty photos, filled as the editor fills a new one: a
// slide a photo in album order, the portrait ones (every fourth) on the
// turned design, no slide without its photo.
class ShippedSlideshowFill : public book_test::ProjectOnBuiltThemes {
protected:
    void SetUp() override { openLibraryOnBuiltThemes("shipped-slideshow-fill"); }
};

TEST_F(ShippedSlideshowFill, TwentyPhotosMakeTwentySlidesOfOnePhotoEach) {
    Ref<KRTemplate> theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName("Dissolve-Slideshow"_ns));
    ASSERT_TRUE(theme && theme->themeBundle());
    book->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
    book->setProductTypeCode(theme->productTypeCode());
    std::vector<KRPhotoInfo *> photos;
    KRPhotoList list;
    std::vector<std::string> expected;
    for (int k = 0; k < 20; ++k) {
        const bool portrait = k % 4 == 3;
        KRPhotoInfo *p = addPhoto(uint32_t(700 + k), portrait ? 2000 : 3000, portrait ? 3000 : 2000);
        store->beginWriteTransaction();
        p->setImage(kKRImageThumbnail, new KRFileImage(), false, false);
        p->setImageSize(kKRImageThumbnail, portrait ? 200 : 300, portrait ? 300 : 200, false);
        KRPhotoInfo::flushPendingChanges(p, false);
        store->endTransaction();
        photos.push_back(p);
        list.insertPhoto(p, false, list.count(), false, false);
        expected.push_back((portrait ? "Slide-Portrait" : "Slide") + std::to_string(k));
    }
    theme->fillBook(book.get(), &list, false, true, true);
    EXPECT_EQ(designsAndPhotos(photos), expected);
    EXPECT_FALSE(book->isDoubleSided());
    EXPECT_EQ(theme->bookSize().width, 792);
    EXPECT_EQ(theme->bookSize().height, 612);
    EXPECT_EQ(theme->bleedAllowance(), 0) << "a slideshow is never printed";
}

}  // namespace
