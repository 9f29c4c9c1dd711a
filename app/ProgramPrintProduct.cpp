#include "app/ProgramPrintProduct.h"

#include "Book/Elements/KRMapElement.h"
#include "Book/Elements/KRPageElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

namespace {

class BookFacts : public ArchivePrintProduct {
public:
    explicit BookFacts(KRBook *book) : mBook(book) {}
    Ref<NSString> productType() override { return theme() ? theme()->productType() : nullptr; }
    Ref<NSString> designName() override { return theme() ? theme()->bundleName() : nullptr; }
    bool isDoubleSided() override { return mBook->isDoubleSided(); }
    bool isWireBound() override { return mBook->isWireBound(); }
    bool isBookProduct() override { return mBook->isBookProduct(); }
    bool isCalendarProduct() override { return mBook->isCalendarProduct(); }
    bool includesBrandingOnFirstPage() override { return mBook->includeZentaBrandingOnPage(mBook->pageAtIndex(0)); }
    NSUInteger perceivedPageCount() override { return mBook->perceivedPageCount(); }
    NSUInteger pageCount() override { return mBook->pageCount(); }
    NSUInteger unplacedPhotoCount() override { return mBook->unplacedPhotoCount(); }
    bool hasClippedText() override { return mBook->hasClippedText(); }
    std::vector<Page> pages() override
    {
        std::vector<Page> facts;
        for (const Ref<KRPage> &page : mBook->pages()) {
            Page fact;
            fact.holes = page->totalHoleCount();
            fact.hasText = !page->textElements(true).empty();
            for (const Ref<KRPageElement> &element : page->allMapElements()) {
                auto *map = dynamic_cast<KRMapElement *>(element.get());
                ++(map && map->isPageMap() ? fact.pageMaps : fact.bookMaps);
            }
            facts.push_back(fact);
        }
        return facts;
    }
    NSUInteger calendarSourceCount() override
    {
        Ref<NSArray> sources = mBook->calendarSources();
        return sources ? sources->count() : 0;
    }
    Ref<NSString> holidayCalendar() override { return mBook->holidayCalendar(); }
    double calendarBaseDate() override { return mBook->calendarBaseDate(); }

private:
    KRTemplate *theme() const { return mBook->bookTemplate(); }
    Ref<KRBook> mBook;
};

}  // namespace

std::unique_ptr<ArchivePrintProduct> ProgramPrintProductOf(KRBook *book)
{
    return book ? std::make_unique<BookFacts>(book) : nullptr;
}

void ProgramInstallPrintProductReader()
{
    ArchiveSetPrintProductReader(
        [](const id &project) { return ProgramPrintProductOf(kr_cast<KRBook>(project.get())); });
}
