// What the image manager tells the editor: a loaded photo redraws the
// project view; a turned photo is put into its frame again and its page told
// once, a photo no frame holds changes nothing. The shelf's placard size and
// pin live under "BookThumbSize" and "BookThumbSizePinned".
#include "BookProjectSupport.h"
#include "tests/Book/EditorTestSupport.h"
#include "ThemeTestSupport.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "model/KRPhotoList.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using booktest::generated;
using booktest::home;
using book_test::ns;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

class EditorImageCallbacks : public book_test::ProjectOnLibrary, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        KRTemplate::_resetCatalogue();
        ASSERT_TRUE(mSession.begin("krt-bookimagecallbacks", NSMakeSize(1024, 768)));
        openLibrary("editor-image-callbacks");
        for (uint32_t k = 1; k <= 3; ++k) photos.push_back(addPhoto(500 + k, 3000, 2000));
        makeEditorWindow();
        using booktest::photoPageDesign;
        booktest::writeTheme(generated(), "Turns",
                             R"({"ProductType": "LargeSoftcoverBook", "DefaultFirstPages": ["Cover"], )"
                             R"("DefaultCyclePages": ["Two"], "DefaultLastPages": ["Two"]})",
                             R"({"Width": 600, "Height": 400, "Pages": [)" + photoPageDesign("Cover", 1) + ", " +
                                 photoPageDesign("Two", 2) + "]}");
        theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Turns")));
        book->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
        book->setProductTypeCode(theme->productTypeCode());
        for (const char *d : {"Cover", "Two"})
            book->addPage(KRPage::initWithPage(theme->prototype()->pageWithPageDesign(ns(d)).get(), book.get()));
        KRPhotoList album;
        for (KRPhotoInfo *p : photos) album.insertPhoto(p, false, album.count(), false, false);
        book->setPhotoList(&album);
        book->pageAtIndex(1)->nextHole()->fillHole(KRPhotoInfoObject(photos[0]));
        mController->setBook(book.get());
        mController->setCurrentPage(book->pageAtIndex(0), true, false);
        mWindow->display();
    }
    void TearDown() override {
        closeEditorWindow();
        book.reset();
        KRTemplate::_resetCatalogue();
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    // How often each page is told its contents changed while `run` runs.
    std::vector<int> contentsPosts(const std::function<void()> &run) {
        std::vector<int> seen(2, 0);
        auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
            "BookPageContentsChanged"_ns, nullptr, [&](NSNotification *n) {
                for (size_t i = 0; i < 2; ++i)
                    if (n->object().get() == book->pageAtIndex(NSInteger(i))) ++seen[i];
            });
        run();
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        return seen;
    }
    KRPhotoInfo *photoInFirstHole(NSInteger page) {
        for (KRPageElement *e : book->allHoleElements(false))
            if (e->parent() == book->pageAtIndex(page) && e->holeElement())
                if (KRPhotoInfo *p = KRPhotoInfoFromObject(e->holeElement()->photoInfo())) return p;
        return nullptr;
    }

    fixtures::VirtualScreenSession mSession;
    Ref<KRTemplate> theme;
    std::vector<KRPhotoInfo *> photos;
};

TEST_F(EditorImageCallbacks, ALoadedPhotoRedrawsTheProjectView)
{
    EXPECT_FALSE(mView->needsDisplay());
    mController->loadedImage(nullptr, photos[0]);
    EXPECT_TRUE(mView->needsDisplay());
    mWindow->display();
    mController->loadedFullResImage(nullptr, photos[0]);
    EXPECT_TRUE(mView->needsDisplay());
}

// The turned photo's frame takes it again (its page stays the one it was,
// the theme can keep it) and that page alone hears of it, once; a photo no
// frame holds is news to no page.
TEST_F(EditorImageCallbacks, ATurnedPhotoIsPutIntoItsFrameAgainAndItsPageTold)
{
    Ref<KRPage> second(book->pageAtIndex(1));
    EXPECT_EQ(contentsPosts([&] { mController->imageRotated(nullptr, photos[0]); }), (std::vector<int>{0, 1}));
    EXPECT_EQ(book->pageAtIndex(1), second.get());
    EXPECT_EQ(photoInFirstHole(1), photos[0]);
    EXPECT_FALSE(second->isChanging());
    EXPECT_EQ(contentsPosts([&] { mController->imageRotated(nullptr, photos[2]); }), (std::vector<int>{0, 0}));
    EXPECT_EQ(contentsPosts([&] { mController->imageRotated(nullptr, nullptr); }), (std::vector<int>{0, 0}));
}

TEST_F(EditorImageCallbacks, ThePlacardSizeAndPinAreTheEditorsOwnDefaults)
{
    NSUserDefaults *defaults = NSUserDefaults::standardUserDefaults().get();
    mController->setPlacardSizePreference(132);
    mController->setPlacardSizePinnedPreference(true);
    EXPECT_FLOAT_EQ(defaults->floatForKey(ns("BookThumbSize")), 132.0f);
    EXPECT_TRUE(defaults->boolForKey(ns("BookThumbSizePinned")));
    EXPECT_FLOAT_EQ(mController->placardSizePreference(), 132.0f);
    EXPECT_TRUE(mController->placardSizePinnedPreference());
    defaults->setFloat(75, ns("BookThumbSize"));
    defaults->setBool(false, ns("BookThumbSizePinned"));
    EXPECT_FLOAT_EQ(mController->placardSizePreference(), 75.0f);
    EXPECT_FALSE(mController->placardSizePinnedPreference());
    defaults->removeObjectForKey(ns("BookThumbSize"));
    defaults->removeObjectForKey(ns("BookThumbSizePinned"));
}

// Two postcard themes, each the other's sibling: one across (700 x 500), one
// upright (500 x 700). A card on the upright one whose page gets its
// landscape photo back by undo takes the theme that lies across.
TEST_F(EditorImageCallbacks, UndoingACardPageWhosePhotoSuitsTheSiblingSwitchesTheTheme)
{
    using booktest::photoPageDesign;
    for (const auto &[name, sibling, w, h] :
         {std::tuple{"CardAcross", "CardUpright", 700, 500}, std::tuple{"CardUpright", "CardAcross", 500, 700}})
        booktest::writeTheme(generated(), name,
                             std::string(R"({"ProductType": "Postcard", "ProductWidth": )") + std::to_string(w) +
                                 R"(, "ProductHeight": )" + std::to_string(h) + R"(, "SiblingTheme": ")" + sibling +
                                 R"(", "DefaultFirstPages": ["Front"], "VisiblePageDesigns": ["Front"]})",
                             R"({"Width": )" + std::to_string(w) + R"(, "Height": )" + std::to_string(h) +
                                 R"(, "Pages": [)" + photoPageDesign("Front", 1) + "]}");
    Ref<KRTemplate> upright = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("CardUpright")));
    ASSERT_TRUE(upright && upright->prototype());
    book->removeAllPages();
    book->takeValuesFromDictionary(NSDictionary::dictionary(), upright.get());
    book->setProductTypeCode(upright->productTypeCode());
    ASSERT_TRUE(book->isCardProduct());
    book->addPage(KRPage::initWithPage(upright->prototype()->pageWithPageDesign(ns("Front")).get(), book.get()));
    KRPage *front = book->pageAtIndex(0);
    front->nextHole()->fillHole(KRPhotoInfoObject(photos[0]));  // 3000 x 2000: lies across
    mController->setCurrentPage(front, true, false);
    mController->registerUndoForPage(front, ns("Delete Photo"));
    const KRPage::Elements frames = front->elements();
    front->makeHolesForElements(frames, false);
    ASSERT_EQ(photoInFirstHole(0), nullptr);
    EXPECT_EQ(str(book->bookTemplate()->bundleName()), "CardUpright");
    mController->bookUndoManager()->undo();
    EXPECT_EQ(str(book->bookTemplate()->bundleName()), "CardAcross");
}

}  // namespace
