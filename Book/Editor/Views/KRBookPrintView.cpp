#include "Book/Editor/Views/KRBookPrintView.h"

#include "Album/Album.h"
#include "Book/Editor/BookHosts.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRBookPrintView, NSView)
KR_DEFINE_CLASS(FlippedView, NSView)

namespace {

constexpr size_t kMaxFolderName = 100;

// A resolution default; NaN and infinities count as none.
float finiteDefault(const char *key, float fallback)
{
    const float value = NSUserDefaults::standardUserDefaults()->floatForKey(NSString::stringWithUTF8String(key));
    return std::isfinite(value) ? value : fallback;
}

// 1 wider than high, -1 higher than wide, 0 square (or no size).
int orientation(NSSize size)
{
    if (!(size.height > 0)) return 0;
    const CGFloat ratio = size.width / size.height;
    return ratio > 1 ? 1 : ratio < 1 ? -1 : 0;
}

}  // namespace

KRBookPrintView::~KRBookPrintView() { removePrintFolder(); }

std::string KRBookPrintView::printFolderName(const Ref<NSString> &formatted, const char *fallback)
{
    std::string name = formatted ? formatted->UTF8String() : "";
    for (char &c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '-';
    if (name.size() > kMaxFolderName) {
        size_t cut = kMaxFolderName;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        name.resize(cut);
    }
    if (name.find_first_not_of(". ") == std::string::npos) name = fallback;
    return name;
}

void KRBookPrintView::removePrintFolder()
{
    if (mPrivateFolder.empty()) return;
    const std::string::size_type slash = mPrivateFolder.rfind('/');
    kr::fs::FileDescriptor parent = kr::fs::openFolder(mPrivateFolder.substr(0, slash));
    if (parent) kr::fs::removeItemAt(parent.get(), mPrivateFolder.substr(slash + 1));
    mPrivateFolder.clear();
    mCurrentPrintPath = nullptr;
}

void KRBookPrintView::setBook(KRBook *book)
{
    mBook = Ref<KRBook>(book);
    const NSSize page = book ? book->bookSize() : NSZeroSize;
    const CGFloat stack = book ? page.height * static_cast<CGFloat>(book->pageCount()) : 0;
    NSView::setFrame(NSMakeRect(0, 0, page.width, stack));
    scrollPoint(isFlipped() ? NSMakePoint(0, 0) : NSMakePoint(0, stack));
    removePrintFolder();
    if (!book) return;
    Ref<NSString> albumName = book->album() ? book->album()->name() : Ref<NSString>(""_ns);
    Ref<NSString> format = StringUtil::stringFromTable("Book"_ns, "PrintDirectoryName"_ns);
    Ref<NSString> formatted =
        format && format->length() > 1 ? NSString::localizedStringWithFormat(format, albumName) : albumName;
    std::string privateFolder;
    if (!kr::fs::makeTemporaryDirectory(FilePath::temporaryDirectory()->UTF8String(), "krprint-", privateFolder))
        return;
    mPrivateFolder = privateFolder;
    const std::string folder = privateFolder + "/" + printFolderName(formatted);
    if (!kr::fs::createDirectory(folder, false, 0700)) return;
    mCurrentPrintPath = NSString::stringWithUTF8String(folder);
}

int KRBookPrintView::printResolution() const
{
    float dpi = finiteDefault("PrintImageDPI", 72);
    dpi = std::min(dpi, finiteDefault("PrintMaxDPI", dpi));
    if (mOverrideMaxDPI && std::isfinite(mOverrideMaxDPI->floatValue()))
        dpi = std::min(dpi, mOverrideMaxDPI->floatValue());
    return static_cast<int>(std::max(dpi, 72.0f));
}

bool KRBookPrintView::knowsPageRange(NSRange *range)
{
    if (range) *range = NSMakeRange(1, mBook ? mBook->pageCount() : 0);
    return true;
}

NSRect KRBookPrintView::rectForPage(NSInteger page)
{
    const NSSize size = mBook ? mBook->bookSize() : NSZeroSize;
    return NSMakeRect(0, static_cast<CGFloat>(page - 1), size.width, size.height);
}

void KRBookPrintView::setFrame(NSRect frame)
{
    const NSRect b = bounds();
    if (b.size.width > 0 && std::isfinite(frame.size.width)) {
        const CGFloat proportional = std::ceil(frame.size.width * b.size.height / b.size.width);
        if (std::fabs(proportional - frame.size.height) > 3) frame.size.height = proportional;
    }
    NSView::setFrame(frame);
}

// The generator's picture of the page in the print folder; the file's name in `file`.
Ref<NSImage> KRBookPrintView::pagePicture(NSInteger index, int dpi, std::string &file)
{
    if (!mCurrentPrintPath || !mBook->bookTemplate()) return nullptr;
    std::unique_ptr<BookGenerator> generator =
        BookGenerators::shared().generatorForProductType(mBook->bookTemplate()->productType(), mBook.get());
    if (!generator) return nullptr;
    file = "print_" + std::to_string(index) + ".jpg";
    Ref<NSString> path = NSString::stringWithUTF8String(std::string(mCurrentPrintPath->UTF8String()) + "/" + file);
    if (!generator->generateJPEGWithPath(path, dpi, index, false, false)) return nullptr;
    return NSImage::imageWithContentsOfFile(path);
}

void KRBookPrintView::drawRect(NSRect r)
{
    if (!mBook || !(r.origin.y >= 0) || r.origin.y >= static_cast<CGFloat>(mBook->pageCount())) return;
    const NSInteger index = static_cast<NSInteger>(r.origin.y);
    KRPage *page = mBook->pageAtIndex(index);
    Ref<NSGraphicsContext> ns = NSGraphicsContext::currentContext();
    CGContextRef context = ns ? ns->graphicsPort() : nullptr;
    if (!page || !context) return;
    const int dpi = printResolution();
    std::string file;
    Ref<NSImage> picture = pagePicture(index, dpi, file);
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, r.origin.x, r.origin.y);
    // A page wider than high in a project higher than wide, or the other way round, prints turned.
    if (orientation(mBook->bookSize()) * orientation(page->pageSize()) < 0) {
        CGContextTranslateCTM(context, r.size.width / 2, r.size.height / 2);
        CGContextRotateCTM(context, M_PI / 2);
        CGContextTranslateCTM(context, -r.size.height / 2, -r.size.width / 2);
    }
    const NSRect pageRect{{0, 0}, page->pageSize()};
    if (picture) picture->drawInRect(pageRect, NSZeroRect, NSCompositeSourceOver, 1.0);
    page->fillPageContext(context, pageRect, nullptr, 0, 1.0, 1.0, false, 5);
    mBook->overlayTextInContext(context, index, NSZeroPoint, 3, false, dpi / 72.0);
    picture = nullptr;
    if (!file.empty()) {
        kr::fs::FileDescriptor folder = kr::fs::openFolder(mCurrentPrintPath->UTF8String());
        if (folder) ::unlinkat(folder.get(), file.c_str(), 0);
    }
    CGContextRestoreGState(context);
}
