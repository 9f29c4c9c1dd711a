// PrintController: the shared host that prints library photos through
// print-format plug-ins. Its paper side lists the current printer's papers
// as a pop-up menu (papers of one floored size under one item), writes the
// paper choice into the shared print info, keeps a plug-in's required paper
// and its warning, the sample's aspect, the print view it prints, and the
// session the print panel reports. Its photo side is the host the plug-ins
// draw through: the photos of its private list, their sizes, rotations,
// pixels (on screen from the thumbnail, printed from the full-size file or a
// temporary JPEG at the plug-in's resolution) and captions.
// PrintAccessoryBox: the box the print panel shows as the program's pane; it
// passes the panel's session on to its controller.
#pragma once

#include "Print/PrintMgrRec.h"
#include "Print/PrintView.h"

#include "platform/AppKit/NSBox.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSPrintInfo.h"
#include "platform/AppKit/NSPrintPanel.h"
#include "platform/PrintCore/PrintCore.h"

#include <memory>
#include <string>
#include <vector>

class Album;
class Ellipsizer;
class NSWindow;
class KRPhotoInfo;
class KRPhotoList;

// Told that the full-size pictures of photos from another computer's shared
// library will be needed (the program installs it over its sharing client).
class PrintDataHint {
public:
    virtual ~PrintDataHint() = default;
    virtual void willRequireDataForDPAPPhotos(KRPhotoList *photos, const std::string &metaField, bool blocking) = 0;
};
void PrintControllerSetDataHint(PrintDataHint *hint);
PrintDataHint *PrintControllerInstalledDataHint();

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

class PrintAccessoryBox;

class PrintController : public NSObject, public PrintFormatterImageProtocol {
    KR_DECLARE_CLASS(PrintController, NSObject)
public:
    // Fit pagination and centring on the shared print info; the print view
    // of its paper, marked printing, with its imageable size.
    PrintController();
    ~PrintController() override;
    static PrintController *printController();
    static PrintController *printControllerNoAlloc();
    // Drops the shared controller (tests).
    static void resetPrintController();

    // ---- Photos
    void setAlbum(Album *album, const KRPhotoList *selection);
    Album *album() const { return mAlbum.get(); }
    void setAlbum(Album *album);
    // A new copy of the list (the caller owns it).
    std::unique_ptr<KRPhotoList> photos() const;
    // Keeps a private copy. Photos of a shared library announce that their
    // full-size data will be needed; a photo whose file cannot be found
    // (its alias resolved) empties the list.
    void setPhotos(const KRPhotoList *list);
    // An empty list takes the album's visible photos.
    void _updateSelectedCount();

    // ---- Plug-ins and the print panel
    // The entries of the program's built-in plug-ins folder that hold a
    // print format, in the folder's order.
    void scanForPrintFormatters();
    const std::vector<std::unique_ptr<PrintMgrRec>> &printFormatters() const { return mPrintFormatters; }
    // One item a format, titled with its pane's title, the record its
    // represented object (its index in the list is the item's tag).
    void populateFormatPopUpButton();
    PrintMgrRec *currentPluginRec() const { return mCurrentPluginRec; }
    void setCurrentPluginRec(PrintMgrRec *rec) { mCurrentPluginRec = rec; }
    PrintFormatterPluginProtocol *currentPlugin() const;
    // The format pop-up's choice becomes the current format, its pane shown.
    void choosePrintFormat(const id &sender);
    // With photos: the accessory views (made once), the saved format chosen,
    // and the print panel as a sheet on the window.
    void showInWindow(NSWindow *window);
    NSWindow *window() const { return mWindow.get(); }
    // The print views' own objects, loaded with the first print panel.
    NSArray *printNibObjects() const { return mPrintNibObjects.get(); }
    NSPrintPanel *printPanel() const { return mPrintPanel.get(); }  // while it is up
    // The end of the print panel: the saved paper back, the print run on OK.
    void _printPanelDidEnd(NSInteger returnCode);

    // ---- The host the plug-ins draw through
    long photoCount() override;
    KRPhotoInfo *photoAtIndex(int index) override;
    CGSize photoSizeAtIndex(int index) override;
    float photoRotationAtIndex(int index) override;
    bool photoIsPortraitAtIndex(int index) override;
    void rotatePhotoAtIndex(int index, float byAmount) override;
    void beginWriteTransactionForPhotoAtIndex(int index) override;
    void endTransactionForPhotoAtIndex(int index) override;
    void drawPhotoAtIndex(int index, NSRect inRect, bool forDisplay, bool zoomAndTrim) override;
    NSRect scaledRectForPhotoAtIndex(int, NSRect destRect) override { return destRect; }
    // Pixels per inch of the photo's width in the rect; a rect in the
    // sample's points (convert) counts in the print view's.
    float dpiForPhotoAtIndex(int index, NSRect targetRect, bool convertToPrintCoords) override;
    float warningImageDPI() override;
    float defaultMaximumDPI() override;
    void drawCaptionAtIndex(int index, NSRect inRect, bool forDisplay) override;
    void setTextAttributes(const Ref<NSDictionary> &attributes, bool forDisplay) override;
    float maxTextHeightForDisplay(bool forDisplay) override {
        return forDisplay ? mTextHeightForDisplay : mTextHeight;
    }
    Ref<NSString> localizedString(const Ref<NSString> &key) override;
    Ref<NSString> localizedCountString(const Ref<NSString> &keyBase, unsigned count) override;
    void redisplaySample() override;
    bool rectIsSquare(NSRect rect) override { return rect.size.width == rect.size.height; }
    bool rectIsPortrait(NSRect rect) override { return rect.size.height > rect.size.width; }
    NSRect scaleRect(NSRect rect, NSRect toFillRect) override { return scaledRect(rect, toFillRect); }
    NSRect centerRect(NSRect rect, NSRect overRect) override { return centeredRect(rect, overRect); }
    void calcViewMargins() override;
    void calcViewPages() override;

    PrintView *printView() const { return mPrintView.get(); }
    PrintView *sampleView() const { return mSampleView.get(); }
    NSSize imageableSize() override { return mImageableSize; }
    // Stores the size and passes it to the print view and the sample.
    void setImageableSize(NSSize size);
    bool requiredPaperUnavailable() const override { return mRequiredPaperUnavailable; }

    // The panel's session: its printer's papers fill the paper pop-up.
    void printSessionDidChange(PMPrintSession *session);
    // The printer's papers as a new menu; with a pop-up, installed there and
    // a paper chosen (the required one, else the print info's size).
    Ref<NSMenu> _getPapers(NSPopUpButton *popUp, PMPrinter *forPrinter);
    const std::vector<PrintPaperRecord> &paperRecords() const { return mPaperInfo; }
    // The first record of that floored size, -1 when none.
    NSInteger _findExistingPaperWithWidth(double width, double height) const;
    // The item of the first paper of that floored size (borderless: all
    // margins 0); nil when none.
    NSMenuItem *_findPaperWithSize(NSSize size, bool borderless) const;
    // That size, else US Letter, else the first paper.
    void _selectPaperSize(NSSize size, bool borderless);
    // Paper menu items only: the record's page format and margins into the
    // shared print info.
    void choosePaperSize(const id &sender);

    void setRequiredPaperSize(NSSize size, bool borderless) override;
    bool hasRequiredPaperSize(NSSize size, bool borderless) override;
    void clearRequiredPaperSize() override;
    void _updateRequiredPaperWarning();

    // Sample geometry from the shared print info's paper aspect.
    void _updateSampleAspect();
    void _resizeView(const Ref<NSNotification> &notification);

    static NSRect scaledRect(NSRect rect, NSRect toFillRect);
    static NSRect centeredRect(NSRect rect, NSRect overRect);
    // maximumDPI 0: no cap. format: the file's four-character code.
    static PrintJPEGPlan planJPEGDrawing(float maximumDPI, double pixelWidth, uint32_t format, float rotation,
                                         NSRect rect);

    // Outlets (the builder of the accessory views sets them).
    Ref<NSWindow> mWindow;
    Ref<NSPopUpButton> mFormatPopup;
    Ref<NSPopUpButton> mPaperSizePopup;
    Ref<NSBox> mPrintFormatPluginBox;
    Ref<PrintAccessoryBox> mEnclosingBox;
    Ref<PrintView> mSampleView;
    Ref<NSView> mShadowView;
    Ref<NSBox> mEnclosingViewForPage;

private:
    bool loadPrintViews();
    void _resizePrintPanelToFitView(NSView *view, NSView *oldView);
    void _printDocument(NSWindow *window);
    void showPrintFailure();
    KRPhotoInfo *photo(int index) const;
    void drawThumbnail(KRPhotoInfo *photo, NSRect rect, bool quarterTurn, bool zoomAndTrim);
    void drawFullSize(KRPhotoInfo *photo, NSRect rect, bool quarterTurn, bool zoomAndTrim);
    // The full-size file, or a temporary JPEG made in memory at the plug-in's
    // resolution, drawn into rect from the clip rect of its pixels.
    void _drawJPEGFileFor(KRPhotoInfo *photo, NSRect rect, NSRect clipRect);

    Ref<NSMutableArray> mPrintNibObjects;  // the print views' window, kept while the controller lives
    std::vector<std::unique_ptr<PrintMgrRec>> mPrintFormatters;
    PrintMgrRec *mCurrentPluginRec = nullptr;  // one of mPrintFormatters
    bool mFirstPrintJob = true;
    Ref<NSPrintPanel> mPrintPanel;  // while it is up
    Ref<NSWindow> mSheetWindow;     // the window the panel came from
    Ref<Album> mAlbum;
    std::unique_ptr<KRPhotoList> mPhotos;
    Ref<NSDictionary> mTextAttributes, mTextAttributesForDisplay;
    Ref<Ellipsizer> mEllipser, mEllipserForDisplay;
    float mTextHeight = 0, mTextHeightForDisplay = 0;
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
