// The printing manager over CUPS: printers (the CUPS destinations of the
// local server, plus the generic "PDF file" printer), their papers (the
// destination's media, id = PWG name, sizes in points), presets (the PPD's
// "MediaType" choices), page formats, print settings, sessions and job
// submission. Every call to the server connects with a 5 s time-out; a
// server that cannot be reached gives empty answers, never a wait.
//
// Objects are platform objects held by Ref; a "Create"/"Copy" call hands
// the caller a new reference, a "Get" call one the owner keeps.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSURL.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

using PMStatus = int32_t;
inline constexpr PMStatus kPMNoError = 0;
inline constexpr PMStatus kPMGeneralError = -30870;
inline constexpr PMStatus kPMInvalidParameter = -50;
inline constexpr PMStatus kPMServerNotFound = -9702;
inline constexpr PMStatus kPMJobAborted = -30899;
inline constexpr PMStatus kPMJobTimedOut = -30898;

inline constexpr NSStringConstant kPMPPDDescriptionType{"PMPPDDescriptionType"};
// Key of a preset's attributes: the PPD choice the preset selects.
inline constexpr NSStringConstant kPMPresetIDKey{"vnd.zenta.print.preset.id"};
inline constexpr NSStringConstant kPMGenericPrinterName{"PDF file"};

// Margins in points, in the order PMPaperGetMargins gives them.
struct PMPaperMargins {
    double top = 0, left = 0, bottom = 0, right = 0;
};

class PMPaper : public NSObject {
    KR_DECLARE_CLASS(PMPaper, NSObject)
public:
    PMPaper() = default;
    // Sizes in points; margins in points.
    static Ref<PMPaper> paper(std::string id, std::string name, double width, double height, PMPaperMargins margins);
    std::string mID, mName;
    double mWidth = 0, mHeight = 0;
    PMPaperMargins mMargins;
};

class PMPageFormat : public NSObject {
    KR_DECLARE_CLASS(PMPageFormat, NSObject)
public:
    PMPageFormat() = default;
    Ref<PMPaper> mPaper;
    bool mLandscape = false;
};

class PMPrintSettings : public NSObject {
    KR_DECLARE_CLASS(PMPrintSettings, NSObject)
public:
    PMPrintSettings() = default;
    uint32_t mCopies = 1;
    uint32_t mFirstPage = 1, mLastPage = UINT32_MAX;  // UINT32_MAX: to the end
    std::map<std::string, std::string> mOptions;     // CUPS job options ("MediaType", ...)
};

class PMPreset : public NSObject {
    KR_DECLARE_CLASS(PMPreset, NSObject)
public:
    PMPreset() = default;
    std::string mName;                 // empty: the preset has none
    std::string mOption, mChoice;      // the PPD option and choice it selects
    Ref<NSDictionary> mAttributes;
};

class PMPrinter : public NSObject {
    KR_DECLARE_CLASS(PMPrinter, NSObject)
public:
    PMPrinter() = default;
    std::string mName;      // CUPS destination name; empty for none
    std::string mInstance;
    bool mGeneric = false;  // the "PDF file" printer: no queue, papers from the built-in table
    bool mDefault = false;
    std::map<std::string, std::string> mDestOptions;
    // Filled on first use.
    Ref<NSArray> mPapers;
    bool mPapersRead = false;
};

class PMPrintSession : public NSObject {
    KR_DECLARE_CLASS(PMPrintSession, NSObject)
public:
    PMPrintSession() = default;
    Ref<PMPrinter> mPrinter;
};

// ---- Printers
// One printer per destination of the local server, in the server's order;
// nil when the server cannot be reached.
Ref<NSArray> PMServerCreatePrinterList();
Ref<PMPrinter> PMCreateGenericPrinter();
// The default destination's "media", else the locale's paper (LC_PAPER), as a
// PWG name; nil when neither names a known size.
Ref<NSString> PMCopyUserDefaultPaperSize();
Ref<NSString> PMPrinterGetName(const PMPrinter *printer);
bool PMPrinterIsFavorite(const PMPrinter *printer);
bool PMPrinterIsDefault(const PMPrinter *printer);
// The printer's papers (PMPaper), nil when it has none or cannot be asked.
Ref<NSArray> PMPrinterGetPaperList(PMPrinter *printer);
// The printer's presets (PMPreset), one per PPD "MediaType" choice.
Ref<NSArray> PMPrinterCopyPresets(PMPrinter *printer);
// kPMPPDDescriptionType: a file URL of the printer's PPD, copied into the
// private temporary folder; nil for the generic printer or on failure.
Ref<NSURL> PMPrinterCopyDescriptionURL(PMPrinter *printer, const Ref<NSString> &descriptionType);

// ---- Papers and presets
// A paper of no printer in particular (a size the user typed): its id and
// name as given, sizes and margins in points (nil margins: none).
// kPMInvalidParameter, and no
// paper, without an id, a name or a place for the paper, for a side that is
// not a positive number, or a margin that is negative or not a number.
PMStatus PMPaperCreate(const Ref<NSString> &paperID, const Ref<NSString> &name, double width, double height,
                       const PMPaperMargins *margins, Ref<PMPaper> *paper);
Ref<NSString> PMPaperGetID(const PMPaper *paper);
Ref<NSString> PMPaperGetName(const PMPaper *paper);
double PMPaperGetWidth(const PMPaper *paper);
double PMPaperGetHeight(const PMPaper *paper);
PMStatus PMPaperGetMargins(const PMPaper *paper, PMPaperMargins *margins);
Ref<NSDictionary> PMPresetGetAttributes(const PMPreset *preset);
Ref<NSString> PMPresetCopyName(const PMPreset *preset);  // nil when it has none
Ref<PMPrintSettings> PMPresetCreatePrintSettings(const PMPreset *preset, const PMPrintSession *session);

// ---- Page formats, settings, sessions
Ref<PMPageFormat> PMCreatePageFormatWithPMPaper(PMPaper *paper);
Ref<PMPageFormat> PMCreatePageFormat();  // US Letter, portrait, no margins
PMStatus PMCopyPageFormat(const PMPageFormat *from, PMPageFormat *to);
Ref<PMPrintSettings> PMCreatePrintSettings();
PMStatus PMCopyPrintSettings(const PMPrintSettings *from, PMPrintSettings *to);
// The paper (x, y, width, height with y up, origin at its lower-left corner)
// and the imageable part of it, as the format's orientation lays them.
struct PMRect {
    double x = 0, y = 0, width = 0, height = 0;
};
PMRect PMGetAdjustedPaperRect(const PMPageFormat *format);
PMRect PMGetAdjustedPageRect(const PMPageFormat *format);
Ref<PMPrintSession> PMCreateSession();
Ref<PMPrinter> PMSessionGetCurrentPrinter(const PMPrintSession *session);
PMStatus PMSessionSetCurrentPMPrinter(PMPrintSession *session, PMPrinter *printer);
// A format whose paper the session's printer does not list is given that
// printer's paper of the same floored size, else its first paper.
PMStatus PMSessionValidatePageFormat(const PMPrintSession *session, PMPageFormat *format, bool *changed);
// Copies at least 1, the page range ordered.
PMStatus PMSessionValidatePrintSettings(const PMPrintSession *session, PMPrintSettings *settings, bool *changed);

// ---- Jobs
// Sends the file as one job and waits (at most `timeoutSeconds`) until the
// server has completed it: kPMNoError; aborted, cancelled or stopped (then
// cancelled): kPMJobAborted; still pending at the deadline: kPMJobTimedOut.
PMStatus PMPrinterPrintWithFile(PMPrinter *printer, const PMPrintSettings *settings, const PMPageFormat *format,
                                const Ref<NSString> &mimeType, const Ref<NSURL> &file, const Ref<NSString> &title,
                                double timeoutSeconds = 120);

// ---- PPD files, read whole into plain values
struct PPDChoice {
    std::string choice, text;
};
struct PPDOption {
    std::string keyword, defchoice;
    std::vector<PPDChoice> choices;
};
class PPDFile : public NSObject {
    KR_DECLARE_CLASS(PPDFile, NSObject)
public:
    PPDFile() = default;
    std::vector<PPDOption> mOptions;
    std::string mIconPath;  // the file "APPrinterIconPath" names; empty when none
};
// nil when the path is longer than 1024 bytes, or the file is no PPD.
Ref<PPDFile> ppdOpenFile(std::string_view path);
const PPDOption *ppdFindOption(const PPDFile *ppd, std::string_view keyword);
const PPDChoice *ppdFindChoice(const PPDOption *option, std::string_view choice);
// The PPD keyword of a PWG media name ("na_letter_8.5x11in" -> "Letter"), empty when none.
std::string KRPPDNameForPWGMedia(std::string_view pwg);
// The PWG media name of a PPD keyword ("Letter" -> "na_letter_8.5x11in"), empty when none.
std::string KRPWGNameForPPDMedia(std::string_view ppd);
