// A project and its book album: a new project is handed to its album, a
// stored one is read back through the album, the placed and unplaced photo
// counts come from the album, the scrap page switches the strip, photos that
// flow again leave the placed list, and a book of an older generation moves
// onto its theme's covers and flaps.
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"

#include "Album/Album.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRBookProjectFactory.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "model/KRPhotoList.h"
#include "platform/Foundation/NSNotification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using booktest::generated;
using booktest::home;
using book_test::ns;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }
std::string design(const char *tag, int holes, bool text = false) { return booktest::photoPageDesign(tag, holes, text); }

class BookAlbumLink : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibraryOnFreshHome("book-album-link");
        for (uint32_t k = 1; k <= 3; ++k) photos.push_back(addPhoto(200 + k, 3000, 2000));
        BookProjectFactory::setShared(&factory);
    }
    void TearDown() override {
        BookProjectFactory::setShared(nullptr);
        for (const auto &a : albums) a->prepareForRelease();
        albums.clear();
        book.reset();
        KRTemplate::_resetCatalogue();
    }
    // A theme of the product with jacket designs, cycling "Four".
    Ref<KRTemplate> theme(const char *product) {
        booktest::writeTheme(generated(), std::string("Link-") + product,
                             std::string(R"({"ProductType": ")") + product + R"(", "ProductWidth": 700, "ProductHeight": 500,
                                 "DefaultCyclePages": ["Four"], "DefaultJacketFront": "Cover",
                                 "DefaultJacketFrontFlap": "FrontFlap", "DefaultJacketBack": "Back",
                                 "DefaultJacketBackFlap": "BackFlap"})",
                             R"({"Width": 700, "Height": 500, "Pages": [)" + design("Four", 4) + ", " +
                                 design("Cover", 1, true) + ", " + design("FrontFlap", 0) + ", " + design("Back", 0) +
                                 ", " + design("BackFlap", 0) + ", " + design("KRSpecialPage-InsideCover", 0) + ", " +
                                 design("KRSpecialPage-InsideBackCover", 0) + "]}");
        return KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns((std::string("Link-") + product).c_str())));
    }
    BookAlbum *album() {
        albums.push_back(makeRef<BookAlbum>());
        return albums.back().get();
    }
    std::vector<std::string> designs(KRBook *b) const {
        std::vector<std::string> out;
        for (const auto &p : b->pages()) out.push_back(str(p->pageDesign()));
        return out;
    }

    KRBookProjectFactory factory;
    std::vector<KRPhotoInfo *> photos;
    std::vector<Ref<BookAlbum>> albums;
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(BookAlbumLink, NewProjectIsHandedToItsAlbumWithTheChannelOpen) {
    BookAlbum *owner = album();
    Ref<KRBook> made = KRBook::initWithAlbum(owner, theme("HardcoverBook").get());
    ASSERT_TRUE(made);
    EXPECT_EQ(owner->bookIfLoaded(), made.get());
    EXPECT_EQ(made->album(), owner);
    EXPECT_TRUE(made->notificationIsActive());
    EXPECT_TRUE(made->thumbViewShowing());
    EXPECT_TRUE(made->switchToUnplacedIfModified());
    EXPECT_EQ(made->messageSender()->magic, FourCC("MSnd"));
}

TEST_F(BookAlbumLink, StoredProjectComesBackThroughTheAlbum) {
    BookAlbum *first = album();
    Ref<KRBook> made = KRBook::initWithAlbum(first, theme("HardcoverBook").get());
    ASSERT_GT(made->pageCount(), 0u);
    auto stored = NSMutableDictionary::dictionary();
    made->encodeWithDictionary(stored, true);

    BookAlbum *second = album();
    second->setBookData(stored);
    auto *read = dynamic_cast<KRBook *>(second->book());
    ASSERT_TRUE(read);
    EXPECT_NE(read, made.get());
    EXPECT_EQ(read->album(), second);
    EXPECT_EQ(designs(read), designs(made.get()));
    EXPECT_TRUE(read->switchToUnplacedIfModified());
    EXPECT_TRUE(read->thumbViewShowing());
    EXPECT_TRUE(read->notificationIsActive());
    EXPECT_EQ(second->book(), read);  // read once
    // Without the factory a fresh album has no project.
    BookProjectFactory::setShared(nullptr);
    BookAlbum *third = album();
    third->setBookData(stored);
    EXPECT_EQ(third->book(), nullptr);
}

TEST_F(BookAlbumLink, PlacedAndUnplacedCountsComeFromTheAlbum) {
    BookAlbum *owner = album();
    book->setAlbum(owner);
    for (KRPhotoInfo *p : photos) owner->add(p);
    struct Case {
        std::vector<int> placements;  // photo indices, each one placement
        NSUInteger placed, unplaced;
    } cases[] = {{{}, 0, 3}, {{0}, 1, 2}, {{0, 0, 1}, 2, 1}, {{0, 1, 2}, 3, 0}};
    for (const auto &c : cases) {
        owner->clearPlacedPhotoCache();
        for (int i : c.placements) owner->addPhotoToPlacedList(photos[size_t(i)]);
        EXPECT_EQ(book->placedPhotoCount(), c.placed) << c.placements.size();
        EXPECT_EQ(book->unplacedPhotoCount(), c.unplaced) << c.placements.size();
    }
    // A placed photo the album no longer holds leaves no negative count.
    owner->remove(photos[2]);
    EXPECT_EQ(book->unplacedPhotoCount(), 0u);
    // Without an album both are zero.
    book->setAlbum(nullptr);
    EXPECT_EQ(book->placedPhotoCount(), 0u);
    EXPECT_EQ(book->unplacedPhotoCount(), 0u);
}

TEST_F(BookAlbumLink, OwnScrapPageSwitchesTheStripToUnplacedPhotos) {
    BookAlbum *owner = album();
    Ref<KRBook> made = KRBook::initWithAlbum(owner, theme("HardcoverBook").get());
    Ref<KRBook> other = KRBook::initWithAlbum(album(), made->bookTemplate());
    auto post = [](KRBook *b) {
        NSNotificationCenter::defaultCenter()->postNotificationName(BookScrapContentsChanged,
                                                                    id(static_cast<NSObject *>(b->scrapAreaPage())));
    };
    post(other.get());  // another project's scrap page switches that project only
    EXPECT_FALSE(other->thumbViewShowing());
    EXPECT_TRUE(made->thumbViewShowing());
    made->setSwitchToUnplacedIfModified(false);
    post(made.get());
    EXPECT_TRUE(made->thumbViewShowing());
    made->setSwitchToUnplacedIfModified(true);
    post(made.get());
    EXPECT_FALSE(made->thumbViewShowing());
}

TEST_F(BookAlbumLink, PhotosFlowingAgainLeaveThePlacedList) {
    BookAlbum *owner = album();
    Ref<KRTemplate> t = theme("HardcoverBook");
    book->takeValuesFromDictionary(nullptr, t.get());
    book->setAlbum(owner);
    Ref<KRPage> page = KRPage::initWithPage(t->prototype()->pageWithPageDesign(ns("Four")).get(), book.get());
    book->addPage(page);
    for (KRPhotoInfo *p : photos) owner->addPhotoToPlacedList(p);
    KRPhotoList listed;
    listed.insertPhoto(photos[0], false, 0, false, false);
    listed.insertPhoto(photos[1], false, 1, false, false);
    book->_flowPage(page.get(), t->prototype()->pageWithPageDesign(ns("Four")).get(), &listed, true, false);
    EXPECT_EQ(owner->placedPhotos(), (std::map<Key, int32_t>{{photos[2]->key(), 1}}));
}

TEST_F(BookAlbumLink, OlderBooksMoveOntoTheCoversAndFlapsOfTheirProduct) {
    struct Case {
        const char *product;
        Names after;
    } cases[] = {{"HardcoverBook", {"Cover", "FrontFlap", "Four", "BackFlap", "Back"}},
                 {"LargeSoftcoverBook", {"Cover", "Four", "Back"}},
                 {"SmallSoftcoverBook", {"Four", "Four", "Back"}}};
    std::vector<Ref<KRTemplate>> themes;
    for (const auto &c : cases) themes.push_back(theme(c.product));
    for (size_t i = 0; i < themes.size(); ++i) {
        const Case &c = cases[i];
        const Ref<KRTemplate> &t = themes[i];
        ASSERT_TRUE(t && t->prototype()) << c.product;
        Ref<KRBook> old = KRBook::init();
        old->takeValuesFromDictionary(nullptr, t.get());
        for (const char *d : {"KRSpecialPage-InsideCover", "Four", "Four", "KRSpecialPage-InsideBackCover"})
            old->addPage(KRPage::initWithPage(t->prototype()->pageWithPageDesign(ns(d)).get(), old.get()));
        EXPECT_TRUE(old->upgradeFromPre7Library()) << c.product;
        EXPECT_EQ(designs(old.get()), c.after) << c.product;
    }
    // Without a theme there is nothing to move onto.
    EXPECT_FALSE(KRBook::init()->upgradeFromPre7Library());
}

TEST_F(BookAlbumLink, FirstChangeSinceSavingMarksTheAlbum) {
    BookAlbum *owner = album();
    book->setAlbum(owner);
    owner->clearModified();
    book->clearModified();
    book->markAsModified();
    EXPECT_TRUE(owner->isModified());
    owner->clearModified();
    book->markAsModified();  // not the first change: the album stays as it is
    EXPECT_FALSE(owner->isModified());
    book->clearModified();
    book->markAsModified();
    EXPECT_TRUE(owner->isModified());
}

// An older book is stored converted only when its project was read whole on
// its theme: one whose stored values stop the reading part way keeps its
// stored data and its version, to be tried again.
TEST_F(BookAlbumLink, AnOlderBookReadOnlyInPartKeepsItsStoredData) {
    Ref<KRBook> made = KRBook::initWithAlbum(album(), theme("HardcoverBook").get());
    auto whole = NSMutableDictionary::dictionary();
    made->encodeWithDictionary(whole, true);
    ASSERT_TRUE(whole->objectForKey("Pages"_ns));
    Ref<NSMutableDictionary> broken = whole->mutableCopy();
    broken->setObject(NSArray::arrayWithObject(ns("high")), "Ranking"_ns);  // read before the pages
    Ref<NSMutableDictionary> brokenPage = whole->mutableCopy();
    Ref<NSMutableArray> pages = kr_cast<NSArray>(whole->objectForKey("Pages"_ns))->mutableCopy();
    Ref<NSMutableDictionary> first = kr_cast<NSDictionary>(pages->objectAtIndex(0))->mutableCopy();
    first->setObject(NSArray::arrayWithObject(ns("many")), "HoleCount"_ns);
    pages->replaceObjectAtIndex(0, first);
    brokenPage->setObject(pages, "Pages"_ns);
    struct Case {
        const char *what;
        Ref<NSDictionary> stored;
        int32_t version;
        bool message, storedAsIs;
    } cases[] = {{"read whole", whole, 1, true, false},
                 {"project read in part", broken, 0, false, true},
                 {"page read in part", brokenPage, 0, false, true}};
    for (const auto &c : cases) {
        BookAlbum *owner = album();
        owner->setProductType(0);
        owner->setBookData(c.stored);
        owner->setVersion(0);
        owner->removeUpgradeMessage(1);
        owner->upgradePre7Book();
        EXPECT_EQ(owner->version(), c.version) << c.what;
        EXPECT_EQ(owner->hasUpgradeMessage(1), c.message) << c.what;
        ASSERT_TRUE(owner->bookData()) << c.what;
        EXPECT_EQ(owner->bookData()->isEqual(c.stored.get()), c.storedAsIs) << c.what;
    }
}
