// Printers and papers from the local CUPS server.
#include "platform/PrintCore/PrintCoreCups.h"

#include "platform/Foundation/NSFileManager.h"

#include <cups/cups.h>
#include <cups/pwg.h>

#include <langinfo.h>

#include <cmath>
#include <iterator>

KR_DEFINE_CLASS(PMPaper, NSObject)
KR_DEFINE_CLASS(PMPageFormat, NSObject)
KR_DEFINE_CLASS(PMPrintSettings, NSObject)
KR_DEFINE_CLASS(PMPreset, NSObject)
KR_DEFINE_CLASS(PMPrinter, NSObject)
KR_DEFINE_CLASS(PMPrintSession, NSObject)

namespace {

// The generic printer's papers: PWG names, portrait sizes in points.
struct GenericPaper {
    const char *pwg;
    double width, height;
};
constexpr GenericPaper kGenericPapers[] = {
    {"na_letter_8.5x11in", 612, 792}, {"na_legal_8.5x14in", 612, 1008}, {"iso_a4_210x297mm", 595.2756, 841.8898},
    {"iso_a5_148x210mm", 419.5276, 595.2756}, {"iso_a3_297x420mm", 841.8898, 1190.5512},
};

double pointsFromHundredthsMM(int v) { return double(v) * 72.0 / 2540.0; }

Ref<NSString> str(const std::string &s) { return NSString::stringWithUTF8String(s); }

// The PPD keyword of a PWG name, else the name itself.
std::string paperName(const std::string &pwg) {
    std::string ppd = KRPPDNameForPWGMedia(pwg);
    return ppd.empty() ? pwg : ppd;
}

Ref<PMPrinter> printerFromDest(const cups_dest_t &dest) {
    auto p = makeRef<PMPrinter>();
    p->mName = dest.name ? dest.name : "";
    p->mInstance = dest.instance ? dest.instance : "";
    p->mDefault = dest.is_default != 0;
    for (int i = 0; i < dest.num_options; ++i)
        p->mDestOptions[dest.options[i].name] = dest.options[i].value ? dest.options[i].value : "";
    return p;
}

Ref<NSArray> genericPapers() {
    std::vector<id> papers;
    for (const auto &g : kGenericPapers)
        papers.push_back(PMPaper::paper(g.pwg, paperName(g.pwg), g.width, g.height, {}));
    return NSArray::arrayWithVector(std::move(papers));
}

Ref<NSArray> destPapers(const PMPrinter &printer) {
    kr::print::CupsConnection http;
    if (!http) return nullptr;
    kr::print::CupsDest dest(http, printer);
    if (!dest) return nullptr;
    cups_dinfo_t *info = cupsCopyDestInfo(http.get(), dest.get());
    if (!info) return nullptr;
    std::vector<id> papers;
    const int n = cupsGetDestMediaCount(http.get(), dest.get(), info, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < n; ++i) {
        cups_size_t size{};
        if (!cupsGetDestMediaByIndex(http.get(), dest.get(), info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size)) continue;
        if (size.width <= 0 || size.length <= 0) continue;
        const std::string pwg = size.media;
        papers.push_back(PMPaper::paper(pwg, paperName(pwg), pointsFromHundredthsMM(size.width),
                                        pointsFromHundredthsMM(size.length),
                                        {pointsFromHundredthsMM(size.top), pointsFromHundredthsMM(size.left),
                                         pointsFromHundredthsMM(size.bottom), pointsFromHundredthsMM(size.right)}));
    }
    cupsFreeDestInfo(info);
    return papers.empty() ? nullptr : NSArray::arrayWithVector(std::move(papers));
}

Ref<NSString> destDefaultMedia(const PMPrinter &printer) {
    kr::print::CupsConnection http;
    kr::print::CupsDest dest(http, printer);
    if (!dest) return nullptr;
    cups_dinfo_t *info = cupsCopyDestInfo(http.get(), dest.get());
    if (!info) return nullptr;
    cups_size_t size{};
    const bool found = cupsGetDestMediaDefault(http.get(), dest.get(), info, CUPS_MEDIA_FLAGS_DEFAULT, &size) &&
                       pwgMediaForPWG(size.media);
    cupsFreeDestInfo(info);
    return found ? NSString::stringWithUTF8String(size.media) : nullptr;
}

// The locale's paper as a PWG name.
Ref<NSString> localePaper() {
    const auto mm = [](nl_item item) { return int(reinterpret_cast<intptr_t>(nl_langinfo(item))); };
    const int w = mm(_NL_PAPER_WIDTH), h = mm(_NL_PAPER_HEIGHT);
    if (w <= 0 || h <= 0) return nullptr;
    const pwg_media_t *media = pwgMediaForSize(w * 100, h * 100);
    return media && media->pwg ? NSString::stringWithUTF8String(media->pwg) : nullptr;
}

}  // namespace

Ref<PMPaper> PMPaper::paper(std::string id, std::string name, double width, double height, PMPaperMargins margins) {
    auto p = makeRef<PMPaper>();
    p->mID = std::move(id);
    p->mName = std::move(name);
    p->mWidth = width;
    p->mHeight = height;
    p->mMargins = margins;
    return p;
}

std::string KRPPDNameForPWGMedia(std::string_view pwg) {
    const std::string s(pwg);
    const pwg_media_t *media = pwgMediaForPWG(s.c_str());
    return media && media->ppd ? media->ppd : "";
}

std::string KRPWGNameForPPDMedia(std::string_view ppd) {
    const std::string s(ppd);
    const pwg_media_t *media = pwgMediaForPPD(s.c_str());
    return media && media->pwg ? media->pwg : "";
}

Ref<NSArray> PMServerCreatePrinterList() {
    kr::print::CupsConnection http;
    if (!http) return nullptr;
    cups_dest_t *dests = nullptr;
    const int n = cupsGetDests2(http.get(), &dests);
    std::vector<id> printers;
    for (int i = 0; i < n; ++i)
        if (!dests[i].instance) printers.push_back(printerFromDest(dests[i]));
    cupsFreeDests(n, dests);
    return NSArray::arrayWithVector(std::move(printers));
}

Ref<PMPrinter> PMCreateGenericPrinter() {
    auto p = makeRef<PMPrinter>();
    p->mName = kPMGenericPrinterName.UTF8String();
    p->mGeneric = true;
    return p;
}

// The user's own choice (lpoptions), else the queue's default media.
Ref<NSString> PMCopyUserDefaultPaperSize() {
    auto printers = PMServerCreatePrinterList();
    if (!printers)
        printers = NSArray::array();  // held here: a temporary in the loop's head would be gone
    for (const auto &o : *printers) {
        auto p = kr_cast<PMPrinter>(o);
        if (!p->mDefault) continue;
        auto media = p->mDestOptions.find("media");
        if (media != p->mDestOptions.end() && pwgMediaForPWG(media->second.c_str())) return str(media->second);
        if (auto queued = destDefaultMedia(*p)) return queued;
    }
    return localePaper();
}

Ref<NSString> PMPrinterGetName(const PMPrinter *printer) { return printer ? str(printer->mName) : nullptr; }
// Every destination of the server is on the user's list.
bool PMPrinterIsFavorite(const PMPrinter *printer) { return printer && !printer->mGeneric; }
bool PMPrinterIsDefault(const PMPrinter *printer) { return printer && printer->mDefault; }

Ref<NSArray> PMPrinterGetPaperList(PMPrinter *printer) {
    if (!printer) return nullptr;
    if (!printer->mPapersRead) {
        printer->mPapers = printer->mGeneric ? genericPapers() : destPapers(*printer);
        printer->mPapersRead = printer->mPapers != nullptr;
    }
    return printer->mPapers;
}

Ref<NSString> PMPaperGetID(const PMPaper *paper) { return paper ? str(paper->mID) : nullptr; }
Ref<NSString> PMPaperGetName(const PMPaper *paper) { return paper ? str(paper->mName) : nullptr; }
double PMPaperGetWidth(const PMPaper *paper) { return paper ? paper->mWidth : 0; }
double PMPaperGetHeight(const PMPaper *paper) { return paper ? paper->mHeight : 0; }

PMStatus PMPaperCreate(const Ref<NSString> &paperID, const Ref<NSString> &name, double width, double height,
                       const PMPaperMargins *margins, Ref<PMPaper> *paper) {
    if (!paper) return kPMInvalidParameter;
    *paper = nullptr;
    const PMPaperMargins m = margins ? *margins : PMPaperMargins{};
    const auto side = [](double v) { return std::isfinite(v) && v > 0; };
    const auto margin = [](double v) { return std::isfinite(v) && v >= 0; };
    if (!paperID || !name || !side(width) || !side(height) || !margin(m.top) || !margin(m.left) ||
        !margin(m.bottom) || !margin(m.right))
        return kPMInvalidParameter;
    *paper = PMPaper::paper(paperID->UTF8String(), name->UTF8String(), width, height, m);
    return kPMNoError;
}

PMStatus PMPaperGetMargins(const PMPaper *paper, PMPaperMargins *margins) {
    if (!paper || !margins) return kPMInvalidParameter;
    *margins = paper->mMargins;
    return kPMNoError;
}
