// The layout "EventView": the events grid as the document of a scroll view
// over the toolbar strip. The strip starts with the items the events show
// at any width (split, edit, review, new event, location, e-mail, search);
// the merge item, the magnifier's tools and the keepsake items are made
// here too and placed by the controller's status update.
#include "Browser/events/KREventViewController.h"

#include "Browser/KREventView.h"
#include "Utils/StringUtil.h"

namespace {

constexpr NSRect kArea{{0, 0}, {700, 500}};
constexpr CGFloat kToolbarHeight = 40;

Ref<NSString> text(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

Ref<NSString> str(const char *s) { return NSString::stringWithUTF8String(s); }

Ref<NSFont> smallFont() { return NSFont::systemFontOfSize(NSFont::smallSystemFontSize()); }

// The plain buttons of the strip: outlet, image, label, action and help
// tag (the label when none); the window's responder chain takes the action.
struct ButtonItem {
    Ref<KRToolbarItem> KREventViewController::*outlet;
    const char *image, *label, *action, *tooltip;
};

using C = KREventViewController;
const ButtonItem kButtonItems[] = {
    {&C::mSplitItem, "tools_event-split-smart", "TBSplit", "autoSplitSelectedEvents:", nullptr},
    {&C::mMergeItem, "event-mergeUp", "TBMerge", "mergeEventsAction:", nullptr},
    {&C::mNewEventItem, "tools_new-event", "TBNewEvent", "createEmptyRoll:", nullptr},
    {&C::mReviewItem, "tools_people-review", "FixPersonLabel", "togglePeopleReviewMode:", nullptr},
    {&C::mEditItem, "tools_edit", "TBEdit", "editImageUsingPreference:", nullptr},
    {&C::mShowHideItem, "tools_showhide_hide", "HidePhotoToolbarItem", "hideUserHiddenPhotos:", nullptr},
    {&C::mFlagItem, "tools_flag", "TBFlag", "addSelectedPhotosToShelf:", "TBFlagTip"},
    {&C::mRotateItem, "tools_rotate-CCW", "TBRotate", "rotateImage:", "RotateCCWButtonTooltip"},
    {&C::mBookItem, "tools_book", "TBBook", "makeNewBook:", nullptr},
    {&C::mCalendarItem, "tools_calendar", "TBCalendar", "makeNewCalendar:", nullptr},
    {&C::mCardItem, "tools_card", "TBCard", "makeNewCard:", nullptr},
    {&C::mPlayToolbarItem, "tools_play", "TBPlay", "playXylaraAction:", nullptr},
    {&C::mSlideshowItem, "tools_play", "TBPlay", "startSlideshow:", nullptr},
    {&C::mLocationItem, "tools_info", "TBLocation", "showLocationInspector:", nullptr},
    {&C::mPrintItem, "tools_print", "TBPrints", "print:", nullptr},
    {&C::mCutSheetItem, "tools_print", "TBCutSheet", "makeNewPrintProject:", nullptr},
    {&C::mOrderPrintsItem, "tools_print", "TBOrderPrints", "orderPrints:", nullptr},
    {&C::mDesktopItem, "tools_desktop", "TBDesktop", "setDesktopPicture:", nullptr},
    {&C::mEmailItem, "tools_email", "TBEmail", "emailPhotos:", nullptr},
    {&C::mDiscoraItem, "tools_share", "TBShare", "sendToDiscora:", nullptr},
    {&C::mSabrixItem, "tools_share", "TBShare", "sendToSabrix:", nullptr},
    {&C::mSabrixBlogItem, "tools_share", "TBShare", "sendToSabrixBlog:", nullptr},
    {&C::mBurnItem, "tools_burn", "TBBurn", "burnAction:", nullptr},
    {&C::mSearchItem, "tools_search", "TBSearch", "find:", nullptr},
    {&C::mNetSlidesItem, "tools_publish", "TBPublish", "publishNetSlides:", nullptr},
    {&C::mWebItem, "tools_publish", "TBPublish", "publishNetAlbums:", nullptr},
};

void makeItems(C *o)
{
    for (const ButtonItem &item : kButtonItems)
        o->*item.outlet = KRToolbarItem::buttonItemWithImageNamed(str(item.image), nullptr, text(item.label), 0,
                                                                  smallFont(), nullptr, SEL(item.action),
                                                                  text(item.tooltip ? item.tooltip : item.label));
    o->mKeepsakeMenu = makeRef<NSMenu>(""_ns);
    for (const auto &[title, action] : {std::pair{"TBBook", "makeNewBook:"}, std::pair{"TBCalendar", "makeNewCalendar:"},
                                        std::pair{"TBCard", "makeNewCard:"}, std::pair{"TBOrderPrints", "orderPrints:"}}) {
        auto entry = makeRef<NSMenuItem>(text(title), SEL(action), ""_ns);
        o->mKeepsakeMenu->addItem(entry);
        if (SEL(action) == SEL("orderPrints:"))
            o->mOrderPrintsMenuItem = entry.get();
    }
    o->mKeepsakeItem = KRToolbarItem::imageMenuItem(o->mKeepsakeMenu, NSImage::imageNamed("tools_keepsake"_ns),
                                                    text("TBKeepsake"), smallFont(), text("TBKeepsake"));
    o->mKeepsakeItem->setAction(SEL("makeNewBook:"));
    o->mPrintsMenu = makeRef<NSMenu>(""_ns);
    o->mPrintsMenu->addItem(makeRef<NSMenuItem>(text("TBOrderPrints"), SEL("orderPrints:"), ""_ns));
    o->mPrintsItem = KRToolbarItem::imageMenuItem(o->mPrintsMenu, NSImage::imageNamed("tools_print"_ns),
                                                  text("TBPrints"), smallFont(), text("TBPrints"));
    o->mCheckBoxesItem = KRToolbarItem::itemWithView(makeRef<NSView>(NSMakeRect(0, 0, 120, 32)));
}

// What the strip shows at any width, from the left.
void fillStrip(C *o, KRToolbarView *strip)
{
    for (const Ref<KRToolbarItem> &item : {o->mSplitItem, o->mEditItem, o->mReviewItem, o->mNewEventItem,
                                           KRToolbarItem::flexibleSpaceItem(), o->mLocationItem, o->mEmailItem,
                                           o->mSearchItem})
        strip->addItem(item);
}

}  // namespace

void KRBuildEventViewLayout(KREventViewController *owner)
{
    owner->mParentView = makeRef<NSView>(kArea);
    owner->mParentView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    const NSRect content = NSMakeRect(0, kToolbarHeight, kArea.size.width, kArea.size.height - kToolbarHeight);
    owner->mScrollView = makeRef<NSScrollView>(content);
    owner->mScrollView->setHasVerticalScroller(true);
    owner->mScrollView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    const NSSize inside = owner->mScrollView->contentSize();
    auto grid = makeRef<KREventView>(NSMakeRect(0, 0, inside.width, inside.height));
    grid->setAutoresizingMask(NSViewWidthSizable);
    owner->mScrollView->setDocumentView(grid);
    owner->mMainView = grid;

    owner->mToolbarView = makeRef<KRToolbarView>(NSMakeRect(0, 0, kArea.size.width, kToolbarHeight));
    owner->mToolbarView->setAutoresizingMask(NSViewWidthSizable);
    owner->mToolbarView->awakeFromNib();
    owner->mParentView->addSubview(owner->mScrollView);
    owner->mParentView->addSubview(owner->mToolbarView);
    owner->setPlacardParentView(owner->mScrollView.get());
    makeItems(owner);
    fillStrip(owner, owner->mToolbarView.get());
    owner->mToolbarView->layoutViews();
    grid->awakeFromNib();
    owner->awakeFromNib();
}
