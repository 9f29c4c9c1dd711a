// The print operation's save job: the view's pages into a PDF file.
#include "platform/AppKit/NSPrintOperation.h"

#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSPrintPanel.h"

#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSValue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <cmath>

KR_DEFINE_CLASS(NSPrintOperation, NSObject)

namespace {

// More pages than any document of the program prints.
constexpr long kMaxPages = 10000;

}  // namespace

Ref<NSPrintOperation> NSPrintOperation::printOperationWithView(NSView *view, NSPrintInfo *printInfo) {
    if (!view) return nullptr;
    auto op = makeRef<NSPrintOperation>();
    op->mView = Ref<NSView>(view);
    NSPrintInfo *info = printInfo ? printInfo : NSPrintInfo::sharedPrintInfo().get();
    op->mPrintInfo = kr_cast<NSPrintInfo>(info->copy());
    return op;
}

std::vector<NSRect> NSPrintOperation::pageRects() {
    std::vector<NSRect> pages;
    NSRange range{0, 0};
    if (mView->knowsPageRange(&range)) {
        for (NSUInteger i = 0; i < std::min<NSUInteger>(range.length, kMaxPages); ++i)
            pages.push_back(mView->rectForPage(NSInteger(range.location + i)));
        return pages;
    }
    NSRect b = mView->bounds();
    NSSize area = mPrintInfo->imageablePageBounds().size;
    if (NSIsEmptyRect(b) || area.width < 1 || area.height < 1) return pages;
    double columns = std::ceil(b.size.width / area.width), rows = std::ceil(b.size.height / area.height);
    if (!(columns * rows <= kMaxPages)) return pages;
    for (long r = 0; r < long(rows); ++r)
        for (long c = 0; c < long(columns); ++c) {
            CGFloat x = b.origin.x + CGFloat(c) * area.width;
            CGFloat w = std::min(area.width, NSMaxX(b) - x), h = std::min(area.height, b.size.height - CGFloat(r) * area.height);
            // From the top: the view's smallest y when flipped, its largest otherwise.
            CGFloat y = mView->isFlipped() ? b.origin.y + CGFloat(r) * area.height : NSMaxY(b) - CGFloat(r) * area.height - h;
            pages.push_back(NSMakeRect(x, y, w, h));
        }
    return pages;
}

// The pages the print info's range names (from 1; all when it names none).
std::vector<NSPrintOperation::Page> NSPrintOperation::pagesInRange() {
    std::vector<NSRect> pages = pageRects();
    auto number = [&](NSStringConstant key, long fallback) {
        auto n = kr_cast<NSNumber>(mPrintInfo->dictionary()->objectForKey(key.str()));
        return n ? n->longValue() : fallback;
    };
    const long first = std::max(1L, number(NSPrintFirstPage, 1)), last = number(NSPrintLastPage, long(pages.size()));
    std::vector<Page> chosen;
    for (long i = first; i <= last && i <= long(pages.size()); ++i) chosen.push_back({i, pages[size_t(i - 1)]});
    return chosen;
}

bool NSPrintOperation::writePDF(const std::string &path) {
    std::vector<Page> pages = pagesInRange();
    if (pages.empty()) return false;
    NSRange range{0, 0};
    const bool paged = mView->knowsPageRange(&range);
    NSSize paper = mPrintInfo->paperSize();
    CGRect box = CGRectMake(0, 0, paper.width, paper.height);
    CGContextRef pdf = KRPDFContextCreateWithPath(path.c_str(), &box, nullptr);
    if (!pdf) return false;
    NSRect area = mPrintInfo->imageablePageBounds();
    for (const Page &p : pages) {
        // A paged view is told which page it draws just before drawing it.
        const NSRect page = paged ? mView->rectForPage(NSInteger(range.location) + p.number - 1) : p.rect;
        CGPDFContextBeginPage(pdf, nullptr);
        KRDrawViewIntoPage(mView.get(), page, pdf, NSMakePoint(area.origin.x, NSMaxY(area) - page.size.height));
        CGPDFContextEndPage(pdf);
    }
    CGPDFContextClose(pdf);
    CGContextRelease(pdf);
    return true;
}

namespace {

// The permissions a new file gets from this process's mask (read from the
// process's status: asking umask() would change it for every thread).
mode_t newFileMode() {
    mode_t mask = 022;
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(status);
    }
    return 0666 & ~mask;
}

}  // namespace

// A saved job goes into a new file beside the save path, which takes the
// path's place only once the document is written whole: a print that fails
// or is cut short leaves a file the user had there as it was.
bool NSPrintOperation::savePDF(const std::string &path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return false;
    std::string temp = (folder == "/" ? "" : folder) + "/." + name + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    struct stat old {};
    const bool replacing = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const bool moded = ::fchmod(fd, replacing ? old.st_mode & 07777 : newFileMode()) == 0;
    ::close(fd);
    struct stat made {};
    const bool ok = moded && writePDF(temp) && ::stat(temp.c_str(), &made) == 0 && made.st_size > 0 &&
                    ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// A spooled job: the pages as a PDF in a private folder, sent to the print
// info's printer and watched until the server has done with it.
bool NSPrintOperation::spool() {
    PMPrinter *printer = mPrintInfo->printer();
    if (!printer || printer->mGeneric) return false;
    auto folder = KRCreatePrivateTemporaryDirectory("print"_ns);
    if (!folder) return false;
    const std::string dir = folder->UTF8String(), path = dir + "/job.pdf";
    bool done = writePDF(path);
    if (done) {
        auto title = mJobTitle && mJobTitle->length() ? mJobTitle : "Untitled"_ns;
        done = PMPrinterPrintWithFile(printer, mPrintInfo->PMPrintSettings(), mPrintInfo->PMPageFormat(),
                                      "application/pdf"_ns, NSURL::fileURLWithPath(NSString::stringWithUTF8String(path)),
                                      title) == kPMNoError;
    }
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
    return done;
}

namespace {

// A job the person asked for in the print panel that could not be done is
// said so: the file that was not written, or the printer that did not take it.
void reportFailedJob(NSPrintInfo *info, bool spooled) {
    Ref<NSString> message;
    if (spooled) {
        PMPrinter *printer = info->printer();
        Ref<NSString> name = printer ? PMPrinterGetName(printer) : nullptr;
        message = NSString::stringWithFormat("The printer “%@” did not take the job."_ns,
                                             name && name->length() ? name : "PDF file"_ns);
    } else {
        Ref<NSString> path = info->savePath();
        message = NSString::stringWithFormat("The file “%@” could not be written."_ns,
                                             path && path->length() ? path : ""_ns);
    }
    NSRunAlertPanel("The document could not be printed."_ns, message, "OK"_ns, nullptr, nullptr);
}

}  // namespace

bool NSPrintOperation::runOperation() {
    // The panel edits the operation's own print info; Cancel prints nothing.
    if (mShowsPrintPanel && NSPrintPanel::printPanel()->runModalWithPrintInfo(mPrintInfo.get()) != NSOKButton)
        return false;
    Ref<NSString> disposition = mPrintInfo->jobDisposition();
    const bool spooled = disposition && disposition->isEqualToString(NSPrintSpoolJob.str());
    Ref<NSString> path = mPrintInfo->savePath();
    const bool saved = !spooled && disposition && disposition->isEqualToString(NSPrintSaveJob.str()) && path &&
                       path->length() > 0;
    const bool done = spooled ? spool() : saved && savePDF(path->UTF8String());
    if (!done && mShowsPrintPanel) reportFailedJob(mPrintInfo.get(), spooled);
    return done;
}
