// What the print project editor needs of the output and slideshow programs
// above it: the generators of production, print and preview files, the
// printers with their papers and presets, the cut-sheet preview editor, the
// slideshow player and the photo adjustment panel. The program installs
// each; empty, each answers as if there were none (no generator, no
// printer, no preview editor, no slideshow, no panel).
#pragma once

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/KRBookPreviewController.h"
#include "Book/Project/KRBook.h"
#include "model/KRModelServices.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"

#include <memory>
#include <vector>

class KRPageElement;
class KRTemplate;

// One project's file generator.
class BookGenerator {
public:
    virtual ~BookGenerator() = default;
    // The page of that index as a JPEG file at the resolution; whether it was written.
    virtual bool generateJPEGWithPath(const Ref<NSString> &path, int dpi, NSInteger pageIndex, bool includeText,
                                      bool forProduction) = 0;
    virtual void setProgressController(const id &progress) = 0;
    virtual void disableFingerprinting(bool flag) = 0;
    // Each catches its own generation failures and answers whether the file was made.
    virtual bool generateProductFileWithPath(const Ref<NSString> &path, int dpi) = 0;
    virtual bool generatePrintFileWithPath(const Ref<NSString> &path, int dpi) = 0;
    virtual bool generatePreviewFileWithPath(const Ref<NSString> &path, int dpi) = 0;
};

class BookGenerators : public KRServiceSlot<BookGenerators> {
public:
    virtual ~BookGenerators() = default;
    // A generator set to the project for the theme's product type string; nil
    // for product types that have none.
    virtual std::unique_ptr<BookGenerator> generatorForProductType(const Ref<NSString> &productType, KRBook *book) {
        return nullptr;
    }
};

// A printer preset.
class BookPrinterPreset {
public:
    virtual ~BookPrinterPreset() = default;
    virtual Ref<NSString> name() const = 0;
    // The printing system's preset.
    virtual id pmPreset() const = 0;
};

// A printer of the user's.
class BookPrinter {
public:
    virtual ~BookPrinter() = default;
    virtual Ref<NSString> name() const = 0;
    virtual id icon() const = 0;
    virtual bool isDefault() const = 0;
    // The printing system's printer.
    virtual id printer() const = 0;
    // The printing system's papers.
    virtual Ref<NSArray> papers() const = 0;
    virtual Ref<NSString> localizedStringForPaper(const id &paper) const = 0;
    virtual std::vector<std::shared_ptr<BookPrinterPreset>> printerPresets() const = 0;
    // The printable rectangle of a sheet of that size.
    virtual NSRect imageableAreaForPaperOfSize(NSSize size) const = 0;
};

class BookPrinters : public KRServiceSlot<BookPrinters> {
public:
    virtual ~BookPrinters() = default;
    virtual std::shared_ptr<BookPrinter> printerWithName(const Ref<NSString> &name) { return nullptr; }
    virtual std::vector<std::shared_ptr<BookPrinter>> userPrinterList() { return {}; }
    // The printer object that stands for "no printer".
    virtual std::shared_ptr<BookPrinter> genericPrinter() { return nullptr; }
    // The identifier of the user's default paper.
    virtual Ref<NSString> userDefaultPaper() { return nullptr; }
    // The printing system's paper of that name for a printing-system printer.
    virtual id paperWithName(const Ref<NSString> &name, const id &printer) { return nullptr; }
};

// The small editor of the cut-sheet theme panel.
class BookPreviewControllers : public KRServiceSlot<BookPreviewControllers> {
public:
    virtual ~BookPreviewControllers() = default;
    // A new preview editor serving the main editor; nil without one.
    virtual Ref<KRBookPreviewController> newPreviewController(KRBookController *mainController) { return nullptr; }
};

class BookSlideshows : public KRServiceSlot<BookSlideshows> {
public:
    virtual ~BookSlideshows() = default;
    // Plays the delegate's slides of the album from the one at the index (not
    // found: the first); whether a player took them.
    virtual bool playSlides(BookSlideDelegate *delegate, Album *album, NSInteger slideCount, NSInteger fromIndex,
                            bool forcePlayStart) {
        return false;
    }
    // A themed slideshow over the delegate's slides for a movie export, with
    // the album's settings; nil without one.
    virtual id slideshowForExport(BookSlideDelegate *delegate, Album *album, NSInteger slideCount, NSSize imageSize) {
        return nullptr;
    }
};

// The photo adjustment panel, over the edit view's panel. The editor is its
// target: the panel sends each slider's value to the editor's matching
// action (onExposureChanged and the others), the drag's start and end to
// hudSliderMouseDown and hudSliderMouseUp, the vibrancy switch to
// onSaturationVibrancyToggle and its reset button to
// resetAdjustmentsWithScreenRefresh.
class BookAdjustmentPanel : public KRServiceSlot<BookAdjustmentPanel> {
public:
    // The panel's sliders, as the editor loads them from a photo.
    enum Slider : int { exposure, contrast, definition, highlights, shadows, saturation, temperature, tint,
                        sharpness, noise };
    virtual ~BookAdjustmentPanel() = default;
    virtual bool isVisible() { return false; }
    // Shows the panel with the editor as its target.
    virtual void showPanel(KRBookController *target) {}
    virtual void closePanel() {}
    // The panel redraws what depends on the values (histogram, effects).
    virtual void refresh() {}
    // Shows a value on a slider (no action is sent), or its default.
    virtual void setCurrentValue(Slider slider, float value) {}
    virtual void resetValue(Slider slider) {}
    // The combined slider adjusts the vibrancy rather than the saturation.
    virtual void setUseVibrancy(bool flag) {}
};
