// The web publishing commands over a library, through the program's own
// publishing (its plug-ins, web albums and sheets), on the virtual screen
// (or with --display on the real one):
//
//   krtool publish LIBRARY ALBUM      the album published to the web gallery
//       of the preferences "PublishGalleryAddress" and "PublishGalleryAccount"
//       (the password is the keychain's), as the library window's publish
//       command makes it; the first sync runs to its end and the album's
//       address is printed
//   krtool sync LIBRARY [ALBUM]       the published albums (or the one named)
//       synced both ways, each to its end
//   Both, when the keychain has no password for the account, ask for it as
//   subscribe does (on the real display in a sheet), try it on the gallery
//   and keep it in the keychain once the gallery took it; with nothing to
//   ask (no terminal, no KR_PUBLISH_PASSWORD) they end before any request.
//   krtool unpublish LIBRARY ALBUM    the published album taken off the web,
//       as the answer "Unpublish" (the default button) of its sheet does
//   krtool subscribe LIBRARY URL      the subscribe sheet filled with the
//       address and confirmed (on the real display by the person at it: the
//       Subscribe button's place is printed); the new subscription fills. A
//       protected address's password prompt gets the address's user name; on
//       the virtual screen its password is KR_PUBLISH_PASSWORD's, else a line
//       read without echo when standard input is a terminal (never an
//       argument, never printed); on the real display it is typed into the
//       prompt
//
// On the virtual screen the alerts are answered with their default button
// and their texts go to standard error. Exit status: 0 when the work ended
// without an error, 1 when the library, the album, the display or the service
// failed (the alert's texts said), 2 for wrong arguments.
#include "tools/krtool/ToolLibrary.h"

#include "Album/Album.h"
#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumPublishing.h"
#include "Album/AlbumMgr.h"
#include "DB/ImageDB.h"
#include "Publish/Albums/PublishAlbumSettings.h"
#include "Publish/KRHPluginManager.h"
#include "Publish/KRHPublishServiceProtocol.h"
#include "Publish/KRHPublishSettingsController.h"
#include "Publish/KRHKeychain.h"
#include "Publish/Plugins/KRHGalleryUtilities.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/KRTerminalFrontEnd.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSSecureTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSThread.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// How long an album must stay idle before its sync counts as ended: its
// statuses reach the main thread after its threads let go.
constexpr double kSettleSeconds = 0.5;

std::string text(const Ref<NSString> &string) { return string ? string->UTF8String() : ""; }

// The program, with the alerts of the virtual screen answered by their
// default button and their texts on standard error.
bool startPublishing(bool real)
{
    if (!krtoolStartProgram(real)) return false;
    if (!real)
        KRTerminalFrontEnd::install(
            std::make_unique<KRTerminalFrontEnd>(-1, STDERR_FILENO, STDERR_FILENO, false, true));
    return true;
}

bool isIdle(const PublishedAlbum &album)
{
    const std::shared_ptr<AlbumWebAlbum> &web = album.publishedAlbum();
    const Ref<NSThread> check = album.checkNimboThread();
    return !album.publishIsUpdating() && album.queuedOperationCount() == 0 && !album.isQueueHalted() &&
           !(web && web->isUpdating()) && !(check && check->isExecuting());
}

// The album's network work ended (false at the deadline); `settled` (when
// given) answers whether nothing else is waited for.
bool waitForTheEnd(const PublishedAlbum &album, const std::function<bool()> &settled = nullptr)
{
    double idleSince = -1;
    return krtoolRunUntil(
        [&] {
            const double now = KRClock::current().now();
            if (!isIdle(album) || (settled && !settled())) idleSince = -1;
            else if (idleSince < 0) idleSince = now;
            return idleSince >= 0 && now - idleSince > kSettleSeconds;
        },
        NSDefaultRunLoopMode);
}

// The album's error shown as the program shows it (its texts said on stderr
// on the virtual screen); whether there was one.
bool reportError(PublishedAlbum &album, const std::string &what)
{
    ImageDB *db = album.imageDB();
    db->beginTransaction();
    const Ref<NSError> error = album.publishError();
    db->endTransaction();
    if (!error) return false;
    album._showPublishError();
    std::fprintf(stderr, "krtool: %s \"%s\" failed: %s\n", what.c_str(), text(album.name()).c_str(),
                 text(error->localizedDescription()).c_str());
    return true;
}

std::vector<PublishedAlbum *> publishedAlbums(DBDocument &document)
{
    std::vector<PublishedAlbum *> found;
    auto *mgr = dynamic_cast<AlbumMgr *>(document.albumMgr());
    document.db()->beginTransaction();
    for (Album *album : mgr ? mgr->allAlbumsInGroup(kPublishedGroup) : std::vector<Album *>{})
        if (auto *published = dynamic_cast<PublishedAlbum *>(album); published && published->publishType() == 0)
            found.push_back(published);
    document.db()->endTransaction();
    return found;
}

PublishedAlbum *publishedAlbumNamed(DBDocument &document, const std::string &library, const std::string &name)
{
    Album *album = krtoolAlbumNamed(document, library, name);
    auto *published = dynamic_cast<PublishedAlbum *>(album);
    if (album && (!published || published->publishType() != 0))
        std::fprintf(stderr, "krtool: the album \"%s\" is not a published album\n", name.c_str());
    return published && published->publishType() == 0 ? published : nullptr;
}

Ref<NSString> publishedAddress(PublishedAlbum &album)
{
    album.imageDB()->beginTransaction();
    Ref<NSString> url = album.publishedURL();
    album.imageDB()->endTransaction();
    return url;
}

// The web gallery's plug-in, once the program's services run.
KRHPublishServiceProtocol *galleryPlugin()
{
    Ref<KRHPluginManager> manager = KRHPluginManager::sharedPluginManager();
    return manager ? KRHPublishService(manager->pluginForServiceKey(KRHPublishServiceCumulo.str())) : nullptr;
}

// As the library window's publish command: the album's photos under its
// title, through the gallery plug-in's settings, then the first sync.
int publishAlbum(DBDocument &document, Album &album)
{
    const std::vector<PublishedAlbum *> before = publishedAlbums(document);
    Ref<NSString> title = kr_cast<NSString>(album.attribute("AlbumPublishTitleOverride"_ns));
    if (!title) title = album.name();
    if (!album.publishSelection(nullptr, KRHPublishServiceCumulo.str(), title, nullptr, false)) {
        std::fprintf(stderr, "krtool: %s\n", text(StringUtil::localizedString("AlbumPublishNoService"_ns)).c_str());
        return 1;
    }
    // The plug-in's settings sheet answered with its default button, OK.
    KRHPublishServiceProtocol *plugin = galleryPlugin();
    if (KRHPublishSettingsController *settings = plugin ? KRHPublishSettings(plugin->settingsController()) : nullptr)
        settings->endSettings(1);
    PublishedAlbum *published = nullptr;
    for (PublishedAlbum *candidate : publishedAlbums(document))
        if (std::find(before.begin(), before.end(), candidate) == before.end()) published = candidate;
    if (!published) {
        std::fprintf(stderr, "krtool: the album \"%s\" was not published\n", text(album.name()).c_str());
        return 1;
    }
    const bool ended = waitForTheEnd(*published);
    if (reportError(*published, "publishing")) return 1;
    if (!ended) {
        std::fprintf(stderr, "krtool: the first sync of \"%s\" did not end\n", text(published->name()).c_str());
        return 1;
    }
    std::printf("publish: \"%s\" published at %s\n", text(published->name()).c_str(),
                text(publishedAddress(*published)).c_str());
    return 0;
}

struct Counts {
    size_t waiting = 0, photos = 0;
};

Counts countsOf(PublishedAlbum &album)
{
    album.imageDB()->beginTransaction();
    Ref<NSSet> pending = album.pendingPublish();
    Counts counts{pending ? size_t(pending->count()) : 0, album.photoKeys().size()};
    album.imageDB()->endTransaction();
    return counts;
}

// One album synced both ways: what waited to be sent, what arrived.
bool syncAlbum(PublishedAlbum &album)
{
    if (!album.publishedAlbum()) {
        std::fprintf(stderr, "krtool: the album \"%s\" has no web album to sync with\n", text(album.name()).c_str());
        return false;
    }
    const Counts before = countsOf(album);
    album.updateNow();
    const bool ended = waitForTheEnd(album);
    if (reportError(album, "syncing")) return false;
    if (!ended) {
        std::fprintf(stderr, "krtool: the sync of \"%s\" did not end\n", text(album.name()).c_str());
        return false;
    }
    const Counts after = countsOf(album);
    const size_t sent = before.waiting > after.waiting ? before.waiting - after.waiting : 0;
    const size_t received = after.photos > before.photos ? after.photos - before.photos : 0;
    std::printf("sync: \"%s\" sent %zu new photos, received %zu\n", text(album.name()).c_str(), sent, received);
    return true;
}

// The album's sheet answered with its default button, "Unpublish".
int unpublishAlbum(PublishedAlbum &album)
{
    album._republishSheetDidEnd(NSAlertDefaultReturn);
    const bool ended = waitForTheEnd(album);
    if (reportError(album, "unpublishing")) return 1;
    if (!ended || album.unpublishRequested()) {
        std::fprintf(stderr, "krtool: the unpublishing of \"%s\" did not end\n", text(album.name()).c_str());
        return 1;
    }
    std::printf("unpublish: \"%s\" is no longer on the web\n", text(album.name()).c_str());
    return 0;
}

// Where the subscribe sheet's end is heard.
class SheetEnding : public NSObject, public KRModalDelegate {
public:
    void modalDidEnd(SEL, NSObject *sheet, NSInteger returnCode, void *) override
    {
        if (auto *window = dynamic_cast<NSWindow *>(sheet)) window->orderOut(nullptr);
        code = returnCode;
    }
    NSInteger code = -1;
};

// The window the sheets and the password prompt come up on: the library has
// none of its own.
Ref<NSWindow> makeSheetWindow(const Ref<NSString> &title)
{
    auto window = makeRef<NSWindow>(NSMakeRect(40, 40, 640, 420), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->setTitle(title);
    window->makeKeyAndOrderFront(nullptr);
    return window;
}

// The subscribe sheet filled with the address and confirmed; the address it
// ended with (nil when it was cancelled).
Ref<NSString> askSubscribeSheet(NSWindow *window, const std::string &url, bool real)
{
    auto ending = makeRef<SheetEnding>();
    auto sheet = makeRef<PublishAlbumSettings>();
    sheet->beginSubscribeSettingsInWindow(window, ending.get(), SEL("subscribePanelCompleted:"), nullptr);
    sheet->mSubscribeURL->setStringValue(NSString::stringWithUTF8String(url));
    sheet->mSubscribeOKButton->setEnabled(!url.empty());  // as typing the address enables it
    if (real) {
        // The person at the display confirms it.
        krtoolRunUntil([&] { return sheet->mSubscribePanel && sheet->mSubscribePanel->isVisible(); }, NSDefaultRunLoopMode);
        std::printf("subscribe: the Subscribe button is at %s\n", krtoolScreenPoint(sheet->mSubscribeOKButton).c_str());
        std::fflush(stdout);
    } else {
        KRVirtualScreen::current()->clickView(sheet->mSubscribeOKButton);
    }
    krtoolRunUntil([&] { return ending->code >= 0; }, NSDefaultRunLoopMode);
    return ending->code == 1 ? sheet->subscribeURL() : nullptr;
}

// The views of the window of a kind, in the order of the view tree.
template <class View>
void collect(NSView *view, std::vector<View *> &found)
{
    if (!view) return;
    if (auto *wanted = dynamic_cast<View *>(view)) found.push_back(wanted);
    if (Ref<NSArray> children = view->subviews())
        for (const id &child : *children) collect(kr_cast<NSView>(child).get(), found);
}

// The password: KR_PUBLISH_PASSWORD for scripts, else a line read from the
// terminal without echo (empty when there is neither).
std::string readPassword()
{
    if (const char *given = std::getenv("KR_PUBLISH_PASSWORD")) return given;
    if (!isatty(STDIN_FILENO)) return "";
    std::fprintf(stderr, "Password: ");
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= tcflag_t(~ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    std::string line;
    std::getline(std::cin, line);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
    return line;
}

// The password prompt on the window, once: its name filled with the
// address's user name; on the virtual screen the password is filled in and
// the prompt confirmed, on the real display the password field waits for
// the person at it.
void answerPasswordPrompt(NSWindow *window, const std::string &url, bool real, bool *asked)
{
    NSWindow *prompt = window->attachedSheet();
    std::vector<NSSecureTextField *> secrets;
    if (prompt) collect(prompt->contentView(), secrets);
    if (secrets.empty() || *asked) return;
    *asked = true;
    std::vector<NSTextField *> fields;
    std::vector<NSButton *> buttons;
    collect(prompt->contentView(), fields);
    collect(prompt->contentView(), buttons);
    Ref<NSURL> address = NSURL::URLWithString(NSString::stringWithUTF8String(url));
    Ref<NSString> user = address ? address->user() : nullptr;
    for (NSTextField *field : fields)
        if (field->isEditable() && !dynamic_cast<NSSecureTextField *>(field)) field->setStringValue(user ? user : ""_ns);
    prompt->makeFirstResponder(secrets.front());
    std::printf("subscribe: the address asks for a name and password\n");
    std::fflush(stdout);
    if (real) return;
    secrets.front()->setStringValue(NSString::stringWithUTF8String(readPassword()));
    // The default button ends the sheet: its views go with it.
    const auto confirm = std::find_if(buttons.begin(), buttons.end(), [](NSButton *button) {
        Ref<NSString> key = button->keyEquivalent();
        return key && key->isEqualToString("\r"_ns);
    });
    if (confirm != buttons.end()) KRVirtualScreen::current()->clickView(*confirm);
}

int subscribeAlbum(DBDocument &document, const std::string &url, bool real)
{
    const Ref<NSWindow> window = makeSheetWindow("Subscribe"_ns);
    const Ref<NSString> address = askSubscribeSheet(window.get(), url, real);
    Ref<SubscribedAlbum> subscription =
        address ? AlbumSubscribeToURL(dynamic_cast<AlbumMgr *>(document.albumMgr()), address) : nullptr;
    if (!subscription) {
        std::fprintf(stderr, "krtool: \"%s\" cannot be subscribed to\n", url.c_str());
        return 1;
    }
    // A subscription whose first read failed is given up (its alert said why).
    bool givenUp = false;
    const Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    const id observer = center->addObserverForName("SASubscribeCanceled"_ns, subscription.get(),
                                                   [&](NSNotification *) { givenUp = true; });
    bool asked = false;
    const bool ended = waitForTheEnd(*subscription, [&] {
        answerPasswordPrompt(window.get(), url, real, &asked);
        return window->attachedSheet() == nullptr;
    });
    center->removeObserver(observer.get());
    window->orderOut(nullptr);
    if (reportError(*subscription, "subscribing to")) return 1;
    if (givenUp) {
        std::fprintf(stderr, "krtool: subscribing to \"%s\" failed\n", url.c_str());
        return 1;
    }
    const Counts filled = countsOf(*subscription);
    if (!ended) {
        std::fprintf(stderr, "krtool: the subscription \"%s\" did not fill\n", text(subscription->name()).c_str());
        return 1;
    }
    std::printf("subscribe: \"%s\" holds %zu photos\n", text(subscription->name()).c_str(), filled.photos);
    return 0;
}

// The sheet asking the person at the real display for the gallery account's
// password: a secure field, Cancel and OK (the default button).
class GalleryPasswordSheet : public NSObject {
    KR_DECLARE_CLASS(GalleryPasswordSheet, NSObject)
public:
    void layOut(const std::string &account)
    {
        mPanel = makeRef<NSWindow>(NSMakeRect(0, 0, 440, 130), NSTitledWindowMask, NSBackingStoreBuffered, false);
        mPanel->setReleasedWhenClosed(false);
        NSView *pane = mPanel->contentView();
        auto title = NSTextField::labelWithString(
            NSString::stringWithUTF8String("The password of the web gallery account \"" + account + "\":"));
        title->setFrame(NSMakeRect(16, 92, 408, 18));
        pane->addSubview(title);
        auto field = makeRef<NSSecureTextField>(NSMakeRect(16, 58, 408, 22));
        pane->addSubview(field);
        mField = field.get();
        addButton(pane, NSMakeRect(236, 12, 90, 28), "Cancel"_ns, SEL("cancel:"), "\x1b"_ns);
        addButton(pane, NSMakeRect(334, 12, 90, 28), "OK"_ns, SEL("ok:"), "\r"_ns);
    }
    void ok(const id &) { NSApplication::sharedApplication()->endSheet(mPanel.get(), 1); }
    void cancel(const id &) { NSApplication::sharedApplication()->endSheet(mPanel.get(), 0); }

    Ref<NSWindow> mPanel;
    NSSecureTextField *mField = nullptr;

private:
    void addButton(NSView *pane, NSRect frame, const Ref<NSString> &title, SEL action, const Ref<NSString> &key)
    {
        auto button = makeRef<NSButton>(frame);
        button->setButtonType(NSMomentaryPushInButton);
        button->setTitle(title);
        button->setTarget(this);
        button->setAction(action);
        button->setKeyEquivalent(key);
        pane->addSubview(button);
    }
};

KR_DEFINE_CLASS(GalleryPasswordSheet, NSObject)
KR_METHODS(GalleryPasswordSheet)
{
    cls.addMethod("ok:", &GalleryPasswordSheet::ok);
    cls.addMethod("cancel:", &GalleryPasswordSheet::cancel);
}

// The password typed into the sheet by the person at the display (empty when
// cancelled); the field's place is printed.
std::string askGalleryPassword(const std::string &account)
{
    const Ref<NSWindow> window = makeSheetWindow("Web Gallery"_ns);
    auto sheet = makeRef<GalleryPasswordSheet>();
    sheet->layOut(account);
    NSInteger code = -1;
    NSApplication::sharedApplication()->beginSheet(sheet->mPanel.get(), window.get(), [&](NSInteger c) { code = c; });
    sheet->mPanel->makeFirstResponder(sheet->mField);
    std::printf("krtool: the web gallery asks for the password of the account \"%s\"; its field is at %s\n",
                account.c_str(), krtoolScreenPoint(sheet->mField).c_str());
    std::fflush(stdout);
    krtoolRunUntil([&] { return code >= 0; }, NSDefaultRunLoopMode);
    sheet->mPanel->orderOut(nullptr);
    window->orderOut(nullptr);
    return code == 1 ? text(sheet->mField->stringValue()) : "";
}

// Whether a password can be read here: KR_PUBLISH_PASSWORD, or a terminal.
bool passwordCanBeRead() { return std::getenv("KR_PUBLISH_PASSWORD") || isatty(STDIN_FILENO); }

// The password tried on the gallery as the account's; false (said on
// stderr) when the gallery did not take it.
bool galleryTakes(const Ref<NSString> &account, const Ref<NSString> &password)
{
    KRHPublishServiceProtocol *plugin = galleryPlugin();
    if (!plugin) return true;  // the publishing says there is no gallery
    plugin->setUsernameSetPassword(account, password);
    const bool taken = plugin->validateCredentials();
    const Ref<NSError> error = taken ? nullptr : plugin->error();
    plugin->setUsernameSetPassword(nullptr, nullptr);  // the keychain's from now on
    if (!taken)
        std::fprintf(stderr, "krtool: the web gallery did not take the password of the account \"%s\": %s\n",
                     text(account).c_str(), error ? text(error->localizedDescription()).c_str() : "refused");
    return taken;
}

// The gallery account's password is in the keychain, or is put there now:
// asked for as for a protected address (on the real display in a sheet),
// tried on the gallery, and kept once the gallery took it. False (said on
// stderr) when there is none to ask for, none was given or the gallery did
// not take it; before the try nothing is sent. Without a gallery or an
// account the publishing itself says what is not set up.
bool haveGalleryPassword(bool real)
{
    Ref<KRHGalleryUtilities> gallery = KRHGalleryUtilities::sharedUtilities();
    Ref<NSString> account, password;
    gallery->getNimboLogin(&account, &password);
    const Ref<NSURL> item = gallery->keychainURL(account);
    if (password || !item) return true;
    const std::string name = text(account);
    if (!real && !passwordCanBeRead()) {
        std::fprintf(stderr,
                     "krtool: the web gallery account \"%s\" has no password in the keyring; set "
                     "KR_PUBLISH_PASSWORD, or run krtool from a terminal to type it\n",
                     name.c_str());
        return false;
    }
    const std::string typed = real ? askGalleryPassword(name) : readPassword();
    if (typed.empty()) {
        std::fprintf(stderr, "krtool: no password was given for the web gallery account \"%s\"\n", name.c_str());
        return false;
    }
    const Ref<NSString> secret = NSString::stringWithUTF8String(typed);
    if (!galleryTakes(account, secret)) return false;
    KRHKeychain::sharedKeychain()->saveKeychainInformationsForURL(item, secret);
    gallery->getNimboLogin(nullptr, &password);
    if (password) return true;
    std::fprintf(stderr, "krtool: the keyring did not keep the password of the account \"%s\"\n", name.c_str());
    return false;
}

// The arguments LIBRARY, then `fixed` more, then as many optional ones, then
// an optional --display.
bool publishingArguments(const std::vector<std::string> &arguments, size_t fixed, size_t optional,
                         const char *usage, bool *real, size_t *given)
{
    *real = !arguments.empty() && arguments.back() == "--display";
    *given = arguments.size() - (*real ? 1 : 0);
    if (*given >= 1 + fixed && *given <= 1 + fixed + optional) return true;
    std::fprintf(stderr, "usage: krtool %s\n", usage);
    return false;
}

// Runs the command on the library of the first argument, then closes it;
// one that talks to the web gallery first has its account's password.
int onLibrary(const std::vector<std::string> &arguments, size_t fixed, size_t optional, const char *usage,
              const std::function<int(DBDocument &, size_t, bool)> &command, bool toGallery = false)
{
    bool real = false;
    size_t given = 0;
    if (!publishingArguments(arguments, fixed, optional, usage, &real, &given)) return 2;
    if (!startPublishing(real)) return 1;
    if (toGallery && !haveGalleryPassword(real)) return 1;
    Ref<DBDocument> document = krtoolOpenLibrary(arguments[0]);
    if (!document) return 1;
    const int status = command(*document, given, real);
    document->close();
    return status;
}

}  // namespace

int krtoolPublish(const std::vector<std::string> &arguments)
{
    return onLibrary(arguments, 1, 0, "publish LIBRARY ALBUM [--display]", [&](DBDocument &document, size_t, bool) {
        Album *album = krtoolAlbumNamed(document, arguments[0], arguments[1]);
        return album ? publishAlbum(document, *album) : 1;
    }, true);
}

int krtoolSync(const std::vector<std::string> &arguments)
{
    return onLibrary(arguments, 0, 1, "sync LIBRARY [ALBUM] [--display]", [&](DBDocument &document, size_t given, bool) {
        std::vector<PublishedAlbum *> albums;
        if (given == 2) {
            PublishedAlbum *named = publishedAlbumNamed(document, arguments[0], arguments[1]);
            if (!named) return 1;
            albums.push_back(named);
        } else {
            albums = publishedAlbums(document);
        }
        int status = 0;
        for (PublishedAlbum *album : albums)
            if (!syncAlbum(*album)) status = 1;
        if (albums.empty()) std::printf("sync: the library has no published albums\n");
        return status;
    }, true);
}

int krtoolUnpublish(const std::vector<std::string> &arguments)
{
    return onLibrary(arguments, 1, 0, "unpublish LIBRARY ALBUM [--display]", [&](DBDocument &document, size_t, bool) {
        PublishedAlbum *album = publishedAlbumNamed(document, arguments[0], arguments[1]);
        return album ? unpublishAlbum(*album) : 1;
    });
}

int krtoolSubscribe(const std::vector<std::string> &arguments)
{
    return onLibrary(arguments, 1, 0, "subscribe LIBRARY URL [--display]",
                     [&](DBDocument &document, size_t, bool real) { return subscribeAlbum(document, arguments[1], real); });
}
