// ArchivePrintProduct: what the order of a print project (a book, calendar,
// card or cut sheet) tells a network service about the project. The print
// projects live above the library window; the program installs the reader
// that answers these facts for one of its projects.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <functional>
#include <memory>
#include <vector>

class ArchivePrintProduct {
public:
    virtual ~ArchivePrintProduct() = default;
    // The product type of the project's theme ("HardcoverBook", ...) and the
    // theme's bundle name.
    virtual Ref<NSString> productType() = 0;
    virtual Ref<NSString> designName() = 0;
    virtual bool isDoubleSided() = 0;
    virtual bool isWireBound() = 0;
    virtual bool isBookProduct() = 0;
    virtual bool isCalendarProduct() = 0;
    // Whether the maker's logo is printed on the first page.
    virtual bool includesBrandingOnFirstPage() = 0;
    // The pages the user sees (covers and the like left out), and all pages.
    virtual NSUInteger perceivedPageCount() = 0;
    virtual NSUInteger pageCount() = 0;
    virtual NSUInteger unplacedPhotoCount() = 0;
    virtual bool hasClippedText() = 0;
    // A page as the order counts it: its photo holes, whether it has a
    // visible text box (linked copies included), its maps of the whole
    // project and its maps of the page's own places.
    struct Page {
        int holes = 0;
        bool hasText = false;
        int bookMaps = 0;
        int pageMaps = 0;
    };
    virtual std::vector<Page> pages() = 0;
    // Calendars: the number of calendar sources, the path of the holiday
    // calendar (nil when none), the first month (seconds since the
    // reference date).
    virtual NSUInteger calendarSourceCount() = 0;
    virtual Ref<NSString> holidayCalendar() = 0;
    virtual double calendarBaseDate() = 0;
};

// The facts of a project object of the program (null for anything else).
using ArchivePrintProductReader = std::function<std::unique_ptr<ArchivePrintProduct>(const id &project)>;
void ArchiveSetPrintProductReader(ArchivePrintProductReader reader);
bool ArchivePrintProductReaderInstalled();
std::unique_ptr<ArchivePrintProduct> ArchiveReadPrintProduct(const id &project);
