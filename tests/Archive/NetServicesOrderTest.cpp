// The order of a print project for network services: the product code by
// product type and options, the page statistics of books, the values of
// calendars, and the file or generator keys, over projects whose facts the
// test gives.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Archive/window/ArchivePrintProduct.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace archive_test;

// A project object and the facts the test gives for it.
struct FakeProject : NSObject {
    Ref<NSString> productType = "HardcoverBook"_ns;
    bool doubleSided = true, wireBound = false, book = true, calendar = false, branding = true, clipped = false;
    NSUInteger perceived = 20, pages = 24, unplaced = 0, sources = 0;
    std::vector<ArchivePrintProduct::Page> pageFacts;
    Ref<NSString> holidays;
    double baseDate = 0;
};

class FakeFacts : public ArchivePrintProduct {
public:
    explicit FakeFacts(FakeProject *p) : p(p) {}
    Ref<NSString> productType() override { return p->productType; }
    Ref<NSString> designName() override { return "Classic"_ns; }
    bool isDoubleSided() override { return p->doubleSided; }
    bool isWireBound() override { return p->wireBound; }
    bool isBookProduct() override { return p->book; }
    bool isCalendarProduct() override { return p->calendar; }
    bool includesBrandingOnFirstPage() override { return p->branding; }
    NSUInteger perceivedPageCount() override { return p->perceived; }
    NSUInteger pageCount() override { return p->pages; }
    NSUInteger unplacedPhotoCount() override { return p->unplaced; }
    bool hasClippedText() override { return p->clipped; }
    std::vector<Page> pages() override { return p->pageFacts; }
    NSUInteger calendarSourceCount() override { return p->sources; }
    Ref<NSString> holidayCalendar() override { return p->holidays; }
    double calendarBaseDate() override { return p->baseDate; }
    FakeProject *p;
};

class NetServicesOrderTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        ArchiveSetPrintProductReader([](const id &object) -> std::unique_ptr<ArchivePrintProduct> {
            auto *project = kr_cast<FakeProject>(object.get());
            return project ? std::make_unique<FakeFacts>(project) : nullptr;
        });
        project = makeRef<FakeProject>();
    }
    void TearDown() override
    {
        ArchiveSetPrintProductReader(nullptr);
        ArchiveWindowTest::TearDown();
    }
    Ref<NSMutableDictionary> order(const Ref<NSString> &path = "/nowhere/book.pdf"_ns, const id &target = nullptr)
    {
        return c->_netServicesDictionaryForBook(id(project), path, target);
    }
    static NSDictionary *info(const NSDictionary *order)
    {
        return kr_cast<NSDictionary>(order->objectForKey("BookInfo"_ns).get());
    }
    static long long integer(const NSDictionary *d, const char *key)
    {
        auto *n = d ? kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key)).get()) : nullptr;
        return n ? n->longLongValue() : -1;
    }
    static std::string text(const NSDictionary *d, const char *key)
    {
        auto *s = d ? kr_cast<NSString>(d->objectForKey(NSString::stringWithUTF8String(key)).get()) : nullptr;
        return s ? s->UTF8String() : "(none)";
    }
    Ref<FakeProject> project;
};

TEST_F(NetServicesOrderTest, TheProductCodeFollowsTheProductTypeAndTheProjectsOptions)
{
    const struct {
        const char *type;
        bool doubleSided, wireBound;
        const char *code;
    } cases[] = {
        {"HardcoverBook", true, false, "duplexHardcoverBook"},
        {"HardcoverBook", false, false, "simplexHardcoverBook"},
        {"ExtraLargeHardcoverBook", false, true, "bigDuplexHardcoverBook"},
        {"LargeSoftcoverBook", true, true, "largeSoftcoverWireboundBook08"},
        {"LargeSoftcoverBook", true, false, "largeSoftcoverBook08"},
        {"MediumSoftcoverBook", true, true, "mediumSoftcoverWireboundBook08"},
        {"MediumSoftcoverBook", false, false, "mediumSoftcoverBook08"},
        {"SmallSoftcoverBook", false, true, "smallSoftcoverBook08"},
        {"WallCalendar", true, false, "wallCalendar08"},
        {"FoldedGreetingCard", true, false, "foldedCard"},
        {"Postcard", false, false, "doubleSidedCard"},
        {"Poster", true, false, "largeSoftcoverBook"},
        {"Poster", false, true, "simplexLargeSoftcoverBook"},
    };
    for (const auto &k : cases) {
        project->productType = NSString::stringWithUTF8String(k.type);
        project->doubleSided = k.doubleSided;
        project->wireBound = k.wireBound;
        EXPECT_EQ(text(order().get(), "PDFBookType"), k.code) << k.type << " " << k.doubleSided << k.wireBound;
    }
    EXPECT_EQ(c->_netServicesDictionaryForBook(id("not a project"_ns), "/x.pdf"_ns, nullptr), nullptr);
}

TEST_F(NetServicesOrderTest, BookPagesAreCountedByHolesTextAndMaps)
{
    // (holes, text, project maps, page maps) per page.
    project->pageFacts = {
        {4, true, 0, 0},   // photos and text, 3 to 5 photos
        {0, true, 1, 0},   // text only
        {2, false, 0, 2},  // none of the four
        {6, false, 1, 1},  // 6 or more
        {5, false, 0, 0},  // 3 to 5
    };
    Ref<NSMutableDictionary> o = order();
    const NSDictionary *i = info(o.get());
    EXPECT_EQ(integer(i, "photoTextPages"), 1);
    EXPECT_EQ(integer(i, "textOnlyPages"), 1);
    EXPECT_EQ(integer(i, "photosPerPage3to5"), 2);
    EXPECT_EQ(integer(i, "photosPerPage6orMore"), 1);
    EXPECT_EQ(integer(i, "bigMapCount"), 2);
    EXPECT_EQ(integer(i, "smallMapCount"), 3);
    EXPECT_EQ(integer(i, "pageCount"), 20);
    EXPECT_EQ(integer(i, "pdfPageCount"), 24);
    EXPECT_EQ(integer(o.get(), "PDFPageCount"), 20);
    EXPECT_EQ(integer(i, "monthCount"), -1) << "a book has no months";
    EXPECT_EQ(i->objectForKey("hasClippedText"_ns), nullptr);
    project->clipped = true;
    EXPECT_EQ(integer(info(order().get()), "hasClippedText"), 1);
}

TEST_F(NetServicesOrderTest, ACalendarOfTwentySixPagesHasThirteenMonthsAndItsSources)
{
    project->productType = "WallCalendar"_ns;
    project->book = false;
    project->calendar = true;
    project->perceived = 26;
    project->sources = 2;
    project->holidays = "/usr/share/calendars/Holidays.ics"_ns;
    // 15 March 2009, 12:00 UTC: the 15th in every zone within 11 hours.
    project->baseDate = 1237118400.0 - NSTimeIntervalSince1970;
    project->pageFacts = {{4, true, 0, 0}};
    Ref<NSMutableDictionary> o = order();
    const NSDictionary *i = info(o.get());
    EXPECT_EQ(integer(i, "monthCount"), 13);
    EXPECT_EQ(integer(i, "datoraCount"), 2);
    EXPECT_EQ(text(i, "holidayCalendar"), "Holidays.ics");
    EXPECT_EQ(text(i, "calendarStart"), "2009 3 15");
    EXPECT_EQ(integer(i, "photoTextPages"), -1) << "page statistics are the books'";
    project->sources = 0;
    project->holidays = nullptr;
    Ref<NSMutableDictionary> second = order();
    const NSDictionary *bare = info(second.get());
    EXPECT_EQ(bare->objectForKey("datoraCount"_ns), nullptr);
    EXPECT_EQ(bare->objectForKey("holidayCalendar"_ns), nullptr);
}

TEST_F(NetServicesOrderTest, TheFileOrTheGeneratorAndTheShownAlbumsPhotos)
{
    Album *beach = nullptr;
    for (DBAlbum *a : mgr->dbAlbums())
        if (auto *album = dynamic_cast<Album *>(a);
            album && album->name() && std::string(album->name()->UTF8String()) == "Beach")
            beach = album;
    ASSERT_NE(beach, nullptr);
    db->beginWriteTransaction();
    for (size_t k = 0; k < 3; ++k)
        beach->addPhoto(photos[k], true);
    db->endTransaction();
    doc->setCurrentAlbum(beach);
    project->unplaced = 1;
    const std::string pdf = std::string(root.path) + "/book.pdf";
    ASSERT_TRUE(kr::fs::writeFile(pdf, "%PDF-1.4 twelve", 15));
    struct stat st {};
    ASSERT_EQ(stat(pdf.c_str(), &st), 0);

    Ref<NSMutableDictionary> withFile = order(NSString::stringWithUTF8String(pdf));
    EXPECT_EQ(integer(withFile.get(), "PDFFileSize"), 15);
    auto *date = kr_cast<NSDate>(withFile->objectForKey("PDFFileModificationDate"_ns).get());
    ASSERT_NE(date, nullptr);
    EXPECT_NEAR(date->timeIntervalSince1970(), double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9, 1e-3);
    EXPECT_EQ(withFile->objectForKey("GeneratorTarget"_ns), nullptr);
    EXPECT_EQ(withFile->objectForKey("BookRef"_ns), nullptr);
    EXPECT_EQ(withFile->objectForKey("BookPath"_ns), nullptr);
    EXPECT_EQ(text(withFile.get(), "PDFBookWhole"), pdf);
    EXPECT_EQ(text(withFile.get(), "ApplicationName"), "Kestro");
    const NSDictionary *i = info(withFile.get());
    EXPECT_EQ(text(i, "albumName"), "Beach");
    EXPECT_EQ(integer(i, "albumPhotoCount"), 3);
    EXPECT_EQ(integer(i, "placedPhotoCount"), 2);
    EXPECT_EQ(text(i, "bookDesignName"), "Classic");
    auto *branding = kr_cast<NSNumber>(withFile->objectForKey("IncludeZentaBranding"_ns).get());
    ASSERT_NE(branding, nullptr);
    EXPECT_TRUE(branding->boolValue());

    auto target = makeRef<NSObject>();
    Ref<NSMutableDictionary> withTarget = order(NSString::stringWithUTF8String(pdf), id(target));
    EXPECT_EQ(withTarget->objectForKey("PDFFileSize"_ns), nullptr);
    EXPECT_EQ(withTarget->objectForKey("PDFFileModificationDate"_ns), nullptr);
    EXPECT_EQ(withTarget->objectForKey("GeneratorTarget"_ns).get(), target.get());
    EXPECT_EQ(withTarget->objectForKey("BookRef"_ns).get(), static_cast<NSObject *>(project.get()));
    EXPECT_EQ(text(withTarget.get(), "BookPath"), pdf);
}

}  // namespace

namespace {

using namespace archive_test;

TEST_F(ArchiveWindowTest, TheNetworkServiceEntryPointsAnswerTheirMenusAndChangeNothing)
{
    const size_t albums = mgr->allAlbums().size();
    const NSUInteger undoable = c->documentUndoManager()->canUndo() ? 1 : 0;
    auto item = makeRef<NSMenuItem>("Service"_ns, SEL("invokeNetService:"), ""_ns);
    for (NSInteger tag : {0, 1, 7, -1}) {
        item->setTag(tag);
        for (const char *action : {"invokeNetService:", "orderPrints:", "publishNetSlides:"}) {
            SCOPED_TRACE(std::string(action) + " tag " + std::to_string(tag));
            ASSERT_TRUE(c->respondsToSelector(SEL(action)));
            c->performSelector(SEL(action), id(item));
        }
    }
    c->invokeNetService(nullptr);
    c->purchaseBook(nullptr, "/nonexistent/book.pdf"_ns, nullptr);
    EXPECT_EQ(mgr->allAlbums().size(), albums);
    EXPECT_EQ(c->documentUndoManager()->canUndo() ? 1u : 0u, undoable);
    EXPECT_EQ(layout.window->attachedSheet(), nullptr);
    EXPECT_EQ(c->_preflightPublishSpaceEstimated(), 0u);
    EXPECT_EQ(c->_preflightPublishSpaceAvailable(), 0u);
}

}  // namespace
