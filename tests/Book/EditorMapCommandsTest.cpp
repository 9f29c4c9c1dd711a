// The commands on a selected map: each registers its undo step under a name
// that says what undo brings back, changes the map (or a compound's map),
// and redraws; places and labels go where the contextual menu was opened;
// the contextual menu of a map depends on what lies under the click; the
// map panel follows the book view's scrolling while it shows.
#include "Book/Editor/KRBookController.h"
#include "tests/Book/EditorTestSupport.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRCompoundElement.h"
#include "Book/Elements/KRMapElement.h"
#include "Book/Elements/KRMapRegion.h"
#include "Book/Elements/KRPageElementStyle.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "Location/LocationData.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/NSClipView.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "ui/controls/KRToolbarItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

Ref<KRMapElement> mapOn(KRPage *page)
{
    auto d = NSMutableDictionary::dictionary();
    d->setObject("KRMapElement"_ns, "Class"_ns);
    d->setObject(NSNumber::numberWithDouble(100), "X"_ns);
    d->setObject(NSNumber::numberWithDouble(50), "Y"_ns);
    d->setObject(NSNumber::numberWithDouble(200), "Width"_ns);
    d->setObject(NSNumber::numberWithDouble(100), "Height"_ns);
    return kr_cast<KRMapElement>(KRPageElement::loadElementFromDict(d, page, nullptr, nullptr));
}

class EditorMapCommandsTest : public ::testing::Test, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-bookmaps", NSMakeSize(1024, 768)));
        makeEditorWindow();
        mBook = KRBook::init();
        mBook->setProductTypeCode(7);
        for (int i = 0; i < 3; ++i) mBook->addPage(KRPage::initWithBook(mBook.get(), {}));
        mController->setBook(mBook.get());
        mController->setCurrentPage(mBook->pageAtIndex(1), true, false);
        mMap = mapOn(page());
        ASSERT_TRUE(mMap);
        mMap->addMarkerWithName("Paris"_ns, 48.85, 2.35);
        mMap->addMarkerWithName("Lyon"_ns, 45.76, 4.84);
        page()->addElement(mMap, true);
        page()->addToSelection(Ref<KRPageElement>(mMap));
        mObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
            "BookPageContentsChanged"_ns, nullptr, [this](NSNotification *n) {
                mPosted.push_back(n->object().get() == static_cast<NSObject *>(page()));
            });
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter()->removeObserver(mObserver.get());
        BookMapSetRegions(nullptr);
        closeEditorWindow();
        mMap = nullptr;
        mBook = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    KRPage *page() { return mController->currentPage(); }
    NSUndoManager *undo() { return mWindow->undoManager(); }
    // The current page's view at (50, 40) of a book view of its own at the
    // origin, outside any window: the map is not drawn (which would ask the
    // places database for its regions).
    KRPageView *showPage(CGFloat scale) {
        if (!mPageView) {
            mLooseView = makeRef<KRBookView>(NSMakeRect(0, 0, 600, 400));
            mController->setInstalledBookView(mLooseView.get());
            mPageView = makeRef<KRPageView>(NSMakeRect(50, 40, 400, 300));
            mPageView->setPage(page());
            mLooseView->addSubview(mPageView);
        }
        mPageView->setLocalDrawingScale(scale);
        return mPageView.get();
    }
    // The map after undo of the last command, as the page holds it now.
    KRMapElement *mapAfterUndo() {
        undo()->undo();
        for (const auto &e : page()->elements())
            if (auto *m = dynamic_cast<KRMapElement *>(e.get())) return m;
        return nullptr;
    }

    fixtures::VirtualScreenSession mSession;
    Ref<KRBook> mBook;
    Ref<KRMapElement> mMap;
    Ref<KRBookView> mLooseView;
    Ref<KRPageView> mPageView;
    Ref<NSObject> mObserver;
    std::vector<bool> mPosted;
};

// Each switch: its reading, its setter, the command, and the undo names for "hidden now" and "shown now".
struct Switch {
    const char *what;
    std::function<bool(KRMapElement *)> hidden;
    std::function<void(KRMapElement *, bool)> setHidden;
    void (KRBookController::*command)(const id &);
    const char *nameWhenHidden, *nameWhenShown;
};

TEST_F(EditorMapCommandsTest, SwitchesNameTheirUndoByTheStateBeforeAndUndoRestoresIt)
{
    const Switch switches[] = {
        {"title", [](KRMapElement *m) { return m->titleIsHidden(); },
         [](KRMapElement *m, bool h) { m->setTitleIsHidden(h); }, &KRBookController::toggleTitleForMapElement,
         "Show Map Title", "Hide Map Title"},
        {"compass", [](KRMapElement *m) { return m->compassIsHidden(); },
         [](KRMapElement *m, bool h) { m->setCompassIsHidden(h); }, &KRBookController::toggleCompassForMapElement,
         "Show Compass", "Hide Compass"},
        {"marker text", [](KRMapElement *m) { return m->markerTextIsHidden(); },
         [](KRMapElement *m, bool h) { m->setMarkerTextIsHidden(h); },
         &KRBookController::toggleMarkerTextForMapElement, "Show Place Names", "Hide Place Names"},
        {"region text", [](KRMapElement *m) { return m->regionTextIsHidden(); },
         [](KRMapElement *m, bool h) { m->setRegionTextIsHidden(h); },
         &KRBookController::toggleRegionTextForMapElement, "Show Region Names", "Hide Region Names"},
        {"texture", [](KRMapElement *m) { return m->highResDisabled(); },
         [](KRMapElement *m, bool h) { m->setHighResDisabled(h); },
         &KRBookController::toggleTextureAndShadowsForMapElement, "Show Texture and Shadows",
         "Hide Texture and Shadows"},
        {"lines", [](KRMapElement *m) { return !m->connectMarkers(); },
         [](KRMapElement *m, bool h) { m->setConnectMarkers(!h); }, &KRBookController::toggleMarkerLinesForMapElement,
         "Show Lines", "Hide Lines"},
    };
    for (const Switch &s : switches)
        for (bool hiddenBefore : {true, false}) {
            const std::string label = std::string(s.what) + (hiddenBefore ? " hidden" : " shown");
            mController->setCurrentPage(mBook->pageAtIndex(1), true, false);
            KRMapElement *map = mController->selectedMapElement();
            ASSERT_TRUE(map) << label;
            s.setHidden(map, hiddenBefore);
            mPosted.clear();
            (mController.get()->*s.command)(nullptr);
            EXPECT_EQ(s.hidden(map), !hiddenBefore) << label;
            EXPECT_EQ(text(undo()->undoActionName()), hiddenBefore ? s.nameWhenHidden : s.nameWhenShown) << label;
            EXPECT_EQ(mPosted, std::vector<bool>{true}) << label;
            KRMapElement *restored = mapAfterUndo();
            ASSERT_TRUE(restored) << label;
            EXPECT_EQ(s.hidden(restored), hiddenBefore) << label;
            // The restored page's map is the one later commands work on.
            page()->clearSelection();
            page()->addToSelection(Ref<KRPageElement>(restored));
        }
}

TEST_F(EditorMapCommandsTest, ReturnToStartTurnsTheLinesOnButNotOff)
{
    mMap->setConnectMarkers(false);
    mMap->setReturnToStart(false);
    mController->toggleReturnToStartForMapElement(nullptr);
    EXPECT_TRUE(mMap->returnToStart());
    EXPECT_TRUE(mMap->connectMarkers());
    EXPECT_EQ(text(undo()->undoActionName()), "Return to Start");
    mController->toggleReturnToStartForMapElement(nullptr);
    EXPECT_FALSE(mMap->returnToStart());
    EXPECT_TRUE(mMap->connectMarkers());
}

TEST_F(EditorMapCommandsTest, StraightLinesAndMarkerCommandsChangeTheSelectedMap)
{
    const bool straight = mMap->useStraightLines();
    mController->toggleUseStraightLinesForMapElement(nullptr);
    EXPECT_EQ(mMap->useStraightLines(), !straight);
    EXPECT_EQ(text(undo()->undoActionName()), "Change Line Style");
    // Without a selected place the place commands record their step and change nothing.
    mMap->clearSelectedMarker();
    const NSUInteger places = mMap->markers()->count();
    mController->removeSelectedMapMarker(nullptr);
    EXPECT_EQ(mMap->markers()->count(), places);
    EXPECT_EQ(text(undo()->undoActionName()), "Remove Place");
    mController->moveSelectedMapMarkerLabel(nullptr);
    EXPECT_EQ(text(undo()->undoActionName()), "Move Place Label");
}

TEST_F(EditorMapCommandsTest, APhotoSelectedRecordsTheStepAndChangesNoMap)
{
    auto photo = makeRef<KRImageElement>();
    photo->setSizeAndLocation(NSMakeRect(0, 0, 50, 50));
    page()->addElement(photo, true);
    page()->clearSelection();
    page()->addToSelection(Ref<KRPageElement>(photo));
    mMap->setCompassIsHidden(false);
    mPosted.clear();
    mController->toggleCompassForMapElement(nullptr);
    EXPECT_FALSE(mMap->compassIsHidden());
    EXPECT_TRUE(undo()->canUndo());
    EXPECT_EQ(text(undo()->undoActionName()), "Hide Compass");
    EXPECT_TRUE(mPosted.empty());
}

TEST_F(EditorMapCommandsTest, ACompoundsMapIsTheOneChanged)
{
    page()->clearSelection();
    Ref<KRCompoundElement> compound = KRCompoundElement::compoundWithElement(mMap.get(), nullptr, nullptr);
    page()->addElement(compound, true);
    page()->addToSelection(Ref<KRPageElement>(compound));
    auto *inner = dynamic_cast<KRMapElement *>(compound->primaryElement());
    ASSERT_TRUE(inner);
    inner->setTitleIsHidden(true);
    mMap->setTitleIsHidden(true);
    mController->toggleTitleForMapElement(nullptr);
    EXPECT_FALSE(inner->titleIsHidden());
    EXPECT_TRUE(mMap->titleIsHidden());
}

// A place added from the menu lands at the map point under the click, whatever the page view's scale.
TEST_F(EditorMapCommandsTest, APlaceGoesWhereTheMenuWasOpened)
{
    for (CGFloat scale : {1.0, 2.0}) {
        KRPageView *view = showPage(scale);
        // Window point (250, 140): the page view's (200, 100), i.e. page point (200, 100) / scale units.
        const NSPoint windowPoint = NSMakePoint(250, 140);
        ASSERT_EQ(view->convertPoint(windowPoint, nullptr), NSMakePoint(200, 100));
        mController->elementContextualMenu(windowPoint);
        EXPECT_EQ(mController->contextualMenuMousePoint(), windowPoint);
        const NSUInteger before = mMap->markers()->count();
        const NSPoint expected = mMap->mapCoordinatesForPixelPoint(NSMakePoint(200, 100), scale);
        mController->addMarkerToMapElement(nullptr);
        ASSERT_EQ(mMap->markers()->count(), before + 1) << scale;
        EXPECT_TRUE(mMap->userAltered());
        // The new place is the one nearest the expected coordinates.
        double best = 1e9;
        for (NSUInteger i = 0; i < mMap->markers()->count(); ++i) {
            auto *m = kr_cast<KRMapElementMarker>(mMap->markers()->objectAtIndex(i)).get();
            best = std::min(best, std::hypot(m->longitude() - expected.x, m->latitude() - expected.y));
        }
        EXPECT_LT(best, 1e-3) << scale;
    }
}

// A country covering the whole view; the map's menu by what lies under the click.
TEST_F(EditorMapCommandsTest, TheMapsMenuIsTheMarkersTheRegionsOrTheMapsOwn)
{
    mController->_loadNib();
    showPage(1);
    const NSPoint windowPoint = NSMakePoint(250, 140);
    KRMapRegionRegistry registry;
    BookMapSetRegions(&registry);
    mMap->clearSelectedMarker();
    // Near the equator (the hit test of regions far north is the model's own matter).
    mMap->setCenterCoordinates(NSMakePoint(15, 0));
    EXPECT_EQ(mController->elementContextualMenu(windowPoint), mController->mapElementContextualMenu());
    const NSPoint lonLat = mMap->mapCoordinatesForPixelPoint(NSMakePoint(200, 100), 1);
    const NSRect box = NSMakeRect(lonLat.x - 5, lonLat.y - 5, 10, 10);
    registry.generateWorldRegionGrid();
    registry.addRegion(7, "Somewhere"_ns, KRMapRegion::kCountry,
                       {{NSMinX(box), NSMinY(box)}, {NSMaxX(box), NSMinY(box)}, {NSMaxX(box), NSMaxY(box)},
                        {NSMinX(box), NSMaxY(box)}, {NSMinX(box), NSMinY(box)}},
                       box);
    EXPECT_EQ(mController->elementContextualMenu(windowPoint), mController->mapRegionContextualMenu());
    // Outside the region: a point 190 page units to the left, some 30 degrees of longitude away.
    EXPECT_EQ(mController->elementContextualMenu(NSMakePoint(60, 140)), mController->mapElementContextualMenu());
    // Not a map: the element menu.
    auto photo = makeRef<KRImageElement>();
    page()->addElement(photo, true);
    page()->clearSelection();
    page()->addToSelection(Ref<KRPageElement>(photo));
    EXPECT_EQ(mController->elementContextualMenu(windowPoint), mController->elementMenu());
}

TEST_F(EditorMapCommandsTest, ThePanelFollowsScrollingOnlyWhileItShows)
{
    auto scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 300, 200));
    mView->removeFromSuperview();
    mView->setFrame(NSMakeRect(0, 0, 900, 900));
    scroll->setDocumentView(mView);
    mWindow->contentView()->addSubview(scroll);
    NSClipView *clip = scroll->contentView();
    mController->showMapHUD();
    ASSERT_TRUE(mController->mapHUD());
    EXPECT_TRUE(clip->postsBoundsChangedNotifications());
    int seen = 0;
    Ref<NSObject> counter = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSViewBoundsDidChangeNotification.str(), nullptr, [&](NSNotification *n) {
            if (n->object().get() == static_cast<NSObject *>(clip)) ++seen;
        });
    clip->scrollToPoint(NSMakePoint(0, 100));
    EXPECT_EQ(seen, 1);
    mController->hideMapHUD();
    EXPECT_FALSE(clip->postsBoundsChangedNotifications());
    EXPECT_FALSE(mController->mapHUD()->isVisible());
    clip->scrollToPoint(NSMakePoint(0, 200));
    EXPECT_EQ(seen, 1);
    NSNotificationCenter::defaultCenter()->removeObserver(counter.get());
}

}  // namespace

namespace {

// A change of selection keeps the map panel on the selected map and closes it without one.
TEST_F(EditorMapCommandsTest, SelectionChangesCloseThePanelAndSetTheSlider)
{
    auto slider = KRToolbarItem::checkboxItemWithLabel("Adjust"_ns, 0, nullptr, nullptr, SEL(), nullptr);
    mController->setElementAdjustToolbarItem(slider);
    mController->showMapHUD();
    ASSERT_TRUE(mController->mapHUD()->isVisible());
    mController->selectionChanged(false);
    EXPECT_TRUE(mController->mapHUD()->isVisible());
    EXPECT_FALSE(slider->isEnabled());
    auto photo = makeRef<KRImageElement>();
    page()->addElement(photo, true);
    page()->clearSelection();
    page()->addToSelection(Ref<KRPageElement>(photo));
    mController->selectionChanged(false);
    EXPECT_FALSE(mController->mapHUD()->isVisible());
    // An empty frame holds no photo to adjust.
    EXPECT_FALSE(slider->isEnabled());
}

}  // namespace

namespace {

// A changed text style reaches a map through the first of its styles that uses it: title, then markers, then land.
TEST_F(EditorMapCommandsTest, AChangedTextStyleReachesTheMapsTitleOrMarkers)
{
    KRTextElementStyle *titleText = KRTextElementStyle::defaultTitleStyle();
    KRTextElementStyle *markerText = KRTextElementStyle::defaultSubtitleStyle();
    ASSERT_TRUE(titleText->font() && markerText->font());
    ASSERT_NE(titleText->size(), markerText->size());
    auto styleOf = [](KRTextElementStyle *text) {
        auto style = makeRef<KRPageElementStyle>();
        style->setTextStyle(text);
        return style;
    };
    mMap->setTitleStyle(styleOf(titleText));
    mMap->setMarkerStyle(styleOf(markerText));
    mMap->setLandStyle(styleOf(titleText));
    auto changed = [&](KRTextElementStyle *style) {
        mController->_textStyleChanged(NSNotification::notificationWithName(KRTextStyleChangedNotification, style).get());
    };
    auto markerSizes = [&] {
        std::vector<CGFloat> sizes;
        for (const id &m : *mMap->markers()) {
            Ref<NSFont> font = kr_cast<KRMapElementMarker>(m)->font();
            sizes.push_back(font ? font->pointSize() : 0);
        }
        return sizes;
    };
    const std::vector<CGFloat> before = markerSizes();
    changed(titleText);
    ASSERT_TRUE(mMap->titleElement() && mMap->titleElement()->font());
    EXPECT_FLOAT_EQ(mMap->titleElement()->font()->pointSize(), titleText->size());
    EXPECT_EQ(std::string(mMap->titleElement()->font()->fontName()->UTF8String()),
              std::string(titleText->font()->fontName()->UTF8String()));
    EXPECT_EQ(markerSizes(), before);
    changed(markerText);
    EXPECT_EQ(markerSizes(), std::vector<CGFloat>(before.size(), markerText->size()));
    EXPECT_FLOAT_EQ(mMap->titleElement()->font()->pointSize(), titleText->size());
}

}  // namespace
