// The print info and the page setup panel.
#include "platform/AppKit/NSPrintInfo.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSTextField.h"

#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr NSPrintInfo::Paper kPapers[] = {
    {"na-letter", "US Letter", 612, 792}, {"na-legal", "US Legal", 612, 1008}, {"iso-a4", "A4", 595, 842},
    {"iso-a5", "A5", 420, 595},           {"iso-a3", "A3", 842, 1191},
};

const NSPrintInfo::Paper *paperNamed(const Ref<NSString> &name) {
    for (const auto &p : kPapers)
        if (name && name->isEqualToString(NSString::stringWithUTF8String(p.name))) return &p;
    return nullptr;
}

Ref<NSPrintInfo> gShared;

}  // namespace

KR_DEFINE_CLASS(NSPrintInfo, NSObject)

Ref<NSPrintInfo> NSPrintInfo::sharedPrintInfo() {
    if (!gShared) gShared = makeRef<NSPrintInfo>();
    return gShared;
}

void NSPrintInfo::setSharedPrintInfo(const Ref<NSPrintInfo> &printInfo) {
    if (printInfo) gShared = printInfo;
}

NSPrintInfo::NSPrintInfo() {
    mDictionary = NSMutableDictionary::dictionary();
    mDictionary->setObject("na-letter"_ns, NSPrintPaperName.str());
    mDictionary->setObject(NSNumber::numberWithInt(NSPortraitOrientation), NSPrintOrientation.str());
    setLeftMargin(72);
    setRightMargin(72);
    setTopMargin(90);
    setBottomMargin(90);
    setJobDisposition(NSPrintSpoolJob.str());
}

Ref<NSPrintInfo> NSPrintInfo::printInfoWithDictionary(const Ref<NSDictionary> &dictionary) {
    auto info = makeRef<NSPrintInfo>();
    if (dictionary) info->mDictionary->addEntriesFromDictionary(dictionary);
    return info;
}

Ref<NSString> NSPrintInfo::paperName() const { return kr_cast<NSString>(mDictionary->objectForKey(NSPrintPaperName.str())); }

void NSPrintInfo::setPaperName(const Ref<NSString> &name) {
    if (!paperNamed(name)) return;
    mDictionary->setObject(name, NSPrintPaperName.str());
    mDictionary->removeObjectForKey(NSPrintPaperSize.str());
}

NSSize NSPrintInfo::paperSize() const {
    if (auto size = kr_cast<NSValue>(mDictionary->objectForKey(NSPrintPaperSize.str()))) {
        NSSize s = size->sizeValue();
        if (s.width > 0 && s.height > 0) return s;
    }
    const Paper *p = paperNamed(paperName());
    const NSSize portrait = p ? NSMakeSize(p->width, p->height) : NSMakeSize(612, 792);
    return orientation() == NSLandscapeOrientation ? NSMakeSize(portrait.height, portrait.width) : portrait;
}

void NSPrintInfo::setPaperSize(NSSize size) {
    if (size.width > 0 && size.height > 0) mDictionary->setObject(NSValue::valueWithSize(size), NSPrintPaperSize.str());
}

NSPrintingOrientation NSPrintInfo::orientation() const {
    auto n = kr_cast<NSNumber>(mDictionary->objectForKey(NSPrintOrientation.str()));
    return n && n->intValue() == NSLandscapeOrientation ? NSLandscapeOrientation : NSPortraitOrientation;
}

void NSPrintInfo::setOrientation(NSPrintingOrientation orientation) {
    mDictionary->setObject(NSNumber::numberWithInt(orientation), NSPrintOrientation.str());
}

// Margins are finite and not negative.
CGFloat NSPrintInfo::margin(NSStringConstant key) const {
    auto n = kr_cast<NSNumber>(mDictionary->objectForKey(key.str()));
    double v = n ? n->doubleValue() : 0;
    return std::isfinite(v) && v > 0 ? CGFloat(v) : 0;
}

void NSPrintInfo::setMargin(NSStringConstant key, CGFloat m) {
    mDictionary->setObject(NSNumber::numberWithDouble(std::isfinite(m) && m > 0 ? m : 0), key.str());
}

void NSPrintInfo::setLeftMargin(CGFloat m) { setMargin(NSPrintLeftMargin, m); }
void NSPrintInfo::setRightMargin(CGFloat m) { setMargin(NSPrintRightMargin, m); }
void NSPrintInfo::setTopMargin(CGFloat m) { setMargin(NSPrintTopMargin, m); }
void NSPrintInfo::setBottomMargin(CGFloat m) { setMargin(NSPrintBottomMargin, m); }

NSRect NSPrintInfo::imageablePageBounds() const {
    if (mImageableFromFormat) {
        const PMRect r = PMGetAdjustedPageRect(PMPageFormat());
        return NSMakeRect(r.x, r.y, r.width, r.height);
    }
    NSSize paper = paperSize();
    return NSMakeRect(leftMargin(), bottomMargin(), std::max<CGFloat>(0, paper.width - leftMargin() - rightMargin()),
                      std::max<CGFloat>(0, paper.height - bottomMargin() - topMargin()));
}

Ref<NSString> NSPrintInfo::jobDisposition() const {
    return kr_cast<NSString>(mDictionary->objectForKey(NSPrintJobDisposition.str()));
}

void NSPrintInfo::setJobDisposition(const Ref<NSString> &disposition) {
    if (disposition) mDictionary->setObject(disposition, NSPrintJobDisposition.str());
}

Ref<NSString> NSPrintInfo::savePath() const {
    id path = mDictionary->objectForKey(NSPrintSavePath.str());
    if (auto url = kr_cast<NSURL>(path)) return url->isFileURL() ? url->path() : nullptr;
    return kr_cast<NSString>(path);
}

NSPrintingPaginationMode NSPrintInfo::pagination(NSStringConstant key) const {
    auto n = kr_cast<NSNumber>(mDictionary->objectForKey(key.str()));
    const int v = n ? n->intValue() : NSAutoPagination;
    return v == NSFitPagination || v == NSClipPagination ? NSPrintingPaginationMode(v) : NSAutoPagination;
}

bool NSPrintInfo::flag(NSStringConstant key) const {
    auto n = kr_cast<NSNumber>(mDictionary->objectForKey(key.str()));
    return n && n->boolValue();
}

void NSPrintInfo::setHorizontalPagination(NSPrintingPaginationMode mode) {
    mDictionary->setObject(NSNumber::numberWithInt(mode), NSPrintHorizontalPagination.str());
}
void NSPrintInfo::setVerticalPagination(NSPrintingPaginationMode mode) {
    mDictionary->setObject(NSNumber::numberWithInt(mode), NSPrintVerticalPagination.str());
}
void NSPrintInfo::setHorizontallyCentered(bool flag) {
    mDictionary->setObject(NSNumber::numberWithBool(flag), NSPrintHorizontallyCentered.str());
}
void NSPrintInfo::setVerticallyCentered(bool flag) {
    mDictionary->setObject(NSNumber::numberWithBool(flag), NSPrintVerticallyCentered.str());
}

// ---- The printing manager's objects

::PMPageFormat *NSPrintInfo::PMPageFormat() const {
    if (!mPageFormat) {
        const Paper *known = paperNamed(paperName());
        NSSize size = paperSize();
        const bool landscape = orientation() == NSLandscapeOrientation;
        if (landscape) std::swap(size.width, size.height);
        auto paper = PMPaper::paper(known ? known->name : "custom", known ? known->title : "Custom", size.width,
                                    size.height, {});
        mPageFormat = PMCreatePageFormatWithPMPaper(paper.get());
        mPageFormat->mLandscape = landscape;
    }
    return mPageFormat.get();
}

::PMPrintSettings *NSPrintInfo::PMPrintSettings() const {
    if (!mPrintSettings) mPrintSettings = PMCreatePrintSettings();
    return mPrintSettings.get();
}

::PMPrintSession *NSPrintInfo::PMPrintSession() const {
    if (!mPrintSession) {
        mPrintSession = PMCreateSession();
        PMSessionSetCurrentPMPrinter(mPrintSession.get(), PMCreateGenericPrinter().get());
    }
    return mPrintSession.get();
}

void NSPrintInfo::updateFromPMPageFormat() {
    const ::PMPageFormat *format = PMPageFormat();
    if (!format->mPaper) return;
    const PMRect paper = PMGetAdjustedPaperRect(format);
    if (paperNamed(NSString::stringWithUTF8String(format->mPaper->mID)))
        mDictionary->setObject(NSString::stringWithUTF8String(format->mPaper->mID), NSPrintPaperName.str());
    setOrientation(format->mLandscape ? NSLandscapeOrientation : NSPortraitOrientation);
    setPaperSize(NSMakeSize(paper.width, paper.height));
    mImageableFromFormat = true;
}

void NSPrintInfo::updateFromPMPrintSettings() {
    const ::PMPrintSettings *settings = PMPrintSettings();
    mDictionary->setObject(NSNumber::numberWithInt(int(std::min<uint32_t>(settings->mCopies, INT32_MAX))),
                           NSPrintCopies.str());
    mDictionary->setObject(NSNumber::numberWithInt(int(std::min<uint32_t>(settings->mFirstPage, INT32_MAX))),
                           NSPrintFirstPage.str());
    mDictionary->setObject(NSNumber::numberWithInt(int(std::min<uint32_t>(settings->mLastPage, INT32_MAX))),
                           NSPrintLastPage.str());
}

PMPrinter *NSPrintInfo::printer() const { return PMSessionGetCurrentPrinter(PMPrintSession()).get(); }

void NSPrintInfo::setPrinter(PMPrinter *printer) { PMSessionSetCurrentPMPrinter(PMPrintSession(), printer); }

id NSPrintInfo::copyWithZone(void *) const {
    auto copy = printInfoWithDictionary(mDictionary);
    if (mPageFormat) PMCopyPageFormat(mPageFormat.get(), copy->PMPageFormat());
    if (mPrintSettings) PMCopyPrintSettings(mPrintSettings.get(), copy->PMPrintSettings());
    copy->mPrintSession = mPrintSession;
    copy->mImageableFromFormat = mImageableFromFormat;
    return copy;
}

const NSPrintInfo::Paper *NSPrintInfo::papers(size_t *count) {
    if (count) *count = std::size(kPapers);
    return kPapers;
}

// ---- The page setup panel

KR_DEFINE_CLASS(NSPageLayout, NSObject)
KR_METHODS(NSPageLayout) {
    cls.addMethod("ok:", &NSPageLayout::ok);
    cls.addMethod("cancel:", &NSPageLayout::cancel);
}

void NSPageLayout::buildPanel() {
    constexpr CGFloat kWidth = 340, kHeight = 150;
    mPanel = makeRef<NSPanel>(NSMakeRect(0, 0, kWidth, kHeight), NSTitledWindowMask, NSBackingStoreBuffered, false);
    auto row = [&](CGFloat y, const char *label, Ref<NSPopUpButton> &popUp) {
        auto text = makeRef<NSTextField>(NSMakeRect(16, y + 3, 100, 20));
        text->setStringValue(NSString::stringWithUTF8String(label));
        text->setEditable(false);
        text->setBezeled(false);
        text->setDrawsBackground(false);
        popUp = makeRef<NSPopUpButton>(NSMakeRect(120, y, kWidth - 136, 26), false);
        mPanel->contentView()->addSubview(text);
        mPanel->contentView()->addSubview(popUp);
    };
    row(100, "Paper Size:", mPaper);
    row(64, "Orientation:", mOrientation);
    for (const auto &p : kPapers) mPaper->addItemWithTitle(NSString::stringWithUTF8String(p.title));
    mOrientation->addItemWithTitle("Portrait"_ns);
    mOrientation->addItemWithTitle("Landscape"_ns);
    auto button = [&](CGFloat x, const char *title, const char *key, SEL action) {
        auto b = makeRef<NSButton>(NSMakeRect(x, 14, 90, 28));
        b->setTitle(NSString::stringWithUTF8String(title));
        b->setKeyEquivalent(NSString::stringWithUTF8String(key));
        b->setTarget(this);
        b->setAction(action);
        mPanel->contentView()->addSubview(b);
    };
    button(kWidth - 204, "Cancel", "\x1b", SEL("cancel:"));
    button(kWidth - 106, "OK", "\r", SEL("ok:"));
}

void NSPageLayout::beginSheetWithPrintInfo(NSPrintInfo *printInfo, NSWindow *window,
                                           std::function<void(NSInteger)> didEnd) {
    if (!printInfo) return;
    mPrintInfo = Ref<NSPrintInfo>(printInfo);
    if (!mPanel) buildPanel();
    for (size_t i = 0; i < std::size(kPapers); ++i)
        if (printInfo->paperName()->isEqualToString(NSString::stringWithUTF8String(kPapers[i].name)))
            mPaper->selectItemAtIndex(NSInteger(i));
    mOrientation->selectItemAtIndex(printInfo->orientation() == NSLandscapeOrientation ? 1 : 0);
    Ref<NSPageLayout> keep(this);
    NSApplication::sharedApplication()->beginSheet(mPanel.get(), window, [keep, didEnd](NSInteger code) {
        keep->mPanel->orderOut(nullptr);
        if (didEnd) didEnd(code);
    });
}

void NSPageLayout::ok(const id &) {
    const NSInteger paper = mPaper->indexOfSelectedItem();
    if (mPrintInfo && paper >= 0 && size_t(paper) < std::size(kPapers))
        mPrintInfo->setPaperName(NSString::stringWithUTF8String(kPapers[paper].name));
    if (mPrintInfo)
        mPrintInfo->setOrientation(mOrientation->indexOfSelectedItem() == 1 ? NSLandscapeOrientation
                                                                            : NSPortraitOrientation);
    NSApplication::sharedApplication()->endSheet(mPanel.get(), NSOKButton);
}

void NSPageLayout::cancel(const id &) { NSApplication::sharedApplication()->endSheet(mPanel.get(), NSCancelButton); }
