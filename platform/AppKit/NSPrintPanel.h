// NSPrintPanel: the print panel that edits a print info: printer (the
// printing manager's printers, then "PDF file"; the print info's own when it
// is a server's, else the default one), preset, paper, orientation, copies,
// page range and, for "PDF file", the file the PDF goes to. It runs as a
// sheet on a window or as a modal panel of its own (what a print operation
// shows). The process has two
// accessory slots, shown in every panel: the pane (below the standard
// controls, at the size it had when first shown) and the preview (beside
// them). A pane that adopts KRPrintSessionObserver hears of the panel's
// session on opening and at each printer change. OK writes the choices into
// the print info (a spooled job for a printer, a save job into the named
// file for "PDF file"; a file name that names no file in an existing folder
// keeps the panel open) and ends with NSOKButton; Cancel leaves the print
// info as it was.
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSPrintInfo.h"
#include "platform/AppKit/NSTextField.h"

#include <functional>

class KRPrintSessionObserver {
public:
    virtual ~KRPrintSessionObserver() = default;
    virtual void printSessionDidChange(PMPrintSession *session) = 0;
};

class NSPrintPanel : public NSObject {
    KR_DECLARE_CLASS(NSPrintPanel, NSObject)
public:
    NSPrintPanel() = default;
    static Ref<NSPrintPanel> printPanel() { return makeRef<NSPrintPanel>(); }

    // The process's accessory slots (retained; nil empties a slot).
    static void setAccessoryPane(NSView *view);
    static NSView *accessoryPane();
    static void setAccessoryPreview(NSView *view);
    static NSView *accessoryPreview();

    // `didEnd` gets NSOKButton (1) or NSCancelButton (0).
    void beginSheetWithPrintInfo(NSPrintInfo *printInfo, NSWindow *window, std::function<void(NSInteger)> didEnd);
    // Modal: answers NSOKButton or NSCancelButton.
    NSInteger runModalWithPrintInfo(NSPrintInfo *printInfo);

    // The print panel whose window that is (a sheet or a modal panel shown
    // now), else nil: how tests and tools reach a panel a print operation
    // runs, as they reach a file panel through NSApp->modalWindow().
    static NSPrintPanel *printPanelOfWindow(NSWindow *window);

    NSPanel *panel() const { return mPanel.get(); }
    NSPopUpButton *printerPopUp() const { return mPrinter.get(); }
    NSPopUpButton *presetPopUp() const { return mPreset.get(); }
    NSPopUpButton *paperPopUp() const { return mPaper.get(); }
    NSPopUpButton *orientationPopUp() const { return mOrientation.get(); }
    NSTextField *copiesField() const { return mCopies.get(); }
    NSTextField *fromField() const { return mFrom.get(); }  // empty: from the first page
    NSTextField *toField() const { return mTo.get(); }      // empty: to the last page
    // The PDF file's path (a bare name is in the home folder); enabled for "PDF file".
    NSTextField *fileField() const { return mFile.get(); }
    NSButton *printButton() const { return mOK.get(); }
    NSButton *cancelButton() const { return mCancel.get(); }
    PMPrintSession *session() const { return mSession.get(); }

    void choosePrinter(const id &sender);
    void ok(const id &sender);
    void cancel(const id &sender);

private:
    void buildPanel();
    void fillPrinters();
    void fillPrinterChoices();
    PMPrinter *chosenPrinter() const;
    PMPaper *chosenPaper() const;
    PMPreset *chosenPreset() const;
    void tellPane();
    bool prepare(NSPrintInfo *printInfo);
    void showDestination();
    Ref<NSString> chosenSavePath() const;
    void finish(NSInteger code);
    void panelEnded();

    Ref<NSPanel> mPanel;
    Ref<NSPopUpButton> mPrinter, mPreset, mPaper, mOrientation;
    Ref<NSTextField> mCopies, mFrom, mTo, mFile;
    Ref<NSButton> mOK, mCancel;
    Ref<NSPrintInfo> mPrintInfo;
    Ref<PMPrintSession> mSession;
    Ref<NSArray> mPrinters, mPapers, mPresets;
    bool mOwnPaper = false;  // the paper pop-up's first item is the print info's own paper
    bool mModal = false;
};
