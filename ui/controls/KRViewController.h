// KRViewController: the base of the controllers that fill the main area of
// the library window. A controller hands the window its main view and its
// own toolbar strip, answers the window's questions about the selection, the
// size slider and the status line, and shows a placard (a bar beside its
// content) that takes room from the placard parent view, animated or not.
#pragma once

#include "Import/ImportArchiveController.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSTimer.h"
#include "ui/controls/KRToolbarView.h"

class Album;
class DBDocument;
class KRSelectionList;

// Where a placard sits on its parent; the views' frames are set directly.
enum KRPlacardPosition : int32_t {
    KRPlacardAtBottom = 0,
    KRPlacardAtTop = 1,
    KRPlacardAtLeft = 4,
    KRPlacardAtRight = 6,
};

class KRViewController : public NSObject {
    KR_DECLARE_CLASS(KRViewController, NSObject)
public:
    KRViewController() = default;
    ~KRViewController() override;

    // Called once the layout has connected the views: builds the toolbar.
    virtual void awakeFromNib();
    // Empties the toolbar and frees the items the controller keeps.
    virtual void initToolbar();
    virtual void freeToolbar() {}

    void setController(ImportArchiveController *controller) { mArchiveController = controller; }
    ImportArchiveController *controller() const { return mArchiveController; }
    DBDocument *document() const { return mArchiveController ? mArchiveController->document() : nullptr; }
    NSView *mainView() const { return mMainView.get(); }
    KRToolbarView *toolbar() const { return mToolbarView.get(); }
    NSObject *magnifyController() const { return mMagnifyController; }

    // -- Placards
    void setPlacardParentView(NSView *view) { mPlacardParentView = Ref<NSView>(view); }
    NSView *placardParentView() const { return mPlacardParentView.get(); }
    void installPlacardView(NSView *placard, KRPlacardPosition position, bool animate);
    void removePlacardView();
    bool showingPlacardView() const { return mPlacardView != nullptr; }
    NSView *placardView() const { return mPlacardView; }
    // Seconds a placard of the given size change takes to grow or shrink.
    static double _placardAnimationResizeTimeFrom(float from, float to);

    // -- Hooks the main window calls
    // Ends text editing in the document's window.
    virtual void viewWasInstalled();
    virtual void viewWasRemoved() {}
    // The modes must answer these; the base logs the subclass that does not.
    virtual KRSelectionList *retrieveSelection();  // a new list; the caller deletes it
    virtual void installSelection(KRSelectionList *selection);
    virtual void currentAlbumWillSwitch(Album *album);
    virtual Ref<NSString> updateStatus();
    virtual bool supportsResizeSlider() { return false; }
    virtual double sizeIncrement() { return 1.0; }

protected:
    ImportArchiveController *mArchiveController = nullptr;  // the owner, not retained
    Ref<NSView> mMainView;
    Ref<KRToolbarView> mToolbarView;
    NSView *mPlacardView = nullptr;  // not retained: the subclass keeps its placards
    bool mInstallingPlacard = false;
    Ref<NSTimer> mPlacardAnimationTimer;
    NSObject *mMagnifyController = nullptr;  // not retained

private:
    void logMissingOverride(const char *format) const;
    float placardTargetSize() const;
    void runPlacardAnimation();
    void placardAnimationTick();
    void stopPlacardAnimation();
    bool horizontal() const { return mPlacardPosition == KRPlacardAtBottom || mPlacardPosition == KRPlacardAtTop; }

    Ref<NSView> mPlacardParentView;
    NSView *mParentSuperview = nullptr;
    uint32_t mPlacardAutoresizingMask = 0;
    KRPlacardPosition mPlacardPosition = KRPlacardAtBottom;
    NSRect mPlacardStartRect{}, mPlacardTargetRect{}, mParentStartRect{}, mParentTargetRect{};
    double mPlacardAnimationStartTime = 0;
    double mPlacardAnimationTotalTime = 0;
};
