// NSPrintInfo: the paper, orientation and margins a document prints on and
// the job's disposition, one shared by the application unless a document
// keeps its own. All of it lives in the print info's dictionary (keys
// below), which callers may read, copy and change. NSPageLayout: the page
// setup panel, run as a sheet on a window, that edits a print info (paper
// and orientation) and ends with NSOKButton or NSCancelButton.
//
// The printing manager's objects behind a print info (page format, print
// settings, session) are made on first use; `updateFromPMPageFormat` and
// `updateFromPMPrintSettings` take their changes into the dictionary. Once a
// page format has been taken in, the imageable bounds are its printer's.
#pragma once

#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/PrintCore/PrintCore.h"

#include <functional>

enum NSPrintingOrientation : int32_t { NSPortraitOrientation = 0, NSLandscapeOrientation = 1 };
enum NSPrintingPaginationMode : int32_t { NSAutoPagination = 0, NSFitPagination = 1, NSClipPagination = 2 };

// Keys of a print info's dictionary.
inline constexpr NSStringConstant NSPrintPaperName{"NSPaperName"};
inline constexpr NSStringConstant NSPrintPaperSize{"NSPaperSize"};  // NSValue of a size, as the paper lies
inline constexpr NSStringConstant NSPrintOrientation{"NSOrientation"};
inline constexpr NSStringConstant NSPrintLeftMargin{"NSLeftMargin"};
inline constexpr NSStringConstant NSPrintRightMargin{"NSRightMargin"};
inline constexpr NSStringConstant NSPrintTopMargin{"NSTopMargin"};
inline constexpr NSStringConstant NSPrintBottomMargin{"NSBottomMargin"};
inline constexpr NSStringConstant NSPrintJobDisposition{"NSJobDisposition"};
inline constexpr NSStringConstant NSPrintSavePath{"NSSavePath"};  // NSString or file NSURL
inline constexpr NSStringConstant NSPrintHorizontalPagination{"NSHorizontalPagination"};
inline constexpr NSStringConstant NSPrintVerticalPagination{"NSVerticalPagination"};
inline constexpr NSStringConstant NSPrintHorizontallyCentered{"NSHorizontallyCentered"};
inline constexpr NSStringConstant NSPrintVerticallyCentered{"NSVerticallyCentered"};
inline constexpr NSStringConstant NSPrintCopies{"NSCopies"};
inline constexpr NSStringConstant NSPrintFirstPage{"NSFirstPage"};
inline constexpr NSStringConstant NSPrintLastPage{"NSLastPage"};
// Job dispositions.
inline constexpr NSStringConstant NSPrintSpoolJob{"NSPrintSpoolJob"};
inline constexpr NSStringConstant NSPrintSaveJob{"NSPrintSaveJob"};

class NSPrintInfo : public NSObject {
    KR_DECLARE_CLASS(NSPrintInfo, NSObject)
public:
    NSPrintInfo();  // US Letter, portrait, margins 72 at the sides and 90 above and below, spooled
    // Defaults, then the dictionary's entries.
    static Ref<NSPrintInfo> printInfoWithDictionary(const Ref<NSDictionary> &dictionary);
    static Ref<NSPrintInfo> sharedPrintInfo();
    static void setSharedPrintInfo(const Ref<NSPrintInfo> &printInfo);

    // One of the known paper names ("na-letter", "iso-a4", ...); an unknown
    // name changes nothing.
    Ref<NSString> paperName() const;
    void setPaperName(const Ref<NSString> &name);
    // In points, as the paper lies: a size set with setPaperSize as it is,
    // else the named paper's (width and height swap in landscape).
    NSSize paperSize() const;
    void setPaperSize(NSSize size);
    NSPrintingOrientation orientation() const;
    void setOrientation(NSPrintingOrientation orientation);
    CGFloat leftMargin() const { return margin(NSPrintLeftMargin); }
    CGFloat rightMargin() const { return margin(NSPrintRightMargin); }
    CGFloat topMargin() const { return margin(NSPrintTopMargin); }
    CGFloat bottomMargin() const { return margin(NSPrintBottomMargin); }
    void setLeftMargin(CGFloat m);
    void setRightMargin(CGFloat m);
    void setTopMargin(CGFloat m);
    void setBottomMargin(CGFloat m);
    // The paper less the margins, from the lower-left corner (y up); once a
    // page format has been taken in, that format's imageable area.
    NSRect imageablePageBounds() const;
    NSPrintingPaginationMode horizontalPagination() const { return pagination(NSPrintHorizontalPagination); }
    NSPrintingPaginationMode verticalPagination() const { return pagination(NSPrintVerticalPagination); }
    void setHorizontalPagination(NSPrintingPaginationMode mode);
    void setVerticalPagination(NSPrintingPaginationMode mode);
    bool isHorizontallyCentered() const { return flag(NSPrintHorizontallyCentered); }
    bool isVerticallyCentered() const { return flag(NSPrintVerticallyCentered); }
    void setHorizontallyCentered(bool flag);
    void setVerticallyCentered(bool flag);

    // The printing manager's objects, made on first use (the page format
    // from the paper and orientation, the session on the generic printer).
    ::PMPageFormat *PMPageFormat() const;
    ::PMPrintSettings *PMPrintSettings() const;
    ::PMPrintSession *PMPrintSession() const;
    // The format's paper size (as it lies), orientation and imageable area.
    void updateFromPMPageFormat();
    // The settings' copies and page range.
    void updateFromPMPrintSettings();
    // The session's printer.
    PMPrinter *printer() const;
    void setPrinter(PMPrinter *printer);
    Ref<NSString> jobDisposition() const;
    void setJobDisposition(const Ref<NSString> &disposition);
    // The save job's file: NSPrintSavePath as a path (a file URL's), or nil.
    Ref<NSString> savePath() const;
    NSMutableDictionary *dictionary() const { return mDictionary.get(); }
    id copyWithZone(void *zone) const override;

    struct Paper {
        const char *name, *title;
        CGFloat width, height;  // portrait, points
    };
    // The known papers, in the order the page setup panel lists them.
    static const Paper *papers(size_t *count);

private:
    CGFloat margin(NSStringConstant key) const;
    void setMargin(NSStringConstant key, CGFloat m);
    NSPrintingPaginationMode pagination(NSStringConstant key) const;
    bool flag(NSStringConstant key) const;
    Ref<NSMutableDictionary> mDictionary;
    mutable Ref<::PMPageFormat> mPageFormat;
    mutable Ref<::PMPrintSettings> mPrintSettings;
    mutable Ref<::PMPrintSession> mPrintSession;
    bool mImageableFromFormat = false;
};

class NSPageLayout : public NSObject {
    KR_DECLARE_CLASS(NSPageLayout, NSObject)
public:
    NSPageLayout() = default;
    static Ref<NSPageLayout> pageLayout() { return makeRef<NSPageLayout>(); }
    // The panel shows the print info's paper and orientation; OK writes the
    // choices into it. `didEnd` gets NSOKButton (1) or NSCancelButton (0).
    void beginSheetWithPrintInfo(NSPrintInfo *printInfo, NSWindow *window, std::function<void(NSInteger)> didEnd);
    NSPanel *panel() const { return mPanel.get(); }
    NSPopUpButton *paperPopUp() const { return mPaper.get(); }
    NSPopUpButton *orientationPopUp() const { return mOrientation.get(); }
    void ok(const id &sender);
    void cancel(const id &sender);

private:
    void buildPanel();
    Ref<NSPanel> mPanel;
    Ref<NSPopUpButton> mPaper, mOrientation;
    Ref<NSPrintInfo> mPrintInfo;
};
