// Page formats, print settings and sessions.
#include "platform/PrintCore/PrintCore.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLetterWidth = 612, kLetterHeight = 792;

Ref<PMPaper> letter() { return PMPaper::paper("na_letter_8.5x11in", "Letter", kLetterWidth, kLetterHeight, {}); }

bool sameFlooredSize(const PMPaper &a, const PMPaper &b) {
    return std::floor(a.mWidth) == std::floor(b.mWidth) && std::floor(a.mHeight) == std::floor(b.mHeight);
}

}  // namespace

Ref<PMPageFormat> PMCreatePageFormatWithPMPaper(PMPaper *paper) {
    if (!paper) return nullptr;
    auto format = makeRef<PMPageFormat>();
    format->mPaper = Ref<PMPaper>(paper);
    return format;
}

Ref<PMPageFormat> PMCreatePageFormat() {
    auto format = makeRef<PMPageFormat>();
    format->mPaper = letter();
    return format;
}

PMStatus PMCopyPageFormat(const PMPageFormat *from, PMPageFormat *to) {
    if (!from || !to) return kPMInvalidParameter;
    to->mPaper = from->mPaper;
    to->mLandscape = from->mLandscape;
    return kPMNoError;
}

Ref<PMPrintSettings> PMCreatePrintSettings() { return makeRef<PMPrintSettings>(); }

PMStatus PMCopyPrintSettings(const PMPrintSettings *from, PMPrintSettings *to) {
    if (!from || !to) return kPMInvalidParameter;
    to->mCopies = from->mCopies;
    to->mFirstPage = from->mFirstPage;
    to->mLastPage = from->mLastPage;
    to->mOptions = from->mOptions;
    return kPMNoError;
}

PMRect PMGetAdjustedPaperRect(const PMPageFormat *format) {
    if (!format || !format->mPaper) return {};
    const PMPaper &p = *format->mPaper;
    return format->mLandscape ? PMRect{0, 0, p.mHeight, p.mWidth} : PMRect{0, 0, p.mWidth, p.mHeight};
}

PMRect PMGetAdjustedPageRect(const PMPageFormat *format) {
    if (!format || !format->mPaper) return {};
    const PMPaper &p = *format->mPaper;
    const PMPaperMargins &m = p.mMargins;
    const PMRect portrait{m.left, m.bottom, std::max(0.0, p.mWidth - m.left - m.right),
                          std::max(0.0, p.mHeight - m.top - m.bottom)};
    if (!format->mLandscape) return portrait;
    // Turned a quarter to the left: the paper's bottom edge becomes the right one.
    return PMRect{m.top, m.left, portrait.height, portrait.width};
}

Ref<PMPrintSession> PMCreateSession() { return makeRef<PMPrintSession>(); }

Ref<PMPrinter> PMSessionGetCurrentPrinter(const PMPrintSession *session) {
    if (!session) return nullptr;
    return session->mPrinter;
}

PMStatus PMSessionSetCurrentPMPrinter(PMPrintSession *session, PMPrinter *printer) {
    if (!session || !printer) return kPMInvalidParameter;
    session->mPrinter = Ref<PMPrinter>(printer);
    return kPMNoError;
}

PMStatus PMSessionValidatePageFormat(const PMPrintSession *session, PMPageFormat *format, bool *changed) {
    if (changed) *changed = false;
    if (!session || !format) return kPMInvalidParameter;
    if (!format->mPaper) {
        format->mPaper = letter();
        if (changed) *changed = true;
    }
    if (!session->mPrinter) return kPMNoError;
    auto papers = PMPrinterGetPaperList(session->mPrinter.get());
    if (!papers || papers->count() == 0) return kPMNoError;
    Ref<PMPaper> same;
    for (const auto &o : *papers) {
        auto p = kr_cast<PMPaper>(o);
        if (p->mID == format->mPaper->mID) return kPMNoError;
        if (!same && sameFlooredSize(*p, *format->mPaper)) same = p;
    }
    format->mPaper = same ? same : kr_cast<PMPaper>(papers->objectAtIndex(0));
    if (changed) *changed = true;
    return kPMNoError;
}

PMStatus PMSessionValidatePrintSettings(const PMPrintSession *session, PMPrintSettings *settings, bool *changed) {
    if (changed) *changed = false;
    if (!session || !settings) return kPMInvalidParameter;
    bool c = false;
    if (settings->mCopies < 1) settings->mCopies = 1, c = true;
    if (settings->mFirstPage < 1) settings->mFirstPage = 1, c = true;
    if (settings->mLastPage < settings->mFirstPage) std::swap(settings->mFirstPage, settings->mLastPage), c = true;
    if (changed) *changed = c;
    return kPMNoError;
}
