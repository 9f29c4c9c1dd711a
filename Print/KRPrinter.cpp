// Printers, presets and paper names.
#include "Print/KRPrinter.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSWorkspace.h"

#include <cmath>
#include <map>
#include <string>
#include <unistd.h>

KR_DEFINE_CLASS(KRPrinter, NSObject)
KR_DEFINE_CLASS(KRPrinterPreset, NSObject)

namespace {

constexpr NSStringConstant kPrintTable{"Print"};
constexpr size_t kMaxPaperNameBytes = 256;

Ref<KRPrinter> gGenericPrinter;
bool gGenericPrinterMade = false;

bool isASCII(const std::string &s) {
    for (unsigned char c : s)
        if (c == 0 || c > 0x7f) return false;
    return true;
}

const PPDChoice *pageSizeChoice(const PPDOption *sizes, const std::string &name) {
    if (const PPDChoice *c = ppdFindChoice(sizes, name)) return c;
    for (const auto &c : sizes->choices)
        if (!c.choice.empty() && KRPWGNameForPPDMedia(c.choice) == name) return &c;
    return nullptr;
}

}  // namespace

// ---- Presets

Ref<KRPrinterPreset> KRPrinterPreset::presetWithPMPreset(PMPreset *preset) { return makeRef<KRPrinterPreset>(preset); }

Ref<PMPrintSettings> KRPrinterPreset::printSettingsForSession(PMPrintSession *session) const {
    return PMPresetCreatePrintSettings(mPMPreset.get(), session);
}

Ref<NSString> KRPrinterPreset::name() const {
    auto name = PMPresetCopyName(mPMPreset.get());
    return name ? name : StringUtil::stringFromTable(kPrintTable, "CSUntitledPrinterName"_ns);
}

Ref<NSString> KRPrinterPreset::description() const { return NSString::stringWithFormat("Printer Preset: %@", name()); }

// ---- Printers

Ref<NSString> KRPrinter::userDefaultPaper() { return PMCopyUserDefaultPaperSize(); }

Ref<KRPrinter> KRPrinter::genericPrinter() {
    if (!gGenericPrinterMade) {
        gGenericPrinterMade = true;
        if (auto p = PMCreateGenericPrinter()) gGenericPrinter = makeRef<KRPrinter>(p.get());
    }
    return gGenericPrinter;
}

Ref<NSArray> KRPrinter::serverPrinterList() {
    std::vector<id> printers;
    if (auto list = PMServerCreatePrinterList())
        for (const auto &p : *list) printers.push_back(printerWithPMPrinter(kr_cast<PMPrinter>(p).get()));
    return NSArray::arrayWithVector(std::move(printers));
}

Ref<NSArray> KRPrinter::userPrinterList() {
    std::vector<id> favourites;
    const auto all = serverPrinterList();
    for (const auto &o : *all)
        if (kr_cast<KRPrinter>(o)->isFavorite()) favourites.push_back(o);
    return NSArray::arrayWithVector(std::move(favourites));
}

Ref<KRPrinter> KRPrinter::userDefaultPrinter() {
    const auto favourites = userPrinterList();
    for (const auto &o : *favourites)
        if (auto p = kr_cast<KRPrinter>(o); p->isDefault()) return p;
    return nullptr;
}

Ref<KRPrinter> KRPrinter::printerWithPMPrinter(PMPrinter *printer) { return makeRef<KRPrinter>(printer); }

Ref<KRPrinter> KRPrinter::printerWithName(const Ref<NSString> &name) {
    if (!name) return nullptr;
    const auto favourites = userPrinterList();
    for (const auto &o : *favourites)
        if (auto p = kr_cast<KRPrinter>(o); p->name()->isEqualToString(name)) return p;
    return genericPrinter();
}

Ref<PMPaper> KRPrinter::paperWithName(const Ref<NSString> &name, PMPrinter *forPrinter) {
    Ref<PMPaper> found;
    if (auto papers = PMPrinterGetPaperList(forPrinter))
        for (const auto &o : *papers)
            if (auto paper = kr_cast<PMPaper>(o); name && PMPaperGetName(paper.get())->isEqualToString(name))
                found = paper;
    return found;
}

Ref<PMPageFormat> KRPrinter::pageFormatWithPMPaper(PMPaper *paper) { return PMCreatePageFormatWithPMPaper(paper); }

Ref<NSString> KRPrinter::name() const {
    auto name = PMPrinterGetName(mPrinter.get());
    return name && name->length() ? name : StringUtil::stringFromTable(kPrintTable, "CSAnyPrinterName"_ns);
}

Ref<NSImage> KRPrinter::icon() {
    static std::map<std::string, Ref<NSImage>> icons;  // by printer name, kept for the run
    const std::string key = name()->UTF8String();
    if (auto known = icons.find(key); known != icons.end()) return known->second;
    Ref<NSImage> image;
    if (const PPDFile *file = mPrinter && !mPrinter->mGeneric ? ppd() : nullptr; file && !file->mIconPath.empty())
        image = NSImage::imageWithContentsOfFile(NSString::stringWithUTF8String(file->mIconPath));
    if (!image) image = NSWorkspace::sharedWorkspace()->iconForDeviceNamed("printer"_ns);
    icons[key] = image;
    return image;
}

Ref<NSArray> KRPrinter::printerPresets() const {
    std::vector<id> presets;
    if (auto list = PMPrinterCopyPresets(mPrinter.get()))
        for (const auto &p : *list) presets.push_back(KRPrinterPreset::presetWithPMPreset(kr_cast<PMPreset>(p).get()));
    return NSArray::arrayWithVector(std::move(presets));
}

Ref<KRPrinterPreset> KRPrinter::presetForID(const Ref<NSString> &presetID, const Ref<NSArray> &fromArray) const {
    if (!fromArray) return nullptr;
    for (const auto &o : *fromArray) {
        auto preset = kr_cast<KRPrinterPreset>(o);
        auto attributes = preset ? PMPresetGetAttributes(preset->pmPreset()) : nullptr;
        auto value = attributes ? attributes->objectForKey(kPMPresetIDKey.str()) : nullptr;
        if (value && value->isEqual(presetID)) return preset;
    }
    return nullptr;
}

Ref<NSString> KRPrinter::localizedStringForPaper(const PMPaper *paper) {
    const PPDFile *file = ppd();
    if (auto name = KRCopyLocalizedPaperName(mPrinter.get(), file, PMPaperGetID(paper))) return name;
    auto name = PMPaperGetName(paper);
    if (auto localized = KRCopyLocalizedPaperName(mPrinter.get(), file, name)) return localized;
    return name;
}

const PPDFile *KRPrinter::ppd() {
    if (!mPpd) {
        auto url = PMPrinterCopyDescriptionURL(mPrinter.get(), kPMPPDDescriptionType.str());
        if (url) {
            const std::string path = url->path()->UTF8String();
            mPpd = ppdOpenFile(path);
            ::unlink(path.c_str());
        }
    }
    return mPpd.get();
}

Ref<NSArray> KRPrinter::papers() const {
    auto list = PMPrinterGetPaperList(mPrinter.get());
    if (!list) return nullptr;
    return list->sortedArrayUsingComparator([](const id &a, const id &b) {
        return KRComparePapersBySize(kr_cast<PMPaper>(a).get(), kr_cast<PMPaper>(b).get());
    });
}

NSSize KRPrinter::maxPaperSize() {
    if (mMaxPaperSize.width == 0 && mMaxPaperSize.height == 0)
        if (auto list = PMPrinterGetPaperList(mPrinter.get()))
            for (const auto &o : *list) {
                auto paper = kr_cast<PMPaper>(o);
                const double w = PMPaperGetWidth(paper.get()), h = PMPaperGetHeight(paper.get());
                if (!(w * h > double(mMaxPaperSize.width) * double(mMaxPaperSize.height))) continue;
                PMPaperMargins m;
                PMPaperGetMargins(paper.get(), &m);
                mMaxPaperSize = NSMakeSize(w, h);
                mMaxPaperImageRect = NSMakeRect(m.left, m.bottom, w - m.right - m.left, h - m.top - m.bottom);
            }
    return mMaxPaperSize;
}

NSRect KRPrinter::imageableAreaForPaperOfSize(NSSize size) {
    maxPaperSize();
    const NSRect r = mMaxPaperImageRect;
    if (!(double(size.width) * size.height > double(r.size.width) * r.size.height))
        return NSMakeRect(0, 0, size.width, size.height);
    const bool rWide = r.size.width > r.size.height, rTall = r.size.height > r.size.width;
    const bool pWide = size.width > size.height, pTall = size.height > size.width;
    if ((rWide && pTall) || (rTall && pWide))
        return NSMakeRect(r.origin.y, r.origin.x, r.size.height, r.size.width);
    return r;
}

Ref<NSString> KRPrinter::description() const { return NSString::stringWithFormat("Printer: %@", name()); }

// ---- Paper names and order

Ref<NSString> KRCopyLocalizedPaperName(PMPrinter *, const PPDFile *ppd, const Ref<NSString> &name) {
    if (!name) return nullptr;
    // The printing framework's own tables and printer modules are not here:
    // the only name they leave as it stands is "Executive".
    if (name->isEqualToString("Executive"_ns)) return name;
    const std::string key = name->UTF8String();
    if (!ppd || key.size() > kMaxPaperNameBytes || !isASCII(key)) return nullptr;
    const PPDOption *sizes = ppdFindOption(ppd, "PageSize");
    const PPDChoice *choice = sizes ? pageSizeChoice(sizes, key) : nullptr;
    if (!choice) return nullptr;
    if (!choice->text.empty()) return NSString::stringWithUTF8String(choice->text);
    if (!choice->choice.empty() && isASCII(choice->choice)) return NSString::stringWithUTF8String(choice->choice);
    return "Unknown"_ns;
}

NSComparisonResult KRComparePapersBySize(const PMPaper *a, const PMPaper *b) {
    const double da = std::hypot(PMPaperGetWidth(a), PMPaperGetHeight(a));
    const double db = std::hypot(PMPaperGetWidth(b), PMPaperGetHeight(b));
    if (da < db) return NSOrderedAscending;
    if (da > db) return NSOrderedDescending;
    auto na = PMPaperGetName(a), nb = PMPaperGetName(b);
    const NSUInteger la = na ? na->length() : 0, lb = nb ? nb->length() : 0;
    if (la < lb) return NSOrderedAscending;
    if (la > lb) return NSOrderedDescending;
    return NSOrderedSame;
}

// ---- The print info's printing manager objects

PMPrintSession *getPMPrintSession(NSPrintInfo *info) { return info ? info->PMPrintSession() : nullptr; }
PMPageFormat *getPageFormatToChange(NSPrintInfo *info) { return info ? info->PMPageFormat() : nullptr; }

void updatePageFormat(NSPrintInfo *info, PMPageFormat *) {
    if (info) info->updateFromPMPageFormat();
}

void setNewPageFormat(NSPrintInfo *info, PMPageFormat *format) {
    if (!info || !format) return;
    PMCopyPageFormat(format, info->PMPageFormat());
    info->updateFromPMPageFormat();
}

PMPrintSettings *getPrintSettingsToChange(NSPrintInfo *info) { return info ? info->PMPrintSettings() : nullptr; }

void updatePrintSettings(NSPrintInfo *info, PMPrintSettings *) {
    if (info) info->updateFromPMPrintSettings();
}

void setNewPrintSettings(NSPrintInfo *info, PMPrintSettings *settings) {
    if (!info || !settings) return;
    PMCopyPrintSettings(settings, info->PMPrintSettings());
    info->updateFromPMPrintSettings();
}
