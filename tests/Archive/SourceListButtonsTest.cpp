// The row buttons of the source list: the flagged album's count badge
// (at least 20 wide, 14 high, 3 points in from the row's right edge), no
// buttons at all on a list narrower than 72 points, and presses that find
// no row.
#include "SourceListTestSupport.h"

#include "Album/AlbumKinds.h"

using sltest::SourceListTest;

namespace {

class SourceListButtonsTest : public SourceListTest {
protected:
    // Flags the library's first photos (the flagged album counts them).
    Album *flagPhotos(size_t n) {
        Album *flagged = mgr->shelfAlbum();
        if (!flagged) return nullptr;
        db->beginTransaction();
        std::vector<Key> keys = db->allKeys()->keys();
        db->endTransaction();
        keys.resize(std::min(n, keys.size()));
        db->beginWriteTransaction();
        flagged->addWithArray(keys);
        db->endTransaction();
        view->rebuild();
        return flagged;
    }
    // Whether the badge's fill shows at its rect's left part.
    bool badgeShows(NSRect badge) {
        window->display();
        NSPoint base = view->convertPointToView(NSMakePoint(badge.origin.x + 4, badge.origin.y + 7), nullptr);
        CGImageRef image = window->copyBackingImage();
        uint8_t argb[4] = {};
        KRImageGetPixelARGB(image, size_t(base.x), CGImageGetHeight(image) - 1 - size_t(base.y), argb);
        CGImageRelease(image);
        return std::abs(argb[1] - 136) <= 2 && std::abs(argb[2] - 153) <= 2 && std::abs(argb[3] - 189) <= 2;
    }
};

}  // namespace

TEST_F(SourceListButtonsTest, FlaggedBadgeGeometryAndNoButtonsUnder72Points) {
    Album *flagged = flagPhotos(2);
    ASSERT_TRUE(flagged);
    ASSERT_GT(flagged->visibleCount(), 0);
    NSInteger row = view->rowForItem(id(flagged));
    ASSERT_GE(row, 0);
    NSRect rowRect = view->rectOfRow(row), badge = view->countClearRectForRow(row);
    EXPECT_EQ(badge.size.width, 20) << "a one-digit count keeps the smallest badge";
    EXPECT_EQ(badge.size.height, 14);
    EXPECT_EQ(NSMaxX(badge), NSMaxX(rowRect) - 3);
    EXPECT_EQ(badge.origin.y, rowRect.origin.y + std::floor((rowRect.size.height - 14) / 2));
    EXPECT_TRUE(badgeShows(badge));

    scroll->setFrameSize(NSMakeSize(71, 600));
    view->setFrameSize(NSMakeSize(71, view->frame().size.height));
    ASSERT_LT(view->bounds().size.width, 72);
    EXPECT_FALSE(badgeShows(view->countClearRectForRow(row))) << "no badge on a narrow list";
}

// A press whose row is none (0x7fffffff) or past the list does nothing.
TEST_F(SourceListButtonsTest, EjectPressesThatFindNoRowDoNothing) {
    for (NSInteger row : {kAVNoRow, kAVNoRow | kAVAltEjectBit, view->numberOfRows(), NSInteger(-1)}) {
        view->setActiveEjectIconRow(row);
        view->_ejectMouseDown(nullptr, (row & kAVAltEjectBit) != 0);
        EXPECT_EQ(view->activeEjectIconRow(), kAVNoRow);
    }
    EXPECT_GT(view->numberOfRows(), 0);
}

// Unflagging asks first; "do not ask again" is kept only from an accepted sheet.
TEST_F(SourceListButtonsTest, UnflaggingEverythingAsksFirst) {
    Album *flagged = mgr->shelfAlbum();
    ASSERT_TRUE(flagged);
    NSInteger row = view->rowForItem(id(flagged));
    ASSERT_GE(row, 0);
    if (flagged->visibleCount() == 0) {
        view->_clearMouseDown(nullptr, row);
        EXPECT_FALSE(window->attachedSheet()) << "nothing flagged: nothing to ask";
    }
    flagPhotos(1);
    auto sheetUp = [&] { return window->attachedSheet() != nullptr; };
    auto press = [&](const char *button, bool tick) {
        view->_clearMouseDown(nullptr, row);
        drain();
        ASSERT_TRUE(sheetUp());
        auto *panel = window->attachedSheet();
        std::vector<NSButton *> buttons;
        std::function<void(NSView *)> walk = [&](NSView *v) {
            if (!v) return;
            if (auto *b = kr_cast<NSButton>(v)) buttons.push_back(b);
            Ref<NSArray> subs = v->subviews();
            for (NSUInteger i = 0; i < subs->count(); ++i) walk(kr_cast<NSView>(subs->objectAtIndex(i).get()));
        };
        walk(panel->contentView());
        for (NSButton *b : buttons) {
            std::string title = b->title() ? b->title()->UTF8String() : "";
            if (tick && title == "Do not ask again" && b->state() == 0) session.screen->clickView(b);
        }
        for (NSButton *b : buttons)
            if (b->title() && b->title()->UTF8String() == button) {
                session.screen->clickView(b);
                break;
            }
        drain();
    };
    press("Cancel", true);
    EXPECT_EQ(host.shelfClears, 0);
    EXPECT_FALSE(sheetUp());
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey("DontAskAboutClearFlagged"_ns))
        << "a cancelled sheet keeps nothing";
    press("Unflag", true);
    EXPECT_EQ(host.shelfClears, 1);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("DontAskAboutClearFlagged"_ns));
    view->_clearMouseDown(nullptr, row);
    drain();
    EXPECT_FALSE(sheetUp()) << "told not to ask again";
    EXPECT_EQ(host.shelfClears, 2);
    EXPECT_EQ(view->drawCountClear(), 0);
}

namespace {

// An album with an eject button whose eject takes it out of the library.
class SelfEjectingAlbum : public Album {
    KR_DECLARE_CLASS(SelfEjectingAlbum, Album)
public:
    SelfEjectingAlbum() = default;
    bool isEjectable() const override { return true; }
    Ref<NSImage> ejectIcon(bool) const override { return NSImage::imageWithSize(NSMakeSize(12, 12)); }
    void eject() override {
        ++ejects;
        if (AlbumMgr *mgr = manager) {
            Ref<Album> self(this);
            imageDB()->beginWriteTransaction();
            mgr->removeAlbum(self, true, true);
            imageDB()->endTransaction();
        }
    }
    AlbumMgr *manager = nullptr;
    int ejects = 0;
};
KR_DEFINE_CLASS(SelfEjectingAlbum, Album)

}  // namespace

// The eject button takes the press; the album may go during its eject.
TEST_F(SourceListButtonsTest, APressedEjectButtonEjectsEvenAnAlbumThatGoesMeanwhile) {
    auto *album = dynamic_cast<SelfEjectingAlbum *>(
        controller->createNewAlbumInDB(db, "Disc"_ns, -1, false, false, SelfEjectingAlbum::classObject()));
    ASSERT_TRUE(album);
    album->manager = mgr;
    Ref<Album> watch(album);
    view->rebuild();
    window->display();
    NSInteger row = view->rowForItem(id(album));
    ASSERT_GE(row, 0);
    NSRect button = view->_ejectIconRectForRow(row);
    ASSERT_FALSE(NSIsEmptyRect(button));
    EXPECT_EQ(NSMaxX(button), NSMaxX(view->bounds()) - 5);
    NSPoint at = window->convertBaseToScreen(view->convertPointToView(NSMakePoint(NSMidX(button), NSMidY(button)), nullptr));
    // The library's row chosen first, by a click.
    Album *chosen = mgr->archiveAlbum();
    ASSERT_GE(view->rowForItem(id(chosen)), 0);
    const NSRect libraryRow = view->rectOfRow(view->rowForItem(id(chosen)));
    session.screen->click(window->convertBaseToScreen(
        view->convertPointToView(NSMakePoint(NSMidX(libraryRow), NSMidY(libraryRow)), nullptr)));
    drain();
    ASSERT_EQ(controller->selectedAlbum(), chosen);
    session.screen->click(at);
    drain();
    EXPECT_EQ(album->ejects, 1);
    EXPECT_FALSE(mgr->hasAlbum(album));
    EXPECT_NE(controller->selectedAlbum(), album) << "the press was the button's, not a row click";
    EXPECT_EQ(controller->selectedAlbum(), chosen) << "the row chosen before stays chosen";
}

namespace {

// An ejectable album that counts the times its icon is asked for.
class CountingEjectableAlbum : public Album {
    KR_DECLARE_CLASS(CountingEjectableAlbum, Album)
public:
    CountingEjectableAlbum() = default;
    bool isEjectable() const override { return true; }
    Ref<NSImage> ejectIcon(bool) const override {
        ++asked;
        return NSImage::imageWithSize(NSMakeSize(12, 12));
    }
    mutable int asked = 0;
};
KR_DEFINE_CLASS(CountingEjectableAlbum, Album)

}  // namespace

// Eject buttons are drawn for the rows in sight; a row scrolled into sight
// gets its button then.
TEST_F(SourceListButtonsTest, EjectButtonsAreDrawnForTheRowsInSight) {
    auto make = [&](const char *name, NSClass *cls) {
        return controller->createNewAlbumInDB(db, NSString::stringWithUTF8String(name), -1, false, false, cls);
    };
    auto *first = dynamic_cast<CountingEjectableAlbum *>(make("First Disc", CountingEjectableAlbum::classObject()));
    for (int i = 0; i < 60; ++i) make(("Album " + std::to_string(i)).c_str(), Album::classObject());
    auto *last = dynamic_cast<CountingEjectableAlbum *>(make("Last Disc", CountingEjectableAlbum::classObject()));
    ASSERT_TRUE(first && last);
    view->rebuild();
    const NSInteger firstRow = view->rowForItem(id(first)), lastRow = view->rowForItem(id(last));
    ASSERT_GE(firstRow, 0);
    ASSERT_GE(lastRow, 0);
    view->scrollRowToVisible(0);
    ASSERT_FALSE(NSIntersectsRect(view->rectOfRow(lastRow), view->visibleRect())) << "the last album starts out of sight";
    ASSERT_TRUE(NSIntersectsRect(view->rectOfRow(firstRow), view->visibleRect()));
    first->asked = last->asked = 0;
    window->display();
    EXPECT_GT(first->asked, 0);
    EXPECT_EQ(last->asked, 0);
    view->scrollRowToVisible(lastRow);
    window->display();
    EXPECT_GT(last->asked, 0) << "scrolled into sight, its button is drawn";
}
