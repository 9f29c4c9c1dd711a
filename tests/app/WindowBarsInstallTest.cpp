// The library window's bars through the program's installation, on a
// virtual screen: the photo browser's Flag button, clicked, reads "Unflag"
// in full (its button as wide as the title's text measured in the button's
// font, the next item beside it, not under it); the people mode's toolbar,
// shown after the photo browser's, holds one Slideshow button; a sheet
// hangs from the bottom of the window's own title bar, 25 points below the
// window's top, centred; the bottom bar's status line is written in the
// middle of its field, clear of the search field at its left.
#include "LibraryWindowInstall.h"
#include "ScreenPixels.h"

#include "Album/AlbumMgr.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "People/mode/KRPeopleViewController.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "platform/Graphics/NSAttributedString.h"
#include "ui/controls/KRToolbarView.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace app_test;

namespace {

std::string localized(const char *key)
{
    return StringUtil::localizedString(NSString::stringWithUTF8String(key))->UTF8String();
}

std::string labelOf(KRToolbarItem *item) { return item->label() ? item->label()->UTF8String() : ""; }

// The width of the button's title as its font sets it.
CGFloat titleWidth(NSButton *button)
{
    auto attributes = NSDictionary::dictionaryWithObject(Ref<NSFont>(button->font()), id(NSFontAttributeName));
    return NSAttributedString::attributedStringWithString(button->title(), attributes)->size().width;
}

class WindowBarsInstallTest : public LibraryWindowInstallTest {
protected:
    AlbumMgr *albums() { return dynamic_cast<AlbumMgr *>(mDocument->albumMgr()); }
};

TEST_F(WindowBarsInstallTest, TheFlagButtonShowsUnflagWholeOnceItsPhotoIsFlagged)
{
    inOrganizeView(this, "Flag Width Library", 6, [&](ArchiveController *c) {
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(albums()->archiveAlbum()));
        PhotoDisplay *display = c->photoDisplay();
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(display));
        c->setSelection(std::vector<KRPhotoInfo *>{mDocument->db()->photoForKey(2)});
        c->updateStatus();
        KRToolbarItem *flag = display->mFlagItem.get();
        NSButton *button = flag->button();
        ASSERT_TRUE(button && button->isEnabled());
        ASSERT_EQ(labelOf(flag), localized("TBFlag"));
        c->documentWindow()->makeFirstResponder(display->photoViewer());
        mScreen->click(KRVirtualScreen::screenCenterOfView(button), 0);
        KRVirtualScreen::drain();
        c->updateStatus();
        ASSERT_EQ(rows("SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = 999035"), "2\n") << "flagged";

        ASSERT_EQ(labelOf(flag), localized("TBUnflag"));
        EXPECT_GE(button->frame().size.width, titleWidth(button)) << "the title is not cut";
        const auto &placed = display->toolbar()->lastLayout();
        auto at = std::find_if(placed.begin(), placed.end(), [&](const auto &p) { return p.item == flag; });
        ASSERT_NE(at, placed.end());
        EXPECT_EQ(at->width, button->frame().size.width) << "the bar placed the wider button";
        ASSERT_NE(at + 1, placed.end());
        EXPECT_GE((at + 1)->x, NSMaxX(button->frame())) << "the next item stands beside the button";
    });
}

TEST_F(WindowBarsInstallTest, ThePeopleToolbarAfterThePhotoBrowsersHoldsOneSlideshowButton)
{
    inOrganizeView(this, "People Bar Library", 6, [&](ArchiveController *c) {
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(albums()->archiveAlbum()));
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(albums()->peopleAlbum()));
        auto *people = dynamic_cast<KRPeopleViewController *>(c->currentDisplay());
        ASSERT_NE(people, nullptr);
        c->updateStatus();
        const std::string slideshow = localized("TBPlay");
        const auto &items = people->toolbar()->items();
        EXPECT_EQ(std::count_if(items.begin(), items.end(), [&](const auto &i) { return labelOf(i.get()) == slideshow; }),
                  1);
        EXPECT_TRUE(people->toolbar()->hasItem(people->mPlayToolbarItem.get()));
    });
}

TEST_F(WindowBarsInstallTest, ASheetHangsFromTheBottomOfTheWindowsTitleBar)
{
    inOrganizeView(this, "Sheet Library", 6, [&](ArchiveController *c) {
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(albums()->archiveAlbum()));
        c->askUserForNewObject(false);
        KRVirtualScreen::drain();
        NSWindow *window = c->documentWindow();
        NSWindow *sheet = window->attachedSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(NSMaxY(sheet->frame()), NSMaxY(window->frame()) - 25);
        EXPECT_LE(std::abs(NSMidX(sheet->frame()) - NSMidX(window->frame())), 0.5);
        mScreen->key("\x1b");
        KRVirtualScreen::drain();
        EXPECT_EQ(window->attachedSheet(), nullptr);
    });
}

TEST_F(WindowBarsInstallTest, TheStatusLineIsWrittenInTheMiddleOfItsField)
{
    inOrganizeView(this, "Status Line Library", 6, [&](ArchiveController *c) {
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(albums()->archiveAlbum()));
        c->updateStatus();
        EtchedText *status = c->statusField();
        ASSERT_NE(status, nullptr);
        ASSERT_NE(status->stringValue()->length(), 0u) << "the photo browser tells its count";
        status->window()->display();
        KRVirtualScreen::drain();
        const ScreenPixels screen;
        const NSRect r = status->convertRectToView(status->bounds(), nullptr);
        const NSPoint origin = status->window()->convertBaseToScreen(r.origin);
        // The columns of the text's dark strokes, on the bar's light grey.
        int first = -1, last = -1;
        for (int x = 0; x < int(r.size.width); ++x)
            for (int y = 1; y < int(r.size.height) - 1; ++y) {
                const uint32_t rgb = screen.at(int(origin.x) + x, int(origin.y) + y);
                if ((rgb >> 16 & 0xff) < 0x50 && (rgb >> 8 & 0xff) < 0x50 && (rgb & 0xff) < 0x50) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
            }
        ASSERT_GE(first, 0) << "the status text is drawn";
        EXPECT_NEAR((first + last) / 2.0, r.size.width / 2, 6) << "from " << first << " to " << last << " of "
                                                               << r.size.width;
    });
}

}  // namespace
