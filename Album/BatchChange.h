// BatchChange: one property of many photos set at once (titles, dates,
// comments, ratings, a shift of dates), in one undoable, cancellable step.
//
// The photos, the progress display and the settings of the sheets are
// reached through small interfaces, so that the change runs the same over
// the library's photos and over test rows. Cancelling restores the photos
// already changed and leaves nothing in the undo history; undo and redo
// alternate, each walking exactly the photos the first run changed.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSUndoManager.h"

#include <cstdint>
#include <memory>
#include <vector>

// One photo as the batch change sees it.
class BatchChangePhoto {
public:
    virtual ~BatchChangePhoto() = default;
    virtual bool belongsToLibrary() const { return true; }
    virtual Ref<NSString> title() const = 0;
    virtual void setTitle(const Ref<NSString> &title) = 0;
    virtual double date() const = 0;  // PhotoDate
    virtual void setDate(double date, bool embedInFile) = 0;
    virtual Ref<NSString> comments() const = 0;
    virtual void setComments(const Ref<NSString> &comments) = 0;
    virtual int16_t rating() const = 0;
    virtual void setRating(int16_t rating) = 0;
    // The file name of the full-size image without extension (type 4).
    virtual Ref<NSString> fileNameTitle() const { return nullptr; }
    // The date as text by the date-and-time title settings (type 5).
    virtual Ref<NSString> dateTitle() const { return nullptr; }
    // The event's display name and the photo's 1-based position among the
    // event's photos by date (type 3); nil name when it has none.
    virtual std::pair<Ref<NSString>, int> eventNameAndPosition() const { return {nullptr, 0}; }
};

// The progress sheet: opened for a walk over a number of photos with its
// text (without a cancel button when not cancelable), then closed.
class BatchChangeProgress {
public:
    virtual ~BatchChangeProgress() = default;
    virtual void start(size_t /*count*/, const Ref<NSString> & /*text*/, bool /*cancelable*/) {}
    virtual void stop() {}
    virtual bool isCancelled() { return false; }
    virtual void advance() {}
};

// The settings read once from the sheets.
struct BatchChangeSettings {
    Ref<NSString> titleText;
    bool addNumber = false;
    Ref<NSString> numberFormat;  // the localized "ShotName": text, then number
    double date = 0;             // PhotoDate
    bool addTime = false;
    int32_t addTimeValue = 0;
    int32_t addTimeQuanta = 0;  // 0 seconds, 1 minutes, 2 hours, 3 days
    bool embed = false;
    Ref<NSString> commentText;
    bool appendComment = false;
    int16_t rating = 0;
    double dateShift = 0;  // days added by a date adjustment (type 9)
};

enum BatchChangeType : int32_t {
    kBatchChangeNone = 0,
    kBatchChangeClearTitle = 1,
    kBatchChangeTitle = 2,
    kBatchChangeEventTitle = 3,
    kBatchChangeFileNameTitle = 4,
    kBatchChangeDateTitle = 5,
    kBatchChangeDate = 6,
    kBatchChangeComments = 7,
    kBatchChangeRating = 8,
    kBatchChangeShiftDate = 9,
};

class BatchChange {
public:
    BatchChange(NSUndoManager *undo, BatchChangeProgress *progress) : mUndo(undo), mProgress(progress) {}

    // Applies a change type to the photos; answers whether it ran to the end.
    bool batchChange(int32_t type, const std::vector<BatchChangePhoto *> &photos, const BatchChangeSettings &settings);

    // The numbered-title format for n photos: the number's "$d" directive
    // becomes "$0<digits>d", zero-padding the numbers to the width of n.
    static Ref<NSString> numberedFormat(const Ref<NSString> &format, size_t n);
    static int digitCount(size_t n);

    struct Run;
    // Undo puts the original values back, redo the new ones, on the photos
    // the run walked; each registers the other first. Cancelled part way,
    // after 0.1 s the opposite puts back the photos already walked (that
    // walk cannot be cancelled).
    void _undoChangeType(int32_t type, const std::shared_ptr<Run> &run) { apply(type, run, true); }
    void _redoChangeType(int32_t type, const std::shared_ptr<Run> &run) { apply(type, run, false); }
    static void _doUndo(NSUndoManager *undo) { undo->undo(); }
    static void _doRedo(NSUndoManager *undo) { undo->redo(); }

private:
    Ref<NSString> newTitle(int32_t type, BatchChangePhoto *photo, size_t index, const BatchChangeSettings &s,
                           const Ref<NSString> &format) const;
    void apply(int32_t type, const std::shared_ptr<Run> &run, bool originals);

    NSUndoManager *mUndo;
    BatchChangeProgress *mProgress;
};
