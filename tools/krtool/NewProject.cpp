// krtool new-project LIBRARY ALBUM THEME [--product TYPE]: a new print
// project of the album's photos on an installed theme, made as the library
// window's new-object sheet makes one once its theme sheet is answered: a new
// product album after the album's name ("%@ Book", "%@ Calendar", ...) that
// holds the album's photos, its project built on the theme and filled by it,
// and the library saved. THEME is a theme bundle's name ("Classic-Hardcover")
// or a theme's shown name ("Picture Book"); --product TYPE (a product type
// name such as "HardcoverBook") chooses among the themes of one shown name.
//
// Exit status: 0 when the project was made and saved, 1 when the library, the
// album or the theme is missing or the theme makes no print project, 2 for
// wrong arguments.
#include "tools/krtool/ToolLibrary.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumWriteTransaction.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Project/KRBook.h"
#include "Book/Theme/KRTemplate.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char *kUsage = "new-project LIBRARY ALBUM THEME [--product TYPE]";

struct Arguments {
    std::string library, album, theme, product;
};

bool parse(const std::vector<std::string> &given, Arguments *out) {
    const bool plain = given.size() == 3;
    const bool typed = given.size() == 5 && given[3] == "--product" && !given[4].empty();
    if (!plain && !typed) {
        std::fprintf(stderr, "usage: krtool %s\n", kUsage);
        return false;
    }
    *out = {given[0], given[1], given[2], typed ? given[4] : std::string()};
    return true;
}

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

std::string bundleName(CachedBundle *bundle) {
    return text(bundle->bundlePath()->lastPathComponent()->stringByDeletingPathExtension());
}

// The themes of the name, by bundle name or else by shown name, of the
// product type when one is asked for; in bundle-name order.
std::vector<Ref<CachedBundle>> themesNamed(const std::string &name, const std::string &product) {
    std::vector<Ref<CachedBundle>> byBundle, byShownName;
    Ref<NSDictionary> themes = KRTemplate::globalThemes();
    Ref<NSArray> bundles = themes ? themes->allValues() : nullptr;
    for (NSUInteger i = 0; bundles && i < bundles->count(); ++i) {
        auto bundle = kr_cast<CachedBundle>(bundles->objectAtIndex(i));
        if (!bundle || (!product.empty() && text(KRTemplate::productTypeForTheme(bundle)) != product)) continue;
        if (bundleName(bundle.get()) == name) byBundle.push_back(bundle);
        else if (text(KRTemplate::localizedNameForTheme(bundle)) == name) byShownName.push_back(bundle);
    }
    std::vector<Ref<CachedBundle>> &found = byBundle.empty() ? byShownName : byBundle;
    std::sort(found.begin(), found.end(),
              [](const Ref<CachedBundle> &a, const Ref<CachedBundle> &b) { return bundleName(a.get()) < bundleName(b.get()); });
    return found;
}

// The one theme the arguments name; nil (said on stderr) when none or several.
Ref<KRTemplate> chosenTheme(const Arguments &a) {
    const std::vector<Ref<CachedBundle>> found = themesNamed(a.theme, a.product);
    const std::string asked = "\"" + a.theme + "\"" + (a.product.empty() ? "" : " of the product " + a.product);
    if (found.empty()) {
        std::fprintf(stderr, "krtool: there is no theme %s\n", asked.c_str());
        return nullptr;
    }
    if (found.size() > 1) {
        std::string names;
        for (const Ref<CachedBundle> &b : found)
            names += " " + bundleName(b.get()) + " (" + text(KRTemplate::productTypeForTheme(b)) + ")";
        std::fprintf(stderr, "krtool: several themes are named %s:%s; choose one by --product\n", asked.c_str(),
                     names.c_str());
        return nullptr;
    }
    return KRTemplate::initWithBundle(found.front());
}

// The product kind of the album, as the editor gives a new project on the
// theme; -1 for a theme that makes no print project (a slideshow, or a
// product the catalogue does not know).
int productKindOf(KRTemplate &theme) {
    const int code = theme.productTypeCode();
    return code == 0 || code == 2 ? -1 : KRBookController::productKindOfTheme(&theme);
}

// The name the sheet suggests: the album's name in the product's format,
// made unique among the library's albums.
Ref<NSString> productName(Album &album, int kind, AlbumMgr &albums) {
    const char *format = kind == KRBookController::kCalendarProduct ? "CalendarName"
                         : kind == KRBookController::kCardProduct   ? "CardName"
                         : kind == KRBookController::kCutSheetProduct ? "CutSheetName"
                                                                      : "BookName";
    return albums.uniqueNameFromStringIfNeeded(NSString::stringWithFormat(
        StringUtil::localizedString(NSString::stringWithUTF8String(format)), album.name()));
}

// A new product album holding the photos, in the library's album list.
Ref<BookAlbum> newProductAlbum(ImageDB &db, AlbumMgr &albums, const Ref<NSString> &name,
                               const std::vector<Key> &photos, int kind) {
    auto album = makeRef<BookAlbum>();
    album->setName(name);
    album->setPersistent(true);
    album->setKey(db.nextKeyAndIncrement());
    album->setDB(&db);
    album->setSortOrder(1);
    album->setSortDirection(0);
    album->addUniqueWithArray(photos, false);
    album->resort();
    albums.addAlbumWithName(album, name, nullptr);
    album->setProductType(kind);
    return album;
}

void collectTexts(NSView *view, std::string *texts) {
    if (auto *field = dynamic_cast<NSTextField *>(view))
        if (Ref<NSString> value = field->stringValue(); value && value->length() > 0)
            *texts += (texts->empty() ? "" : " ") + text(value);
    for (const Ref<NSView> &sub : view->subviewList()) collectTexts(sub.get(), texts);
}

// The fill warns in an alert when photos find no page: on the virtual screen
// the tool keeps the alert's texts and answers it with its default button.
void answerTheFillsWarning(std::string *texts) {
    KRVirtualScreen *screen = KRVirtualScreen::current();
    if (!screen) return;
    screen->setScriptPatience(1000000);  // the step waits for an alert that may never come
    screen->script(
        [texts] {
            NSWindow *alert = NSApp ? NSApp->modalWindow() : nullptr;
            if (!alert) return false;
            collectTexts(alert->contentView(), texts);
            return true;
        },
        "the fill's warning");
    screen->scriptKey("\r", KRKeyCodeReturn);
}

// The theme's prototype double-sided, its notifications off meanwhile.
void makeDoubleSided(KRTemplate &theme) {
    KRBook *prototype = theme.prototype();
    if (!prototype) return;
    const bool active = prototype->notificationIsActive();
    prototype->setNotificationActive(false);
    prototype->setDoubleSided(true);
    prototype->setNotificationActive(active);
}

size_t placedPhotos(KRBook &project) {
    size_t placed = 0;
    for (KRPageElement *hole : project.allHoleElements(false)) placed += hole->photoInfo() ? 1 : 0;
    return placed;
}

int makeProject(DBDocument &document, Album &source, KRTemplate &theme) {
    auto *db = dynamic_cast<ImageDB *>(document.db());
    auto *albums = dynamic_cast<AlbumMgr *>(document.albumMgr());
    const int kind = productKindOf(theme);
    if (kind < 0 || !db || !albums) {
        std::fprintf(stderr, "krtool: the theme \"%s\" makes no print project\n", text(theme.bundleName()).c_str());
        return 1;
    }
    std::unique_ptr<KRPhotoList> photos(source.visiblePhotos());
    std::vector<Key> keys;
    for (int32_t i = 0; photos && i < photos->count(); ++i) keys.push_back(photos->at(i)->key());
    AlbumWriteTransaction write(db);
    Ref<BookAlbum> album = newProductAlbum(*db, *albums, productName(source, kind, *albums), keys, kind);
    // As the editor does for a new calendar of the sheet's twelve months.
    if (kind == KRBookController::kCalendarProduct) theme.setMinimumPageCount(2 * 12 + 1);
    // As the book sheet's choice is: a book's pages face each other.
    if (kind == KRBookController::kBookProduct) makeDoubleSided(theme);
    theme.setThemeFlexerEnabled(false);
    std::string warning;
    answerTheFillsWarning(&warning);
    // As the cut-sheet sheet builds its prints: while the theme fills them a
    // print turns to stand as its photo does (a square print has no other way).
    const NSSize print = theme.bookSize();
    KRBookController::setAutoPageRotationEnabled(kind == KRBookController::kCutSheetProduct &&
                                                 print.width != print.height);
    Ref<KRBook> project = KRBook::initWithAlbum(album.get(), &theme);
    KRBookController::setAutoPageRotationEnabled(false);
    album->saveBookToDatabase();
    if (!warning.empty()) std::printf("new-project: the fill warned: %s\n", warning.c_str());
    std::printf("new-project: \"%s\" (%s on %s): %lu pages, %zu of %zu photos placed\n",
                text(album->name()).c_str(), text(theme.productType()).c_str(), text(theme.bundleName()).c_str(),
                static_cast<unsigned long>(project->pageCount()), placedPhotos(*project), keys.size());
    return 0;
}

}  // namespace

int krtoolNewProject(const std::vector<std::string> &given) {
    Arguments a;
    if (!parse(given, &a)) return 2;
    if (!krtoolStartProgram(false)) return 1;
    Ref<DBDocument> document = krtoolOpenLibrary(a.library);
    if (!document) return 1;
    Album *source = krtoolAlbumNamed(*document, a.library, a.album);
    Ref<KRTemplate> theme = source ? chosenTheme(a) : nullptr;
    const int status = theme ? makeProject(*document, *source, *theme) : 1;
    if (status == 0) document->db()->queueArchivingAsynch(false, false);
    document->close();
    return status;
}
