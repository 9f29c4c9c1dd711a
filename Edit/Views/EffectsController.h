// The Effects panel of edit mode: nine one-click effects, each a square
// button with a live preview of the photo under that effect, its title
// beneath and, while the effect is on, a band with its level. A click
// applies the effect or steps its level through the photo's editor. The
// adjust panel embeds a one-row view of the first three (black and white,
// sepia, antique) over the same editor.
#pragma once

#include "Edit/EditEffectFilters.h"
#include "Edit/Views/EditOwnedPanel.h"

#include "platform/AppKit/NSView.h"
#include "platform/CoreImage/CIContext.h"
#include "platform/CoreImage/CIImage.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSAttributedString.h"
#include "ui/hud/widgets/HUDView.h"

#include <array>

class Edit;

// What an effects view asks of its controller (the panel's, or the adjust
// panel's), and the actions its buttons send, each with the step (+1 or -1).
class EffectsViewController {
public:
    virtual ~EffectsViewController() = default;
    virtual bool hasImage() const = 0;
    virtual Ref<CIImage> imageForEffectsIconsWithEffects(bool withEffects, bool withoutSepiaAntiqueOrBW) = 0;
    virtual Ref<CIImage> smallBlurredImage() = 0;
    virtual int32_t effectsViewButtonLevel(int32_t index) const = 0;
    virtual void effectsViewButton0Action(const Ref<NSNumber> &step) = 0;
    virtual void effectsViewButton1Action(const Ref<NSNumber> &step) = 0;
    virtual void effectsViewButton2Action(const Ref<NSNumber> &step) = 0;
    virtual void effectsViewButton3Action(const Ref<NSNumber> &step) = 0;
    virtual void effectsViewButton4Action(const Ref<NSNumber> &step) = 0;
    virtual void effectsViewButton5Action(const Ref<NSNumber> &step) = 0;
    virtual void effectsViewButton6Action(const Ref<NSNumber> &step) = 0;
    virtual void effectsViewButton7Action(const Ref<NSNumber> &step) = 0;
    virtual void effectsViewButton8Action(const Ref<NSNumber> &step) = 0;
};

using EffectsViewAction = void (EffectsViewController::*)(const Ref<NSNumber> &);

// One button of the view.
struct EffectsStruct {
    Ref<HUDOneClickFilter> filter;  // the preview's effect; nil for button 4
    Ref<NSAttributedString> title;
    NSRect frame = NSZeroRect;
    EffectsViewAction selector = nullptr;
    int32_t maxSetting = 0;
    NSTrackingRectTag trackingRect = 0;
};

class EffectsView : public NSView {
    KR_DECLARE_CLASS(EffectsView, NSView)
public:
    static constexpr int32_t kButtons = 9;
    static constexpr CGFloat kSide = 72;

    EffectsView() : EffectsView(NSZeroRect, true) {}
    // The nine-button panel (forEffects) or the one-row variant.
    EffectsView(NSRect frame, bool forEffects);
    ~EffectsView() override;

    void setController(EffectsViewController *controller);
    EffectsViewController *controller() const { return mController; }
    void initializeFilter();
    // The 72 x 72 preview base of the photo (nil without one).
    Ref<CIImage> imageWithEffects(bool withEffects, bool withoutSepiaAntiqueOrBW);
    void clearCaches();

    void drawRect(NSRect dirtyRect) override;
    void mouseEntered(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    void mouseDown(NSEvent *event) override;
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(NSEvent *) override { return true; }

    int32_t rows() const { return mRows; }
    int32_t buttonCount() const { return 3 * mRows; }
    bool forEffects() const { return mForEffects; }
    int32_t mouseInEffect() const { return mMouseInEffect; }
    const EffectsStruct &effect(int32_t index) const { return mEffects[size_t(index)]; }

private:
    void fillEffects();
    void sizeEffectFilters(float width, float height);
    void drawButton(int32_t index, bool whole, const Ref<CIImage> &a, const Ref<CIImage> &b, const Ref<CIImage> &c);
    void drawLevelBand(int32_t index, int32_t level);
    int32_t levelOf(int32_t index) const;

    Ref<CIContext> mCoreContext;
    std::array<EffectsStruct, kButtons> mEffects;
    EffectsViewController *mController = nullptr;
    bool mForEffects = true;
    int32_t mRows = 3;
    int32_t mMouseInEffect = -1;
    Ref<NSDictionary> mTitleAttributes, mLevelAttributes;
    // Left from an earlier layout of the buttons, which now follows the bounds.
    [[maybe_unused]] float mMaxTitleHeight = 0;
    [[maybe_unused]] NSRect mImageRect = NSZeroRect;
};

// The controller of an effects view over a photo's editor: the previews are
// the editor's photo, the levels its effects' and a click steps them (button
// 4 sets every effect back). Without an editor there is no photo.
class EditEffectsViewController : public EffectsViewController {
public:
    void setEffectsEdit(Edit *edit) { mEdit = edit; }
    Edit *effectsEdit() const { return mEdit; }

    bool hasImage() const override;
    Ref<CIImage> imageForEffectsIconsWithEffects(bool withEffects, bool withoutSepiaAntiqueOrBW) override;
    Ref<CIImage> smallBlurredImage() override;
    int32_t effectsViewButtonLevel(int32_t index) const override;
    void effectsViewButton0Action(const Ref<NSNumber> &step) override { sendStep(0, step); }
    void effectsViewButton1Action(const Ref<NSNumber> &step) override { sendStep(1, step); }
    void effectsViewButton2Action(const Ref<NSNumber> &step) override { sendStep(2, step); }
    void effectsViewButton3Action(const Ref<NSNumber> &step) override { sendStep(3, step); }
    void effectsViewButton4Action(const Ref<NSNumber> &step) override;
    void effectsViewButton5Action(const Ref<NSNumber> &step) override { sendStep(5, step); }
    void effectsViewButton6Action(const Ref<NSNumber> &step) override { sendStep(6, step); }
    void effectsViewButton7Action(const Ref<NSNumber> &step) override { sendStep(7, step); }
    void effectsViewButton8Action(const Ref<NSNumber> &step) override { sendStep(8, step); }

protected:
    Edit *mEdit = nullptr;

private:
    void sendStep(int32_t button, const Ref<NSNumber> &step);
};

// Owned by the edit mode controller (not reference counted); its panel's
// close box and window delegate reach it through EditOwnedPanelActions.
class EffectsController : public EditOwnedPanel, public EditPanelHost, public EditEffectsViewController {
public:
    EffectsController();  // init: the floating level
    ~EffectsController() override;

    void initialize() override;
    void setEdit(Edit *edit) override;
    Edit *edit() const { return mEdit; }
    void closePanel() override;
    void refresh() override;
    void layoutMainView();
    void closeHUD(const id &sender) override;
    HUDView *mainView() const { return mMainView.get(); }
    EffectsView *effectsView() const { return mEffectsView.get(); }

private:
    void placePanel(NSRect visible);

    Ref<HUDView> mMainView;
    Ref<EffectsView> mEffectsView;
};
