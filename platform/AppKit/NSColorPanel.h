// NSColorPanel: the application's one colour panel, and NSColorWell, the
// control that shows a colour and is edited through that panel.
//
// The panel offers a palette of swatches; a click on one picks its colour.
// With showsAlpha an opacity slider sits under the palette and gives the
// colour picked its alpha (moving it changes the alpha of the colour shown);
// without it every colour picked is opaque. Each colour the panel takes
// (picked, or given by setColor) posts NSColorPanelColorDidChangeNotification
// with the panel as object, and the active colour well takes it and sends its
// action.
//
// A click on an enabled well activates it alone (the well active before is
// deactivated), gives the panel the well's colour and orders the panel front;
// a click on the active well deactivates it. A well that is disabled,
// removed from its window or destroyed is deactivated.
#pragma once

#include "platform/AppKit/NSControl.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSColor.h"

#include <vector>

inline constexpr NSStringConstant NSColorPanelColorDidChangeNotification{"NSColorPanelColorDidChangeNotification"};

class NSColorWell;

// One swatch of the panel's palette: its colour, picked when clicked.
class KRColorSwatch : public NSView {
    KR_DECLARE_CLASS(KRColorSwatch, NSView)
public:
    KRColorSwatch() = default;
    KRColorSwatch(NSRect frame, const Ref<NSColor> &color) : NSView(frame), mColor(color) {}
    const Ref<NSColor> &color() const { return mColor; }
    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;

private:
    Ref<NSColor> mColor;
};

class NSColorPanel : public NSPanel {
    KR_DECLARE_CLASS(NSColorPanel, NSPanel)
public:
    NSColorPanel();  // an empty panel: the palette is the shared panel's
    static NSColorPanel *sharedColorPanel();  // made on first use
    static bool sharedColorPanelExists();

    bool showsAlpha() const { return mShowsAlpha; }
    void setShowsAlpha(bool flag);
    Ref<NSColor> color() const { return mColor; }
    void setColor(const Ref<NSColor> &color);
    // The colour of a swatch, with the slider's opacity when alpha shows.
    void pickColor(const Ref<NSColor> &color);
    void opacityChanged(const id &sender);

    NSSlider *opacitySlider() const { return mOpacity.get(); }
    // The palette, rows from the top, each left to right.
    const std::vector<Ref<KRColorSwatch>> &swatches() const { return mSwatches; }
    NSColorWell *activeColorWell() const { return mActiveWell; }

private:
    friend class NSColorWell;
    void buildContents();
    Ref<NSColor> mColor;
    bool mShowsAlpha = false;
    Ref<NSSlider> mOpacity;
    std::vector<Ref<KRColorSwatch>> mSwatches;
    NSColorWell *mActiveWell = nullptr;  // cleared by the well when it deactivates
};

class NSColorWell : public NSControl {
    KR_DECLARE_CLASS(NSColorWell, NSControl)
public:
    NSColorWell() = default;
    explicit NSColorWell(NSRect frame) : NSControl(frame) {}
    ~NSColorWell() override;

    // The colour is the well's object value.
    Ref<NSColor> color() const { return kr_cast<NSColor>(objectValue()); }
    void setColor(const Ref<NSColor> &color);
    bool isActive() const { return mActive; }
    // Activates the well (exclusively: the well active before deactivates);
    // the panel takes the well's colour.
    void activate(bool exclusive);
    void deactivate();
    // The colour of the panel that the well takes, sending its action.
    void takeColorFrom(const id &sender);

    void setEnabled(bool flag) override;
    void viewWillMoveToWindow(NSWindow *window) override;
    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;

private:
    bool mActive = false;
};
