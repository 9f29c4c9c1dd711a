// The editor's row of tool items: the printing toolbar of cut-sheet
// projects (the other kinds of project have none), the view buttons and page
// arrows that follow the current page, and the tooltips of the window's size
// controls while the printing toolbar shows.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/KRBookStrings.h"
#include "Book/Elements/KRGridElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Edit/Views/EditArchiveHost.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRToolbarItem.h"
#include "ui/controls/KRToolbarView.h"

namespace {

enum class Kind { button, textButton, arrow, menu, contactSheet, separator, flexible };

// The menu (or the field that keeps the item) an entry of the table stands for.
enum class Slot { none, themes, backgrounds, altElements, pageType, adjust, previous, next };

struct ToolbarEntry {
    Kind kind;
    const char *image, *alternate, *label, *tooltip, *action;
    Slot slot;
};

// The printing toolbar, left to right. The frame-style menu is left out for
// contact sheets, the contact-sheet view is there for them only.
const ToolbarEntry kPrintingToolbar[] = {
    {Kind::button, "tools_organize-printing", nullptr, "CSPrintSettingsButtonLabel", "CSPrintSettingsButtonTooltip",
     "selectTheme:", Slot::none},
    {Kind::separator, nullptr, nullptr, nullptr, nullptr, nullptr, Slot::none},
    {Kind::menu, "tools_print-theme", nullptr, "BKThemeButtonLabel", "CSThemeButtonTooltip", nullptr, Slot::themes},
    {Kind::menu, "tools_book-page-bg", nullptr, "CSPageBackgroundMenuLabel", "CSPageBackgroundTooltip", nullptr,
     Slot::backgrounds},
    {Kind::menu, "book-frames", nullptr, "CSAltElementsMenuLabel", "CSAltElementsMenuTooltip", nullptr,
     Slot::altElements},
    {Kind::menu, "tools_book-page-design", nullptr, "BKPageTypeMenuLabel", "BKPageTypeMenuTooltip", nullptr,
     Slot::pageType},
    {Kind::contactSheet, nullptr, nullptr, nullptr, nullptr, nullptr, Slot::none},
    {Kind::separator, nullptr, nullptr, nullptr, nullptr, nullptr, Slot::none},
    {Kind::button, "tools_book-adjust", nullptr, "EditToolsButtonLabel", "EditToolsButtonTooltip",
     "showImageEditControls:", Slot::adjust},
    {Kind::button, "tools_book-settings", nullptr, "SSSettingsTitle", "CSSettingsButtonTooltip", "changeSettings:",
     Slot::none},
    {Kind::flexible, nullptr, nullptr, nullptr, nullptr, nullptr, Slot::none},
    {Kind::textButton, nullptr, nullptr, "Cancel", "CancelPrintActionTooltip", "cancelPrintProject:", Slot::none},
    {Kind::textButton, nullptr, nullptr, "PrintingButtonLabel", "PrintActionTooltip", "printBook:", Slot::none},
    {Kind::arrow, "tools-btn_arrowLeft-N", "tools-btn_arrowLeft-P", nullptr, "CSPreviousPageButtonTooltip",
     "selectPreviousPage:", Slot::previous},
    {Kind::arrow, "tools-btn_arrowRight-N", "tools-btn_arrowRight-P", nullptr, "CSNextPageButtonTooltip",
     "selectNextPage:", Slot::next},
    {Kind::flexible, nullptr, nullptr, nullptr, nullptr, nullptr, Slot::none},
};

// Command-Left and Command-Right arrow (U+F702, U+F703) step through the pages.
const char *const kPreviousKey = "\xEF\x9C\x82";
const char *const kNextKey = "\xEF\x9C\x83";

// The tooltips the window's minimum-size button, maximum-size button and size slider show meanwhile.
const char *const kSizeControlTooltips[] = {"CSMinBookSizeTooltip", "CSMaxBookSizeTooltip", "CSBookSizerTooltip"};

// The images of the view buttons and the texts of the add item, by view style.
struct ViewButtons {
    const char *page, *pagePressed, *spread, *spreadPressed, *addLabel, *addTooltip;
};
const ViewButtons kSinglePageButtons{"tools-btn_bookPage-NH-blue", "tools-btn_bookPage-PH-blue",
                                     "tools-btn_bookSpread-N",     "tools-btn_bookSpread-P",
                                     "BKAddPageButtonLabel",       "BKAddPageButtonTooltip"};
// A project printed on one side has no spreads: its spread button shows disabled.
const ViewButtons kSingleSidedButtons{"tools-btn_bookPage-NH-blue", "tools-btn_bookPage-PH-blue",
                                      "tools-btn_bookSpread-D",     "tools-btn_bookSpread-DH",
                                      "BKAddPageButtonLabel",       "BKAddPageButtonTooltip"};
const ViewButtons kSpreadButtons{"tools-btn_bookPage-N",         "tools-btn_bookPage-P",
                                 "tools-btn_bookSpread-NH-blue", "tools-btn_bookSpread-PH-blue",
                                 "BKAddSpreadButtonLabel",       "BKAddSpreadButtonTooltip"};

Ref<NSString> text(const char *key) { return key ? KRBookLocalized(key) : Ref<NSString>(); }
Ref<NSString> name(const char *s) { return s ? NSString::stringWithUTF8String(s) : Ref<NSString>(); }

// A label in the small system font, with a paragraph style of its own.
Ref<NSAttributedString> label(const char *key, const Ref<NSFont> &font)
{
    if (!key) return nullptr;
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(id(font), NSFontAttributeName);
    attributes->setObject(NSParagraphStyle::defaultParagraphStyle()->mutableCopy(), NSParagraphStyleAttributeName);
    return NSAttributedString::attributedStringWithString(text(key), attributes);
}

}  // namespace

// The commands of the toolbar's buttons that no menu registers.
KR_METHODS(KRBookController)
{
    cls.addMethod("selectPreviousPage:", &KRBookController::selectPreviousPage);
    cls.addMethod("selectNextPage:", &KRBookController::selectNextPage);
    cls.addMethod("showImageEditControls:", &KRBookController::showImageEditControls);
}

void KRBookController::_installPrintingToolbar()
{
    KRToolbarView *bar = toolbar();
    KRBook *project = book();
    if (!bar) return;
    const bool contactSheet = project && project->themeIsContactSheet();
    const Ref<NSFont> small = NSFont::systemFontOfSize(NSFont::smallSystemFontSize());
    const Ref<NSFont> regular = NSFont::systemFontOfSize(NSFont::systemFontSize());
    for (Ref<NSMenu> *menu : {&mThemesMenu, &mBackgroundsMenu, &mAltElementsMenu, &mPageTypeMenu})
        if (!*menu) *menu = makeRef<NSMenu>();
    const std::pair<Slot, Ref<NSMenu>> menus[] = {{Slot::themes, mThemesMenu},
                                                  {Slot::backgrounds, mBackgroundsMenu},
                                                  {Slot::altElements, mAltElementsMenu},
                                                  {Slot::pageType, mPageTypeMenu}};
    bar->releaseAllItems();
    mAltElementsToolbarItem = nullptr;
    for (const ToolbarEntry &e : kPrintingToolbar) {
        if (e.slot == Slot::altElements && contactSheet) continue;
        Ref<KRToolbarItem> item;
        switch (e.kind) {
        case Kind::separator: item = KRToolbarItem::separatorItem(); break;
        case Kind::flexible: item = KRToolbarItem::flexibleSpaceItem(); break;
        case Kind::contactSheet:
            if (contactSheet) addContactSheetItem(bar, project);
            else if (mContactSheetToolbarItem) bar->removeItem(mContactSheetToolbarItem.get());
            continue;
        case Kind::menu: {
            Ref<NSMenu> menu;
            for (const auto &[slot, m] : menus)
                if (slot == e.slot) menu = m;
            item = KRToolbarItem::imageMenuItem(menu, NSImage::imageNamed(name(e.image)), label(e.label, small), small,
                                                text(e.tooltip));
            item->setMenuFormString(text(e.label));
            break;
        }
        case Kind::textButton:
            item = KRToolbarItem::buttonItemWithImage(nullptr, nullptr, text(e.label), 0, regular, this, SEL(e.action),
                                                      text(e.tooltip));
            break;
        case Kind::arrow:
            item = KRToolbarItem::noSpaceButtonItemWithImageNamed(name(e.image), name(e.alternate), Ref<NSString>(), 0,
                                                                   small, this, SEL(e.action), text(e.tooltip));
            if (NSButton *button = item->button()) {
                button->setKeyEquivalent(name(e.slot == Slot::previous ? kPreviousKey : kNextKey));
                button->setKeyEquivalentModifierMask(NSCommandKeyMask);
                button->setContinuous(true);
            }
            break;
        case Kind::button:
            item = KRToolbarItem::buttonItemWithImageNamed(name(e.image), name(e.alternate), label(e.label, small), 0,
                                                           small, this, SEL(e.action), text(e.tooltip));
            break;
        }
        switch (e.slot) {
        case Slot::themes: mThemesToolbarItem = item; break;
        case Slot::backgrounds: mBackgroundsToolbarItem = item; break;
        case Slot::altElements: mAltElementsToolbarItem = item; break;
        case Slot::pageType: mPageTypeToolbarItem = item; break;
        case Slot::adjust: mElementAdjustToolbarItem = item; break;
        case Slot::previous: mPreviousPageToolbarItem = item; break;
        case Slot::next: mNextPageToolbarItem = item; break;
        case Slot::none: break;
        }
        bar->addItem(item);
    }
    bar->layoutViews();
    _updateToolbarUI();
    loadEditMenuItems();
    replaceSizeControlTooltips();
    if (mPageThumbButton) mPageThumbButton->setToolTip(text("CSPageThumbTooltip"));
    if (mImageShelfButton) mImageShelfButton->setToolTip(text("CSImageShelfTooltip"));
}

// The item is made once and kept; the controls show the first grid's columns.
void KRBookController::addContactSheetItem(KRToolbarView *bar, KRBook *project)
{
    if (!mContactSheetToolbarItem && mContactSheetToolbarView)
        mContactSheetToolbarItem = KRToolbarItem::itemWithView(mContactSheetToolbarView);
    KRPage *first = project->firstPage();
    const KRPage::Elements grids = first ? first->gridElements() : KRPage::Elements{};
    if (auto *grid = grids.empty() ? nullptr : dynamic_cast<KRGridElement *>(grids.front().get())) {
        if (mContactSheetColumnSlider) {
            mContactSheetColumnSlider->setIntValue(grid->numberOfColumns());
            mContactSheetColumnSlider->setNeedsDisplay(true);
        }
        if (mContactSheetColumnText) mContactSheetColumnText->setIntValue(grid->numberOfColumns());
    }
    if (mContactSheetToolbarItem) bar->addItem(mContactSheetToolbarItem);
}

std::array<NSView *, 3> KRBookController::sizeControls() const
{
    auto *edit = dynamic_cast<EditArchiveHost *>(controller());
    auto *window = dynamic_cast<ArchiveControllerHost *>(controller());
    return {edit ? edit->minThumbSizeButton() : nullptr, edit ? edit->maxThumbSizeButton() : nullptr,
            window ? static_cast<NSView *>(window->thumbnailSizer()) : nullptr};
}

// The window's own tooltips are kept once: a second cut-sheet project loaded
// meanwhile finds the editor's tooltips there, which are not the window's.
void KRBookController::replaceSizeControlTooltips()
{
    const std::array<NSView *, 3> controls = sizeControls();
    Ref<NSString> *kept[] = {&mMinThumbTooltip, &mMaxThumbTooltip, &mThumbnailSizerTooltip};
    for (size_t i = 0; i < controls.size(); ++i) {
        if (!mSizeTooltipsSaved) *kept[i] = controls[i] ? controls[i]->toolTip() : nullptr;
        if (controls[i]) controls[i]->setToolTip(text(kSizeControlTooltips[i]));
    }
    mSizeTooltipsSaved = true;
}

void KRBookController::restoreSizeControlTooltips()
{
    if (!mSizeTooltipsSaved) return;
    const std::array<NSView *, 3> controls = sizeControls();
    Ref<NSString> *kept[] = {&mMinThumbTooltip, &mMaxThumbTooltip, &mThumbnailSizerTooltip};
    for (size_t i = 0; i < controls.size(); ++i) {
        if (controls[i]) controls[i]->setToolTip(*kept[i]);
        *kept[i] = nullptr;
    }
    mSizeTooltipsSaved = false;
}

void KRBookController::_updateViewButtons()
{
    KRBook *project = book();
    const ViewButtons &b = mViewStylePref == 1
                               ? (project && project->isDoubleSided() ? kSinglePageButtons : kSingleSidedButtons)
                               : kSpreadButtons;
    if (mPageButtonCell) {
        mPageButtonCell->setImage(NSImage::imageNamed(name(b.page)));
        mPageButtonCell->setAlternateImage(NSImage::imageNamed(name(b.pagePressed)));
    }
    if (mSpreadButtonCell) {
        mSpreadButtonCell->setImage(NSImage::imageNamed(name(b.spread)));
        mSpreadButtonCell->setAlternateImage(NSImage::imageNamed(name(b.spreadPressed)));
    }
    if (mAddPageToolbarItem) {
        mAddPageToolbarItem->setLabel(text(b.addLabel));
        mAddPageToolbarItem->setTooltip(text(b.addTooltip));
    }
    KRToolbarView *bar = toolbar();
    if (!bar || !mPreviousPageToolbarItem || !mNextPageToolbarItem || !bar->hasItem(mPreviousPageToolbarItem.get()) ||
        !bar->hasItem(mNextPageToolbarItem.get()))
        return;
    mPreviousPageToolbarItem->setEnabled(true);
    mNextPageToolbarItem->setEnabled(true);
    KRPage *page = currentPage();
    if (!project || !page) return;
    const NSInteger at = project->indexOfPage(page);
    if (at < 0) return;
    if (at == 0) mPreviousPageToolbarItem->setEnabled(false);
    if (static_cast<NSUInteger>(at) + 1 >= project->pageCount()) mNextPageToolbarItem->setEnabled(false);
}
