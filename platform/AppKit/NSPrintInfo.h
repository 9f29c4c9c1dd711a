// NSPrintInfo: the paper and orientation a document prints on, one shared by
// the application unless a document keeps its own. NSPageLayout: the page
// setup panel, run as a sheet on a window, that edits a print info (paper
// and orientation) and ends with NSOKButton or NSCancelButton.
#pragma once

#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <functional>

enum NSPrintingOrientation : int32_t { NSPortraitOrientation = 0, NSLandscapeOrientation = 1 };

class NSPrintInfo : public NSObject {
    KR_DECLARE_CLASS(NSPrintInfo, NSObject)
public:
    NSPrintInfo() = default;  // US Letter, portrait
    static Ref<NSPrintInfo> sharedPrintInfo();
    static void setSharedPrintInfo(const Ref<NSPrintInfo> &printInfo);

    // One of the known paper names ("na-letter", "iso-a4", ...); an unknown
    // name changes nothing.
    Ref<NSString> paperName() const { return mPaperName; }
    void setPaperName(const Ref<NSString> &name);
    // In points, as the paper lies (width and height swap in landscape).
    NSSize paperSize() const;
    NSPrintingOrientation orientation() const { return mOrientation; }
    void setOrientation(NSPrintingOrientation orientation) { mOrientation = orientation; }
    id copyWithZone(void *zone) const override;

    struct Paper {
        const char *name, *title;
        CGFloat width, height;  // portrait, points
    };
    // The known papers, in the order the page setup panel lists them.
    static const Paper *papers(size_t *count);

private:
    Ref<NSString> mPaperName = "na-letter"_ns;
    NSPrintingOrientation mOrientation = NSPortraitOrientation;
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
