// The calendar settings of the editor: the settings sheet of an open
// calendar (start month and year, number of months, holiday calendar,
// birthdays, local calendars, branding and the text styles on a second tab)
// and the data panel of a new calendar, which shows the same controls. The
// year and month fields are checked as they change; the completion adds or
// removes months, re-dates every month and reloads the events only when the
// calendar data changed.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/KRBookStrings.h"
#include "Book/Elements/KRCalendarElement.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRCalendarData.h"
#include "Book/Theme/KRTemplate.h"
#include "Album/AlbumKinds.h"
#include "Import/ImportArchiveController.h"
#include "Utils/PhotoDate.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSStepper.h"
#include "platform/AppKit/NSTabView.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"
#include "ui/controls/ProgressController.h"

#include <algorithm>
#include <ctime>
#include <vector>

KR_DEFINE_CLASS(KRLocalCalendarTableController, NSObject)

KR_METHODS(KRBookController)
{
    cls.addMethod("handleCalendarSettingsChange:", &KRBookController::handleCalendarSettingsChange);
    cls.addMethod("cancelCalendarSettingsChange:", &KRBookController::cancelCalendarSettingsChange);
    cls.addMethod("reimport:", &KRBookController::reimport);
    cls.addMethod("handleNewCalendarDataPanel:", &KRBookController::handleNewCalendarDataPanel);
    cls.addMethod("cancelNewCalendarDataPanel:", &KRBookController::cancelNewCalendarDataPanel);
    cls.addMethod("settingsControlAction:", &KRBookController::settingsControlAction);
    cls.addMethod("_refreshCalendars:", &KRBookController::_refreshCalendars);
}

namespace {

constexpr int kFirstYear = 1900, kLastYear = 2100;
constexpr int kFewestMonths = KRBookController::kFewestMonths, kMostMonths = KRBookController::kMostMonths;
constexpr NSInteger kStylesTab = 2;
constexpr CGFloat kStyleRowHeight = 26;
constexpr int kHolidayCalendars = 4;

// Holiday calendar n (n from 1): the file of the calendars folder it is read
// from, as the calendar data names a calendar by its reference; the menu
// shows the file's name without its extension.
Ref<NSString> holidayCalendarFile(int tag)
{
    return StringUtil::stringFromTable("Book"_ns, NSString::stringWithFormat("HolidayCalendar%i", tag));
}

constexpr NSRect kSettingsPanelFrame{{0, 0}, {480, 400}};
constexpr NSRect kTabFrame{{10, 50}, {460, 340}};
constexpr NSRect kContentFrame{{0, 0}, {440, 290}};
constexpr NSRect kStylesFrame{{10, 10}, {420, 280}};
constexpr NSRect kDataPanelFrame{{0, 0}, {460, 350}};

bool inRange(int value, int low, int high) { return value >= low && value <= high; }

// The calendar settings tab view tells the editor of each new tab.
class CalendarTabDelegate : public NSObject, public NSTabViewDelegate {
public:
    explicit CalendarTabDelegate(KRBookController *owner) : mOwner(owner) {}
    void tabViewDidSelectTabViewItem(NSTabView *tabView, NSTabViewItem *item) override {
        if (Ref<KRBookController> owner = mOwner.strong()) owner->tabViewDidSelectTabViewItem(tabView, item);
    }

private:
    KRWeak<KRBookController> mOwner;
};

Ref<NSButton> pushButton(NSView *parent, NSRect frame, const char *title, NSObject *target, const char *action)
{
    auto b = makeRef<NSButton>(frame);
    b->setBezelStyle(NSRoundedBezelStyle);
    b->setTitle(KRBookLocalized(title));
    b->setTarget(target);
    b->setAction(SEL(action));
    parent->addSubview(b);
    return b;
}

Ref<NSTextField> numberField(NSView *parent, NSRect frame, NSObject *target)
{
    auto field = makeRef<NSTextField>(frame);
    field->setTarget(target);
    field->setAction(SEL("settingsControlAction:"));
    parent->addSubview(field);
    return field;
}

Ref<NSStepper> stepper(NSView *parent, NSRect frame, NSObject *target, double low, double high)
{
    auto s = makeRef<NSStepper>(frame);
    s->stepperCell()->setMinValue(low);
    s->stepperCell()->setMaxValue(high);
    s->setTarget(target);
    s->setAction(SEL("settingsControlAction:"));
    parent->addSubview(s);
    return s;
}

void label(NSView *parent, NSRect frame, const char *key)
{
    Ref<NSTextField> l = NSTextField::labelWithString(KRBookLocalized(key));
    l->setFrame(frame);
    parent->addSubview(l);
}

Ref<NSString> monthName(int month)
{
    std::tm t{};
    t.tm_mon = month;
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%B", &t);
    return NSString::stringWithUTF8String(buffer);
}

int currentYearMonth(int *month)
{
    int32_t y = 0, m = 0, d = 0;
    PhotoDateGetYearMonthDay(PhotoDateNow(), &y, &m, &d);
    *month = m;
    return y;
}

// The panel's frame with its content `height` high, its top kept (a sheet's
// frame has no title bar above its content).
NSRect keepingTop(NSWindow *panel, CGFloat height)
{
    NSRect frame = panel->frame();
    height = panel->frameRectForContentRect(NSMakeRect(0, 0, 0, height)).size.height;
    frame.origin.y += frame.size.height - height;
    frame.size.height = height;
    return frame;
}

void setState(NSButton *box, bool on) { box->setState(on ? NSOnState : NSOffState); }

// The pop-up's first item stays on top, under it a separator; the rest
// follow in the order of their titles. Copies keep title, action, key and tag.
void orderHolidayMenu(NSPopUpButton *popup)
{
    NSMenu *old = popup->menu();
    if (!old || old->numberOfItems() == 0) return;
    std::vector<Ref<NSMenuItem>> rest;
    for (NSInteger i = 1; i < old->numberOfItems(); ++i) rest.push_back(old->itemAtIndex(i));
    std::stable_sort(rest.begin(), rest.end(), [](const Ref<NSMenuItem> &a, const Ref<NSMenuItem> &b) {
        return a->title()->compare(b->title()) == NSOrderedAscending;
    });
    auto menu = makeRef<NSMenu>(old->title());
    auto add = [&menu](NSMenuItem *item) {
        Ref<NSMenuItem> copy = menu->addItemWithTitle(item->title(), item->action(), item->keyEquivalent());
        copy->setTag(item->tag());
    };
    add(old->itemAtIndex(0));
    menu->addItem(NSMenuItem::separatorItem());
    for (const Ref<NSMenuItem> &item : rest) add(item.get());
    popup->setMenu(menu);
}

}  // namespace

// ---- The layout: the shared controls in their content view, the settings
// sheet with its data and text-styles tabs, and the data panel.
static void buildCalendarControls(NSView *content, NSObject *target,
                                  Ref<NSPopUpButton> &month, Ref<NSTextField> &year, Ref<NSStepper> &yearStepper,
                                  Ref<NSTextField> &months, Ref<NSStepper> &monthsStepper,
                                  Ref<NSPopUpButton> &holidays, Ref<NSButton> &birthdays, Ref<NSTableView> &table,
                                  Ref<NSButton> &branding)
{
    label(content, NSMakeRect(10, 258, 120, 20), "CALStartMonthLabel");
    month = makeRef<NSPopUpButton>(NSMakeRect(130, 254, 140, 26), false);
    for (int m = 0; m < 12; ++m) month->addItemWithTitle(monthName(m));
    content->addSubview(month);
    year = numberField(content, NSMakeRect(280, 256, 60, 22), target);
    int currentMonth = 0;
    const int currentYear = currentYearMonth(&currentMonth);
    yearStepper = stepper(content, NSMakeRect(342, 254, 19, 27), target, currentYear - 10, currentYear + 10);
    label(content, NSMakeRect(10, 226, 120, 20), "CALNumberOfMonthsLabel");
    months = numberField(content, NSMakeRect(130, 224, 60, 22), target);
    monthsStepper = stepper(content, NSMakeRect(192, 222, 19, 27), target, kFewestMonths, kMostMonths);
    label(content, NSMakeRect(10, 194, 120, 20), "CALHolidaysLabel");
    holidays = makeRef<NSPopUpButton>(NSMakeRect(130, 190, 220, 26), false);
    holidays->addItemWithTitle(KRBookLocalized("CALNoHolidays"));
    holidays->lastItem()->setTag(0);
    for (int tag = 1; tag <= kHolidayCalendars; ++tag) {
        holidays->addItemWithTitle(holidayCalendarFile(tag)->stringByDeletingPathExtension());
        holidays->lastItem()->setTag(tag);
    }
    orderHolidayMenu(holidays.get());
    content->addSubview(holidays);
    birthdays = makeRef<NSButton>(NSMakeRect(10, 164, 300, 20));
    birthdays->setButtonType(NSSwitchButton);
    birthdays->setTitle(KRBookLocalized("CALIncludeBirthdays"));
    content->addSubview(birthdays);
    table = makeRef<NSTableView>(NSMakeRect(10, 40, 420, 118));
    auto check = makeRef<NSTableColumn>(id("selection"_ns));
    check->setWidth(24);
    table->addTableColumn(check);
    auto title = makeRef<NSTableColumn>(id("title"_ns));
    title->setWidth(380);
    table->addTableColumn(title);
    content->addSubview(table);
    branding = makeRef<NSButton>(NSMakeRect(10, 10, 300, 20));
    branding->setButtonType(NSSwitchButton);
    branding->setTitle(KRBookLocalized("BKIncludeBranding"));
    content->addSubview(branding);
}

void KRBuildCalendarSettingsPanels(KRBookController *owner)
{
    owner->mCalendarSettingsPanel = makeRef<NSPanel>(kSettingsPanelFrame, NSTitledWindowMask, NSBackingStoreBuffered,
                                                     true);
    owner->mCalendarSettingsPanel->setReleasedWhenClosed(false);
    NSView *panelContent = owner->mCalendarSettingsPanel->contentView();
    owner->mCalendarSettingsTabView = makeRef<NSTabView>(kTabFrame);
    owner->mCalendarSettingsTabView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    auto dataTab = makeRef<NSTabViewItem>(id(NSNumber::numberWithInt(1)));
    dataTab->setLabel(KRBookLocalized("CALDataTab"));
    owner->mCalendarDataTabViewPlaceholder = makeRef<NSView>(kContentFrame);
    dataTab->setView(owner->mCalendarDataTabViewPlaceholder);
    owner->mCalendarSettingsTabView->addTabViewItem(dataTab);
    auto stylesTab = makeRef<NSTabViewItem>(id(NSNumber::numberWithInt(int(kStylesTab))));
    stylesTab->setLabel(KRBookLocalized("CALTextStylesTab"));
    auto holder = makeRef<NSView>(kContentFrame);
    owner->mCalendarTextStylesView = makeRef<NSView>(kStylesFrame);
    owner->mCalendarTextStylesView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    holder->addSubview(owner->mCalendarTextStylesView);
    stylesTab->setView(holder);
    owner->mCalendarSettingsTabView->addTabViewItem(stylesTab);
    owner->mCalendarTabDelegate = makeRef<CalendarTabDelegate>(owner);
    owner->mCalendarSettingsTabView->setDelegate(owner->mCalendarTabDelegate.get());
    panelContent->addSubview(owner->mCalendarSettingsTabView);
    owner->mCalendarSettingsOKButton =
        pushButton(panelContent, NSMakeRect(370, 12, 96, 28), "OK", owner, "handleCalendarSettingsChange:");
    owner->mCalendarSettingsOKButton->setKeyEquivalent("\r"_ns);
    owner->mCalendarSettingsCancelButton =
        pushButton(panelContent, NSMakeRect(266, 12, 96, 28), "Cancel", owner, "cancelCalendarSettingsChange:");
    pushButton(panelContent, NSMakeRect(14, 12, 130, 28), "CALReimport", owner, "reimport:");

    owner->mCalendarSettingsDataPanel =
        makeRef<NSPanel>(kDataPanelFrame, NSTitledWindowMask, NSBackingStoreBuffered, true);
    owner->mCalendarSettingsDataPanel->setReleasedWhenClosed(false);
    NSView *dataContent = owner->mCalendarSettingsDataPanel->contentView();
    owner->mCalendarDataPanelPlaceholder = makeRef<NSView>(NSMakeRect(10, 50, 440, 290));
    dataContent->addSubview(owner->mCalendarDataPanelPlaceholder);
    owner->mCalendarDataPanelOKButton =
        pushButton(dataContent, NSMakeRect(350, 12, 96, 28), "OK", owner, "handleNewCalendarDataPanel:");
    owner->mCalendarDataPanelOKButton->setKeyEquivalent("\r"_ns);
    owner->mCalendarDataPanelCancelButton =
        pushButton(dataContent, NSMakeRect(246, 12, 96, 28), "Cancel", owner, "cancelNewCalendarDataPanel:");

    owner->mCalendarSettingsContentView = makeRef<NSView>(kContentFrame);
    buildCalendarControls(owner->mCalendarSettingsContentView.get(), owner, owner->mCalendarStartMonthPopup,
                          owner->mCalendarStartYearField, owner->mCalendarStartYearStepper,
                          owner->mCalendarNumberMonthsField, owner->mCalendarNumberMonthsStepper,
                          owner->mHolidayCalendarsPopup, owner->mBirthdaysCheckbox, owner->mLocalCalendarsTable,
                          owner->mCalIncludeBrandingCheckbox);
    owner->mCalendarDataTabViewPlaceholder->addSubview(owner->mCalendarSettingsContentView);
    owner->mCalendarSettingsTabView->selectTabViewItemAtIndex(0);
    owner->mCalendarSettingsPanelBaseHeight = owner->mCalendarSettingsPanel->contentView()->frame().size.height;
    owner->mCalendarSettingsPanelSettingsHolderBaseHeight = owner->mCalendarDataTabViewPlaceholder->frame().size.height;
    owner->mCalendarSettingsPanelStylesHolderBaseHeight = owner->mCalendarTextStylesView->frame().size.height;
}

// ---- The table of local calendars

NSInteger KRLocalCalendarTableController::numberOfRowsInTableView(NSTableView *)
{
    Ref<NSArray> names = KRCalendarData::localCalendarNames();
    return names ? NSInteger(names->count()) : 0;
}

id KRLocalCalendarTableController::tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *column,
                                                                      NSInteger row)
{
    Ref<NSArray> names = KRCalendarData::localCalendarNames();
    if (!names || !column || row < 0 || row >= NSInteger(names->count())) return nullptr;
    Ref<NSString> identifier = kr_cast<NSString>(column->identifier());
    if (!identifier) return nullptr;
    id name = names->objectAtIndex(NSUInteger(row));
    if (identifier->isEqualToString("selection"_ns))
        return NSNumber::numberWithBool(mSelectedCalendarTitles && mSelectedCalendarTitles->containsObject(name));
    if (identifier->isEqualToString("title"_ns)) return name;
    return nullptr;
}

void KRLocalCalendarTableController::tableViewSetObjectValue(NSTableView *, const id &value, NSTableColumn *,
                                                             NSInteger row)
{
    Ref<NSArray> names = KRCalendarData::localCalendarNames();
    if (!names || row < 0 || row >= NSInteger(names->count())) return;
    if (!mSelectedCalendarTitles) mSelectedCalendarTitles = NSMutableSet::set();
    id name = names->objectAtIndex(NSUInteger(row));
    Ref<NSNumber> flag = kr_cast<NSNumber>(value);
    if (flag && flag->boolValue())
        mSelectedCalendarTitles->addObject(name);
    else
        mSelectedCalendarTitles->removeObject(name);
}

// ---- Preparing the controls

NSButton *KRBookController::calendarButton(int which)
{
    settingsPanels();
    const Ref<NSButton> *buttons[] = {&mCalendarSettingsOKButton, &mCalendarSettingsCancelButton,
                                      &mCalendarDataPanelOKButton, &mCalendarDataPanelCancelButton};
    return which >= 0 && which < 4 ? buttons[which]->get() : nullptr;
}

NSPanel *KRBookController::calendarSettingsPanel()
{
    _configureCalendarSettingsPanel();
    mCalendarDataPanelPlaceholder->addSubview(mCalendarSettingsContentView);
    return mCalendarSettingsDataPanel.get();
}

void KRBookController::resizeCalendarPanelForTab(NSTabViewItem *item)
{
    CGFloat target = mCalendarSettingsPanelBaseHeight;
    Ref<NSNumber> identifier = item ? kr_cast<NSNumber>(item->identifier()) : nullptr;
    if (identifier && identifier->integerValue() == kStylesTab)
        target += mStyleViewNeededHeight - mCalendarSettingsPanelStylesHolderBaseHeight;
    const NSRect frame = keepingTop(mCalendarSettingsPanel.get(), target);
    if (frame != mCalendarSettingsPanel->frame()) mCalendarSettingsPanel->setFrame(frame, true);
}

void KRBookController::_configureCalendarSettingsPanel()
{
    settingsPanels();
    _resetCalendarSettingsPanel();
    saveTextStyles();
    mCalendarDataTabViewPlaceholder->addSubview(mCalendarSettingsContentView);
    KRTemplate *theme = bookTemplate();
    Ref<NSArray> names = theme ? theme->visibleTextStyleNames() : nullptr;
    NSView *previous = nullptr;
    for (NSUInteger i = names ? names->count() : 0; i > 0; --i) {
        KRTextElementStyle *style = theme->textStyleWithName(kr_cast<NSString>(names->objectAtIndex(i - 1)));
        if (!style) continue;
        Ref<NSView> row = makeTextStyleEditorRow(style);
        if (previous) {
            NSRect f = previous->frame();
            f.origin.y += f.size.height;
            row->setFrame(f);
            mCalendarTextStylesView->addSubview(row, NSWindowAbove, previous);
        } else {
            mCalendarTextStylesView->addSubview(row);
        }
        previous = row.get();
    }
    mStyleViewNeededHeight = CGFloat(names ? names->count() : 0) * kStyleRowHeight;
    resizeCalendarPanelForTab(mCalendarSettingsTabView->selectedTabViewItem());

    if (!mCalendarTableController) mCalendarTableController = makeRef<KRLocalCalendarTableController>();
    mLocalCalendarsTable->setDataSource(mCalendarTableController.get());
    mLocalCalendarsTable->setDelegate(mCalendarTableController.get());

    BookAlbum *bookAlbum = album();
    KRBook *project = book();
    Ref<NSArray> sources = bookAlbum && project ? project->calendarSourceNames() : nullptr;
    mCalendarTableController->setSelectedCalendarTitles(sources ? NSMutableSet::setWithArray(sources)
                                                                : NSMutableSet::set());
    mLocalCalendarsTable->reloadData();
    mHolidayCalendarsPopup->selectItemWithTag(bookAlbum && project ? project->holidayCalendarTag() : 0);

    int month = 1, year = 0, months = kFewestMonths;
    if (bookAlbum && project) {
        int32_t y = 0, m = 0, d = 0;
        PhotoDateGetYearMonthDay(project->calendarBaseDate(), &y, &m, &d);
        year = y;
        month = m;
        months = int(project->allCalendarElements().size());
    } else {
        int currentMonth = 0;
        year = currentYearMonth(&currentMonth);
        if (currentMonth > 6) ++year;
    }
    mCalendarStartMonthPopup->selectItemAtIndex(month - 1);
    mCalendarStartYearField->setIntValue(year);
    mCalendarStartYearStepper->setIntValue(year);
    mCalendarNumberMonthsField->setIntValue(months);
    mCalendarNumberMonthsStepper->setIntValue(months);
    setState(mBirthdaysCheckbox.get(), bookAlbum && project && project->calendarIncludesBirthdays());
    setState(mCalIncludeBrandingCheckbox.get(), project && project->includeZentaBrandingOnPage(nullptr));
}

void KRBookController::_resetCalendarSettingsPanel()
{
    settingsPanels();
    Ref<NSArray> children = mCalendarTextStylesView->subviews();
    for (NSUInteger i = children->count(); i > 0; --i)
        static_cast<NSView *>(children->objectAtIndex(i - 1).get())->removeFromSuperview();
    const NSRect frame = keepingTop(mCalendarSettingsPanel.get(), mCalendarSettingsPanelBaseHeight);
    if (frame != mCalendarSettingsPanel->frame()) mCalendarSettingsPanel->setFrame(frame, true);
}

void KRBookController::tabViewDidSelectTabViewItem(NSTabView *tabView, NSTabViewItem *item)
{
    if (tabView != mCalendarSettingsTabView.get()) return;
    resizeCalendarPanelForTab(item);
}

// ---- The field check and the buttons

void KRBookController::setCalendarButtonsEnabled(bool flag)
{
    for (int i = 0; i < 4; ++i) calendarButton(i)->setEnabled(flag);
}

void KRBookController::settingsControlAction(const id &sender)
{
    settingsPanels();
    NSObject *s = sender.get();
    bool valid = false;
    if (s == mCalendarStartYearField.get()) {
        const int year = mCalendarStartYearField->intValue();
        valid = inRange(year, kFirstYear, kLastYear);
        if (valid) mCalendarStartYearStepper->setIntValue(year);
    } else if (s == mCalendarNumberMonthsField.get()) {
        const int months = mCalendarNumberMonthsField->intValue();
        valid = inRange(months, kFewestMonths, kMostMonths);
        if (valid) mCalendarNumberMonthsStepper->setIntValue(months);
    } else if (s == mCalendarStartYearStepper.get()) {
        mCalendarStartYearField->setIntValue(mCalendarStartYearStepper->intValue());
        valid = true;
    } else if (s == mCalendarNumberMonthsStepper.get()) {
        mCalendarNumberMonthsField->setIntValue(mCalendarNumberMonthsStepper->intValue());
        valid = true;
    }
    setCalendarButtonsEnabled(valid);
}

bool KRBookController::calendarFieldsValid() const
{
    return inRange(mCalendarStartYearField->intValue(), kFirstYear, kLastYear) &&
           inRange(mCalendarNumberMonthsField->intValue(), kFewestMonths, kMostMonths);
}

void KRBookController::handleCalendarSettingsChange(const id &)
{
    settingsPanels();
    if (!calendarFieldsValid()) {
        mCalendarSettingsOKButton->setEnabled(false);
        return;
    }
    endSettingsSheet(mCalendarSettingsPanel.get(), 1);
}

void KRBookController::cancelCalendarSettingsChange(const id &) { endSettingsSheet(mCalendarSettingsPanel.get(), 0); }

void KRBookController::reimport(const id &sender)
{
    mForceReimport = true;
    handleCalendarSettingsChange(sender);
}

void KRBookController::handleNewCalendarDataPanel(const id &)
{
    settingsPanels();
    if (!calendarFieldsValid()) {
        mCalendarDataPanelOKButton->setEnabled(false);
        return;
    }
    setProductType(kCalendarProduct);
    NSApp->endSheet(mCalendarSettingsDataPanel.get(), 1);
}

void KRBookController::cancelNewCalendarDataPanel(const id &) { NSApp->endSheet(mCalendarSettingsDataPanel.get(), 0); }

// ---- Completion

void KRBookController::_changeCalendarSettingsCompleted(NSWindow *sheet, NSInteger returnCode)
{
    if (returnCode == 0) {
        if (sheet) sheet->orderOut(nullptr);
        return;
    }
    NSUndoManager *undo = bookUndoManager();
    if (sheet) sheet->orderOut(nullptr);
    KRBook *project = book();
    if (!project) return;
    registerUndoForBookWithActionName(KRBookLocalized("CALChangeSettings"));
    if (undo) undo->disableUndoRegistration();
    project->setModifyBlock(true);
    KRBookView *view = bookView();
    if (view) view->havePageViewsRemoveEditors();

    const NSInteger have = NSInteger(project->allCalendarElements().size());
    int wanted = mCalendarNumberMonthsField->intValue();
    if (wanted < kFewestMonths || wanted > kMostMonths) {
        wanted = wanted < kFewestMonths ? kFewestMonths : kMostMonths;
        mCalendarNumberMonthsField->setIntValue(wanted);
        mCalendarNumberMonthsStepper->setIntValue(wanted);
    }
    if (wanted > have) {
        for (NSInteger i = have; i < wanted; ++i) {
            project->newPage();
            project->newPage();
        }
        if (mActivePageThumbView) mActivePageThumbView->resetCells();
    } else if (wanted < have) {
        for (NSInteger i = wanted; i < have; ++i)
            for (int twice = 0; twice < 2 && !project->pages().empty(); ++twice)
                project->removePageAtIndex(NSInteger(project->pages().size()) - 1);
        if (project->indexOfPage(currentPage()) < 0) setCurrentPage(project->lastPage(), false, true);
        if (mActivePageThumbView) mActivePageThumbView->resetCells();
    }

    const int year = mCalendarStartYearField->intValue();
    const int month = int(std::clamp<NSInteger>(mCalendarStartMonthPopup->indexOfSelectedItem(), 0, 11)) + 1;
    const PhotoDate base = PhotoDateFromYearMonthDay(year, month, 1);
    if (base != project->calendarBaseDate()) {
        project->setCalendarBaseDate(base);
        int i = 0;
        for (const Ref<KRPageElement> &element : project->allCalendarElements()) {
            if (auto *calendar = kr_cast<KRCalendarElement>(element.get()))
                calendar->changeReferenceDateToDate(PhotoDateAddMonths(base, i));
            ++i;
        }
        if (view) view->havePageViewsRemoveEditors();
    }
    applyTextStyles(returnCode);
    _applyCalendarDataSettings();
    project->setModifyBlock(false);
    project->markAsModified();
    project->updateCalendarDataDates();
    if (undo) undo->enableUndoRegistration();
}

bool KRBookController::calNameArray(const Ref<NSArray> &a, const Ref<NSArray> &b)
{
    const NSUInteger countA = a ? a->count() : 0, countB = b ? b->count() : 0;
    if (countA != countB) return false;
    if (countA == 0) return true;
    Ref<NSArray> sortedA = a->sortedArrayUsingSelector(SEL("compare:"));
    Ref<NSArray> sortedB = b->sortedArrayUsingSelector(SEL("compare:"));
    for (NSUInteger i = 0; i < countA; ++i) {
        Ref<NSString> x = kr_cast<NSString>(sortedA->objectAtIndex(i)), y = kr_cast<NSString>(sortedB->objectAtIndex(i));
        if (!x || !y || !x->isEqualToString(y)) return false;
    }
    return true;
}

void KRBookController::_applyCalendarDataSettings()
{
    settingsPanels();
    KRBook *project = book();
    if (!project) return;
    bool changed = false;
    NSMenuItem *holiday = mHolidayCalendarsPopup->selectedItem();
    const int tag = holiday ? int(holiday->tag()) : 0;
    Ref<NSString> name = tag > 0 ? holidayCalendarFile(tag) : nullptr;
    changed |= project->setHolidayCalendar(name);
    project->setHolidayCalendarTag(tag);
    const bool birthdays = mBirthdaysCheckbox->state() == NSOnState;
    changed |= birthdays != project->calendarIncludesBirthdays();

    NSMutableSet *ticked = mCalendarTableController ? mCalendarTableController->selectedCalendarTitles() : nullptr;
    Ref<NSArray> chosen = ticked ? ticked->allObjects() : NSArray::array();
    if (!calNameArray(chosen, project->calendarSourceNames())) {
        Ref<NSArray> existing = KRCalendarData::localCalendarNames();
        auto kept = NSMutableArray::array();
        for (NSUInteger i = 0; i < chosen->count(); ++i)
            if (existing && existing->containsObject(chosen->objectAtIndex(i))) kept->addObject(chosen->objectAtIndex(i));
        changed |= project->setCalendarSourcesFromNames(kept);
    }
    if (mForceReimport) {
        mForceReimport = false;
        changed = true;
    }
    if (changed) {
        project->setCalendarIncludesBirthdays(birthdays);
        // On the main window's document window; the editor's own when the main window has none.
        NSWindow *window = controller() ? controller()->documentWindow() : nullptr;
        if (!window && bookView()) window = bookView()->window();
        if (!window && mainViewInstalled()) window = mainView()->window();
        mProgress = makeRef<ProgressController>(window);
        ProgressController *progress = mProgress.get();
        progress->start(KRBookLocalized("CALDataLoadingProgress"), false);
        try {
            project->updateCalendarDataDates();
            if (KRCalendarData *data = project->calendarData()) data->updateFromSource();
            project->populateCalendarsWithEventData();
            progress->stop();
        } catch (const NSExceptionError &) {
            progress->stop();
            NSRunAlertPanel(KRBookLocalized("CALImportCalendarErrorTitle"), KRBookLocalized("CALImportCalendarError"),
                            KRBookLocalized("OK"), nullptr, nullptr);
        }
    }
    project->setIncludeZentaBranding(mCalIncludeBrandingCheckbox->state() == NSOnState);
}

void KRBookController::_refreshCalendars(NSNotification *)
{
    KRCalendarData::setNeedRefresh();
    if (mLocalCalendarsTable) mLocalCalendarsTable->reloadData();
}
