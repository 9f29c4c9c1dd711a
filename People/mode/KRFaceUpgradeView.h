// KRFaceUpgradeView: stands in for the people grid while the faces engine
// works through a freshly upgraded library: a centred panel with the
// progress bar, the remaining time and a pause/resume button, over the face
// found last on a dark gradient. It follows the engine's progress messages
// while installed and hands the mode back to the grid when the work is done.
#pragma once

#include "People/grid/KRPeopleModeView.h"

#include "DB/ImageDB.h"

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Graphics/CoreGraphics.h"
#include "ui/hud/drawing/StretchableImageButton.h"

class KRFileImage;
class KRPeopleViewController;
class NSBox;
class NSButton;
class NSDictionary;
class NSProgressIndicator;
class NSTextField;
class NewFaceDetector;

// The remaining-time text for a number of seconds: below 0 (and no number)
// "calculating", else whole minutes rounded up, one minute at least.
Ref<NSString> KRFaceUpgradeRemainingTimeText(double seconds);

class KRStretchableImage;

class KRFaceUpgradeView : public NSView, public KRPeopleModeView {
    KR_DECLARE_CLASS(KRFaceUpgradeView, NSView)
public:
    KRFaceUpgradeView() : KRFaceUpgradeView(NSZeroRect) {}
    explicit KRFaceUpgradeView(NSRect frame);
    ~KRFaceUpgradeView() override;

    void resizeSubviewsWithOldSize(NSSize oldSize) override;
    void drawRect(NSRect rect) override;
    void updatePauseButton(bool toggle);
    void toggleButtonAction(const id &sender) { updatePauseButton(true); }
    // The values of a progress message, or the engine's own (nil).
    void _detectOnUpgradeProgress(NSDictionary *progress);
    CGImageRef sampleFace() const { return _sampleFace; }
    // The rectangle the face is drawn in: the image outlet's bounds in this
    // view, inset to the face's pixel size (at most 240 each way), floored.
    NSRect faceRect() const;
    // The image's source rect turned upside down into the target rect,
    // fading out away from the face.
    void _reflectCGImage(CGImageRef image, CGRect source, CGRect target);

    // The people mode's view protocol.
    void viewWillBeInstalled() override;
    void viewWillBeRemoved() override {}
    void viewWasInstalled() override {}
    void viewWasRemoved() override;
    bool validateMenuItem(NSMenuItem *) override { return false; }
    bool hasSelection() const override { return false; }
    KRSelectionList *retrieveSelection() override;
    void installSelection(const KRSelectionList *) override {}
    float sizeIncrement() const override { return 1.0f; }
    void setSizeIncrement(float) override {}
    void getPeopleCount(int *count, int *selectionCount) const override;

    // The library whose engine the view follows, and the controller it
    // hands the mode back to (neither owned).
    void setDB(ImageDB *db) { _db = db; }
    void setController(KRPeopleViewController *controller) { _controller = controller; }

    // Outlets (the layout builder connects them).
    Ref<NSBox> presentationBox;
    Ref<NSTextField> headerText1, headerText2, resumeText, progressText;
    Ref<NSView> image;
    Ref<NSProgressIndicator> progressBar;
    Ref<StretchableImageButton> toggleButton;

private:
    NewFaceDetector *faceDetector() const;
    void takeSampleFace(uint32_t photoKey, int32_t faceIndex);

    CGImageRef _sampleFace = nullptr;
    Ref<KRStretchableImage> _shadow;
    KRFileImage *_sampleFaceFileImage = nullptr;
    KRWeak<ImageDB> _db;
    KRPeopleViewController *_controller = nullptr;
    bool _subscribed = false;
};

// The upgrade panel's layout: the box with its texts, bar and button,
// connected to a new view of the frame.
Ref<KRFaceUpgradeView> KRBuildFaceUpgradeView(NSRect frame);
