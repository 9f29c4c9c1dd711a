// Mailing the chosen photos and showing their files in the file manager.
//
// Mail: the document's options panel makes JPEG copies of the chosen
// photos; "mail_images" then gets the subject, the address, the copies and
// their captions and comments. Where no compiled mail script loads, the
// desktop's mail composer "xdg-email" (found on PATH) is started without a
// shell: one "--attach" per copy, the captions and comments as the body.
//
// The file manager: the paths are grouped by folder and each folder's
// files are handed to the session bus's org.freedesktop.FileManager1 as
// one ShowItems request (file URIs, so no name is ever parsed as anything
// but a name).
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchivePhotoLists.h"
#include "Archive/window/ArchiveWindowServices.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSZentaScript.h"
#include "Utils/StringUtil.h"

#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

KR_METHODS(ArchiveController)
{
    cls.addMethod("showMail:", &ArchiveController::showMail);
    cls.addMethod("revealInFiledesk:", &ArchiveController::revealInFiledesk);
    cls.addMethod("revealOriginalInFiledesk:", &ArchiveController::revealOriginalInFiledesk);
}

namespace {

using OwnedPhotoList = archive_commands::PhotoListPtr;

constexpr int kUserCancelled = -128;
// How long the composer may take to hand the message on before it is left
// to finish alone, and how long the file manager may take to answer.
constexpr auto kComposerWait = std::chrono::seconds(30);
constexpr int kFileManagerTimeoutMs = 10000;

std::string utf8(NSString *text) { return text ? text->UTF8String() : std::string(); }

Ref<NSDictionary> failure(int number, const char *message)
{
    auto error = makeRef<NSMutableDictionary>();
    error->setObject(NSNumber::numberWithInt(number), NSSTR(NSZentaScriptErrorNumber));
    error->setObject(NSString::stringWithUTF8String(message), NSSTR(NSZentaScriptErrorMessage));
    return error;
}

std::vector<std::string> textsOf(const id &object)
{
    std::vector<std::string> out;
    if (auto *array = kr_cast<NSArray>(object.get()))
        for (const id &item : *array) {
            auto *text = kr_cast<NSString>(item.get());
            out.push_back(text ? std::string(text->UTF8String()) : std::string());
        }
    return out;
}

// A caption or comment the options left out is a single space.
bool meaningful(const std::string &text) { return text.find_first_not_of(" \t\r\n") != std::string::npos; }

// The message body: each photo's caption and comments, photos apart by an empty line.
std::string mailBody(const std::vector<std::string> &captions, const std::vector<std::string> &comments)
{
    std::string body;
    for (size_t i = 0; i < std::max(captions.size(), comments.size()); ++i) {
        std::string entry;
        for (const std::vector<std::string> *texts : {&captions, &comments})
            if (i < texts->size() && meaningful((*texts)[i]))
                entry += (entry.empty() ? "" : "\n") + (*texts)[i];
        if (!entry.empty())
            body += (body.empty() ? "" : "\n\n") + entry;
    }
    return body;
}

// "mail_images" through the desktop's composer: subject, address, count,
// paths, captions, comments, cancel title.
Ref<NSDictionary> composeWithDesktopMailer(NSArray *arguments)
{
    if (!arguments || arguments->count() < 6)
        return failure(-50, "mail_images: missing arguments");
    auto *subject = kr_cast<NSString>(arguments->objectAtIndex(0).get());
    auto *address = kr_cast<NSString>(arguments->objectAtIndex(1).get());
    const std::vector<std::string> paths = textsOf(arguments->objectAtIndex(3));
    std::vector<std::string> argv = {"xdg-email", "--utf8"};
    if (subject && subject->length() > 0)
        argv.insert(argv.end(), {"--subject", utf8(subject)});
    const std::string body = mailBody(textsOf(arguments->objectAtIndex(4)), textsOf(arguments->objectAtIndex(5)));
    if (!body.empty())
        argv.insert(argv.end(), {"--body", body});
    for (const std::string &path : paths)
        if (!path.empty() && path[0] == '/')  // only whole paths: nothing read as an option
            argv.insert(argv.end(), {"--attach", path});
    // An address must not be taken for one of the composer's options.
    if (const std::string to = utf8(address); !to.empty() && to[0] != '-')
        argv.push_back(to);
    std::vector<char *> args;
    for (std::string &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-email", nullptr, nullptr, args.data(), environ) != 0)
        return failure(-43, "xdg-email could not be started");
    const auto deadline = std::chrono::steady_clock::now() + kComposerWait;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0)
            return nullptr;
        if (std::chrono::steady_clock::now() >= deadline) {
            // Still busy: it finishes on its own, reaped off this thread.
            std::thread([child] {
                int ignored = 0;
                waitpid(child, &ignored, 0);
            }).detach();
            return nullptr;
        }
        const struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return nullptr;
    return failure(WIFEXITED(status) ? WEXITSTATUS(status) : -1, "xdg-email failed");
}

// The compiled mail script named by "MailApp" ("Mail" when unset or empty).
Ref<NSString> mailScriptPath()
{
    Ref<NSString> name = NSUserDefaults::standardUserDefaults()->stringForKey("MailApp"_ns);
    if (!name || name->length() == 0)
        name = "Mail"_ns;
    const std::string plain = utf8(name.get());
    if (plain.find('/') != std::string::npos || plain == "." || plain == "..")
        return nullptr;
    return NSBundle::mainBundle()->pathForResource(name, "scpt"_ns, "Scripts"_ns);
}

}  // namespace

// ---- Mail

void ArchiveController::showMail(const id &)
{
    KRSelectionList *chosen = selection();
    OwnedPhotoList photos(chosen ? chosen->newFilteredPhotoList(0, true, false, true, false) : nullptr);
    if (chosen)
        KRSelectionListDelete(chosen);
    ArchiveWindowServices &services = ArchiveWindowServices::shared();
    DBDocument *doc = document();
    if (!photos || !doc || !services.dialogForEmail(doc) || services.numValidMailFiles(doc) < 1)
        return;
    Ref<NSString> subject = services.subjectForEmail(doc);
    Ref<NSString> address = addressForEmail();
    auto paths = makeRef<NSMutableArray>();
    auto captions = makeRef<NSMutableArray>();
    auto comments = makeRef<NSMutableArray>();
    Album *current = currentAlbum();
    ImageDB *db = current ? current->imageDB() : nullptr;
    if (db)
        db->beginWriteTransaction();
    int32_t mailed = 0;
    for (int32_t i = 0; i < photos->count(); ++i) {
        Ref<NSString> path = services.pathForEmail(doc, i);
        if (!path || path->length() == 0)
            continue;
        KRPhotoInfo *photo = photos->photoAtIndex(i);
        photo->prepareImage(12, 0);
        paths->addObject(path);
        Ref<NSString> caption = services.captionForEmail(doc, photo);
        Ref<NSString> comment = services.commentsForEmail(doc, photo);
        captions->addObject(caption ? caption : " "_ns);
        comments->addObject(comment ? comment : " "_ns);
        ++mailed;
    }
    if (db)
        db->endTransaction();
    Ref<NSArray> arguments = NSArray::arrayWithVector(
        {id(subject ? subject : NSString::string()), id(address ? address : NSString::string()),
         id(NSNumber::numberWithInt(mailed)), id(paths), id(captions), id(comments),
         id(StringUtil::localizedString("Cancel"_ns))});
    try {
        _showMailDuring(arguments, mailScriptPath());
    } catch (const NSExceptionError &) {
        _showMailHandler(nullptr);
    }
}

Ref<NSDictionary> ArchiveController::_showMailDuring(const Ref<NSArray> &arguments, const Ref<NSString> &scriptPath)
{
    if (scriptPath)
        if (Ref<NSZentaScript> script = NSZentaScript::initWithContentsOfURL(NSURL::fileURLWithPath(scriptPath), nullptr)) {
            Ref<NSDictionary> error;
            script->executeHandlerWithName("mail_images"_ns, arguments, &error);
            return error;
        }
    return composeWithDesktopMailer(arguments.get());
}

void ArchiveController::_showMailDuring(const Ref<NSString> &scriptPath, const Ref<NSArray> &arguments)
{
    _showMailDuring(arguments, scriptPath);
}

bool ArchiveController::_showMailHandler(const Ref<NSDictionary> &error)
{
    if (!error)
        return false;
    id number = error->objectForKey(NSSTR(NSZentaScriptErrorNumber));
    if (auto *n = kr_cast<NSNumber>(number.get()); n && n->intValue() == kUserCancelled)
        return false;
    NSLog("showMail: errorNumber = %@, errorMessage = %@"_ns, number,
          error->objectForKey(NSSTR(NSZentaScriptErrorMessage)));
    return true;
}

Ref<NSString> ArchiveController::addressForEmail()
{
    return document() ? ArchiveWindowServices::shared().addressForEmail(document()) : nullptr;
}

// ---- The file manager

Ref<NSString> ArchiveController::_pathForRevealInFiledesk(KRPhotoInfo *photo)
{
    if (!photo)
        return nullptr;
    if (photo->isMovie() || (photo->hasRevertableOriginal() && photo->editState() != 2))
        return photo->originalPath(false, kKRPathResolve);
    return photo->imagePath(kKRPathResolve);
}

Ref<NSString> ArchiveController::_pathForRevealOriginalInFiledesk(KRPhotoInfo *photo)
{
    if (!photo || photo->isMovie() || (photo->hasRevertableOriginal() && photo->editState() != 2))
        return nullptr;
    if (Ref<NSString> original = photo->originalPath(false, kKRPathResolve); original && original->length() > 0)
        return original;
    if (photo->hasOriginalImage())
        return photo->originalImagePath(kKRPathResolve, false);
    return nullptr;
}

Ref<NSString> ArchiveController::firstChosenPath(Ref<NSString> (*rule)(KRPhotoInfo *))
{
    KRSelectionList *chosen = selection();
    OwnedPhotoList photos(chosen ? chosen->newFilteredPhotoList(0, true, true, true, false) : nullptr);
    if (chosen)
        KRSelectionListDelete(chosen);
    return photos && photos->count() > 0 ? rule(photos->photoAtIndex(0)) : nullptr;
}

Ref<NSString> ArchiveController::_pathForRevealInFiledesk()
{
    return firstChosenPath(&ArchiveController::_pathForRevealInFiledesk);
}

Ref<NSString> ArchiveController::_pathForRevealOriginalInFiledesk()
{
    return firstChosenPath(&ArchiveController::_pathForRevealOriginalInFiledesk);
}

void ArchiveController::revealWithRule(Ref<NSString> (*rule)(KRPhotoInfo *))
{
    KRSelectionList *chosen = selection();
    OwnedPhotoList photos(chosen ? chosen->newFilteredPhotoList(0, true, true, true, false) : nullptr);
    if (chosen)
        KRSelectionListDelete(chosen);
    auto byFolder = makeRef<NSMutableDictionary>();
    for (int32_t i = 0; photos && i < photos->count(); ++i) {
        Ref<NSString> path = rule(photos->photoAtIndex(i));
        if (!path || path->length() == 0)
            continue;
        Ref<NSString> folder = path->stringByDeletingLastPathComponent();
        Ref<NSString> name = path->lastPathComponent();
        auto names = kr_cast<NSMutableArray>(byFolder->objectForKey(folder).get());
        if (!names) {
            auto fresh = makeRef<NSMutableArray>();
            byFolder->setObject(fresh, folder);
            names = fresh.get();
        }
        names->addObject(name);
    }
    if (byFolder->count() > 0)
        _selectInFiledesk(byFolder);
}

void ArchiveController::revealInFiledesk(const id &) { revealWithRule(&ArchiveController::_pathForRevealInFiledesk); }

void ArchiveController::revealOriginalInFiledesk(const id &)
{
    revealWithRule(&ArchiveController::_pathForRevealOriginalInFiledesk);
}

id ArchiveController::_selectInFiledesk(const Ref<NSDictionary> &filesByFolder)
{
    if (!filesByFolder || filesByFolder->count() == 0)
        return nullptr;
    GError *error = nullptr;
    // A connection of its own, so that the bus of the moment is the one asked.
    gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GDBusConnection *bus =
        address ? g_dbus_connection_new_for_address_sync(
                      address,
                      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                      nullptr, nullptr, &error)
                : nullptr;
    g_free(address);
    if (!bus) {
        NSLog("_selectInFiledesk error: %@"_ns,
              NSString::stringWithUTF8String(error ? error->message : "no session bus"));
        g_clear_error(&error);
        return nullptr;
    }
    int accepted = 0;
    const Ref<NSArray> folders = filesByFolder->allKeys();
    for (const id &key : *folders) {
        auto *folder = kr_cast<NSString>(key.get());
        auto *names = kr_cast<NSArray>(filesByFolder->objectForKey(key).get());
        if (!folder || !names || names->count() == 0)
            continue;
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        size_t count = 0;
        for (const id &item : *names) {
            auto *name = kr_cast<NSString>(item.get());
            const std::string plain = utf8(name);
            if (plain.empty() || plain.find('/') != std::string::npos || plain == "." || plain == "..")
                continue;
            GFile *file = g_file_new_build_filename(utf8(folder).c_str(), plain.c_str(), nullptr);
            gchar *uri = g_file_get_uri(file);
            g_variant_builder_add(&uris, "s", uri);
            g_free(uri);
            g_object_unref(file);
            ++count;
        }
        if (count == 0) {
            g_variant_builder_clear(&uris);
            continue;
        }
        GVariant *reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs,
            nullptr, &error);
        if (reply) {
            g_variant_unref(reply);
            ++accepted;
        } else {
            NSLog("_selectInFiledesk error: %@"_ns,
                  NSString::stringWithUTF8String(error ? error->message : "no answer"));
            g_clear_error(&error);
        }
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return accepted > 0 ? id(NSNumber::numberWithInt(accepted)) : nullptr;
}
