// The header above the more-faces section of a person's photos: a dark bar
// with a disclosure triangle, a text around the person's name and, while the
// faces engine still looks for similar faces, a small busy indicator after
// the text. A click on the triangle opens or closes the section and tells
// the delegate (toggleMoreFacesHeaderWithIndex: with the header's key).
#pragma once

#include "platform/Graphics/NSImage.h"
#include "ui/hud/widgets/StickyHeader.h"

class KRHProcessIndicator;

class FaceSuggestionStickyHeader : public StickyHeader {
    KR_DECLARE_CLASS(FaceSuggestionStickyHeader, StickyHeader)
public:
    FaceSuggestionStickyHeader() : FaceSuggestionStickyHeader(NSZeroRect) {}
    explicit FaceSuggestionStickyHeader(NSRect frame);
    ~FaceSuggestionStickyHeader() override;

    bool isFlipped() const override { return true; }
    bool open() const { return _open; }
    void setOpen(bool flag) { _open = flag; }
    bool trackHilite() const { return _trackHilite; }
    void setTrackHilite(bool flag) { _trackHilite = flag; }
    bool showActivity() const { return _showActivity; }
    // Shows and starts the busy indicator, or stops and hides it; nothing
    // when it already is so.
    void setShowActivity(bool flag);
    Ref<NSString> faceName() const { return _faceName; }
    void setFaceName(const Ref<NSString> &name) { _faceName = name; }
    int imageCount() const { return _imageCount; }
    void setImageCount(int count) { _imageCount = count; }
    KRHProcessIndicator *progressView() const { return _progressView.get(); }

    // The text drawn: the suggestions' format, or the no-suggestions one
    // while there are none and no search runs, around the name.
    Ref<NSString> headerText() const;
    // Where the triangle is drawn and clicked.
    NSRect triangleRect() const;
    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;

private:
    bool _open = false;
    bool _trackHilite = false;
    bool _showActivity = false;
    Ref<NSString> _faceName;
    int _imageCount = 0;
    Ref<KRHProcessIndicator> _progressView;
};
