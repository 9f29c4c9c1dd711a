// A set of page elements carried as one: the pages of another project placed
// on a print sheet. Members keep their place as offsets from the group.
#pragma once

#include "Book/Elements/KRPageElement.h"

class KRPage;

class KRGroupElement : public KRPageElement {
    KR_DECLARE_CLASS(KRGroupElement, KRPageElement)
public:
    // A new group of copies of all the page's elements, each at its place on
    // the page, sized as the page and filled with the page's background; it
    // has no page until it is added to one (made by the page's side).
    static Ref<KRGroupElement> groupElementWithElementsOnPage(KRPage *page);
    KRGroupElement() = default;

    void initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void initWithElement(const KRPageElement &other) override;
    id copyWithZone(void *zone) const override;

    const std::vector<Ref<KRPageElement>> &elements() const { return mElements; }
    void setElements(std::vector<Ref<KRPageElement>> elements);
    Ref<NSString> backgroundIdentifier() const { return mBackgroundIdentifier; }
    void setBackgroundIdentifier(const Ref<NSString> &name) { mBackgroundIdentifier = name; }
    // The background of the theme's page of that design becomes the group's fill;
    // the members take their variants for it.
    void copyBackgroundFromPageDesign(const Ref<NSString> &design);
    // Hands the page to every member and makes the group their enclosing element
    // (no linked elements, no border scaling).
    using KRPageElement::setParent;
    void setParent(KRPageElementPage *page) override;

    bool isGroupElement() const override { return true; }
    bool canRotateToFit() const { return false; }
    void fillPageContext(CGContextRef context, const id &view, NSPoint point, CGFloat alpha, CGFloat scale,
                         bool drawSelection, int resolution) override;
    void fillElementContext(CGContextRef, CGFloat, CGFloat, int) override {}
    KRPageElement *containedElementAtPoint(NSPoint p, bool deep) override;
    std::vector<KRPageElement *> embeddedTextElements() const override;
    std::vector<KRPageElement *> holeElements() const;
    int emptyHoleCount() const;
    bool shouldSupressDrawing() const;
    NSRect cropRect(CGFloat scale) const override;
    void rotateSizeAndLocation() override;
    // Replaces each member that takes frame masters by an element made from the master.
    void applyFrameMasterToElements(const Ref<NSMutableDictionary> &master);

private:
    void readMembers(const Ref<NSDictionary> &dict, KRPageElementPage *page);

    std::vector<Ref<KRPageElement>> mElements;
    Ref<NSString> mBackgroundIdentifier;
};
