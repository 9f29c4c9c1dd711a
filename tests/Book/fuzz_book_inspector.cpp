// The element inspector over what it reads from outside: the panel frame
// saved in the defaults under "BookInspector", the user's date format
// ("NSDateFormatString") and a day cell of a calendar as a stored project
// gives it (the calendar's frame and first day, the cell's caption text and
// place, the zoom of a photo in the cell). The input is one value a line in
// that order, then the index of the cell; the day cell and a photo in it
// are shown, the panel closed and shown again.
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookInspector.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Elements/KRCalendarElement.h"
#include "Book/Elements/KRCalendarElementCell.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string gHome;

// A private home with its defaults, UTC, the C locale and a virtual screen.
void setUpDesktop()
{
    if (!kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "krfuzz-inspector", gHome)) std::abort();
    setenv("HOME", gHome.c_str(), 1);
    setenv("KR_DEFAULTS_ROOT", gHome.c_str(), 1);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"_ns));
    NSUserDefaults::resetStandardUserDefaults();
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSSize{1024, 768}, 1));
    NSApplication::sharedApplication();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(gHome, ignored);
    });
}

std::vector<std::string> linesOf(const uint8_t *data, size_t size)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') lines.emplace_back();
        else lines.back().push_back(static_cast<char>(data[i]));
    }
    lines.resize(std::max<size_t>(lines.size(), 8));
    return lines;
}

Ref<NSString> text(const std::string &s) { return NSString::stringWithUTF8String(s.c_str()); }

double number(const std::string &s, double otherwise)
{
    char *end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    return end == s.c_str() ? otherwise : v;
}

Ref<NSNumber> num(double v) { return NSNumber::numberWithDouble(v); }

// The calendar from "x y w h" and its first day.
Ref<NSMutableDictionary> calendarDict(const std::string &frame, const std::string &day)
{
    double r[4] = {350, 300, 700, 600};
    const char *at = frame.c_str();
    for (double &v : r) {
        char *end = nullptr;
        const double read = std::strtod(at, &end);
        if (end == at) break;
        v = read;
        at = end;
    }
    auto prototype = NSMutableDictionary::dictionary();
    prototype->setObject("KRCalendarElementCell"_ns, "Class"_ns);
    auto d = NSMutableDictionary::dictionary();
    d->setObject("KRCalendarElement"_ns, "Class"_ns);
    d->setObject(num(r[0]), "X"_ns);
    d->setObject(num(r[1]), "Y"_ns);
    d->setObject(num(r[2]), "Width"_ns);
    d->setObject(num(r[3]), "Height"_ns);
    d->setObject(prototype, "CellPrototype"_ns);
    d->setObject(num(number(day, 3347)), "ReferenceDate"_ns);
    return d;
}

bool finiteRect(NSRect r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

// Whatever was saved, the panel has a usable frame and its content view a usable size.
void checkPanel(KRBookInspector *inspector)
{
    NSWindow *panel = inspector->inspectorPanel();
    if (!panel) return;
    const NSRect f = panel->frame();
    if (!finiteRect(f) || f.size.width < 10 || f.size.height < 10) __builtin_trap();
    NSView *content = panel->contentView();
    if (content && !finiteRect(content->frame())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setUpDesktop();
    // One ordinary run first: the font and drawing libraries fill their
    // caches, which they keep to the end, before any input is watched for leaks.
    static const char kOrdinary[] = "\n%Y-%m-%d\n350 300 700 600\n3347\n1.5\nBeach\n2\n9\n";
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(kOrdinary), sizeof kOrdinary - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<std::string> in = linesOf(data, size);
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(text(in[0]), KRBookInspectorFrameKey);
    defaults->setObject(text(in[1]), "NSDateFormatString"_ns);

    Ref<KRBook> book = KRBook::init();
    book->setProductTypeCode(7);
    book->addPage(KRPage::initWithBook(book.get(), {}));
    KRPage *page = book->pageAtIndex(0);
    Ref<KRPageElement> loaded =
        KRPageElement::loadElementFromDict(calendarDict(in[2], in[3]), page, "Fuzz Theme"_ns, nullptr);
    auto *calendar = kr_cast<KRCalendarElement>(loaded.get());
    if (!calendar) return 0;
    page->addElement(calendar, false);
    const auto cells = calendar->cellElements();
    if (cells.empty()) return 0;
    const double pick = number(in[7], 0);
    const size_t index = pick >= 0 && pick < 1e9 ? static_cast<size_t>(pick) % cells.size() : 0;
    auto *cell = kr_cast<KRCalendarElementCell>(cells[index].get());
    if (!cell) return 0;
    if (!in[5].empty()) cell->setCaptionText(text(in[5]));
    const double place = number(in[6], 0);
    cell->setCaptionLocation(place > -1e6 && place < 1e6 ? static_cast<int>(place) : 0, false);

    auto photo = makeRef<KRImageElement>();
    photo->setSourceElement(cell);
    photo->setZoom(static_cast<CGFloat>(number(in[4], 1)));

    auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 600, 400), NSBorderlessWindowMask, NSBackingStoreBuffered,
                                    false);
    window->setReleasedWhenClosed(false);
    auto view = makeRef<KRBookView>(NSMakeRect(0, 0, 600, 400));
    window->contentView()->addSubview(view);
    auto editor = makeRef<KRBookController>();
    editor->setInstalledBookView(view.get());
    editor->setBook(book.get());
    editor->setCurrentPage(page, true, false);
    auto inspector = makeRef<KRBookInspector>();
    KRBuildBookInspectorLayout(inspector.get());
    inspector->setController(editor.get());

    // A day cell and a photo in one are what the inspector serves: it shows for both.
    inspector->setTargetElement(cell, true);
    if (!inspector->isVisible()) __builtin_trap();
    checkPanel(inspector.get());
    inspector->setTargetElement(photo.get(), true);
    if (!inspector->isVisible()) __builtin_trap();
    checkPanel(inspector.get());
    inspector->closeHUD(nullptr);
    inspector->setTargetElement(photo.get(), false);
    inspector->closeHUD(nullptr);
    window->close();
    return 0;
}
