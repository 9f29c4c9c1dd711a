// KRBookPrintView: a whole project laid out for the print operation, one
// printed page a project page, the pages stacked from the top. Each page
// prints as the generator's picture of it at the print resolution, the
// page's own drawing over it and its text as vector text on top.
//
// The pictures go into a folder of this print only: one plain name (made
// from the album's name) inside a private folder of the temporary folder,
// removed by descriptor when another project is set or the view goes.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSValue.h"

#include <string>

class KRBook;

class KRBookPrintView : public NSView {
    KR_DECLARE_CLASS(KRBookPrintView, NSView)
public:
    KRBookPrintView() = default;
    explicit KRBookPrintView(NSRect frame) : NSView(frame) {}
    ~KRBookPrintView() override;

    // Takes the project: the frame stacks its pages, the view scrolls to the
    // first, and a new picture folder replaces the previous one.
    void setBook(KRBook *book);
    KRBook *book() const { return mBook.get(); }
    // The folder of this print's pictures (nil before a project).
    NSString *currentPrintPath() const { return mCurrentPrintPath.get(); }
    // An upper limit of the print resolution in dots per inch, or nil.
    NSNumber *overrideMaxDPI() const { return mOverrideMaxDPI.get(); }
    void setOverrideMaxDPI(const Ref<NSNumber> &dpi) { mOverrideMaxDPI = dpi; }
    // "PrintImageDPI", lowered to "PrintMaxDPI" and to the cap when they are
    // smaller, raised to 72 (a value that is not finite counts as 72).
    int printResolution() const;

    // Pages 1 to the project's page count; page n is (0, n - 1, page size):
    // its y carries the page index for drawRect.
    bool knowsPageRange(NSRange *range) override;
    NSRect rectForPage(NSInteger page) override;
    // The height follows the width in the bounds' proportions, unless the
    // asked height is within 3 points of that.
    void setFrame(NSRect frame) override;
    // Prints the page whose index is the rectangle's y.
    void drawRect(NSRect rect) override;

    // The file or folder name a formatted name gives: one component of at
    // most 100 bytes (whole characters), "/" and control characters as "-";
    // a name of dots and spaces only (or none) gives the fallback. Every
    // file the print project editor names goes through it.
    static std::string printFolderName(const Ref<NSString> &formatted, const char *fallback = "Print");

private:
    void removePrintFolder();
    Ref<NSImage> pagePicture(NSInteger index, int dpi, std::string &file);

    Ref<KRBook> mBook;
    Ref<NSString> mCurrentPrintPath;
    Ref<NSNumber> mOverrideMaxDPI;
    std::string mPrivateFolder;  // the private folder that holds mCurrentPrintPath
};

// A view whose coordinates run down from its top edge, for window layouts.
class FlippedView : public NSView {
    KR_DECLARE_CLASS(FlippedView, NSView)
public:
    FlippedView() = default;
    explicit FlippedView(NSRect frame) : NSView(frame) {}
    bool isFlipped() const override { return true; }
};
