#include "Publish/Albums/KRHAnnounceEmail.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "DB/ImageDB.h"
#include "Publish/Albums/PublishHost.h"
#include "Publish/KRHPluginManager.h"
#include "Publish/KRHServiceRequests.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "Utils/TextEncodings.h"
#include "Utils/URLExtensions.h"
#include "images/QTUtils.h"
#include "model/KRPhotoInfo.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

extern char **environ;

KR_DEFINE_CLASS(KRHAnnounceEmail, NSObject)

namespace {

constexpr NSStringConstant kCumulo{"KRHPublishServiceCumulo"};

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }
bool present(const Ref<NSString> &s) { return s && s->length() > 0; }

bool isTrue(const Ref<NSDictionary> &settings, const char *key) {
    auto value = settings ? kr_cast<NSNumber>(settings->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    return value && value->boolValue();
}

// What the album's web album and its gallery settings say.
struct AlbumFacts {
    Ref<NSString> name, address, user, password, mobileEmail;
    Ref<NSDictionary> gallery;
};

AlbumFacts factsOf(PublishedAlbum &album) {
    AlbumFacts facts;
    ImageDB *db = album.imageDB();
    if (db) db->beginTransaction();
    if (const std::shared_ptr<AlbumWebAlbum> &web = album.publishedAlbum()) {
        facts.address = kr_cast<NSString>(web->property("TBPhotoAlbumSubscribeURL"_ns));
        facts.name = kr_cast<NSString>(web->property("TBPhotoAlbumName"_ns));
    }
    if (!facts.name) facts.name = album.name();
    Ref<NSDictionary> settings = album.publishedSettings();
    facts.gallery = settings ? kr_cast<NSDictionary>(settings->objectForKey(kCumulo)) : nullptr;
    facts.user = facts.gallery ? kr_cast<NSString>(facts.gallery->objectForKey("CumuloSettingProtectionUsernameKey"_ns))
                               : nullptr;
    if (facts.gallery) facts.mobileEmail = kr_cast<NSString>(facts.gallery->objectForKey("CumuloSettingMobileEmailKey"_ns));
    if (db) db->endTransaction();
    facts.password = album.protectionPassword();
    return facts;
}

}  // namespace

namespace {

constexpr NSStringConstant kAttachmentType{"application/x-zenta-msg-attachment"};
constexpr double kMimeQuerySeconds = 5;
constexpr NSUInteger kLongestPicture = 32u * 1024 * 1024;

std::mutex gSeamMutex;
std::string &mimeQueryCommand() {
    static auto *command = new std::string("xdg-mime");
    return *command;
}
KRHAnnounceEmail::SourceReader &sourceReader() {
    static auto *reader = new KRHAnnounceEmail::SourceReader;
    return *reader;
}

// A template picture: only web addresses are fetched, bounded.
Ref<NSData> fetchPicture(const Ref<NSURL> &url) {
    Ref<NSString> scheme = url ? url->scheme() : nullptr;
    if (!scheme || !(scheme->caseInsensitiveCompare("http"_ns) == NSOrderedSame ||
                     scheme->caseInsensitiveCompare("https"_ns) == NSOrderedSame))
        return nullptr;
    KRHServiceRequests requests;
    CFHTTPMessageRef response;
    Ref<NSData> body;
    if (requests.perform(CFHTTPMessageCreateRequest(nullptr, "GET"_ns, url, "HTTP/1.1"_ns), &response, &body) != 0)
        return nullptr;
    const long status = CFHTTPMessageGetResponseStatusCode(response);
    return status >= 200 && status < 300 && body->length() <= kLongestPicture ? body : nullptr;
}

Ref<NSData> readPicture(const Ref<NSURL> &url) {
    KRHAnnounceEmail::SourceReader reader;
    {
        std::lock_guard<std::mutex> lock(gSeamMutex);
        reader = sourceReader();
    }
    return reader ? reader(url) : fetchPicture(url);
}

// Runs the program (no shell) and collects its standard output; false when
// it cannot run, fails or outlasts the deadline (it is then killed).
bool runForOutput(const std::vector<std::string> &arguments, std::string &out, double seconds) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<char *> argv;
    for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) continue;
        char buffer[512];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        if (out.size() < 4096) out.append(buffer, size_t(n));
    }
    close(pipeFds[0]);
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The folders desktop files are looked up in: the user's data folder, then the system's.
std::vector<std::string> applicationFolders() {
    std::vector<std::string> folders;
    const char *home = std::getenv("XDG_DATA_HOME");
    const char *user = std::getenv("HOME");
    if (home && *home == '/') folders.push_back(std::string(home) + "/applications");
    else if (user && *user == '/') folders.push_back(std::string(user) + "/.local/share/applications");
    const char *dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    for (size_t start = 0; start <= list.size();) {
        const size_t colon = std::min(list.find(':', start), list.size());
        const std::string folder = list.substr(start, colon - start);
        if (!folder.empty() && folder[0] == '/') folders.push_back(folder + "/applications");
        start = colon + 1;
    }
    return folders;
}

// A desktop file id is one plain file name ending in ".desktop".
bool isDesktopFileName(const std::string &name) {
    const std::string suffix = ".desktop";
    return name.size() > suffix.size() && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

Ref<NSString> stringValueOf(const Ref<NSXMLNode> &node) { return node ? node->stringValue() : nullptr; }

Ref<NSXMLElement> firstElement(const Ref<NSXMLNode> &root, const Ref<NSString> &xpath) {
    Ref<NSArray> found = root->nodesForXPath(xpath, nullptr);
    return found && found->count() ? kr_cast<NSXMLElement>(found->objectAtIndex(0)) : nullptr;
}

void removeFromParent(const Ref<NSXMLNode> &node) {
    if (node && node->parent()) node->detach();
}

// The element's place taken by an attachment object for the content id,
// with the element's other attributes (all but "src") when asked.
void replaceWithAttachment(const Ref<NSXMLElement> &element, const Ref<NSString> &contentID, bool keepAttributes) {
    Ref<NSXMLElement> object = NSXMLNode::elementWithName("object"_ns);
    object->addAttribute(NSXMLNode::attributeWithName("data"_ns, contentID));
    object->addAttribute(NSXMLNode::attributeWithName("type"_ns, kAttachmentType.str()));
    if (keepAttributes)
        for (const Ref<NSXMLNode> &attribute : element->attributeNodes())
            if (!attribute->name()->isEqualToString("src"_ns))
                object->addAttribute(NSXMLNode::attributeWithName(attribute->name(), attribute->stringValue()));
    auto *parent = dynamic_cast<NSXMLElement *>(element->parent());
    if (!parent) return;
    const NSUInteger at = element->index();
    parent->removeChildAtIndex(at);
    parent->insertChild(object, at);
}

Ref<NSMutableString> replaced(const Ref<NSMutableString> &text, const char *placeholder, const Ref<NSString> &value) {
    if (!value) return text;
    return NSMutableString::stringWithString(
        text->stringByReplacingOccurrencesOfString(NSString::stringWithUTF8String(placeholder), value));
}

}  // namespace

void KRHAnnounceEmail::setMimeQueryCommand(const std::string &program) {
    std::lock_guard<std::mutex> lock(gSeamMutex);
    mimeQueryCommand() = program.empty() ? "xdg-mime" : program;
}

void KRHAnnounceEmail::setSourceReader(SourceReader reader) {
    std::lock_guard<std::mutex> lock(gSeamMutex);
    sourceReader() = std::move(reader);
}

void KRHAnnounceEmail::announceEmailForAlbum(PublishedAlbum &album) {
    auto app = kr_cast<NSString>(NSUserDefaults::standardUserDefaults()->objectForKey("MailApp"_ns));
    if (app && app->isEqualToString("Mail"_ns)) {
        AlbumFacts facts = factsOf(album);
        KRHNimboUtilsProtocol *utilities = KRHNimboUtils(KRHPluginManager::classNimboUtils());
        id ignored;
        auto text = utilities ? kr_cast<NSString>(utilities->nimboAnnounceDictionary(&ignored)) : nullptr;
        if (text) {
            auto images = NSMutableDictionary::dictionary();
            Ref<NSXMLDocument> page = _populateHTMLTemplate(text, album, images);
            if (Ref<NSString> html = page ? page->XMLString() : nullptr) {
                makeRef<KRHAnnounceEmail>(&album)->announceSite(facts.address, html, images);
                return;
            }
        }
    }
    makeRef<KRHAnnounceEmail>(&album)->createPlainTextEmail();
}

namespace {

constexpr CGFloat kTileSide = 160;
constexpr NSUInteger kLongestTileStem = 50;

// The key photo's framed tile and the stem of its image file's name.
struct KeyPhotoTile {
    Ref<NSData> png;
    Ref<NSString> stem;
};

KeyPhotoTile keyPhotoTile(PublishedAlbum &album) {
    ImageDB *db = album.imageDB();
    Ref<NSString> uid = album.keyPhotoUID();
    if (!db || !uid) return {};
    db->beginTransaction();
    KRPhotoInfo *photo = db->photoForUID(uid);
    NSRect frame = NSZeroRect;
    float rotation = 0;
    Ref<NSString> path;
    if (photo) {
        const NSRect square = NSMakeRect(0, 0, kTileSide, kTileSide);
        frame = KRScaleRectToFillRect(KRFitAspectRatioInRect(square, photo->aspectRatio(kKRImageThumbnail, false)),
                                      square);
        frame.origin = NSMakePoint(std::floor((kTileSide - frame.size.width) * 0.5),
                                   std::floor(kTileSide - frame.size.height));
        frame = KRFloorRect(frame);
        rotation = photo->imageRotation(kKRImageThumbnail);
        path = photo->imagePath(kKRPathResolve);
    }
    db->endTransaction();
    if (!photo) return {};
    KeyPhotoTile tile;
    tile.png = KRHAnnounceEmail::_drawThumbnail(photo, frame, rotation, db->thumbnailManager(), nullptr, false,
                                                NSMakeRect(0, 0, kTileSide, kTileSide), false, false);
    tile.stem = path ? path->lastPathComponent()->stringByDeletingPathExtension() : ""_ns;
    return tile;
}

// "<stem>@<UUID>.png": the stem percent-escaped (also &?'+":/), each "%" a "-", cut to 50 characters.
Ref<NSString> tileAttachmentName(const Ref<NSString> &stem) {
    Ref<NSString> escaped = krh_stringByAddingPercentEscapesUsingEncoding(stem, NSUTF8StringEncoding, "&?'+\":/"_ns);
    if (!escaped) escaped = ""_ns;
    escaped = escaped->stringByReplacingOccurrencesOfString("%"_ns, "-"_ns);
    if (escaped->length() > kLongestTileStem) escaped = escaped->substringToIndex(kLongestTileStem);
    return NSString::stringWithFormat("%@@%@.png"_ns, escaped, uuidString());
}

// The primary image becomes the tile's attachment, keeping its other
// attributes; without a tile (or a type for PNG) it goes.
void placePrimaryImage(const Ref<NSXMLElement> &primary, const KeyPhotoTile &tile,
                       const Ref<NSMutableDictionary> &images) {
    Ref<NSString> mime = QTUtils::mimeTypeForExtension("png"_ns);
    if (!tile.png || !mime) {
        removeFromParent(primary);
        return;
    }
    Ref<NSString> contentID = "cid:"_ns->stringByAppendingString(tileAttachmentName(tile.stem));
    replaceWithAttachment(primary, contentID, true);
    images->setObject(tile.png, contentID);
}

}  // namespace

Ref<NSXMLDocument> KRHAnnounceEmail::_populateHTMLTemplate(const Ref<NSString> &text, PublishedAlbum &album,
                                                         const Ref<NSMutableDictionary> &images) {
    const std::shared_ptr<AlbumWebAlbum> &web = album.publishedAlbum();
    if (!text || !web || web->photoCount() == 0) return nullptr;
    AlbumFacts facts = factsOf(album);
    Ref<NSMutableString> page = NSMutableString::stringWithString(text);
    const KeyPhotoTile tile = keyPhotoTile(album);
    page = replaced(page, "ALBUM_URL", facts.address);
    page = replaced(page, "EMAIL_ADDRESS", facts.mobileEmail);
    page = replaced(page, "TITLE", facts.name);
    if (present(facts.user)) page = replaced(page, "USERNAME", facts.user);
    page = replaced(page, "PASSWORD", facts.password);
    Ref<NSXMLDocument> document =
        NSXMLDocument::documentWithData(page->dataUsingEncoding(NSUTF8StringEncoding), NSXMLDocumentTidyHTML, nullptr);
    if (!document) return nullptr;
    Ref<NSXMLElement> body = firstElement(document, "//body"_ns);
    if (!body) return document;
    // The key photo's tile takes the primary image's place (one without source stays).
    Ref<NSXMLElement> primary = firstElement(document, "//*[@id='primaryImage']"_ns);
    if (primary && primary->attributeForName("src"_ns)) placePrimaryImage(primary, tile, images);
    if (!present(facts.user))
        if (Ref<NSXMLElement> login = firstElement(document, "//*[@id='login']"_ns))
            removeFromParent(Ref<NSXMLNode>(login->parent()));
    if (!isTrue(facts.gallery, "CumuloSettingAllowMobileKey"))
        if (Ref<NSXMLElement> info = firstElement(document, "//*[@id='info']"_ns))
            removeFromParent(Ref<NSXMLNode>(info->parent()));
    firstElement(document, "//*[@id='message']"_ns);
    // Each picture once, in the order of the page (one without source stays as it is).
    if (Ref<NSArray> pictures = body->nodesForXPath(".//img"_ns, nullptr))
        for (const id &picture : *pictures) _fixupImageElement(kr_cast<NSXMLElement>(picture), images);
    return document;
}

void KRHAnnounceEmail::_fixupImageElement(const Ref<NSXMLElement> &element, const Ref<NSMutableDictionary> &images) {
    Ref<NSString> source = element ? stringValueOf(element->attributeForName("src"_ns)) : nullptr;
    if (!source) return;
    Ref<NSURL> url = NSURL::URLWithString(source);
    if (!url) url = NSURL::URLWithString(krh_stringByAddingPercentEscapesUsingEncoding(source, NSUTF8StringEncoding, nullptr));
    Ref<NSString> path = url ? url->path() : nullptr;
    Ref<NSString> extension = path ? path->pathExtension() : nullptr;
    Ref<NSString> mime = extension && extension->length() ? QTUtils::mimeTypeForExtension(extension) : nullptr;
    Ref<NSData> bytes = url && mime ? readPicture(url) : nullptr;
    if (!bytes || !mime) {
        removeFromParent(element);
        return;
    }
    Ref<NSString> stem = path->lastPathComponent()->stringByDeletingPathExtension();
    Ref<NSString> name = NSString::stringWithFormat("%@@%@.%@"_ns, stem, uuidString(), extension);
    Ref<NSString> contentID = "cid:"_ns->stringByAppendingString(name);
    replaceWithAttachment(element, contentID, false);
    images->setObject(bytes, contentID);
}

void KRHAnnounceEmail::announceSite(const Ref<NSString> &address, const Ref<NSString> &html,
                                    const Ref<NSDictionary> &images) {
    Ref<KRHAnnounceEmail> keep(this);
    mDefaultVisitURLString = address;
    mImageDictionary = images;
    _removeTemporaryFiles();
    Ref<NSString> folder = FilePath::temporaryDirectory();
    std::string path = (folder ? folder->UTF8String() : std::string("/tmp")) + "/KestroTemp.XXXXXX.html";
    const int fd = mkostemps(path.data(), 5, O_CLOEXEC);
    const std::string text = html ? html->UTF8String() : std::string();
    bool written = fd >= 0;
    for (size_t done = 0; written && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) written = false;
        else done += size_t(n);
    }
    if (fd >= 0) close(fd);
    if (fd >= 0) mTempHTMLFileName = NSString::stringWithUTF8String(path);
    if (!written) {
        _removeTemporaryFiles();
        showFailure("An error occurred while creating the email message.");
        return;
    }
    // No page is rendered here: it is complete as soon as it is written.
    _sendEmail();
}

int KRHAnnounceEmail::findMailHandler(std::string *path) {
    std::string program;
    {
        std::lock_guard<std::mutex> lock(gSeamMutex);
        program = mimeQueryCommand();
    }
    std::string out;
    if (!runForOutput({program, "query", "default", "x-scheme-handler/mailto"}, out, kMimeQuerySeconds)) return 1;
    const std::string name = trimmed(out);
    if (!isDesktopFileName(name)) return 2;
    for (const std::string &folder : applicationFolders()) {
        struct stat st {};
        const std::string candidate = folder + "/" + name;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (path) *path = candidate;
            return 0;
        }
    }
    return 2;
}

void KRHAnnounceEmail::_sendEmail() {
    Ref<KRHAnnounceEmail> keep(this);
    switch (findMailHandler(nullptr)) {
    case 1:
        showFailure("Siteva encountered an error while attempting to locate your default email program.");
        break;
    case 2:
        showFailure("You can use the Mail application included with Mac\u00A0OS\u00A0X to announce publications "
                    "with Siteva. Install Mail using the Mac OS X installation CDs.");
        break;
    default:
        // No desktop mail handler takes a rendered page: the plain mail goes to it.
        createPlainTextEmail();
    }
    _removeTemporaryFiles();
}

// The alert sheet "Couldn't create announcement email." with the message, on the album's library window.
void KRHAnnounceEmail::showFailure(const char *message) {
    auto text = [](const char *key) {
        Ref<NSString> k = NSString::stringWithUTF8String(key);
        Ref<NSString> found = NSBundle::mainBundle()->localizedStringForKey(k, ""_ns, nullptr);
        return found && found->length() ? found : k;
    };
    Ref<NSAlert> alert = NSAlert::alertWithMessageText(text("Couldn\u2019t create announcement email."), nullptr,
                                                       nullptr, nullptr, text(message));
    ImageDB *db = mAlbum ? mAlbum->imageDB() : nullptr;
    NSWindow *window = db ? AlbumApp().documentWindow(db->document()) : nullptr;
    if (window) alert->beginSheetModalForWindow(window, [](NSInteger) {});
    else alert->runModal();
}

Ref<NSString> KRHAnnounceEmail::subject() const { return localized("AlbumPublishAnnounceEmailSubject"); }

Ref<NSString> KRHAnnounceEmail::body() const {
    if (!mAlbum) return nullptr;
    AlbumFacts facts = factsOf(*mAlbum);
    Ref<NSString> login = present(facts.user) && present(facts.password)
                              ? NSString::stringWithFormat(localized("AlbumPublishAnnounceEmailLoginInfo"), facts.user,
                                                           facts.password)
                              : ""_ns;
    Ref<NSString> sharing = isTrue(facts.gallery, "CumuloSettingShowDownloadLinkKey") &&
                                    isTrue(facts.gallery, "CumuloSettingAllowContributionsKey")
                                ? localized("AlbumPublishAnnounceEmailSharingInfo")
                                : ""_ns;
    return NSString::stringWithFormat(localized("AlbumPublishAnnounceEmailBody"), facts.name ? facts.name : ""_ns,
                                      facts.address ? facts.address : ""_ns, login, sharing);
}

void KRHAnnounceEmail::createPlainTextEmail() {
    Ref<NSString> text = body();
    if (!text) return;
    PublishApp().composeEmailWithSubject(subject(), text);
}

void KRHAnnounceEmail::_removeTemporaryFiles() {
    if (!mTempHTMLFileName) return;
    std::string path = mTempHTMLFileName->UTF8String();
    Ref<NSString> temporary = FilePath::temporaryDirectory();
    if (!temporary) return;
    std::string folder = temporary->UTF8String();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const size_t slash = path.rfind('/');
    // Only a plain file directly in the temporary folder, removed through the folder's descriptor.
    if (slash == std::string::npos || path.compare(0, slash + 1, folder) != 0) return;
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return;
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    unlinkat(dir, name.c_str(), 0);
    close(dir);
    mTempHTMLFileName = nullptr;
}
