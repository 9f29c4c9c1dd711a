#include "ui/search/DatePicker.h"

#include "model/AlbumInterface.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

KR_DEFINE_CLASS(DatePicker, NSObject)

namespace {
Ref<DatePicker> gPicker;
}  // namespace

DatePicker::DatePicker() {
    mWindow = makeRef<FloatingPickerWindow>(NSMakeRect(0, 0, 200, 200));
    auto calendar = makeRef<CalendarView>(NSMakeRect(8, 38, 184, 154));
    mCalendarView = calendar.get();
    calendar->showWeekTab(false);
    calendar->setShowPartialMonths(false);
    mWindow->contentView()->addSubview(calendar);
    mMonthDayToggle = addButton(NSMakeRect(25, 13, 11, 11), SEL("chooseToggleDays:"), nullptr, nullptr);
    calendar->setReturnToYearsButton(mMonthDayToggle);
    calendar->awakeFromNib();
    mPreviousMonth = addButton(NSMakeRect(152, 13, 11, 11), SEL("choosePrevMonth:"), "hud-filter_leftArrow-N",
                               "hud-filter_leftArrow-P");
    mNextMonth = addButton(NSMakeRect(165, 13, 11, 11), SEL("chooseNextMonth:"), "hud-filter_rightArrow-N",
                           "hud-filter_rightArrow-P");
}

NSButton *DatePicker::addButton(NSRect frame, SEL action, const char *imageName, const char *pressedName) {
    auto button = makeRef<NSButton>(frame);
    button->setImagePosition(NSImageOnly);
    button->setButtonType(NSMomentaryChangeButton);
    button->setBordered(false);
    button->setTransparent(false);
    if (imageName) button->setImage(NSImage::imageNamed(NSSTR(imageName)));
    if (pressedName) button->setAlternateImage(NSImage::imageNamed(NSSTR(pressedName)));
    button->setAction(action);
    button->setTarget(mCalendarView);
    mWindow->contentView()->addSubview(button);
    return button.get();
}

DatePicker *DatePicker::globalDatePickerPointingAtRect(NSRect r, NSObject *target, SEL action, bool clearSelection) {
    if (!gPicker) gPicker = makeRef<DatePicker>();
    DatePicker *p = gPicker.get();
    p->mTarget = target;
    p->mAction = action;
    p->mCalendarView->setAction(action);
    p->mCalendarView->setTarget(target);
    if (clearSelection) p->mCalendarView->chooseCancelSelection(nullptr);
    p->markVisiblePhotoDays();
    p->mWindow->showAtRect(r, true);
    return p;
}

void DatePicker::markVisiblePhotoDays() {
    CalendarView *c = mCalendarView;
    AlbumInterface *album = SearchHost::shared().currentAlbum();
    album = album ? album->representedAlbum() : nullptr;
    KRPhotoList *photos = album ? album->visiblePhotos() : nullptr;
    KRLibraryStore *library = SearchHost::shared().currentLibrary();
    c->clearPictureDays();
    if (library) library->beginTransaction();
    for (int32_t i = KRPhotoListCount(photos); i-- > 0;) c->setPictureDay(photos->at(i)->photoDate());
    if (library) library->endTransaction();
    c->doneSetPictureDay();
    KRPhotoListDelete(photos);
}

void DatePicker::hideGlobalDatePicker() {
    if (gPicker) gPicker->mWindow->orderOut(nullptr);
}

DatePicker *DatePicker::globalDatePicker() { return gPicker.get(); }

void DatePicker::discardGlobalDatePicker() {
    hideGlobalDatePicker();
    gPicker = nullptr;
}
