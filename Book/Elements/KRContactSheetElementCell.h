// One cell of a contact sheet: a photo element and a text element (its
// caption or other text) dividing the cell's frame, the photo taking a fixed
// share on one side. Towards the page the cell stands in for its photo.
// Each column count of a sheet remembers the caption size used with it, for
// the whole run of the program.
#pragma once

#include "Book/Elements/KRPageElement.h"
#include "Book/Elements/KRTextElement.h"

class KRContactSheetElementCell : public KRPageElement {
    KR_DECLARE_CLASS(KRContactSheetElementCell, KRPageElement)
public:
    // Where the photo sits.
    enum ImagePosition : int32_t { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3 };

    KRContactSheetElementCell() = default;

    void initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void initWithElement(const KRPageElement &other) override;
    id copyWithZone(void *zone) const override;

    KRPageElement *imageElement() const { return mImageElement.get(); }
    KRTextElement *textElement() const { return mTextElement.get(); }
    float imagePercentage() const { return mImagePercentage; }
    int imagePosition() const { return mImagePosition; }

    using KRPageElement::setParent;
    void setParent(KRPageElementPage *page) override;
    void setLocation(NSPoint p) override;
    void setSize(NSSize s) override;

    // ---- Passed to the photo element
    bool hasEmptyHole() const override;
    bool canCreateHole() const override;
    void createHole() override;
    void fillHole(const id &photo) override;
    KRPageElement *holeElement() override;
    id photoInfo() const override;
    bool fitToSize() const override;
    void setFitToSize(bool flag) override;
    bool flipOrientation() const override;
    CGFloat imageAspectRatio() const override;
    void fillPasteboard(NSPasteboard *pasteboard) const override;
    Ref<NSImage> draggingImage(NSSize size) override;
    void setFlipOrientation(bool flag) override;

    KRPageElement *containedElementAtPoint(NSPoint, bool) override { return mImageElement.get(); }
    std::vector<KRPageElement *> embeddedTextElements() const override;
    bool applyVariantForBackground(const Ref<NSString> &background) override;
    bool isCellElement() const override { return true; }
    void fillPageContext(CGContextRef context, const id &view, NSPoint point, CGFloat alpha, CGFloat scale,
                         bool drawSelection, int resolution) override;

    // The caption size per column count.
    void preserveFontSizeForColumnCount(int columns);
    void restoreFontToSizeForColumnCount(int columns);

private:
    void _resizeElements();
    void adopt();

    Ref<KRPageElement> mImageElement;
    Ref<KRTextElement> mTextElement;
    float mImagePercentage = 0.8f;
    int32_t mImagePosition = kTop;
};
