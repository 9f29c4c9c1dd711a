// KRPrinter and KRPrinterPreset: the printing manager's printers and presets
// as the print project editor lists them (printer, paper-size and paper-type
// menus, printable areas), and the localized names of papers from the
// printer's PPD. The print info functions below reach and replace the
// printing manager's objects inside an NSPrintInfo.
#pragma once

#include "platform/AppKit/NSPrintInfo.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSImage.h"
#include "platform/PrintCore/PrintCore.h"

class KRPrinterPreset : public NSObject {
    KR_DECLARE_CLASS(KRPrinterPreset, NSObject)
public:
    KRPrinterPreset() = default;
    explicit KRPrinterPreset(PMPreset *preset) { setPMPreset(preset); }  // initWithPreset
    static Ref<KRPrinterPreset> presetWithPMPreset(PMPreset *preset);
    PMPreset *pmPreset() const { return mPMPreset.get(); }
    void setPMPreset(PMPreset *preset) { mPMPreset = Ref<PMPreset>(preset); }
    // New settings, nil on error.
    Ref<PMPrintSettings> printSettingsForSession(PMPrintSession *session) const;
    // The preset's name, else the localized "CSUntitledPrinterName".
    Ref<NSString> name() const;
    Ref<NSString> description() const override;

private:
    Ref<PMPreset> mPMPreset;
};

class KRPrinter : public NSObject {
    KR_DECLARE_CLASS(KRPrinter, NSObject)
public:
    KRPrinter() = default;
    explicit KRPrinter(PMPrinter *printer) { setPrinter(printer); }  // initWithPrinter, no PPD yet

    static Ref<NSString> userDefaultPaper();
    // Made on first call and kept; nil when it cannot be made.
    static Ref<KRPrinter> genericPrinter();
    // One per printer of the local server, in its order; empty when there is none.
    static Ref<NSArray> serverPrinterList();
    static Ref<NSArray> userPrinterList();  // the favourites
    static Ref<KRPrinter> userDefaultPrinter();
    static Ref<KRPrinter> printerWithPMPrinter(PMPrinter *printer);
    // nil for nil; the first favourite of that name; else the generic printer.
    static Ref<KRPrinter> printerWithName(const Ref<NSString> &name);
    // The last paper of the printer's list with that name; nil when none.
    static Ref<PMPaper> paperWithName(const Ref<NSString> &name, PMPrinter *forPrinter);
    static Ref<PMPageFormat> pageFormatWithPMPaper(PMPaper *paper);

    PMPrinter *printer() const { return mPrinter.get(); }
    void setPrinter(PMPrinter *printer) { mPrinter = Ref<PMPrinter>(printer); }
    // The printer's name; an empty one is the localized "CSAnyPrinterName".
    Ref<NSString> name() const;
    bool isFavorite() const { return PMPrinterIsFavorite(mPrinter.get()); }
    bool isDefault() const { return PMPrinterIsDefault(mPrinter.get()); }
    Ref<NSArray> printerPresets() const;
    // The first preset whose attributes carry the id; nil when none.
    Ref<KRPrinterPreset> presetForID(const Ref<NSString> &presetID, const Ref<NSArray> &fromArray) const;
    Ref<NSString> localizedStringForPaper(const PMPaper *paper);
    // Opened on first call and kept; nil when a step fails (tried again next time).
    const PPDFile *ppd();
    // Sorted by size (KRComparePapersBySize); nil when the printer has no paper list.
    Ref<NSArray> papers() const;
    Ref<NSArray> paperInfoListWithWidth(double, double) const { return nullptr; }
    NSSize maxPaperSize();
    // The queue's picture: the image file its PPD names ("APPrinterIconPath"),
    // else the desktop icon theme's printer; made once per printer name and
    // kept (nil when neither can be read).
    Ref<NSImage> icon();
    NSRect imageableAreaForPaperOfSize(NSSize size);
    Ref<NSString> description() const override;

private:
    Ref<PMPrinter> mPrinter;
    NSSize mMaxPaperSize = NSZeroSize;
    NSRect mMaxPaperImageRect = NSZeroRect;
    Ref<PPDFile> mPpd;
};

// The localized name of a paper name or id: "Executive" as it stands, else
// the PPD's "PageSize" choice of that keyword (or of that PWG name): its
// text, else its keyword, else "Unknown"; nil without a PPD, an option or a
// choice, or for a name that is no ASCII string of at most 256 bytes.
Ref<NSString> KRCopyLocalizedPaperName(PMPrinter *printer, const PPDFile *ppd, const Ref<NSString> &name);
// The shorter diagonal first; equal diagonals: the shorter name (in
// characters) first; NSOrderedSame otherwise.
NSComparisonResult KRComparePapersBySize(const PMPaper *a, const PMPaper *b);

// The printing manager's objects inside a print info.
PMPrintSession *getPMPrintSession(NSPrintInfo *info);
PMPageFormat *getPageFormatToChange(NSPrintInfo *info);
void updatePageFormat(NSPrintInfo *info, PMPageFormat *format);  // commits the object got above
void setNewPageFormat(NSPrintInfo *info, PMPageFormat *format);  // copies the argument in
PMPrintSettings *getPrintSettingsToChange(NSPrintInfo *info);
void updatePrintSettings(NSPrintInfo *info, PMPrintSettings *settings);
void setNewPrintSettings(NSPrintInfo *info, PMPrintSettings *settings);
