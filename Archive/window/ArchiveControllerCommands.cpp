// The library window's trash command and album predicates, and the View
// menu's sort commands of the shown album.
#include "Archive/window/ArchiveController.h"

#include "Album/AlbumMgr.h"
#include "Utils/StringUtil.h"
#include "model/KRLibraryStore.h"
#include "platform/AppKit/NSMenu.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

Ref<NSString> archiveString(const char *key)
{
    return StringUtil::stringFromTable("Archive"_ns, NSString::stringWithUTF8String(key));
}

// ---- The trash command

// Albums whose photos the command moves to the trash: the library's views.
constexpr uint64_t kLibraryViewGroups = kArchiveAlbumGroup | kSmartGroup | kPlacesGroup;
constexpr std::array<Key, 6> kLibraryViewKeys{kEventsAlbumKey, kEventDetailAlbumKey, 999040, 999041,
                                              kLastMonthsAlbumKey, kLastImportAlbumKey};
// Albums the command takes photos out of.
constexpr uint64_t kRemovableGroups =
    kShelfGroup | kUserCreatedGroup | kPublishedGroup | kSmartGroup | kSlideshowGroup | kBookGroup;
// Albums that do not take the tag kRemoveFromAlbumTag.
constexpr uint64_t kComputedGroups = kSmartGroup | kPlacesGroup;

constexpr uint64_t kSpecialGroups = kCameraGroup | kArchiveAlbumGroup | kPredefinedGroup | kLastImportGroup |
                                    kSearchResultsGroup | kTrashGroup | kRollGroup | kRecentGroup | kShelfGroup |
                                    kAllEventsGroup | kPeopleGroup | kPlacesGroup;

bool isLibraryView(const Album &album)
{
    return album.isDescendentInGroup(kLibraryViewGroups) ||
           std::find(kLibraryViewKeys.begin(), kLibraryViewKeys.end(), album.key()) != kLibraryViewKeys.end();
}

struct TrashCommand {
    bool enabled;
    const char *title;  // null: the item keeps its title
};

TrashCommand trashCommandFor(Album *album, bool photosChosen, bool inEditMode, NSInteger tag)
{
    if (!album)
        return {false, nullptr};
    if (album->isInGroup(kTrashGroup))
        return {!inEditMode && photosChosen, "RemoveFromTrash"};
    const bool changeable = photosChosen && album->allowsModification();
    if (isLibraryView(*album)) {
        const bool computed = album->isDescendentInGroup(kComputedGroups);
        return {changeable && !(computed && tag == ArchiveController::kRemoveFromAlbumTag), "MoveToTrash"};
    }
    const bool enabled = changeable && !inEditMode && album->isDescendentInGroup(kRemovableGroups);
    if (tag == ArchiveController::kRemoveFromAlbumTag)
        return {enabled, "RemoveFromAlbum"};
    return {enabled, tag == ArchiveController::kMoveToTrashTag ? "MoveToTrash" : nullptr};
}

// ---- Sorting

// The event-grouping modes in pairs: ascending, descending.
constexpr std::array<std::array<int32_t, 2>, 3> kRollModePairs{{{2, 5}, {3, 6}, {4, 7}}};

const std::array<int32_t, 2> *rollPairOf(int32_t mode)
{
    auto pair = std::find_if(kRollModePairs.begin(), kRollModePairs.end(),
                             [mode](const auto &p) { return p[0] == mode || p[1] == mode; });
    return pair == kRollModePairs.end() ? nullptr : &*pair;
}

bool rollModeIsDescending(int32_t mode) { return mode >= 5 && mode <= 7; }

// The mode of the same pair in the direction (modes of no pair stay).
int32_t rollModeInDirection(int32_t mode, int32_t direction)
{
    const std::array<int32_t, 2> *pair = rollPairOf(mode);
    return pair ? (*pair)[direction == 1 ? 1 : 0] : mode;
}

// The Events album: its grouping mode is its events' order; a mode of no
// pair counts as events by date.
int32_t eventsModeInDirection(int32_t mode, int32_t direction)
{
    const std::array<int32_t, 2> &pair = rollPairOf(mode) ? *rollPairOf(mode) : kRollModePairs[0];
    return pair[direction == 1 ? 1 : 0];
}

// The Events album's commands: the order of its events (the pair's index);
// every other tag orders them by date.
int32_t eventsPairForTag(NSInteger tag)
{
    switch (tag) {
    case 5: return 1;
    case 1:
    case 10: return 2;
    default: return 0;
    }
}

// The photo orders of the other albums.
struct SortCommand {
    NSInteger tag;
    int32_t order;
    bool manual;           // grouping by event switched off
    bool keepsShownOrder;  // the order on screen becomes the manual order
    bool computedParentKept;  // a parent that computes its photos is left alone
};
constexpr SortCommand kSortCommands[] = {
    {1, 0, true, false, true},  {2, 2, false, false, false}, {3, 1, false, false, false},
    {4, 3, false, false, false}, {5, 4, false, false, false}, {7, 6, false, false, false},
    {10, 0, false, true, true},
};

const SortCommand *sortCommandFor(NSInteger tag)
{
    auto command = std::find_if(std::begin(kSortCommands), std::end(kSortCommands),
                                [tag](const SortCommand &c) { return c.tag == tag; });
    return command == std::end(kSortCommands) ? nullptr : command;
}

void applySortCommand(Album &album, const SortCommand &command)
{
    album.sortBy(command.order, album.sortDirection(), command.manual ? 0 : album.sortHonorRolls(),
                 command.keepsShownOrder);
}

// Runs the change inside one write transaction of the album's library.
template <class Change>
void inWriteTransaction(Album &album, Change change)
{
    KRLibraryStore *db = album.db();
    if (db)
        db->beginWriteTransaction();
    change();
    if (db)
        db->endTransaction();
}

}  // namespace

// ---- The trash command and album predicates

bool ArchiveController::validateTrashMenuItem(NSMenuItem *item)
{
    if (!item)
        return false;
    Album *shown = currentAlbum();
    const TrashCommand command = trashCommandFor(shown ? shown->representedAlbum() : nullptr,
                                                 !selectedPhotos().empty(), isInEditMode(), item->tag());
    if (command.title)
        item->setTitle(archiveString(command.title));
    return command.enabled;
}

bool ArchiveController::archiveAlbumIsCurrent()
{
    Album *album = currentAlbum();
    return album && album->isInGroup(kArchiveAlbumGroup);
}

bool ArchiveController::currentAlbumIsSpecial()
{
    Album *album = currentAlbum();
    return album && album->isInGroup(kSpecialGroups);
}

// ---- Sorting

KR_METHODS(ArchiveController)
{
    cls.addMethod("sortBy:", &ArchiveController::sortBy);
    cls.addMethod("sortDirectionAction:", &ArchiveController::sortDirectionAction);
    cls.addMethod("sortAlbums:", &ArchiveController::sortAlbums);
}

int32_t ArchiveController::sortDirection()
{
    Album *album = currentAlbum();
    return album ? album->sortDirection() : 0;
}

void ArchiveController::setSortDirection(int32_t direction)
{
    Album *album = currentAlbum();
    if (!album || album->sortDirection() == direction)
        return;
    inWriteTransaction(*album, [&] { album->setSortDirection(direction); });
    album->resort();
}

void ArchiveController::sortDirectionAction(const id &sender)
{
    auto *item = kr_cast<NSMenuItem>(sender.get());
    const int32_t direction = item && item->tag() == 2 ? 1 : 0;
    Album *album = currentAlbum();
    if (!album)
        return;
    const int32_t mode = album->sortHonorRolls();
    if (album->isEventAlbum(false)) {
        if ((rollModeIsDescending(mode) ? 1 : 0) == direction)
            return;
        inWriteTransaction(*album, [&] {
            album->setSortHonorRolls(eventsModeInDirection(mode, direction));
            album->resort();
        });
        return;
    }
    if (album->sortDirection() == direction)
        return;
    inWriteTransaction(*album, [&] {
        album->setSortHonorRolls(rollModeInDirection(mode, direction));
        album->setSortDirection(direction);
        album->resort();
    });
}

void ArchiveController::sortBy(const id &sender)
{
    if (auto *item = kr_cast<NSMenuItem>(sender.get()))
        sortArchiveBy(item->tag());
}

void ArchiveController::sortArchiveBy(NSInteger tag)
{
    Ref<Album> album = currentAlbum();
    if (!album)
        return;
    Ref<Album> parent = album->parent();
    inWriteTransaction(*album, [&] {
        if (album->isEventAlbum(false)) {
            const std::array<int32_t, 2> &pair = kRollModePairs[size_t(eventsPairForTag(tag))];
            album->sortBy(1, 0, pair[rollModeIsDescending(album->sortHonorRolls()) ? 1 : 0], false);
            return;
        }
        if (tag == 0) {
            album->setSortDirection(album->sortDirection());
            album->resort();
            if (parent)
                parent->setSortDirection(parent->sortDirection());
            return;
        }
        const SortCommand *command = sortCommandFor(tag);
        if (!command)
            return;
        if (command->manual)
            setShowFilmRolls(false, false);
        applyDateHeadingRule(*album, tag);
        applySortCommand(*album, *command);
        if (parent && !(command->computedParentKept && parent->computesPhotos()))
            applySortCommand(*parent, *command);
    });
}

// Date headings: off for the manual, keyword, title and rating orders; for
// the date orders wanted in the library or an album that shows dates (kept
// as they are when the album is already in date order that way), and then
// turned on only while photos are not grouped by event.
void ArchiveController::applyDateHeadingRule(Album &album, NSInteger tag)
{
    if (tag != 2 && tag != 3) {
        if (tag == 1 || tag == 4 || tag == 5 || tag == 7)
            setShowDateRolls(false, false);
        return;
    }
    Album *real = realCurrentAlbum();
    bool wanted = archiveAlbumIsCurrent() || (real && real->showDates());
    if (real && real->isSorted() && real->sortOrder() == 1 && real->sortDirection() == album.sortDirection())
        wanted = showDateRolls();
    if (!wanted)
        setShowDateRolls(false, false);
    else if (!showFilmRolls())
        setShowDateRolls(true, false);
}

void ArchiveController::sortAlbums(const id &)
{
    AlbumMgr *manager = albumMgr();
    if (!manager || !mAlbumView)
        return;
    std::vector<Ref<Album>> chosen;  // kept through the rebuild
    const Ref<NSIndexSet> rows = mAlbumView->selectedRowIndexes();
    for (NSInteger row = 0; row < mAlbumView->numberOfRows(); ++row)
        if (rows->containsIndex(NSUInteger(row)))
            if (auto *album = kr_cast<Album>(mAlbumView->itemAtRow(row).get()))
                chosen.emplace_back(album);
    manager->nameSortAlbums();
    rebuildAlbumView();
    auto again = NSMutableIndexSet::indexSet();
    for (const Ref<Album> &album : chosen)
        if (const NSInteger row = mAlbumView->rowForItem(id(album)); row >= 0)
            again->addIndex(NSUInteger(row));
    mAlbumView->selectRowIndexes(again.get(), false);
}
