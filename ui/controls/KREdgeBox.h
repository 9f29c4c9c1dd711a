// Two box views that draw a frame and hold no content logic.
//
// KREdgeBox draws one of four things: a one-unit frame in a colour over an
// optional background fill (or only its top line), a three-piece horizontal
// art strip (left cap, stretched middle, right cap) or a nine-piece art
// panel. SkinBox replaces a box's drawing with three horizontal lines.
#pragma once

#include "platform/AppKit/NSBox.h"
#include "platform/Graphics/NSImage.h"

#include <vector>

class KREdgeBox : public NSView {
    KR_DECLARE_CLASS(KREdgeBox, NSView)
public:
    KREdgeBox() : KREdgeBox(NSZeroRect) {}
    explicit KREdgeBox(NSRect frame);  // initWithFrame:
    ~KREdgeBox() override;

    // The edge mask: 15 after initialisation, 16 draws no edges; bit value 4
    // is the top edge (the only one honoured with setActuallyUseEdges YES).
    int edges() const { return _edges; }
    void setEdges(int edges) { _edges = edges; }
    Ref<NSColor> color() const { return _color; }
    void setColor(const Ref<NSColor> &color) { _color = color; }
    Ref<NSColor> backgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(const Ref<NSColor> &color) { _backgroundColor = color; }
    void setActuallyUseEdges(bool flag) { _useEdges = flag; }
    // YES loads the toolbar's three-piece art (once).
    void setUseArt(bool flag);
    // YES loads the nine-piece art, unless a left piece is already loaded.
    void setUseArt2(bool flag);
    bool useArt() const { return _useArt; }
    bool useArt2() const { return _useArt2; }

    // Draws the image stretched into the rect; with `tileIfWide` a rect at
    // least 10000 units wide is drawn as slices of at most 10000 units, the
    // whole source in each. A nil image draws nothing.
    void drawImage(NSImage *image, NSRect rect, NSRect fromRect, NSCompositingOperation operation, CGFloat fraction,
                   bool tileIfWide);
    // The rects that wide drawing fills for a rect.
    static std::vector<NSRect> wideDrawingSlices(NSRect rect, bool tileIfWide);

    void drawRect(NSRect dirtyRect) override;

    // The pieces (nil until the art is loaded).
    NSImage *leftImage() const { return _leftImage.get(); }
    NSImage *topLeftImage() const { return _topLeftImage.get(); }

private:
    void drawThreePieceArt();
    void drawNinePieceArt();
    void drawEdges();

    int _edges = 15;
    Ref<NSColor> _color;
    Ref<NSColor> _backgroundColor;
    bool _useArt = false;
    Ref<NSImage> _leftImage, _rightImage, _centerImage;
    bool _useArt2 = false;
    Ref<NSImage> _topLeftImage, _topRightImage, _bottomLeftImage, _bottomRightImage, _topImage, _bottomImage;
    bool _useEdges = false;
};

// A box drawn as three horizontal lines: a dark top line, a dark line one
// unit inside the bottom edge and a light bottom line.
class SkinBox : public NSBox {
    KR_DECLARE_CLASS(SkinBox, NSBox)
public:
    SkinBox() = default;
    explicit SkinBox(NSRect frame) : NSBox(frame) {}
    void drawRect(NSRect dirtyRect) override;
};
