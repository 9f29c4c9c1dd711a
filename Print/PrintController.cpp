// The print controller's paper side.
#include "Print/PrintController.h"

#include "Print/KRPrinter.h"
#include "Album/Album.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoList.h"
#include "ui/controls/Ellipsizer.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"

#include <climits>
#include <cmath>
#include <cstdint>

KR_DEFINE_CLASS(PrintController, NSObject)
KR_METHODS(PrintController) {
    cls.addMethod("choosePaperSize:", &PrintController::choosePaperSize);
    cls.addMethod("_resizeView:", &PrintController::_resizeView);
    cls.addMethod("choosePrintFormat:", &PrintController::choosePrintFormat);
}
KR_DEFINE_CLASS(PrintAccessoryBox, NSBox)

namespace {

Ref<PrintController> gController;
constexpr NSSize kLetter{612, 792};
constexpr double kRequiredTolerance = 1.0;  // points

// The print info's papers, when a printer lists none.
Ref<NSArray> fallbackPapers() {
    size_t n = 0;
    const NSPrintInfo::Paper *papers = NSPrintInfo::papers(&n);
    std::vector<id> list;
    for (size_t i = 0; i < n; ++i)
        list.push_back(PMPaper::paper(papers[i].name, papers[i].title, papers[i].width, papers[i].height, {}));
    return NSArray::arrayWithVector(std::move(list));
}

Ref<NSMenuItem> paperItem(const Ref<NSString> &title, NSInteger tag, PrintController *target) {
    auto item = makeRef<NSMenuItem>(title, SEL("choosePaperSize:"), ""_ns);
    item->setTarget(target);
    item->setTag(tag);
    return item;
}

void logValidation(PMPrintSession *session, NSPrintInfo *info, PMPageFormat *format) {
    bool changed = false;
    if (PMStatus s = PMSessionValidatePageFormat(session, format, &changed); s != kPMNoError)
        NSLog("PMValidatePageFormat %d %d", int(s), int(changed));
    if (PMStatus s = PMSessionValidatePrintSettings(session, info->PMPrintSettings(), &changed); s != kPMNoError)
        NSLog("PMSessionValidatePrintSettings %d %d", int(s), int(changed));
}

}  // namespace

PrintController::PrintController() {
    auto info = NSPrintInfo::sharedPrintInfo();
    info->setHorizontalPagination(NSFitPagination);
    info->setHorizontallyCentered(true);
    info->setVerticallyCentered(true);
    mImageableSize = info->imageablePageBounds().size;
    const NSSize paper = info->paperSize();
    mPrintView = makeRef<PrintView>(NSMakeRect(0, 0, paper.width, paper.height));
    mPrintView->setIsPrinting(true);
    mPrintView->setImageableSize(mImageableSize);
}

PrintController::~PrintController() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

PrintController *PrintController::printController() {
    if (!gController) gController = makeRef<PrintController>();
    return gController.get();
}

PrintController *PrintController::printControllerNoAlloc() { return gController.get(); }
void PrintController::resetPrintController() { gController = nullptr; }

void PrintController::setImageableSize(NSSize size) {
    mImageableSize = size;
    mPrintView->setImageableSize(size);
    if (mSampleView) mSampleView->setImageableSize(size);
}

void PrintController::printSessionDidChange(PMPrintSession *session) {
    mPrintSession = Ref<PMPrintSession>(session);
    auto printer = PMSessionGetCurrentPrinter(session);
    _getPapers(mPaperSizePopup.get(), printer.get());
    if (PrintFormatterPluginProtocol *plugin = mPrintView->plugin()) plugin->printerChanged();
}

NSInteger PrintController::_findExistingPaperWithWidth(double width, double height) const {
    for (size_t i = 0; i < mPaperInfo.size(); ++i)
        if (std::floor(mPaperInfo[i].width) == std::floor(width) && std::floor(mPaperInfo[i].height) == std::floor(height))
            return NSInteger(i);
    return -1;
}

Ref<NSMenu> PrintController::_getPapers(NSPopUpButton *popUp, PMPrinter *forPrinter) {
    auto menu = makeRef<NSMenu>(""_ns);
    menu->setAutoenablesItems(true);
    mPaperInfo.clear();
    Ref<NSArray> papers = PMPrinterGetPaperList(forPrinter);
    if (!papers) papers = fallbackPapers();
    for (const auto &o : *papers) {
        auto paper = kr_cast<PMPaper>(o);
        PrintPaperRecord record;
        record.paperID = PMPaperGetID(paper.get());
        record.name = PMPaperGetName(paper.get());
        record.height = PMPaperGetHeight(paper.get());
        record.width = PMPaperGetWidth(paper.get());
        PMPaperGetMargins(paper.get(), &record.margins);
        record.pageFormat = PMCreatePageFormatWithPMPaper(paper.get());
        const NSInteger tag = NSInteger(mPaperInfo.size());
        auto item = paperItem(record.name, tag, this);
        const NSInteger match = _findExistingPaperWithWidth(record.width, record.height);
        if (match < 0) {
            menu->addItem(item);
        } else {
            NSMenuItem *group = mPaperInfo[size_t(match)].menuItem.get();
            if (!group->hasSubmenu()) {
                auto submenu = makeRef<NSMenu>(group->title());
                submenu->addItem(paperItem(group->title(), group->tag(), this));
                group->setSubmenu(submenu);
            }
            group->submenu()->addItem(item);
        }
        record.menuItem = item;
        mPaperInfo.push_back(std::move(record));
    }
    if (popUp) {
        popUp->setMenu(menu);
        if (mRequiredPaperSize.width != 0 || mRequiredPaperSize.height != 0)
            _selectPaperSize(mRequiredPaperSize, mRequireBorderless);
        else
            _selectPaperSize(NSPrintInfo::sharedPrintInfo()->paperSize(), false);
        _updateSampleAspect();
        _updateRequiredPaperWarning();
    }
    return menu;
}

NSMenuItem *PrintController::_findPaperWithSize(NSSize size, bool borderless) const {
    for (const auto &r : mPaperInfo) {
        if (std::floor(r.width) != std::floor(size.width) || std::floor(r.height) != std::floor(size.height)) continue;
        const PMPaperMargins &m = r.margins;
        if (borderless && (m.top != 0 || m.left != 0 || m.bottom != 0 || m.right != 0)) continue;
        return r.menuItem.get();
    }
    return nullptr;
}

void PrintController::_selectPaperSize(NSSize size, bool borderless) {
    const bool wanted = borderless || mLastSelectPaperWasBorderless;
    NSMenuItem *item = _findPaperWithSize(size, wanted);
    if (!item) item = _findPaperWithSize(kLetter, false);
    if (!item && mPaperSizePopup && mPaperSizePopup->numberOfItems() > 0) item = mPaperSizePopup->itemAtIndex(0);
    if (item) choosePaperSize(Ref<NSMenuItem>(item));
}

void PrintController::choosePaperSize(const id &sender) {
    auto item = kr_cast<NSMenuItem>(sender);
    if (!item || item->tag() < 0 || size_t(item->tag()) >= mPaperInfo.size()) return;
    const PrintPaperRecord &record = mPaperInfo[size_t(item->tag())];
    // An item of a group's submenu stands for the group in the pop-up.
    NSMenu *owner = item->menu();
    NSMenu *super = owner ? owner->supermenu() : nullptr;
    NSMenuItem *shown = item.get();
    if (super)
        for (NSInteger i = 0; i < super->numberOfItems(); ++i)
            if (NSMenuItem *parent = super->itemAtIndex(i); parent->submenu() == owner) {
                parent->setTitle(item->title());
                parent->setTag(item->tag());
                shown = parent;
            }
    if (mPaperSizePopup) mPaperSizePopup->selectItem(shown);
    auto info = NSPrintInfo::sharedPrintInfo();
    if (mPrintSession) logValidation(mPrintSession.get(), info.get(), record.pageFormat.get());
    setNewPageFormat(info.get(), record.pageFormat.get());
    info->setLeftMargin(record.margins.left);
    info->setTopMargin(record.margins.top);
    info->setRightMargin(record.margins.right);
    info->setBottomMargin(record.margins.bottom);
    const NSRect bounds = info->imageablePageBounds();
    mLastSelectPaperWasBorderless = NSEqualSizes(info->paperSize(), bounds.size);
    _updateSampleAspect();
    setImageableSize(bounds.size);
    _updateRequiredPaperWarning();
    if (mEnclosingViewForPage) mEnclosingViewForPage->setNeedsDisplay(true);
    mSavePrintInfo = kr_cast<NSPrintInfo>(info->copy());
}

void PrintController::setRequiredPaperSize(NSSize size, bool borderless) {
    mRequiredPaperSize = size;
    mRequireBorderless = borderless;
    _selectPaperSize(size, borderless);
    _updateSampleAspect();
    _updateRequiredPaperWarning();
}

bool PrintController::hasRequiredPaperSize(NSSize size, bool borderless) {
    return _findPaperWithSize(size, borderless) != nullptr;
}

void PrintController::clearRequiredPaperSize() {
    mRequiredPaperSize = NSZeroSize;
    mRequireBorderless = false;
    _updateRequiredPaperWarning();
}

void PrintController::_updateRequiredPaperWarning() {
    bool unavailable = false, enabled = true;
    if (mRequiredPaperSize.width != 0 || mRequiredPaperSize.height != 0) {
        auto info = NSPrintInfo::sharedPrintInfo();
        const NSSize paper = info->paperSize();
        if (std::fabs(mRequiredPaperSize.width - paper.width) >= kRequiredTolerance ||
            std::fabs(mRequiredPaperSize.height - paper.height) >= kRequiredTolerance) {
            unavailable = true;
        } else if (mRequireBorderless) {
            const bool zero = info->leftMargin() == 0 && info->rightMargin() == 0 && info->topMargin() == 0 &&
                              info->bottomMargin() == 0;
            unavailable = !zero;
            enabled = !zero;
        }
    }
    mRequiredPaperUnavailable = unavailable;
    if (mPaperSizePopup) mPaperSizePopup->setEnabled(enabled);
}

void PrintController::_updateSampleAspect() {
    if (!mSampleView || !mShadowView) return;
    const NSSize paper = NSPrintInfo::sharedPrintInfo()->paperSize();
    if (!(paper.width > 0 && paper.height > 0)) return;
    const CGFloat a = paper.width / paper.height;
    const NSRect s = mSampleView->frame(), e = mShadowView->frame();
    const CGFloat w = (e.size.width - s.size.width) + a * s.size.height;
    mShadowView->setFrame(NSMakeRect(e.origin.x - (w - e.size.width) / 2, e.origin.y, w, e.size.height));
    mSampleView->setFrame(NSMakeRect(s.origin.x, s.origin.y, a * (e.size.height - 8), e.size.height - 8));
}

void PrintController::_resizeView(const Ref<NSNotification> &notification) {
    auto view = notification ? kr_cast<NSView>(notification->object()) : nullptr;
    const NSSize paper = NSPrintInfo::sharedPrintInfo()->paperSize();
    if (!view || !(paper.width > 0 && paper.height > 0)) return;
    const NSRect f = view->frame();
    const CGFloat w = paper.width / paper.height * f.size.height;
    const NSRect sized = NSMakeRect(f.origin.x - (w - f.size.width) / 2, f.origin.y, w, f.size.height);
    // The new frame is announced again: a frame already of the aspect stays.
    if (!NSEqualRects(sized, f)) view->setFrame(sized);
    if (mSampleView) {
        mSampleView->calcMarginSize();
        mSampleView->setNeedsDisplay(true);
    }
}

NSRect PrintController::scaledRect(NSRect r, NSRect bounds) {
    if (NSIsEmptyRect(bounds) || (bounds.size.width > r.size.width && bounds.size.height > r.size.height)) return r;
    const CGFloat f = std::min(bounds.size.width / r.size.width, bounds.size.height / r.size.height);
    if (!std::isfinite(f)) return r;
    return NSMakeRect(r.origin.x, r.origin.y, r.size.width * f, r.size.height * f);
}

NSRect PrintController::centeredRect(NSRect r, NSRect over) {
    return NSMakeRect(over.origin.x + over.size.width / 2 - r.size.width / 2,
                      over.origin.y + over.size.height / 2 - r.size.height / 2, r.size.width, r.size.height);
}

PrintJPEGPlan PrintController::planJPEGDrawing(float maximumDPI, double pixelWidth, uint32_t format, float rotation,
                                               NSRect rect) {
    constexpr float kEpsilon = 1.1920929e-7f;
    PrintJPEGPlan plan;
    if (!(rect.size.width > 0 && rect.size.height > 0) || !std::isfinite(rect.size.width) ||
        !std::isfinite(rect.size.height) || !(pixelWidth > 0) || !std::isfinite(pixelWidth))
        return plan;
    const double d = pixelWidth / (rect.size.width / 72);
    const bool reencode = format != kKRFormatJPEG || std::fabs(rotation) > kEpsilon;
    const bool capped = std::fabs(maximumDPI) >= kEpsilon;
    plan.temporary = capped ? (maximumDPI < d || reencode) : reencode;
    plan.draw = true;
    if (!plan.temporary) return plan;
    const double density = capped ? std::min<double>(maximumDPI, d) : d;
    const double w = rect.size.width / 72 * density, h = rect.size.height / 72 * density;
    if (!std::isfinite(w) || !std::isfinite(h) || w >= double(INT32_MAX) || h >= double(INT32_MAX)) return {};
    plan.maxWidth = int(w);
    plan.maxHeight = int(h);
    const float turn = std::fabs(rotation);
    plan.transposeClip = std::fabs(turn - 90) <= kEpsilon || std::fabs(turn - 270) <= kEpsilon;
    return plan;
}

void PrintAccessoryBox::printSessionDidChange(PMPrintSession *session) {
    if (mPrintController) mPrintController->printSessionDidChange(session);
}
