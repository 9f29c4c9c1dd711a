// The names the library window suggests for new print products: the
// album's name in the product's format, or the product's untitled name, made
// unique among the library's albums.
#include "Archive/window/ArchiveController.h"

#include "Album/AlbumMgr.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"

namespace {

// The albums whose names a product takes: folders, smart albums, albums,
// print products and slideshows.
constexpr uint64_t kNamingGroups = kFolderGroup | kSmartGroup | kUserCreatedGroup | kBookGroup | kSlideshowGroup;

Ref<NSString> suggestedProductName(Album *album, const char *formatKey, const char *untitledKey)
{
    Ref<NSString> name = album ? album->name() : nullptr;
    const bool named = name && name->length() > 0 && album->isInGroup(kNamingGroups);
    Ref<NSString> text = named ? NSString::stringWithFormat(
                                     StringUtil::localizedString(NSString::stringWithUTF8String(formatKey)), name)
                               : StringUtil::localizedString(NSString::stringWithUTF8String(untitledKey));
    auto *db = album ? dynamic_cast<ImageDB *>(album->db()) : nullptr;
    auto *manager = db && db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
    return manager ? manager->uniqueNameFromStringIfNeeded(text) : text;
}

}  // namespace

Ref<NSString> ArchiveController::getSuggestedBookName(Album *album)
{
    return suggestedProductName(album, "BookName", "UntitledBook");
}

Ref<NSString> ArchiveController::getSuggestedCalendarName(Album *album)
{
    return suggestedProductName(album, "CalendarName", "UntitledCalendar");
}

Ref<NSString> ArchiveController::getSuggestedCardName(Album *album)
{
    return suggestedProductName(album, "CardName", "UntitledCard");
}

Ref<NSString> ArchiveController::getSuggestedCutSheetName(Album *album)
{
    return suggestedProductName(album, "CutSheetName", "UntitledCutSheet");
}
