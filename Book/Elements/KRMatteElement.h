// A board laid over a page or a frame with openings (windows); each window is
// an element of its own that shows through, with a cut bevel around it.
#pragma once

#include "Book/Elements/KRPageElement.h"

class KRMatteElement : public KRPageElement {
    KR_DECLARE_CLASS(KRMatteElement, KRPageElement)
public:
    KRMatteElement() = default;

    void initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void initWithElement(const KRPageElement &other) override;
    id copyWithZone(void *zone) const override;

    const std::vector<Ref<KRPageElement>> &windowElements() const { return mWindowElements; }
    bool useOvalWindows() const { return mOvalWindow; }
    using KRPageElement::setParent;
    void setParent(KRPageElementPage *page) override;

    void _adjustPositionOfWindowElements();
    void resizeWindowsToSize(NSSize size);
    void setSizeAndLocation(NSRect r) override;
    void moveX(CGFloat dx, CGFloat dy) override;
    void adjustToHorizontalScale(CGFloat h, CGFloat v) override;
    NSRect cropRect(CGFloat scale) const override;
    void snapToEdgesByResizing(bool) override {}
    // A matte never snaps to guides either.
    void snapToGuide(KRPageGuideElement *, bool) override {}

    bool hasEmptyHole() const override;
    bool canCreateHole() const override;
    KRPageElement *holeElement() override;
    void createHole() override;
    id photoInfo() const override;
    void fillHole(const id &photo) override;
    KRPageElement *containedElementAtPoint(NSPoint p, bool deep) override;

    void fillPageContext(CGContextRef context, const id &view, NSPoint point, CGFloat alpha, CGFloat scale,
                         bool drawSelection, int resolution) override;
    void fillElementContext(CGContextRef context, CGFloat alpha, CGFloat scale, int resolution) override;
    // The board, drawn with the context's origin at the matte's centre.
    void _drawMatteInContext(CGContextRef context, NSPoint point, CGFloat alpha, CGFloat scale) const;

private:
    // Whether the matte frames only empty holes on output that draws no
    // placeholder in them (every code but thumbnails and the editor's).
    bool framesNothing(int resolution) const;

    std::vector<Ref<KRPageElement>> mWindowElements;
    bool mOvalWindow = false;
};
