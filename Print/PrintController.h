// PrintController: the shared host that prints library photos through
// print-format plug-ins. This part holds its paper side: the current
// printer's papers as a pop-up menu (papers of one floored size under one
// item), the paper choice written into the shared print info, a plug-in's
// required paper and its warning, the sample's aspect, the print view it
// prints, and the session the print panel reports.
// PrintAccessoryBox: the box the print panel shows as the program's pane; it
// passes the panel's session on to its controller.
#pragma once

#include "Print/PrintView.h"

#include "platform/AppKit/NSBox.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSPrintInfo.h"
#include "platform/AppKit/NSPrintPanel.h"
#include "platform/PrintCore/PrintCore.h"

#include <vector>

// How a full-size photo file is printed into a rect: straight from its file,
// or from a temporary JPEG at most maxWidth x maxHeight pixels (the density
// capped by the plug-in's maximum dpi, the rotation applied). draw is NO for
// an empty or non-finite rect, or a temporary image too large to make.
struct PrintJPEGPlan {
    bool draw = false;
    bool temporary = false;
    int maxWidth = 0, maxHeight = 0;
    bool transposeClip = false;  // a quarter turn: the clip rect's x/y and width/height swap
};

// One listed paper; its index in the list is its menu item's tag.
struct PrintPaperRecord {
    Ref<NSString> paperID, name;
    double height = 0, width = 0;  // points
    PMPaperMargins margins;
    Ref<PMPageFormat> pageFormat;
    Ref<NSMenuItem> menuItem;  // the group's top-level item for the first paper of a size
};

class PrintController : public NSObject {
    KR_DECLARE_CLASS(PrintController, NSObject)
public:
    // Fit pagination and centring on the shared print info; the print view
    // of its paper, marked printing, with its imageable size.
    PrintController();
    static PrintController *printController();
    static PrintController *printControllerNoAlloc();
    // Drops the shared controller (tests).
    static void resetPrintController();

    PrintView *printView() const { return mPrintView.get(); }
    PrintView *sampleView() const { return mSampleView.get(); }
    NSSize imageableSize() const { return mImageableSize; }
    // Stores the size and passes it to the print view and the sample.
    void setImageableSize(NSSize size);
    bool requiredPaperUnavailable() const { return mRequiredPaperUnavailable; }

    // The panel's session: its printer's papers fill the paper pop-up.
    void printSessionDidChange(PMPrintSession *session);
    // The printer's papers as a new menu; with a pop-up, installed there and
    // a paper chosen (the required one, else the print info's size).
    Ref<NSMenu> getPapers(NSPopUpButton *popUp, PMPrinter *forPrinter);
    const std::vector<PrintPaperRecord> &paperRecords() const { return mPaperInfo; }
    // The first record of that floored size, -1 when none.
    NSInteger findExistingPaperWithWidth(double width, double height) const;
    // The item of the first paper of that floored size (borderless: all
    // margins 0); nil when none.
    NSMenuItem *findPaperWithSize(NSSize size, bool borderless) const;
    // That size, else US Letter, else the first paper.
    void selectPaperSize(NSSize size, bool borderless);
    // Paper menu items only: the record's page format and margins into the
    // shared print info.
    void choosePaperSize(const id &sender);

    void setRequiredPaperSize(NSSize size, bool borderless);
    bool hasRequiredPaperSize(NSSize size, bool borderless) const;
    void clearRequiredPaperSize();
    void updateRequiredPaperWarning();

    // Sample geometry from the shared print info's paper aspect.
    void updateSampleAspect();
    void resizeView(const Ref<NSNotification> &notification);

    static bool rectIsSquare(NSRect rect) { return rect.size.width == rect.size.height; }
    static bool rectIsPortrait(NSRect rect) { return rect.size.height > rect.size.width; }
    static NSRect scaleRect(NSRect rect, NSRect toFillRect);
    static NSRect centerRect(NSRect rect, NSRect overRect);
    // maximumDPI 0: no cap. format: the file's four-character code.
    static PrintJPEGPlan planJPEGDrawing(float maximumDPI, double pixelWidth, uint32_t format, float rotation,
                                         NSRect rect);

    // Outlets (the builder of the accessory views sets them).
    Ref<NSPopUpButton> mPaperSizePopup;
    Ref<PrintView> mSampleView;
    Ref<NSView> mShadowView;
    Ref<NSBox> mEnclosingViewForPage;

private:
    Ref<PrintView> mPrintView;
    NSSize mImageableSize = NSZeroSize;
    std::vector<PrintPaperRecord> mPaperInfo;
    NSSize mRequiredPaperSize = NSZeroSize;
    bool mRequireBorderless = false;
    bool mRequiredPaperUnavailable = false;
    Ref<NSPrintInfo> mSavePrintInfo;
    bool mLastSelectPaperWasBorderless = false;
    Ref<PMPrintSession> mPrintSession;  // the panel's; not owned there
};

class PrintAccessoryBox : public NSBox, public KRPrintSessionObserver {
    KR_DECLARE_CLASS(PrintAccessoryBox, NSBox)
public:
    PrintAccessoryBox() = default;
    explicit PrintAccessoryBox(NSRect frame) : NSBox(frame) {}
    PrintController *printController() const { return mPrintController.get(); }
    void setPrintController(PrintController *controller) { mPrintController = Ref<PrintController>(controller); }
    void printSessionDidChange(PMPrintSession *session) override;

private:
    Ref<PrintController> mPrintController;
};
