// The window layout "LibraryFinder": the help text at the top, the list of
// libraries in a scroll view, the selected library's full path and the
// search's spinner under it, and the bottom row of buttons (new library,
// other library, quit, open).
#include "Upgrade/LibraryFinder.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableHeaderView.h"

namespace {

// Frames in the content view (origin at the bottom left).
constexpr NSRect kWindow{{0, 0}, {480, 380}};
constexpr NSRect kNotice{{20, 320}, {440, 44}};
constexpr NSRect kList{{20, 104}, {440, 208}};
constexpr NSRect kFullPath{{20, 72}, {410, 22}};
constexpr NSRect kSpinner{{440, 74}, {18, 18}};
constexpr NSRect kNew{{20, 18}, {120, 32}};
constexpr NSRect kOther{{146, 18}, {120, 32}};
constexpr NSRect kQuit{{272, 18}, {90, 32}};
constexpr NSRect kOpen{{370, 18}, {90, 32}};

Ref<NSButton> button(NSRect frame, LibraryFinder *owner, const char *titleKey, const char *action)
{
    auto b = makeRef<NSButton>(frame);
    b->setTitle(StringUtil::localizedString(NSSTR(titleKey)));
    b->setTarget(owner);
    b->setAction(SEL(action));
    return b;
}

Ref<NSTextField> label(NSRect frame)
{
    Ref<NSTextField> field = NSTextField::labelWithString(""_ns);
    field->setFrame(frame);
    field->cell()->setWraps(true);
    return field;
}

Ref<NSTableView> libraryList(LibraryFinder *owner)
{
    auto table = makeRef<NSTableView>(NSMakeRect(0, 0, kList.size.width, kList.size.height));
    auto column = makeRef<NSTableColumn>("name"_ns);
    column->setWidth(kList.size.width - 4);
    column->setEditable(false);
    column->setDataCell(makeRef<LibraryFinderNameCell>());
    table->addTableColumn(column);
    table->setHeaderView(nullptr);
    table->setAllowsMultipleSelection(false);
    table->setDataSource(owner);
    table->setDelegate(owner);
    return table;
}

}  // namespace

Ref<NSWindow> LibraryFinderBuildWindow(LibraryFinder *owner)
{
    auto window = makeRef<NSWindow>(kWindow, NSTitledWindowMask | NSClosableWindowMask, NSBackingStoreBuffered,
                                    false);
    window->setReleasedWhenClosed(false);
    window->setTitle(StringUtil::localizedString("LibraryFinderTitle"_ns));
    window->setDelegate(owner);
    NSView *content = window->contentView();

    Ref<NSTextField> notice = label(kNotice);
    Ref<NSTextField> fullPath = label(kFullPath);
    auto scroll = makeRef<NSScrollView>(kList);
    scroll->setHasVerticalScroller(true);
    scroll->setBorderType(NSBezelBorder);
    Ref<NSTableView> table = libraryList(owner);
    scroll->setDocumentView(table);
    auto spinner = makeRef<NSProgressIndicator>(kSpinner);
    spinner->setStyle(NSProgressIndicatorSpinningStyle);
    spinner->setDisplayedWhenStopped(false);
    Ref<NSButton> create = button(kNew, owner, "LibraryFinderNew", "createNewLibrary:");
    Ref<NSButton> other = button(kOther, owner, "LibraryFinderOther", "chooseOtherLibrary:");
    Ref<NSButton> quit = button(kQuit, owner, "LibraryFinderQuit", "cancel:");
    Ref<NSButton> open = button(kOpen, owner, "LibraryFinderOpen", "openSelectedLibrary:");
    open->setKeyEquivalent("\r"_ns);
    for (const Ref<NSView> &view : std::initializer_list<Ref<NSView>>{notice, scroll, fullPath, spinner, create, other,
                                                                     quit, open})
        content->addSubview(view);

    owner->noticeField = notice.get();
    owner->fullPathField = fullPath.get();
    owner->scrollView = scroll.get();
    owner->libraryTable = table.get();
    owner->seekaraProgress = spinner.get();
    owner->createNewLibraryButton = create.get();
    owner->chooseOtherLibraryButton = other.get();
    owner->openSelectedLibraryButton = open.get();
    window->center();
    owner->awakeFromNib();
    return window;
}
