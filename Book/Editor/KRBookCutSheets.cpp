// Cut sheets laid out for a real printer and paper: the printer, paper,
// paper type and photo size every editor shares, the menus of the cut-sheet
// theme panel that choose them, the custom size panel, the rebuild of sheets
// holding several photos, and the width and height of free-size projects.
// Printers come from the output program through BookPrinters; without it
// there is none, and the standard photo sizes stand for papers.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/BookHosts.h"
#include "Book/Editor/KRBookPreviewController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Elements/KRPageElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "Album/AlbumKinds.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/PrintCore/PrintCore.h"

#include <algorithm>
#include <cmath>
#include <vector>

KR_METHODS(KRBookController)
{
    cls.addMethod("selectPrinter:", &KRBookController::selectPrinter);
    cls.addMethod("selectPaperSize:", &KRBookController::selectPaperSize);
    cls.addMethod("selectPaperType:", &KRBookController::selectPaperType);
    cls.addMethod("selectPhotoSize:", &KRBookController::selectPhotoSize);
    cls.addMethod("showCustomPaperSizePanel:", &KRBookController::showCustomPaperSizePanel);
    cls.addMethod("showCustomPhotoSizePanel:", &KRBookController::showCustomPhotoSizePanel);
    cls.addMethod("selectCustomPaperSize:", &KRBookController::selectCustomPaperSize);
    cls.addMethod("selectCustomPhotoSize:", &KRBookController::selectCustomPhotoSize);
    cls.addMethod("cancelCustomSize:", &KRBookController::cancelCustomSize);
    cls.addMethod("customSizeUnitChanged:", &KRBookController::customSizeUnitChanged);
    cls.addMethod("changeBookWidth:", &KRBookController::changeBookWidth);
    cls.addMethod("changeBookHeight:", &KRBookController::changeBookHeight);
}

namespace {

// A printer or preset as a menu item's represented object.
class PrinterBox : public NSObject {
public:
    explicit PrinterBox(std::shared_ptr<BookPrinter> p) : printer(std::move(p)) {}
    std::shared_ptr<BookPrinter> printer;
};

class PresetBox : public NSObject {
public:
    explicit PresetBox(std::shared_ptr<BookPrinterPreset> p) : preset(std::move(p)) {}
    std::shared_ptr<BookPrinterPreset> preset;
};

struct CutSheetPrinting {
    std::shared_ptr<BookPrinter> printer, savedPrinter;
    id paper;
    std::shared_ptr<BookPrinterPreset> preset;
    NSSize savedPaperSize{0, 0};
    NSRect savedPhotoRect{{0, 0}, {0, 0}};
};

CutSheetPrinting &printing()
{
    static CutSheetPrinting state;
    return state;
}

constexpr double kLikePapers = 0.05;
// The largest side a typed size may have, and the one the unit change uses.
constexpr CGFloat kCustomMaximum = 2592, kUnitChangeMaximum = 2160;

const NSStringConstant kLastPrinter{"LastPrinter"}, kLastPaper{"LastPaper"}, kLastPaperName{"LastPaperName"},
    kMetricUnits{"ZentaMetricUnits"};

NSUserDefaults *defaults() { return NSUserDefaults::standardUserDefaults().get(); }

struct PhotoSize {
    Ref<NSString> label;
    NSSize size;
};

// The localized standard photo sizes: labels and "w x h" point sizes, read in parallel.
std::vector<PhotoSize> standardPhotoSizes()
{
    std::vector<PhotoSize> sizes;
    Ref<NSArray> labels = KRBookLocalized("CSStandardPhotoSizeLabels")->componentsSeparatedByString(";"_ns);
    Ref<NSArray> dims = KRBookLocalized("CSStandardPhotoSizeDimensions")->componentsSeparatedByString(";"_ns);
    for (NSUInteger i = 0; i < std::min(labels->count(), dims->count()); ++i) {
        Ref<NSArray> wh = kr_cast<NSString>(dims->objectAtIndex(i))->componentsSeparatedByString("x"_ns);
        if (wh->count() != 2) continue;
        const double w = kr_cast<NSString>(wh->objectAtIndex(0))->doubleValue();
        const double h = kr_cast<NSString>(wh->objectAtIndex(1))->doubleValue();
        if (!(w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h))) continue;
        sizes.push_back({kr_cast<NSString>(labels->objectAtIndex(i)), NSMakeSize(w, h)});
    }
    return sizes;
}

Ref<NSDictionary> plainEntry(NSSize size)
{
    return NSDictionary::dictionaryWithObjectsAndKeys(
        NSStringFromSize(size), "Size"_ns, NSStringFromRect(NSMakeRect(0, 0, size.width, size.height)),
        "ImageableRect"_ns);
}

Ref<NSDictionary> paperEntry(const PMPaper *paper)
{
    PMPaperMargins m;
    PMPaperGetMargins(paper, &m);
    const double w = PMPaperGetWidth(paper), h = PMPaperGetHeight(paper);
    const NSRect area = NSMakeRect(m.left, m.bottom, w - m.left - m.right, h - m.bottom - m.top);
    return NSDictionary::dictionaryWithObjectsAndKeys(NSStringFromSize(NSMakeSize(w, h)), "Size"_ns,
                                                      NSStringFromRect(area), "ImageableRect"_ns,
                                                      PMPaperGetName(paper), "PaperName"_ns);
}

Ref<NSMenuItem> menuItem(const Ref<NSString> &title, const char *action, NSObject *target, const id &object)
{
    auto item = makeRef<NSMenuItem>(title, action ? SEL(action) : SEL(), ""_ns);
    item->setTarget(target);
    item->setRepresentedObject(object);
    return item;
}

bool like(NSSize a, NSSize b) { return std::fabs(a.width - b.width) < kLikePapers && std::fabs(a.height - b.height) < kLikePapers; }

NSSize paperSize(const PMPaper *paper) { return NSMakeSize(PMPaperGetWidth(paper), PMPaperGetHeight(paper)); }

bool isNumber(NSSize s) { return !std::isnan(s.width) && !std::isnan(s.height); }

NSDictionary *entryOf(const id &sender)
{
    auto *item = kr_cast<NSMenuItem>(sender.get());
    return item ? kr_cast<NSDictionary>(item->representedObject().get()) : nullptr;
}

NSSize sizeOfEntry(NSDictionary *entry, const char *key)
{
    Ref<NSString> text = entry ? kr_cast<NSString>(entry->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    return text ? NSSizeFromString(text) : NSZeroSize;
}

NSRect rectOfEntry(NSDictionary *entry)
{
    Ref<NSString> text = entry ? kr_cast<NSString>(entry->objectForKey("ImageableRect"_ns)) : nullptr;
    return text ? NSRectFromString(text) : NSZeroRect;
}

// The preset's printing-system attributes carry the identifier.
bool presetMatches(BookPrinterPreset *preset, const Ref<NSString> &presetID)
{
    auto *pm = kr_cast<PMPreset>(preset->pmPreset().get());
    Ref<NSDictionary> attributes = pm ? PMPresetGetAttributes(pm) : nullptr;
    id value = attributes ? attributes->objectForKey(kPMPresetIDKey.str()) : nullptr;
    return value && value->isEqual(id(presetID));
}

bool usable(NSSize s) { return s.width > 0 && s.height > 0 && std::isfinite(s.width) && std::isfinite(s.height); }

// Typed sizes stay within (0, 2592] points and finite.
bool typedSizeUsable(NSSize s) { return usable(s) && s.width <= kCustomMaximum && s.height <= kCustomMaximum; }

}  // namespace

// ---- Class-wide state

std::shared_ptr<BookPrinter> KRBookController::currentPrinter() { return printing().printer; }
id KRBookController::currentPaper() { return printing().paper; }
std::shared_ptr<BookPrinterPreset> KRBookController::currentPreset() { return printing().preset; }
void KRBookController::_resetCutSheetPrinting() { printing() = CutSheetPrinting{}; }

void KRBookController::_saveCutSheetPrinting()
{
    printing().savedPrinter = printing().printer;
    printing().savedPaperSize = cutSheetPaperSize();
    printing().savedPhotoRect = cutSheetPhotoRect();
}

void KRBookController::_restoreCutSheetPrinting()
{
    printing().printer = printing().savedPrinter;
    setCutSheetPaperSize(printing().savedPaperSize);
    setCutSheetPhotoRect(printing().savedPhotoRect);
}

NSRect KRBookController::printAreaOfPageWithSize(NSSize size)
{
    if (const auto &printer = printing().printer) return printer->imageableAreaForPaperOfSize(size);
    return {{0, 0}, size};
}

// ---- The controls

namespace {

void place(NSView *parent, const Ref<NSView> &view, NSRect frame)
{
    view->setFrame(frame);
    parent->addSubview(view);
}

}  // namespace

// The sheet's printing choices below its preview: the printer with its icon,
// the paper and the paper type (the standard printing controls), then the
// photo size, which contact sheets hide, and the contact sheet's own group.
void KRBuildCutSheetControlGroups(KRBookController *owner)
{
    owner->mCutSheetCustomControlView = makeRef<NSView>(KRBookController::kCutSheetControlsFrame);
    owner->mCutSheetStandardPrintControls = makeRef<NSView>(NSMakeRect(0, 30, 280, 90));
    NSView *standard = owner->mCutSheetStandardPrintControls.get();
    place(standard, owner->mCutSheetThemePrinterLabel, NSMakeRect(0, 64, 78, 17));
    place(standard, owner->mCutSheetThemePrinterPopup, NSMakeRect(80, 60, 168, 26));
    place(standard, owner->mPrinterIconView, NSMakeRect(252, 61, 24, 24));
    place(standard, owner->mCutSheetThemePaperSizePopup, NSMakeRect(80, 30, 196, 26));
    place(standard, owner->mCutSheetThemePaperTypePopup, NSMakeRect(80, 0, 196, 26));
    NSView *custom = owner->mCutSheetCustomControlView.get();
    custom->addSubview(owner->mCutSheetStandardPrintControls);
    place(custom, owner->mCutSheetPhotoSizePopupLabel, NSMakeRect(0, 4, 78, 17));
    place(custom, owner->mCutSheetPhotoSizePopup, NSMakeRect(80, 0, 196, 26));
    owner->mCutSheetContactSheetControls = makeRef<NSView>(NSMakeRect(0, 0, 280, 26));
    custom->addSubview(owner->mCutSheetContactSheetControls);
}

void KRBuildCutSheetControls(KRBookController *owner)
{
    auto popup = [owner](NSRect frame) {
        auto p = makeRef<NSPopUpButton>(frame, false);
        p->setTarget(owner);
        return p;
    };
    owner->mCutSheetThemePrinterPopup = popup(NSMakeRect(0, 0, 220, 26));
    owner->mCutSheetThemePaperSizePopup = popup(NSMakeRect(0, 0, 220, 26));
    owner->mCutSheetThemePaperTypePopup = popup(NSMakeRect(0, 0, 220, 26));
    owner->mCutSheetPhotoSizePopup = popup(NSMakeRect(0, 0, 220, 26));
    auto label = [](const char *key) { return NSTextField::labelWithString(KRBookLocalized(key)); };
    owner->mCutSheetThemePrinterLabel = label("CSPrinterLabel");
    owner->mCutSheetPhotoSizePopupLabel = label("CSPhotoSizeLabel");
    owner->mPrinterIconView = makeRef<NSImageView>(NSMakeRect(0, 0, 32, 32));
    KRBuildCutSheetControlGroups(owner);

    owner->mCustomSizePanel = makeRef<NSPanel>(NSMakeRect(0, 0, 300, 150), NSTitledWindowMask,
                                               NSBackingStoreBuffered, true);
    owner->mCustomSizePanel->setReleasedWhenClosed(false);
    NSView *content = owner->mCustomSizePanel->contentView();
    owner->mCustomSizeWidth = makeRef<NSTextField>(NSMakeRect(20, 100, 80, 22));
    owner->mCustomSizeHeight = makeRef<NSTextField>(NSMakeRect(120, 100, 80, 22));
    content->addSubview(owner->mCustomSizeWidth);
    content->addSubview(owner->mCustomSizeHeight);
    owner->mCustomUnitPopup = makeRef<NSPopUpButton>(NSMakeRect(20, 60, 160, 26), false);
    // Tags: a thousand times the points in one unit (inches, then centimetres).
    owner->mCustomUnitPopup->addItemWithTitle(KRBookLocalized("CSUnitInches"));
    owner->mCustomUnitPopup->lastItem()->setTag(72000);
    owner->mCustomUnitPopup->addItemWithTitle(KRBookLocalized("CSUnitCentimeters"));
    owner->mCustomUnitPopup->lastItem()->setTag(28346);
    owner->mCustomUnitPopup->setTarget(owner);
    owner->mCustomUnitPopup->setAction(SEL("customSizeUnitChanged:"));
    content->addSubview(owner->mCustomUnitPopup);
    owner->mCustomSizeOKButton = makeRef<NSButton>(NSMakeRect(190, 12, 96, 28));
    owner->mCustomSizeOKButton->setBezelStyle(NSRoundedBezelStyle);
    owner->mCustomSizeOKButton->setTitle(KRBookLocalized("OK"));
    owner->mCustomSizeOKButton->setTarget(owner);
    owner->mCustomSizeOKButton->setKeyEquivalent("\r"_ns);
    content->addSubview(owner->mCustomSizeOKButton);
    auto cancel = makeRef<NSButton>(NSMakeRect(86, 12, 96, 28));
    cancel->setBezelStyle(NSRoundedBezelStyle);
    cancel->setTitle(KRBookLocalized("Cancel"));
    cancel->setTarget(owner);
    cancel->setAction(SEL("cancelCustomSize:"));
    content->addSubview(cancel);
}

void KRBookController::cutSheetControls()
{
    if (!mCutSheetThemePrinterPopup) KRBuildCutSheetControls(this);
}

// ---- Printers

void KRBookController::_populatePrinterMenu()
{
    cutSheetControls();
    auto menu = makeRef<NSMenu>(""_ns);
    NSInteger chosen = 0;
    for (const auto &printer : BookPrinters::shared().userPrinterList()) {
        if (!printer) continue;
        if (printer->isDefault()) chosen = menu->numberOfItems();
        menu->addItem(menuItem(printer->name(), "selectPrinter:", this, id(makeRef<PrinterBox>(printer))));
    }
    if (menu->numberOfItems() == 0)
        menu->addItem(menuItem(KRBookLocalized("CSNoPrinterName"), "selectPrinter:", this,
                               id(makeRef<PrinterBox>(BookPrinters::shared().genericPrinter()))));
    mCutSheetThemePrinterPopup->setMenu(menu);
    mCutSheetThemePrinterPopup->selectItemAtIndex(chosen);
    menu->performActionForItemAtIndex(chosen);
}

void KRBookController::selectPrinter(const id &sender)
{
    cutSheetControls();
    auto *item = kr_cast<NSMenuItem>(sender.get());
    auto *box = item ? kr_cast<PrinterBox>(item->representedObject().get()) : nullptr;
    std::shared_ptr<BookPrinter> printer = box ? box->printer : nullptr;
    if (printer) defaults()->setObject(id(printer->name()), kLastPrinter);
    mPrinterIconView->setImage(printer ? kr_cast<NSImage>(printer->icon()) : nullptr);
    mPrinterIconView->setNeedsDisplay(true);
    printing().paper = nullptr;
    printing().preset = nullptr;
    if (printer != printing().printer) defaults()->removeObjectForKey(kLastPaperName);
    defaults()->synchronize();
    printing().printer = printer;
    if (auto *print = kr_cast<PrintAlbum>(static_cast<Album *>(album())); print && printer)
        print->setPrinter(printer->name());
    _populatePaperSizeMenu(sender);
    _populatePaperTypeMenu(sender);
}

// ---- Paper sizes

void KRBookController::_populatePaperSizeMenu(const id &)
{
    cutSheetControls();
    mPaperSizeMenu = makeRef<NSMenu>(""_ns);
    NSMenu *menu = mPaperSizeMenu.get();
    const auto &printer = printing().printer;
    Ref<NSArray> papers = printer ? printer->papers() : nullptr;
    Ref<NSString> defaultPaper = BookPrinters::shared().userDefaultPaper();
    Ref<NSString> wanted = defaults()->stringForKey(kLastPaperName);
    // A paper kept from a cancelled sheet may outlive its printer.
    if (auto *current = kr_cast<PMPaper>(printing().paper.get())) {
        Ref<NSString> identifier = PMPaperGetID(current);
        if (identifier && identifier->isEqualToString("custom"_ns)) wanted = KRBookLocalized("CSCustomSizeMenu");
        else if (printer) wanted = printer->localizedStringForPaper(printing().paper);
    }
    NSObject *target = cutSheetChoiceTarget();
    NSMenuItem *chosen = nullptr;
    bool complete = papers && papers->count() > 0;
    Ref<NSMenu> group;
    NSMenuItem *groupItem = nullptr;
    NSSize groupFirst = NSZeroSize;
    for (NSUInteger i = 0; complete && i < papers->count(); ++i) {
        auto *paper = kr_cast<PMPaper>(papers->objectAtIndex(i).get());
        if (!paper || !isNumber(paperSize(paper))) {
            complete = false;
            break;
        }
        const NSSize size = paperSize(paper);
        auto *next = i + 1 < papers->count() ? kr_cast<PMPaper>(papers->objectAtIndex(i + 1).get()) : nullptr;
        const NSSize nextSize = next ? paperSize(next) : NSMakeSize(NAN, NAN);
        Ref<NSString> title = printer->localizedStringForPaper(papers->objectAtIndex(i));
        if (!title) title = PMPaperGetName(paper);
        Ref<NSMenuItem> item = menuItem(title, "selectPaperSize:", target, id(paperEntry(paper)));
        Ref<NSString> id_ = PMPaperGetID(paper);
        if (wanted ? title->isEqualToString(wanted) : (defaultPaper && id_ && id_->isEqualToString(defaultPaper)))
            chosen = item.get();
        if (!group && next && like(size, nextSize)) {
            group = makeRef<NSMenu>(title);
            group->addItem(item);
            Ref<NSString> nextTitle = printer->localizedStringForPaper(papers->objectAtIndex(i + 1));
            Ref<NSString> shorter = nextTitle && nextTitle->length() < title->length() ? nextTitle : title;
            Ref<NSMenuItem> carrier = menuItem(shorter, nullptr, nullptr, nullptr);
            carrier->setSubmenu(group);
            menu->addItem(carrier);
            groupItem = carrier.get();
            groupFirst = size;
        } else if (group && like(size, groupFirst)) {
            group->addItem(item);
            if (title->length() < groupItem->title()->length()) groupItem->setTitle(title);
            if (!next || nextSize.width != size.width || nextSize.height != size.height) group = nullptr;
        } else {
            menu->addItem(item);
            group = nullptr;
        }
    }
    if (complete) {
        std::vector<Ref<NSMenuItem>> items;
        for (NSInteger i = 0; i < menu->numberOfItems(); ++i) items.emplace_back(menu->itemAtIndex(i));
        std::stable_sort(items.begin(), items.end(), [](const Ref<NSMenuItem> &a, const Ref<NSMenuItem> &b) {
            return a->title()->localizedCompare(b->title()) == NSOrderedAscending;
        });
        while (menu->numberOfItems() > 0) menu->removeItemAtIndex(0);
        for (const auto &item : items) menu->addItem(item);
    } else {
        for (const PhotoSize &photo : standardPhotoSizes())
            menu->addItem(menuItem(photo.label, "selectPaperSize:", target, id(plainEntry(photo.size))));
    }
    menu->addItem(NSMenuItem::separatorItem());
    menu->addItem(menuItem(KRBookLocalized("CSCustomSizeMenu"), "showCustomPaperSizePanel:", this, nullptr));
    mCutSheetThemePaperSizePopup->setAction(SEL());
    mCutSheetThemePaperSizePopup->setMenu(mPaperSizeMenu);
    if (!chosen && menu->numberOfItems() > 0) {
        chosen = menu->itemAtIndex(0);
        if (chosen->submenu() && chosen->submenu()->numberOfItems() > 0) chosen = chosen->submenu()->itemAtIndex(0);
    }
    if (!chosen || !chosen->menu()) return;
    KRPage::disableElementScaling(true);
    chosen->menu()->performActionForItemAtIndex(chosen->menu()->indexOfItem(chosen));
    KRPage::disableElementScaling(false);
}

void KRBookController::selectPaperSize(const id &sender)
{
    cutSheetControls();
    auto *item = kr_cast<NSMenuItem>(sender.get());
    NSDictionary *entry = entryOf(sender);
    if (!item || !entry) return;
    NSMenuItem *shown = item;
    if (NSMenu *menu = item->menu(); menu && menu->supermenu())
        for (NSInteger i = 0; i < mCutSheetThemePaperSizePopup->numberOfItems(); ++i)
            if (mCutSheetThemePaperSizePopup->itemAtIndex(i)->submenu() == menu)
                shown = mCutSheetThemePaperSizePopup->itemAtIndex(i);
    mCutSheetThemePaperSizePopup->selectItem(shown);
    defaults()->setObject(id(NSNumber::numberWithInteger(mCutSheetThemePaperSizePopup->indexOfSelectedItem())),
                          kLastPaper);
    Ref<NSString> name = kr_cast<NSString>(entry->objectForKey("PaperName"_ns));
    const auto &printer = printing().printer;
    printing().paper = BookPrinters::shared().paperWithName(name, printer ? printer->printer() : nullptr);
    defaults()->setObject(id(name), kLastPaperName);
    defaults()->synchronize();
    setCutSheetPaperSize(sizeOfEntry(entry, "Size"));
    _updatePhotoSizeForPaper(entry);
}

// ---- Paper types

void KRBookController::_populatePaperTypeMenu(const id &)
{
    cutSheetControls();
    auto menu = makeRef<NSMenu>(""_ns);
    auto *print = kr_cast<PrintAlbum>(static_cast<Album *>(album()));
    Ref<NSString> presetID = print ? print->presetID() : nullptr;
    const auto &printer = printing().printer;
    std::vector<std::shared_ptr<BookPrinterPreset>> presets =
        printer ? printer->printerPresets() : std::vector<std::shared_ptr<BookPrinterPreset>>{};
    NSMenuItem *remembered = nullptr;
    for (const auto &preset : presets) {
        if (!preset) continue;
        Ref<NSMenuItem> item = menuItem(preset->name(), "selectPaperType:", this, id(makeRef<PresetBox>(preset)));
        menu->addItem(item);
        if (presetID && !remembered && presetMatches(preset.get(), presetID)) {
            printing().preset = preset;
            remembered = item.get();
        }
    }
    if (menu->numberOfItems() == 0) menu->addItem(menuItem(KRBookLocalized("CSDefaultPrinterSettingsName"), nullptr, nullptr, nullptr));
    mPaperTypeMenu = menu;
    mCutSheetThemePaperTypePopup->setMenu(menu);
    if (remembered) {
        mCutSheetThemePaperTypePopup->selectItem(remembered);
        menu->performActionForItemAtIndex(menu->indexOfItem(remembered));
    }
}

void KRBookController::selectPaperType(const id &sender)
{
    auto *item = kr_cast<NSMenuItem>(sender.get());
    auto *box = item ? kr_cast<PresetBox>(item->representedObject().get()) : nullptr;
    if (box && box->preset != printing().preset) printing().preset = box->preset;
}

// ---- Photo sizes

void KRBookController::_updatePhotoSizeForPaper(NSDictionary *entry)
{
    cutSheetControls();
    NSPopUpButton *popup = mCutSheetPhotoSizePopup.get();
    NSMenuItem *selected = popup->selectedItem();
    id previous = selected ? selected->representedObject() : nullptr;
    popup->removeAllItems();
    const NSSize paper = sizeOfEntry(entry, "Size");
    const NSRect area = rectOfEntry(entry);
    const CGFloat iw = area.size.width, ih = area.size.height;
    auto menu = makeRef<NSMenu>(""_ns);
    const bool borderless = iw >= paper.width && ih >= paper.height;
    KRBookController *target = cutSheetChoiceTarget();
    Ref<NSMenuItem> first = menuItem(KRBookLocalized(borderless ? "CSBorderlessPaperLabel" : "CSDefaultPrinterSettingsName"),
                                     "selectPhotoSize:", target, id(NSStringFromRect(area)));
    menu->addItem(first);
    NSMenuItem *chosen = first.get();
    menu->addItem(NSMenuItem::separatorItem());
    for (const PhotoSize &photo : standardPhotoSizes()) {
        const CGFloat w = photo.size.width, h = photo.size.height;
        if (!((iw > w && ih > h) || (ih > w && iw > h))) continue;
        Ref<NSString> rect = NSStringFromRect(NSMakeRect(0, 0, w, h));
        Ref<NSMenuItem> item = menuItem(photo.label, "selectPhotoSize:", target, id(rect));
        menu->addItem(item);
        if (Ref<NSString> before = kr_cast<NSString>(previous); before && before->isEqualToString(rect))
            chosen = item.get();
    }
    menu->addItem(NSMenuItem::separatorItem());
    menu->addItem(menuItem(KRBookLocalized("CSCustomSizeMenu"), "showCustomPhotoSizePanel:", this, nullptr));
    popup->setMenu(menu);
    popup->selectItem(chosen);
    target->selectPhotoSize(id(popup));
}

void KRBookController::selectPhotoSize(const id &)
{
    cutSheetControls();
    NSMenuItem *item = mCutSheetPhotoSizePopup->selectedItem();
    Ref<NSString> text = item ? kr_cast<NSString>(item->representedObject()) : nullptr;
    const NSRect rect = text ? NSRectFromString(text) : NSZeroRect;
    if (rect.size.width == 0 && rect.size.height == 0) return;
    setCutSheetPhotoRect(rect);
}

// ---- The custom size panel

CGFloat KRBookController::_customSizeConversionFactor()
{
    cutSheetControls();
    NSMenuItem *unit = mCustomUnitPopup->selectedItem();
    const NSInteger tag = unit ? unit->tag() : 0;
    mCurrentCustomUnitFactor = tag > 0 ? CGFloat(tag) / 1000 : 72;
    return mCurrentCustomUnitFactor;
}

NSSize KRBookController::_customSizeFromBookSize(NSSize size)
{
    const CGFloat factor = _customSizeConversionFactor();
    return NSMakeSize(size.width / factor, size.height / factor);
}

NSSize KRBookController::_bookSizeFromCustomSize()
{
    const CGFloat factor = _customSizeConversionFactor();
    return NSMakeSize(mCustomSizeWidth->doubleValue() * factor, mCustomSizeHeight->doubleValue() * factor);
}

void KRBookController::setCustomSizeMaximum(CGFloat points)
{
    // Typed values above the maximum are refused when the size is read.
    mCustomSizeMaximum = points;
}

void KRBookController::runCustomSizePanel(const char *titleKey, NSSize shown, CGFloat maximumPoints,
                                          const char *okAction)
{
    cutSheetControls();
    mCustomUnitPopup->selectItemAtIndex(defaults()->boolForKey(kMetricUnits) ? 1 : 0);
    mCustomSizePanel->setTitle(KRBookLocalized(titleKey));
    const NSSize units = _customSizeFromBookSize(shown);
    mCustomSizeWidth->setDoubleValue(units.width);
    mCustomSizeHeight->setDoubleValue(units.height);
    setCustomSizeMaximum(maximumPoints);
    mCustomSizeOKButton->setAction(SEL(okAction));
    mCustomSizePanel->center();
    NSApp->runModalForWindow(mCustomSizePanel.get());
}

void KRBookController::showCustomPaperSizePanel(const id &)
{
    KRPage *page = currentPage();
    runCustomSizePanel("CSCustomPaperSizeTitle", page ? page->pageSize() : cutSheetPaperSize(), kCustomMaximum,
                       "selectCustomPaperSize:");
}

void KRBookController::showCustomPhotoSizePanel(const id &)
{
    NSSize photo = cutSheetPhotoRect().size;
    KRPage *page = currentPage();
    const NSSize pageSize = page ? page->pageSize() : cutSheetPaperSize();
    if (pageSize.height > 0 && photo.height > 0 && pageSize.width / pageSize.height > 1 &&
        photo.width / photo.height < 1)
        std::swap(photo.width, photo.height);
    const NSSize paper = cutSheetPaperSize();
    runCustomSizePanel("CSCustomPhotoSizeTitle", photo, std::max(paper.width, paper.height), "selectCustomPhotoSize:");
}

void KRBookController::customSizeUnitChanged(const id &)
{
    const CGFloat old = mCurrentCustomUnitFactor;
    const CGFloat now = _customSizeConversionFactor();
    mCustomSizeWidth->setDoubleValue(mCustomSizeWidth->doubleValue() * old / now);
    mCustomSizeHeight->setDoubleValue(mCustomSizeHeight->doubleValue() * old / now);
    setCustomSizeMaximum(kUnitChangeMaximum);
}

void KRBookController::cancelCustomSize(const id &)
{
    if (!mCustomSizePanel) return;
    mCustomSizePanel->orderOut(nullptr);
    if (NSApp->modalWindow() == mCustomSizePanel.get()) NSApp->stopModal();
}

int KRBookController::pagePhotoOrientation() const
{
    KRPage *page = currentPage();
    if (!page) return -1;
    const std::vector<KRPageElement *> &holes = page->holeElements();
    if (holes.empty() || !holes.front()) return -1;
    auto *hole = kr_cast<KRImageElement>(holes.front()->holeElement());
    if (!hole || hole->hasEmptyHole()) return -1;
    const NSSize image = hole->imageSize();
    return image.height > image.width ? 1 : 0;
}

// The typed size in points, turned to the orientation of the page's photo.
static NSSize orientedTypedSize(NSSize size, int orientation)
{
    if (size.height <= 0) return size;
    const CGFloat ratio = size.width / size.height;
    if ((orientation == 1 && ratio > 1) || (orientation == 0 && ratio < 1)) std::swap(size.width, size.height);
    return size;
}

void KRBookController::selectCustomPaperSize(const id &)
{
    const NSSize typed = _bookSizeFromCustomSize();
    if (!typedSizeUsable(typed) || typed.width > mCustomSizeMaximum || typed.height > mCustomSizeMaximum) return;
    const NSSize size = orientedTypedSize(typed, pagePhotoOrientation());
    setCutSheetPaperSize(size);
    _updatePhotoSizeForPaper(plainEntry(size).get());
    cancelCustomSize(nullptr);
    cutSheetChoiceTarget()->recreateBook(false);
    const NSSize units = _customSizeFromBookSize(size);
    Ref<NSString> name = NSString::stringWithFormat("%i x %i", int(units.width), int(units.height));
    const PMPaperMargins none{};
    Ref<PMPaper> paper;
    PMPaperCreate("custom"_ns, name, std::min(size.width, size.height), std::max(size.width, size.height), &none,
                  &paper);
    printing().paper = paper;
}

void KRBookController::selectCustomPhotoSize(const id &)
{
    const NSSize typed = _bookSizeFromCustomSize();
    if (!typedSizeUsable(typed) || typed.width > mCustomSizeMaximum || typed.height > mCustomSizeMaximum) return;
    const NSSize size = orientedTypedSize(typed, pagePhotoOrientation());
    const NSSize paper = cutSheetPaperSize();
    const bool paperWide = paper.height > 0 && paper.width / paper.height > 1;
    const bool typedWide = typed.width / typed.height > 1;
    if (paper.height > 0 && ((paperWide && typed.width / typed.height < 1) || (!paperWide && paper.width / paper.height < 1 && typedWide)))
        setCutSheetPaperSize(NSMakeSize(paper.height, paper.width));
    setCutSheetPhotoRect(NSMakeRect(0, 0, size.width, size.height));
    cancelCustomSize(nullptr);
    cutSheetChoiceTarget()->recreateBook(false);
}

// ---- Free-size projects

void KRBookController::changeBookSide(const id &sender, bool width)
{
    auto *field = kr_cast<NSControl>(sender.get());
    KRBook *project = book();
    if (!field || !project) return;
    const double points = field->doubleValue() * 72;
    if (!(points > 0 && points <= kCustomMaximum)) return;
    NSSize size = project->bookSize();
    (width ? size.width : size.height) = points;
    project->setBookSize(size);
    if (KRPage *page = currentPage()) project->reflowPage(page, page, true, true);
    if (KRBookView *view = bookView()) view->resizePageViews(false);
    rebuildView(nullptr);
}

void KRBookController::changeBookWidth(const id &sender) { changeBookSide(sender, true); }

void KRBookController::changeBookHeight(const id &sender) { changeBookSide(sender, false); }
