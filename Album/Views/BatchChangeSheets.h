// BatchChangeSheets: the two sheets of the library window that collect the
// settings of a batch change for the selected photos and run it. The
// batch-change sheet chooses a property and how to set it and shows that
// choice's settings view; the adjust-date sheet shows the first photo with
// its date and shifts every selected photo by the difference to the date the
// user picks. Both sheets and the settings views are made by the
// "SetTitleDateTime" layout on first use; every setting is remembered in the
// user defaults.
#pragma once

#include "Album/BatchChange.h"
#include "Album/Views/BatchChangeViews.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSBox.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSWindow.h"
#include "ui/controls/SetDateIncrementOptions.h"

#include <memory>
#include <vector>

// What the sheets work on: the library document's undo manager and progress
// sheet, and the thumbnails of its photos.
class BatchChangeDocument {
public:
    virtual ~BatchChangeDocument() = default;
    virtual NSUndoManager *undoManager() = 0;
    virtual BatchChangeProgress *progress() = 0;
    // The photo's thumbnail; nil when it has none.
    virtual Ref<NSImage> thumbnailForPhoto(BatchChangePhoto *photo) { return nullptr; }
};

using BatchChangeSelection = std::vector<BatchChangePhoto *>;

class BatchChangeSheets : public NSObject, public KRModalDelegate {
    KR_DECLARE_CLASS(BatchChangeSheets, NSObject)
public:
    BatchChangeSheets();
    ~BatchChangeSheets() override;

    void awakeFromNib();
    void loadNibIfNeeded();

    // ---- The batch-change sheet
    void runModalInWindow(NSWindow *window, BatchChangeDocument *document, const BatchChangeSelection &selection);
    void changeType(const id &sender);
    void ok(const id &sender);
    void cancel(const id &sender);
    void sheetDidEnd(NSWindow *sheet, NSInteger returnCode);
    // The sheets' did-end selectors arrive here.
    void modalDidEnd(SEL didEnd, NSObject *sheet, NSInteger returnCode, void *contextInfo) override;
    int32_t currentChangeType() const { return mChangeType; }

    // ---- The adjust-date sheet
    void runModalDateChangeInWindow(NSWindow *window, BatchChangeDocument *document,
                                    const BatchChangeSelection &selection);
    void adjustedDateChanged(const id &sender);
    void changeDateDidEnd(NSWindow *sheet, NSInteger returnCode);

    // ---- Rules the sheets follow
    // The change type of the property and title-source pop-ups' tags.
    static int32_t changeTypeForTags(NSInteger fieldTag, NSInteger valueTag);
    // Whole seconds from the original to the adjusted date (photo dates):
    // non-finite is 0, beyond the 64-bit range saturates.
    static int64_t shiftInSeconds(PhotoDate original, PhotoDate adjusted);
    // The explanation of a shift of n photos by d seconds (its direction is
    // not part of the text); empty for 0.
    static Ref<NSString> explanationForShift(int64_t d, uint64_t n);
    // The preview box for a thumbnail of aspect ratio r (width over height)
    // in a box of the loaded size; whether it keeps its line border.
    static NSSize previewBoxSize(NSSize loaded, double aspect, bool *bordered);

    // ---- Outlets (the layout connects them)
    Ref<NSWindow> mBatchChangePanel;
    NSPopUpButton *mFieldPopup = nullptr;
    NSPopUpButton *mValuePopup = nullptr;
    NSView *mValuePopupSuperview = nullptr;
    NSRect mValuePopupFrame = NSZeroRect;
    bool mValuePopupHidden = false;
    NSButton *mOKButton = nullptr;
    NSView *mDetailView = nullptr;
    NSView *mInstalledView = nullptr;
    bool mDetailInstalled = false;
    int32_t mChangeType = 0;
    Ref<NSWindow> mChangeDatePanel;
    NSTextField *mInstructionText = nullptr;
    NSDatePicker *mOriginalDate = nullptr;
    NSDatePicker *mAdjustedDate = nullptr;
    NSButton *mAdjustButton = nullptr;
    NSButton *mAdjustCancelButton = nullptr;
    NSBox *mBoxEnclosingImageView = nullptr;
    NSSize mOriginalEnclosingSize = NSZeroSize;
    NSImageView *mImageView = nullptr;
    NSButton *mEmbedInEXIF = nullptr;
    NSTextField *mExplanationText = nullptr;
    uint64_t mPhotoCount = 0;
    Ref<SetTitleText> mTitleTextView;
    Ref<TitleDateTime> mDateTimeSettingsView;
    Ref<SetDateOptions> mDateTimeView;
    Ref<SetCommentText> mCommentTextView;
    Ref<SetRating> mRatingView;
    Ref<SetDateIncrementOptions> mDateTimeIncrementView;
    Ref<NSMutableArray> mBatchChangeNibObjects;

private:
    struct Context;
    class DateTitledPhoto;
    void selectType(int32_t type);
    void switchDetailView(NSView *view);
    void setValueHidden(bool hidden);
    NSView *settingsViewFor(int32_t type) const;
    void saveSettingsFor(int32_t type);
    BatchChangeSettings settingsFor(int32_t type, const BatchChangeSelection &photos) const;
    void run(int32_t type, Context &context, const BatchChangeSettings &settings);
    void showPreview(BatchChangeDocument *document, BatchChangePhoto *photo);
    std::unique_ptr<Context> makeContext(BatchChangeDocument *document, const BatchChangeSelection &selection);

    std::unique_ptr<Context> mContext;
    Ref<NSPopUpButton> mHiddenValuePopup;  // kept while out of its superview
    // Photos seen through the date-and-time title settings; the undo history
    // keeps pointing at them.
    std::vector<std::unique_ptr<BatchChangePhoto>> mTitledPhotos;
    // The changes run, one per undo manager and progress sheet: their undo
    // actions call back into them.
    struct Change {
        NSUndoManager *undo;
        BatchChangeProgress *progress;
        std::unique_ptr<BatchChange> change;
    };
    std::vector<Change> mChanges;
};

// The layout of both sheets and the settings views: makes them, connects the
// owner's outlets and actions, then sends awakeFromNib; the top-level
// objects go into the owner's mBatchChangeNibObjects.
void SetTitleDateTime(BatchChangeSheets *owner);
