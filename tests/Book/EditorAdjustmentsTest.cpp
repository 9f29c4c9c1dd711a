// Photo adjustments on pages: the panel's values reach the selected photos
// of the current page, each change one undo step whose undo brings the same
// photo back into the selection; the effect menu and buttons, the panel
// loaded from the photo, the transparency and the refresh after a drag.
#include "Book/Editor/BookHosts.h"
#include "tests/Book/EditorTestSupport.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Elements/KRGroupElement.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "ui/hud/widgets/HUDSliders.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

using Panel = BookAdjustmentPanel;

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

// A panel that shows what the editor loads into it.
struct RecordingPanel : BookAdjustmentPanel {
    bool visible = true;
    std::map<int, float> values;
    bool vibrancy = false;
    int refreshes = 0, closes = 0;
    bool isVisible() override { return visible; }
    void closePanel() override { ++closes; }
    void refresh() override { ++refreshes; }
    void setCurrentValue(Slider s, float v) override { values[s] = v; }
    void resetValue(Slider s) override { values[s] = -99; }  // "the default"
    void setUseVibrancy(bool flag) override { vibrancy = flag; }
};

Ref<NSDictionary> pageDictionary()
{
    // Page 1: two photo frames, a text box and a group of two photo frames.
    Ref<KRBook> made = KRBook::init();
    made->setProductTypeCode(7);
    for (int i = 0; i < 3; ++i) {
        KRPage::Elements elements;
        if (i == 1) {
            elements = {makeRef<KRImageElement>(), makeRef<KRImageElement>(), makeRef<KRTextElement>()};
            auto group = makeRef<KRGroupElement>();
            group->setElements({makeRef<KRImageElement>(), makeRef<KRImageElement>()});
            elements.push_back(group);
        }
        made->addPage(KRPage::initWithBook(made.get(), elements));
    }
    auto dict = NSMutableDictionary::dictionary();
    made->encodeWithDictionary(dict, false);
    return dict;
}

class EditorAdjustmentsTest : public ::testing::Test, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-bookadjust", NSMakeSize(1024, 768)));
        Panel::setShared(&mPanel);
        makeEditorWindow();
        mBook = KRBook::initWithDictionary(pageDictionary(), false);
        mBook->setProductTypeCode(7);
        mController->setBook(mBook.get());
        mController->setCurrentPage(mBook->pageAtIndex(1), true, false);
        ASSERT_EQ(page()->elements().size(), 4u);
    }
    void TearDown() override {
        Panel::setShared(nullptr);
        closeEditorWindow();
        mBook = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    KRPage *page() { return mController->currentPage(); }
    KRImageElement *photo(size_t i) { return dynamic_cast<KRImageElement *>(page()->elements().at(i).get()); }
    void select(KRPageElement *e) { page()->addToSelection(Ref<KRPageElement>(e)); }
    NSUndoManager *undo() { return mWindow->undoManager(); }
    Ref<NSMenuItem> effectItem(int tag) {
        auto item = makeRef<NSMenuItem>();
        item->setTag(tag);
        return item;
    }

    fixtures::VirtualScreenSession mSession;
    RecordingPanel mPanel;
    Ref<KRBook> mBook;
};

// Each slider: the value reaches every selected photo unchanged, under its undo name.
TEST_F(EditorAdjustmentsTest, EachSliderSetsTheSelectedPhotosUnderItsUndoName)
{
    struct Row {
        void (KRBookController::*action)(float);
        float (KRImageElement::*read)() const;
        const char *undoName;
        const char *storedKey;
    };
    const Row rows[] = {
        {&KRBookController::onExposureChanged, &KRImageElement::exposure, "Exposure", "Exposure"},
        {&KRBookController::onContrastChanged, &KRImageElement::contrast, "Contrast", "Contrast"},
        {&KRBookController::onDefinitionChanged, &KRImageElement::definition, "Definition", "Defintion"},
        {&KRBookController::onHighlightsChanged, &KRImageElement::highlights, "Highlights & Shadows", "Highlights2"},
        {&KRBookController::onShadowsChanged, &KRImageElement::shadows, "Highlights & Shadows", "Shadows2"},
        // A stored saturation hides the vibrancy: vibrancy first.
        {&KRBookController::onVibrancyChanged, &KRImageElement::vibrancy, "Vibrancy", "Vibrancy"},
        {&KRBookController::onSaturationChanged, &KRImageElement::saturation, "Saturation", "Saturation2"},
        {&KRBookController::onTemperatureChanged, &KRImageElement::temperature, "Temperature", "Temperature"},
        {&KRBookController::onTintChanged, &KRImageElement::tint, "Tint", "Tint"},
        {&KRBookController::onSharpnessChanged, &KRImageElement::sharpenScale, "Sharpen", "Sharpness"},
        {&KRBookController::onNoiseChanged, &KRImageElement::noise, "Reduce Noise", "Noise"},
    };
    select(photo(0));
    select(photo(1));
    for (const Row &row : rows) {
        ((*mController).*row.action)(0.375f);
        SCOPED_TRACE(row.storedKey);
        EXPECT_FLOAT_EQ((photo(0)->*row.read)(), 0.375f);
        EXPECT_FLOAT_EQ((photo(1)->*row.read)(), 0.375f);
        EXPECT_EQ(text(undo()->undoActionName()), row.undoName);
        auto stored = NSMutableDictionary::dictionary();
        photo(1)->encodeWithDictionary(stored);
        auto number = kr_cast<NSNumber>(stored->objectForKey(NSString::stringWithUTF8String(row.storedKey)));
        ASSERT_TRUE(number);
        EXPECT_FLOAT_EQ(number->floatValue(), 0.375f);
    }
    // The saturation is off again at 0; the exposure stays on at 0.
    mController->onSaturationChanged(0);
    mController->onExposureChanged(0);
    auto stored = NSMutableDictionary::dictionary();
    photo(0)->encodeWithDictionary(stored);
    EXPECT_FALSE(stored->objectForKey("Saturation2"_ns));
    EXPECT_TRUE(stored->objectForKey("Exposure"_ns));
}

TEST_F(EditorAdjustmentsTest, UndoingAnAdjustmentSelectsTheSamePhotoAgain)
{
    auto *group = dynamic_cast<KRGroupElement *>(page()->elements().at(3).get());
    ASSERT_NE(group, nullptr);
    struct Case {
        const char *name;
        int element, member;
    };
    for (Case c : {Case{"a photo of its own", 1, -1}, Case{"a photo inside a group", 3, 1}}) {
        SCOPED_TRACE(c.name);
        auto *holder = page()->elements().at(size_t(c.element)).get();
        KRPageElement *chosen =
            c.member < 0 ? holder : dynamic_cast<KRGroupElement *>(holder)->elements().at(size_t(c.member)).get();
        page()->clearSelection();
        select(chosen);
        mController->onTintChanged(0.5f);
        EXPECT_FLOAT_EQ(dynamic_cast<KRImageElement *>(chosen)->tint(), 0.5f);
        undo()->undo();
        // The page was rebuilt from its snapshot: the photo at the same place is a new object.
        ASSERT_EQ(page()->selection().size(), 1u);
        KRPageElement *now = page()->selection().front().get();
        KRPageElement *expected = page()->elements().at(size_t(c.element)).get();
        if (c.member >= 0) expected = dynamic_cast<KRGroupElement *>(expected)->elements().at(size_t(c.member)).get();
        EXPECT_EQ(now, expected);
        EXPECT_FLOAT_EQ(dynamic_cast<KRImageElement *>(now)->tint(), 0);
    }
}

TEST_F(EditorAdjustmentsTest, SepiaOverBlackAndWhiteUndoesBackToBlackAndWhite)
{
    select(photo(0));
    mController->applyImageEffect(effectItem(1));
    EXPECT_EQ(text(undo()->undoActionName()), "B & W");
    mController->applyImageEffect(effectItem(2));
    EXPECT_TRUE(photo(0)->sepiaEnabled());
    EXPECT_FALSE(photo(0)->blackAndWhiteEnabled());
    undo()->undo();
    EXPECT_TRUE(photo(0)->blackAndWhiteEnabled());
    EXPECT_FALSE(photo(0)->sepiaEnabled());
}

TEST_F(EditorAdjustmentsTest, NoneRemovesTheEffectsWithoutAnUndoStep)
{
    select(photo(0));
    photo(0)->setAntiqueEnabled(true);
    photo(0)->setFadeEnabled(true);
    mController->applyImageEffect(effectItem(0));
    EXPECT_FALSE(photo(0)->antiqueEnabled());
    EXPECT_TRUE(photo(0)->fadeEnabled()) << "boost and fade are not among the removed effects";
    EXPECT_FALSE(undo()->canUndo());
    mController->applyImageEffect(effectItem(9));  // no such effect: also only a removal
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(EditorAdjustmentsTest, TheBlackAndWhiteButtonTurnsOnAndOffOneUndoStepEach)
{
    select(photo(0));
    EXPECT_EQ(mController->effectsViewButtonLevel(0), 0);
    mController->effectsViewButton0Action(nullptr);
    EXPECT_EQ(mController->effectsViewButtonLevel(0), 1);
    mController->effectsViewButton0Action(nullptr);
    EXPECT_EQ(mController->effectsViewButtonLevel(0), 0);
    undo()->undo();
    EXPECT_EQ(mController->effectsViewButtonLevel(0), 1);
    undo()->undo();
    EXPECT_EQ(mController->effectsViewButtonLevel(0), 0);
    EXPECT_FALSE(undo()->canUndo());
    EXPECT_EQ(mController->effectsViewButtonLevel(5), 0);  // no such button
}

TEST_F(EditorAdjustmentsTest, ThePanelLoadsThePhotoOrItsDefaults)
{
    auto popup = makeRef<NSPopUpButton>(NSMakeRect(0, 0, 120, 20), false);
    for (int tag = 0; tag <= 8; ++tag) {
        popup->addItemWithTitle(NSString::stringWithFormat("Effect %d"_ns, tag));
        popup->lastItem()->setTag(tag);
    }
    mController->setImageEffectPopup(popup.get());
    auto transparency = makeRef<HUDSlider>(NSMakeRect(0, 0, 100, 20));
    transparency->resetValue();
    const float defaultTransparency = transparency->floatValue();
    transparency->setCurrentValue(defaultTransparency + 0.5f);
    mController->setAlphaAdjustmentSlider(transparency.get());
    photo(0)->setVibrancy(0.4f);
    photo(0)->setExposure(1.5f);
    photo(0)->setGloomEnabled(true);
    select(photo(0));
    mController->_updateImageEditHUD();
    EXPECT_FLOAT_EQ(mPanel.values[Panel::saturation], 0.4f);
    EXPECT_TRUE(mPanel.vibrancy);
    EXPECT_FLOAT_EQ(mPanel.values[Panel::exposure], 1.5f);
    EXPECT_FLOAT_EQ(mPanel.values[Panel::noise], 0);
    EXPECT_GT(mPanel.refreshes, 0);
    EXPECT_EQ(popup->selectedItem()->tag(), 7) << "gloom is the first effect on, tag 7";
    EXPECT_FLOAT_EQ(transparency->floatValue(), defaultTransparency + 0.5f) << "the transparency keeps its value";

    // A text box selected: every slider at its default.
    page()->clearSelection();
    select(page()->elements().at(2).get());
    mPanel.values.clear();
    mController->_updateImageEditHUD();
    EXPECT_EQ(mPanel.values.size(), 10u);
    for (const auto &[slider, value] : mPanel.values) EXPECT_EQ(value, -99) << slider;
    EXPECT_EQ(popup->selectedItem()->tag(), 0);
    EXPECT_FLOAT_EQ(transparency->floatValue(), defaultTransparency);

    // A hidden panel is not loaded.
    mPanel.visible = false;
    mPanel.values.clear();
    mController->_updateImageEditHUD();
    EXPECT_TRUE(mPanel.values.empty());
}

TEST_F(EditorAdjustmentsTest, TheTransparencySliderGivesTheFramesOneMinusItsValue)
{
    select(photo(0));
    select(photo(1));
    mController->onAlphaChanged(0.25f);
    EXPECT_DOUBLE_EQ(photo(0)->alpha(), 0.75);
    EXPECT_DOUBLE_EQ(photo(1)->alpha(), 0.75);
    EXPECT_EQ(text(undo()->undoActionName()), "Frame Transparency");
}

TEST_F(EditorAdjustmentsTest, ADragPostsTheContentsChangeOnceWhenTheMouseGoesUp)
{
    int posted = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(BookPageContentsChanged.str(), page(),
                                                                          [&](NSNotification *) { ++posted; });
    select(photo(0));
    mController->hudSliderMouseDown(nullptr);
    EXPECT_TRUE(mController->hudSliderDragInProgress());
    for (float v : {0.1f, 0.2f, 0.3f}) mController->onExposureChanged(v);
    EXPECT_EQ(posted, 0);
    EXPECT_FLOAT_EQ(photo(0)->exposure(), 0.3f) << "each value applies during the drag";
    mController->hudSliderMouseUp(nullptr);
    EXPECT_FALSE(mController->hudSliderDragInProgress());
    EXPECT_EQ(posted, 1);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

TEST_F(EditorAdjustmentsTest, TheVibrancySwitchMovesTheValueBetweenSaturationAndVibrancy)
{
    select(photo(0));
    mController->onSaturationVibrancyToggle(0.6f, true);
    EXPECT_FLOAT_EQ(photo(0)->vibrancy(), 0.6f);
    EXPECT_FLOAT_EQ(photo(0)->saturation(), 0);
    mController->onSaturationVibrancyToggle(0.6f, false);
    EXPECT_FLOAT_EQ(photo(0)->saturation(), 0.6f);
    EXPECT_EQ(text(undo()->undoActionName()), "Saturation & Vibrancy");
    mController->resetAdjustmentsWithScreenRefresh(true);
    EXPECT_FLOAT_EQ(photo(0)->saturation(), 0);
    EXPECT_EQ(text(undo()->undoActionName()), "Saturation & Vibrancy") << "the reset adds no undo step";
}

// The page's side: the selection keeps its order, an element once.
TEST_F(EditorAdjustmentsTest, ThePageSelectsEachElementOnceAndSelectAllSkipsText)
{
    select(photo(1));
    select(photo(0));
    select(photo(1));
    ASSERT_EQ(page()->selection().size(), 2u);
    EXPECT_EQ(page()->selection()[0].get(), photo(1));
    EXPECT_TRUE(photo(0)->isSelected());
    page()->clearSelection();
    EXPECT_FALSE(photo(0)->isSelected());
    page()->selectAll();
    ASSERT_EQ(page()->selection().size(), 3u);
    for (const auto &e : page()->selection()) EXPECT_FALSE(e->isTextElement());
}

}  // namespace
