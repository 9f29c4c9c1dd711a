// HUDMenu: the Adjust panel's small heads-up menu of its sections
// (brightness and contrast, colour, correction, advanced), a check mark
// before each section shown, the row under the mouse highlighted; a click
// shows or hides the row's section, releasing the mouse closes the menu.
#pragma once

#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSView.h"
#include "platform/Graphics/NSAttributedString.h"

// The Adjust panel's section switches, as the menu uses them.
class HUDMenuSections {
public:
    virtual ~HUDMenuSections() = default;
    virtual void toggleAdvanced() = 0;
    virtual void toggleColor() = 0;
    virtual void toggleBrightness() = 0;
};

class HUDMenu : public NSView {
    KR_DECLARE_CLASS(HUDMenu, NSView)
public:
    HUDMenu() : HUDMenu(NSZeroRect) {}
    explicit HUDMenu(NSRect frame);
    ~HUDMenu() override;

    // What the layout connects: the panel and the four row labels.
    void setController(HUDMenuSections *controller) { mController = controller; }
    void setLabels(NSTextField *bc, NSTextField *color, NSTextField *correction, NSTextField *advanced);

    bool acceptsFirstResponder() const override { return true; }
    // Lays the rows out from the labels and tracks each; call once they are placed.
    void addTrackingRect();
    // Moves the last tracking rectangle to the rectangle; the view stays.
    void setFrame(NSRect frame) override;
    void mouseEntered(NSEvent *event) override;
    void mouseMoved(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    void mouseDown(NSEvent *event) override;
    void mouseUp(NSEvent *event) override;
    void drawRect(NSRect dirtyRect) override;

    NSRect currentRect() const { return mCurrentRect; }
    NSPoint slopPoint() const { return mSlopPoint; }
    // The rows in section order: brightness and contrast, colour, correction, advanced.
    NSRect rowRect(int row) const { return this->*kRows[row].rect; }
    NSAttributedString *whiteCheck() const { return mWhiteCheck.get(); }
    NSAttributedString *blackCheck() const { return mBlackCheck.get(); }

private:
    enum Row { bc, color, correction, advanced, rowCount };
    // The first row holding the point, looked up in the order given.
    int rowAt(NSPoint p, std::initializer_list<int> order) const;
    void whitenLabels();
    static bool sectionShown(int row);

    NSTextField *label(int row) const { return (this->*kRows[row].label).get(); }
    NSRect &rect(int row) { return this->*kRows[row].rect; }

    // Text attributes and row titles the layout may give; the menu draws its labels instead.
    [[maybe_unused]] Ref<NSDictionary> mStringAttributes;
    [[maybe_unused]] Ref<NSMutableArray> mTitles;
    NSTrackingRectTag mTrackTag = 0;
    HUDMenuSections *mController = nullptr;
    Ref<NSTextField> mBCLabel, mColorLabel, mCorrectionLabel, mAdvancedLabel;
    NSRect mBCRect = NSZeroRect, mColorRect = NSZeroRect, mCorrectionRect = NSZeroRect, mAdvancedRect = NSZeroRect;
    NSRect mCurrentRect = NSZeroRect;
    NSPoint mSlopPoint = NSZeroPoint;
    Ref<NSAttributedString> mWhiteCheck, mBlackCheck;
    // Each row's label and rectangle, in row order.
    struct RowFields {
        Ref<NSTextField> HUDMenu::*label;
        NSRect HUDMenu::*rect;
    };
    static const RowFields kRows[rowCount];
};
