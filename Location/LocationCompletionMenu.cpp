#include "Location/LocationCompletionMenu.h"

#include "DB/ImageDB.h"
#include "Location/AsyncLocationLookupMgr.h"
#include "Location/LocationCommon.h"
#include "Location/LocationData.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/Ellipsizer.h"

#include <cfloat>
#include <cmath>
#include <memory>

KR_DEFINE_CLASS(LocationCompletionTableView, NSTableView)
KR_METHODS(LocationCompletionTableView) {}
KR_DEFINE_CLASS(LocationMenuActionCell, NSButtonCell)
KR_METHODS(LocationMenuActionCell) {}
KR_DEFINE_CLASS(LocationCompletionMenu, NSView)
KR_METHODS(LocationCompletionMenu) {
    cls.addMethod("hideMenu:", &LocationCompletionMenu::hideMenu);
    cls.addMethod("performLookupAction:", &LocationCompletionMenu::performLookupAction);
}

namespace {

constexpr int kVisibleRows = 6;
constexpr CGFloat kMenuWidth = 225;

Ref<NSString> nonEmptyText(const Ref<NSDictionary> &place, const char *key) {
    auto text = place ? kr_cast<NSString>(place->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    return text && text->length() > 0 ? text : nullptr;
}

using PhotoList = std::unique_ptr<KRPhotoList>;

}  // namespace

// ---- The list and the strip

void LocationCompletionTableView::mouseDown(NSEvent *event) {
    NSTableView::mouseDown(event);
    if (auto *menu = dynamic_cast<LocationCompletionMenu *>(delegate())) {
        Ref<LocationCompletionMenu> keep(menu);
        menu->setLocationFromSelection();
        menu->hideMenu(self());
    }
}

namespace {

// The selection art as drawn in an unflipped view (the menu's lookup strip)
// or, turned over, in a flipped one (the list's rows).
const Ref<NSImage> &selectionArt(bool flipped) {
    static const Ref<NSImage> upright = NSImage::imageNamed("location_infoItem-blueHighlight.tiff"_ns);
    static const Ref<NSImage> turned = [] {
        Ref<NSImage> copy = upright ? kr_cast<NSImage>(upright->copy()) : nullptr;
        if (copy) copy->setFlipped(true);
        return copy;
    }();
    return flipped ? turned : upright;
}

// The art into a rectangle of the focused view (a blue bar without it).
void fillWithSelectionArt(NSRect rect, bool flipped) {
    if (const Ref<NSImage> &art = selectionArt(flipped)) return art->drawInRect(rect, NSZeroRect, NSCompositeSourceOver, 1);
    NSColor::colorWithCalibratedRed(0.2, 0.42, 0.9, 1)->set();
    NSRectFillUsingOperation(rect, NSCompositeSourceOver);
}

}  // namespace

// The highlight art in the selected row, 1 point in and 3 narrower.
void LocationCompletionTableView::highlightSelectionInClipRect(NSRect) {
    if (selectedRow() < 0) return;
    NSRect row = rectOfRow(selectedRow());
    row.origin.x += 1, row.size.width -= 3;
    fillWithSelectionArt(row, isFlipped());
}

Ref<NSString> LocationMenuActionCell::displayedTitle(const Ref<NSString> &title) {
    if (!title || title->length() == 0) return StringUtil::localizedString("NewLocationButtonTitle"_ns);
    return NSString::stringWithFormat(StringUtil::localizedString("NewLocationButtonFormat"_ns), title);
}

const Ref<NSDictionary> &LocationMenuActionCell::attributes() {
    if (!mAttributes) {
        auto attributes = NSMutableDictionary::dictionary();
        attributes->setObject(NSFont::boldSystemFontOfSize(11), NSFontAttributeName);
        attributes->setObject(NSColor::whiteColor(), NSForegroundColorAttributeName);
        mAttributes = attributes;
    }
    return mAttributes;
}

Ref<NSString> LocationMenuActionCell::displayedTitle(const Ref<NSString> &title, CGFloat magnifierX) {
    if (!title || title->length() == 0) return displayedTitle(title);
    if (!mEllipsizer) mEllipsizer = Ellipsizer::ellipsizerWithAttributes(attributes());
    Ref<NSString> frame = displayedTitle(""_ns)->stringByAppendingString("..."_ns);
    const CGFloat room = std::floor(magnifierX - NSAttributedString::attributedStringWithString(frame, attributes())->size().width);
    return displayedTitle(mEllipsizer->ellipsizedString(title, float(std::max<CGFloat>(0, room)), nullptr));
}

namespace {

// The lens art, or a drawn ring with a handle of 13 by 13 points.
const Ref<NSImage> &magnifyingGlass() {
    static const Ref<NSImage> art = [] {
        Ref<NSImage> image = NSImage::imageNamed("place-autocomplete-magLens.tiff"_ns);
        if (image) image->setFlipped(true);
        return image;
    }();
    return art;
}

NSSize magnifierSize() { return magnifyingGlass() ? magnifyingGlass()->size() : NSMakeSize(13, 13); }

void drawMagnifier(NSRect rect) {
    if (magnifyingGlass()) return magnifyingGlass()->drawInRect(rect, NSZeroRect, NSCompositeSourceOver, 1);
    NSColor::whiteColor()->set();
    Ref<NSBezierPath> lens = NSBezierPath::bezierPathWithOvalInRect(NSMakeRect(rect.origin.x + 4, rect.origin.y + 4, 8, 8));
    lens->setLineWidth(1.5);
    lens->stroke();
    auto handle = NSBezierPath::bezierPath();
    handle->setLineWidth(2);
    handle->moveToPoint(NSMakePoint(rect.origin.x + 5, rect.origin.y + 5));
    handle->lineToPoint(NSMakePoint(rect.origin.x + 1, rect.origin.y + 1));
    handle->stroke();
}

}  // namespace

NSRect LocationMenuActionCell::magnifierRectForFrame(NSRect frame) {
    const NSSize size = magnifierSize();
    return NSMakeRect(frame.origin.x + std::floor(frame.size.width - 1.5 * size.width),
                      frame.origin.y + std::floor((frame.size.height - size.height) / 2), size.width, size.height);
}

void LocationMenuActionCell::drawInteriorWithFrame(NSRect frame, NSView *) {
    const NSRect glass = magnifierRectForFrame(frame);
    drawMagnifier(glass);
    NSRect text = NSInsetRect(frame, 5, 5);
    text.origin.y -= 2;
    NSAttributedString::attributedStringWithString(displayedTitle(title(), glass.origin.x - frame.origin.x), attributes())
        ->drawInRect(text);
}

// ---- Set-up

LocationCompletionMenu::LocationCompletionMenu(NSRect frame, NSTextField *textField, const Ref<LocationData> &data)
    : NSView(frame), mEditorField(textField), mLocationData(data ? data : makeRef<LocationData>()) {
    initializeWithFrame(frame);
}

LocationCompletionMenu::LocationCompletionMenu(NSRect frame, NSTextView *textView, const Ref<LocationData> &data)
    : NSView(frame), mEditorView(textView), mLocationData(data ? data : makeRef<LocationData>()) {
    initializeWithFrame(frame);
}

void LocationCompletionMenu::initializeWithFrame(NSRect frame) {
    mScrollView = makeRef<NSScrollView>(NSMakeRect(0, 0, frame.size.width, frame.size.height));
    mScrollView->setDrawsBackground(false);
    mScrollView->setBorderType(NSNoBorder);
    mTableView = makeRef<LocationCompletionTableView>(mScrollView->bounds());
    mTableView->setDataSource(this);
    mTableView->setDelegate(this);
    mTableView->setRowHeight(kRowHeight);
    mTableView->setBackgroundColor(NSColor::clearColor());
    mTableView->setHeaderView(nullptr);
    mTableView->setIntercellSpacing(NSMakeSize(1, 1));
    mTableView->setTarget(this);
    mTableView->setDoubleAction(SEL("hideMenu:"));
    mTableColumn = makeRef<NSTableColumn>("primary"_ns);
    mTableColumn->setWidth(kMenuWidth);
    mTableColumn->setEditable(false);
    auto cell = makeRef<LocationMenuInfoCell>();
    cell->includeIcon(false);
    mTableColumn->setDataCell(cell);
    mTableView->addTableColumn(mTableColumn);
    mScrollView->setDocumentView(mTableView);
    addSubview(mScrollView);
    mLookupButton = makeRef<NSButton>(NSMakeRect(0, 0, frame.size.width, kLookupStripHeight));
    auto strip = makeRef<LocationMenuActionCell>();
    strip->setBordered(false);
    strip->setBezeled(false);
    mLookupButton->setCell(strip);
    mLookupButton->setTarget(this);
    mLookupButton->setAction(SEL("performLookupAction:"));
    mLookupButton->setTitle(""_ns);
    addSubview(mLookupButton);
}

LocationCompletionMenu::~LocationCompletionMenu() {
    if (mAnimator) mAnimator->invalidate();
}

// The editor is a text field or a text view (an inline caption editor).
Ref<NSString> LocationCompletionMenu::editorText() const {
    if (mEditorField) return mEditorField->stringValue();
    return mEditorView ? mEditorView->string() : nullptr;
}

void LocationCompletionMenu::setEditorText(const Ref<NSString> &text) {
    if (mEditorField) mEditorField->setStringValue(text);
    else if (mEditorView) mEditorView->setString(text);
}

void LocationCompletionMenu::setEditorSelection(NSRange range) {
    if (mEditorField) mEditorField->setSelectedRange(range);
    else if (mEditorView) mEditorView->setSelectedRange(range);
}

// ---- Content

void LocationCompletionMenu::updateForRoll(KRRoll *, const Ref<NSString> &caption) { updateForText(caption, false); }

void LocationCompletionMenu::updateForText(const Ref<NSString> &text, bool forceLocalDatabaseUse) {
    mRootString = text ? NSString::stringWithString(text) : ""_ns;
    mLookupButton->setTitle(mRootString);
    clearItems(false);
    if (mRootString->length() > 0) addItemsWithMatchingString(mRootString, forceLocalDatabaseUse);
    else adjustViewSize();
    if (!mTempSupressAutocomplete && mAllowsAutocomplete) selectFirstItem();
    else mTempSupressAutocomplete = false;
}

void LocationCompletionMenu::clearItems(bool adjustSize) {
    mItems->removeAllObjects();
    mTableView->reloadData();
    if (adjustSize) adjustViewSize();
}

void LocationCompletionMenu::addItems(const Ref<NSArray> &items) {
    if (items) mItems->addObjectsFromArray(items);
    mTableView->reloadData();
    adjustViewSize();
}

void LocationCompletionMenu::addItemsWithMatchingString(const Ref<NSString> &text, bool forceLocalDatabaseUse) {
    mItems->addObjectsFromArray(mLocationData->userDefinedPlacesFromQueryString(text, mDistanceSortingPoint, mDB));
    if (PreferenceKeys::reverseGeocodeAllowedToProceed() || forceLocalDatabaseUse) {
        Ref<NSString> language = PreferenceKeys::preferredLanguageCode();
        const bool english = language->isEqualToString(PreferenceKeys::englishLanguageCode());
        if (!english) mLocationData->recordResultStrings();
        mItems->addObjectsFromArray(
            mLocationData->pointsOfInterestFromQueryString(text, false, false, mDistanceSortingPoint, language));
        if (!english) {
            mLocationData->excludePreviousResults();
            mItems->addObjectsFromArray(mLocationData->pointsOfInterestFromQueryString(
                text, false, false, mDistanceSortingPoint, PreferenceKeys::englishLanguageCode()));
            mLocationData->clearResultStrings();
        }
    }
    mTableView->reloadData();
    adjustViewSize();
}

// ---- Choice

void LocationCompletionMenu::selectRow(NSInteger row) {
    mTableView->selectRow(row, false);
    mTableView->scrollRowToVisible(row);
    tableViewSelectionDidChange(nullptr);
}

void LocationCompletionMenu::selectFirstItem() {
    if (mItems->count() > 0) selectRow(0);
}

void LocationCompletionMenu::selectNextItem() {
    const NSInteger selected = mTableView->selectedRow(), last = NSInteger(mItems->count()) - 1;
    if (last < 0 || selected == last) return;
    selectRow(selected < 0 ? 0 : selected + 1);
}

void LocationCompletionMenu::selectPreviousItem() {
    const NSInteger selected = mTableView->selectedRow();
    if (selected <= 0) return;
    selectRow(selected - 1);
}

id LocationCompletionMenu::tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row) {
    return row >= 0 && NSUInteger(row) < mItems->count() ? mItems->objectAtIndex(NSUInteger(row)) : nullptr;
}

Ref<NSString> LocationCompletionMenu::tableViewToolTipForRow(NSInteger row) const {
    auto item = row >= 0 && NSUInteger(row) < mItems->count() ? kr_cast<NSDictionary>(mItems->objectAtIndex(NSUInteger(row)))
                                                               : nullptr;
    auto lines = NSMutableArray::array();
    for (const char *key : {"Person", "DisplayString"})
        if (Ref<NSString> line = nonEmptyText(item, key)) lines->addObject(line);
    return lines->componentsJoinedByString("\n"_ns);
}

// The chosen name in the editor, the part not typed selected so that typing replaces it.
void LocationCompletionMenu::tableViewSelectionDidChange(NSNotification *) {
    auto item = kr_cast<NSDictionary>(tableViewObjectValueForTableColumn(nullptr, nullptr, mTableView->selectedRow()));
    Ref<NSString> name = nonEmptyText(item, "Person");
    if (!name || !hasEditor()) return;
    setEditorText(name);
    // A field keeps what was typed and selects the rest; a text view (an
    // inline caption) selects the whole name.
    const NSUInteger typed = mEditorField ? std::min(mRootString ? mRootString->length() : 0, name->length()) : 0;
    setEditorSelection(NSMakeRange(typed, name->length() - typed));
}

void LocationCompletionMenu::setLocationFromSelection() {
    const NSInteger row = mTableView->selectedRow();
    auto item = kr_cast<NSDictionary>(tableViewObjectValueForTableColumn(nullptr, nullptr, row));
    if (!item) return;
    if (mDB) return assignLocationDictionary(NSMutableDictionary::dictionaryWithDictionary(item));
    if (mMenuOwner) mMenuOwner->handleCompletionMenuSelection(NSDictionary::dictionaryWithDictionary(item));
}

KRRoll *LocationCompletionMenu::event() const { return mDB ? mDB->rollForKey(mKey) : nullptr; }

void LocationCompletionMenu::postLocationChanged() {
    NSNotificationCenter::defaultCenter()->postNotificationName(kLocationInfoChanged, nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(kLocationInfoBulkChange, nullptr);
}

void LocationCompletionMenu::assignLocationDictionary(const Ref<NSDictionary> &place) {
    if (!place) return;
    auto userPlace = kr_cast<NSNumber>(place->objectForKey("user place id"_ns));
    if (mLocSrcType == kEventSource && mDB) {
        if (KRRoll *roll = event()) {
            if (userPlace) {
                LocationCommon::setLocationForRoll(roll, userPlace->unsignedIntValue());
            } else {
                mLocationData->addLocationFromPOI(place, mKey, 1, mDB);
            }
        }
    } else if (mLocSrcType == kPhotosSource && mDB && mMenuOwner) {
        if (PhotoList photos{mMenuOwner->photosForLocationCompletion()}) {
            mDB->beginWriteTransaction();
            for (int32_t i = 0; i < photos->count(); ++i) {
                KRPhotoInfo *photo = photos->photoAtIndex(i);
                if (userPlace) LocationCommon::setLocationForPhoto(photo, userPlace->unsignedIntValue());
                else mLocationData->addLocationFromPOI(place, photo->key(), 0, mDB);
            }
            mDB->endTransaction();
        }
    }
    postLocationChanged();
}

void LocationCompletionMenu::setEmptyLocation() {
    auto place = NSMutableDictionary::dictionary();
    place->setObject(NSNumber::numberWithFloat(FLT_MAX), "latitude"_ns);
    place->setObject(NSNumber::numberWithFloat(FLT_MAX), "longitude"_ns);
    for (const char *key : {"ThoroughfareName", "LocalityName", "SubAdministrativeAreaName", "AdministrativeAreaName",
                            "CountryNameCode", "PostalCodeNumber", "location", "user place id"})
        place->setObject(NSNumber::numberWithInt(0), NSString::stringWithUTF8String(key));
    assignLocationDictionary(place);
}

void LocationCompletionMenu::performLookupAction(const id &) {
    Ref<NSMutableDictionary> defaultLocation;
    Ref<NSString> label;
    if (mLocSrcType == kEventSource) {
        KRRoll *roll = event();
        if (!roll) return;
        defaultLocation = NSMutableDictionary::dictionaryWithDictionary(LocationCommon::searchDictFromRoll(roll));
        label = StringUtil::localizedString("AssignToEvent"_ns);
    } else if (mLocSrcType == kPhotosSource) {
        PhotoList photos{mMenuOwner ? mMenuOwner->photosForLocationCompletion() : nullptr};
        if (photos && photos->count() > 0) {
            KRPhotoInfo *first = photos->photoAtIndex(0);
            if (KRRoll *roll = first->roll()) mKey = roll->key();
            defaultLocation = NSMutableDictionary::dictionaryWithDictionary(LocationCommon::searchDictFromPhoto(first));
        }
        label = StringUtil::localizedString("AssignToPhoto"_ns);
    }
    if (defaultLocation) LocationCommon::addFormattedStringsForAddress(defaultLocation, true);
    Ref<LocationCompletionMenu> keep(this);
    NSWindow *window = this->window();
    Ref<NSString> text = hasEditor() ? editorText() : mRootString;
    hideMenu(self());
    Ref<LocationManagerController> manager = LocationManagerController::sharedController();
    manager->setImageDB(dynamic_cast<ImageDB *>(mDB));
    if (label) manager->setOKButtonLabel(label);
    manager->setDefaultLocation(defaultLocation);
    manager->showSheetInWindow(window, text, this, event());
}

void LocationCompletionMenu::locationSheetDidEnd(LocationManagerController *sheet, NSInteger returnCode, void *) {
    LocationSearchResult *chosen = sheet->selectedLocation();
    if (returnCode != 1 || !chosen) return;
    if (mLocSrcType == kEventSource) {
        if (KRRoll *roll = event()) {
            LocationCommon::setLocationForRoll(roll, chosen->sqUserPlaceKey());
            postLocationChanged();
        }
    } else if (mLocSrcType == kPhotosSource) {
        if (PhotoList photos{mMenuOwner ? mMenuOwner->photosForLocationCompletion() : nullptr}) {
            for (int32_t i = 0; i < photos->count(); ++i)
                LocationCommon::setLocationForPhoto(photos->photoAtIndex(i), chosen->sqUserPlaceKey());
            postLocationChanged();
        }
        if (mMenuOwner) mMenuOwner->updatUIForCurrentInfo();
    } else if (mLocSrcType == kOwnerSource && mMenuOwner) {
        mMenuOwner->handleCompletionMenuSelection(chosen->placeDictionary());
    }
}

void LocationCompletionMenu::hideMenu(const id &sender) {
    if (mMenuOwner && mMenuOwner->completionMenuShouldHide(sender)) return;
    LocationEventBrowser *browser = LocationInstalledEventBrowser();
    if (browser) browser->updateInlineCaptionEditor(-1, 2);
    NSView *formerSuperview = superview();
    const NSRect former = NSInsetRect(frame(), -10, -10);
    removeFromSuperview();
    NSView *redrawn = browser && browser->eventView() ? browser->eventView() : formerSuperview;
    if (redrawn) redrawn->setNeedsDisplayInRect(former);
}

// ---- Events

void LocationCompletionMenu::keyDown(NSEvent *event) {
    Ref<NSString> characters = event->charactersIgnoringModifiers();
    if (!characters || characters->length() == 0) return;
    const unichar key = characters->characterAtIndex(0);
    if (key == 13 || key == 3) return setLocationFromSelection();
    if (key != 27) return;
    if (mEditorField && mRootString) mEditorField->setStringValue(mRootString);  // a caption view keeps its text
    mTableView->deselectAll(nullptr);
    hideMenu(self());
}

void LocationCompletionMenu::mouseMoved(NSEvent *event) {
    mSelectFindOnMap = false;
    const NSPoint point = convertPoint(event->locationInWindow(), nullptr);
    const NSRect list = NSMakeRect(0, kLookupStripHeight, mTableView->bounds().size.width, mTableView->bounds().size.height);
    if (NSMouseInRect(point, list, false)) {
        // The row under the pointer where the list is scrolled to.
        const NSInteger row = mTableView->rowAtPoint(mTableView->convertPoint(event->locationInWindow(), nullptr));
        if (row >= 0 && NSUInteger(row) < mItems->count()) mTableView->selectRow(row, false);
    } else if (NSMouseInRect(point, mLookupButton->frame(), false)) {
        mSelectFindOnMap = true;
        mTableView->deselectAll(nullptr);
        if (mEditorField && mRootString) mEditorField->setStringValue(mRootString);
    }
    mLookupButton->setNeedsDisplay(true);
}

// ---- Size

CGFloat LocationCompletionMenu::targetHeight() const {
    const NSUInteger rows = mItems->count();
    const CGFloat margin = rows ? 5 : 0;
    if (rows > NSUInteger(kVisibleRows)) return kVisibleRows * kRowHeight + kLookupStripHeight + margin;
    return CGFloat(rows) * kRowHeight + kLookupStripHeight + margin;
}

bool LocationCompletionMenu::hasVerticalScroller() const { return mItems->count() > NSUInteger(kVisibleRows); }

void LocationCompletionMenu::adjustViewSize() {
    if (mItems->count() > 0 && frame().size.height < kLookupStripHeight) {
        NSRect f = frame();
        if (superview() && !superview()->isFlipped()) f.origin.y += f.size.height - kLookupStripHeight;
        f.size.height = kLookupStripHeight;
        setFrame(f);
        if (mResizesWindow && window()) {
            NSRect w = mOriginalWindowFrame;
            w.origin.y += w.size.height - kLookupStripHeight;
            w.size.height = kLookupStripHeight;
            window()->setFrame(w, true);
        }
    }
    if (mIsAnimating) {
        mNeedsToAnimate = true;
        return;
    }
    const CGFloat full = kVisibleRows * kRowHeight + kLookupStripHeight + (mItems->count() ? 5 : 0);
    mScrollView->setHasVerticalScroller(hasVerticalScroller());
    mStartingHeight = frame().size.height;
    mTargetHeight = targetHeight();
    mTotalFrames = std::max(1, int(std::fabs(mTargetHeight - mStartingHeight) / full * 0.25 * 36));
    mIsAnimating = true;
    mAnimator = NSTimer::scheduledTimerWithTimeInterval(1.0 / 36, true, [this](NSTimer *) { _animateMenuHeight(); });
}

void LocationCompletionMenu::_animateMenuHeight() {
    Ref<LocationCompletionMenu> keep(this);
    ++mElapsedFrames;
    const double t = double(mElapsedFrames) / mTotalFrames;
    const CGFloat height =
        mStartingHeight + std::floor((std::sin((2 * t - 1) * M_PI / 2) + 1) / 2 * (mTargetHeight - mStartingHeight));
    const CGFloat width = mResizesWindow ? mOriginalWindowFrame.size.width : kMenuWidth;
    if (mResizesWindow && window()) {
        NSRect w = mOriginalWindowFrame;
        w.origin.y += w.size.height - height;
        w.size.height = height;
        window()->setFrame(w, true);
        setFrame(NSMakeRect(0, 0, width, height));
    } else {
        NSRect f = frame();
        if (superview() && !superview()->isFlipped()) f.origin.y += f.size.height - height;
        f.size = NSMakeSize(width, height);
        setFrame(f);
    }
    mScrollView->setHasHorizontalScroller(false);
    mScrollView->setFrame(NSMakeRect(0, 28.5, width, std::max<CGFloat>(0, height - 28.5)));
    mTableColumn->setWidth(width);
    mLookupButton->setFrameSize(NSMakeSize(width, kLookupStripHeight));
    if (mElapsedFrames >= mTotalFrames) {
        if (mAnimator) mAnimator->invalidate();
        mAnimator = nullptr;
        mElapsedFrames = 0;
        mIsAnimating = false;
        if (mNeedsToAnimate) {
            mNeedsToAnimate = false;
            adjustViewSize();
        }
    }
    setNeedsDisplay(true);
}

// ---- Drawing

void LocationCompletionMenu::drawRect(NSRect) {
    const NSRect b = bounds();
    Ref<NSColor> fill = NSColor::colorWithCalibratedRed(0.07, 0.07, 0.07, 0.95);
    Ref<NSColor> stroke = NSColor::colorWithCalibratedWhite(1, 0.5);
    const NSRect list = NSMakeRect(b.origin.x, kLookupStripHeight, b.size.width, NSMaxY(b) - kLookupStripHeight);
    if (list.size.height > 0) {
        fill->set();
        NSRectFillUsingOperation(list, NSCompositeSourceOver);
        stroke->set();
        NSBezierPath::bezierPathWithRect(list)->stroke();
    }
    // The strip: rounded bottom corners, its top right corner rounded too when no list is above it.
    Ref<NSBezierPath> strip = NSBezierPath::bezierPathWithRoundedRect(
        NSMakeRect(b.origin.x, b.origin.y, b.size.width, kLookupStripHeight), 5, 5);
    if (list.size.height > 0)
        strip->appendBezierPathWithRect(NSMakeRect(b.origin.x, kLookupStripHeight - 5, b.size.width, 5));
    fill->set();
    strip->fill();
    stroke->set();
    strip->stroke();
    if (mSelectFindOnMap) {
        NSGraphicsContext::saveGraphicsState();
        strip->addClip();
        fillWithSelectionArt(mLookupButton->frame(), isFlipped());
        NSGraphicsContext::restoreGraphicsState();
    }
}
