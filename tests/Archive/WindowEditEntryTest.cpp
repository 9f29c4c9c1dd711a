// The library window's editing entry points and navigation over its shown
// mode: the thumbnail size handed to the shown mode, the slider's tracking,
// and what the shown mode allows.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Browser/grid/PhotoViewer.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRSelectionList.h"
#include "ui/controls/ThumbnailSizer.h"

#include <gtest/gtest.h>

namespace {

using namespace archive_test;

// The slider's action target: whether the window saw the slider tracking.
class TrackingProbe : public NSObject {
    KR_DECLARE_CLASS(TrackingProbe, NSObject)
public:
    TrackingProbe() = default;
    void probe(const id &)
    {
        ++calls;
        sawTracking = sawTracking || (controller && controller->isTrackingResize());
    }
    ArchiveController *controller = nullptr;
    int calls = 0;
    bool sawTracking = false;
};
KR_DEFINE_CLASS(TrackingProbe, NSObject)
KR_METHODS(TrackingProbe) { cls.addMethod("probe:", &TrackingProbe::probe); }

// A mode that records the sizes it is given.
class SizeRecordingDisplay : public KRViewController {
public:
    void setSizeIncrement(double size) override { sizes.push_back(size); }
    std::vector<double> sizes;
};

class WindowEditEntryTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        doc->setCurrentAlbum(mgr->archiveAlbum());
        c->selectAlbum(mgr->archiveAlbum());
        c->switchToOrganizeView();
        KRVirtualScreen::drain();
        ASSERT_NE(c->photoDisplay(), nullptr);
        ASSERT_EQ(c->currentDisplay(), c->photoDisplay());
    }
};

TEST_F(WindowEditEntryTest, TheSizeGoesToTheShownDisplayAndTheSliderTellsItsTracking)
{
    auto sized = makeRef<SizeRecordingDisplay>();
    c->setDisplayView(sized.get());
    c->setSizeIncrement(0.25f);
    c->setSizeIncrement(0.75f);
    EXPECT_EQ(sized->sizes, (std::vector<double>{0.25, 0.75}));
    c->setDisplayView(c->photoDisplay());
    auto *slider = dynamic_cast<ThumbnailSizer *>(c->thumbnailSizer());
    ASSERT_NE(slider, nullptr);
    EXPECT_FALSE(c->isTrackingResize());
    auto probe = makeRef<TrackingProbe>();
    probe->controller = c;
    slider->setTarget(probe.get());
    slider->setAction(SEL("probe:"));
    mScreen->click(KRVirtualScreen::screenCenterOfView(slider));
    KRVirtualScreen::drain();
    EXPECT_GT(probe->calls, 0) << "the click moved the knob";
    EXPECT_TRUE(probe->sawTracking) << "the slider tracked while it sent its action";
    EXPECT_FALSE(c->isTrackingResize()) << "the drag is over";
    slider->setTarget(nullptr);
}

}  // namespace

namespace {

using namespace archive_test;

// The photo grid's display allows searching and keyword changes; the photo
// table of a window without modes allows neither.
TEST_F(WindowEditEntryTest, SearchingAndKeywordsNeedThePhotoGridOrEditMode)
{
    EXPECT_TRUE(c->isSearchingAllowed());
    EXPECT_TRUE(c->isKeywordChangingAllowed());
    EXPECT_FALSE(c->isInEditMode());
    EXPECT_FALSE(c->isInPlacesMode());
}

TEST_F(ArchiveWindowTest, WithoutTheGridNeitherSearchNorKeywordChangesAreAllowed)
{
    EXPECT_EQ(c->currentDisplay(), nullptr);
    EXPECT_FALSE(c->isSearchingAllowed());
    EXPECT_FALSE(c->isKeywordChangingAllowed());
}

}  // namespace

namespace {

using namespace archive_test;

// A device coming brings the window to the front.
TEST_F(ArchiveWindowTest, ANewDeviceBringsTheWindowToTheFront)
{
    layout.window->orderOut(nullptr);
    ASSERT_FALSE(layout.window->isVisible());
    c->notifyNewDevice(nullptr);
    EXPECT_TRUE(layout.window->isVisible());
    EXPECT_TRUE(layout.window->isKeyWindow());
}

}  // namespace

namespace {

using namespace archive_test;

// Next and previous go to the photo grid; any other mode, or none, beeps.
TEST_F(WindowEditEntryTest, StepsGoToThePhotoGridAndElsewhereBeep)
{
    const NSUInteger before = mScreen->beepCount();
    c->nextImage(nullptr);
    c->previousImage(nullptr);
    EXPECT_EQ(mScreen->beepCount(), before) << "the grid took both";
    auto other = makeRef<SizeRecordingDisplay>();
    c->setDisplayView(other.get());
    c->nextImage(nullptr);
    c->setDisplayView(nullptr);
    c->previousImage(nullptr);
    EXPECT_EQ(mScreen->beepCount(), before + 2);
    c->setDisplayView(c->photoDisplay());
}

}  // namespace
