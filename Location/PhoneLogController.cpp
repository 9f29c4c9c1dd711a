#include "Location/PhoneLogController.h"

#include "Location/LocationController.h"
#include "Utils/PreferenceKeys.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cctype>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

KR_DEFINE_CLASS(PhoneLogStream, NSObject)
KR_METHODS(PhoneLogStream) {}
KR_DEFINE_CLASS(PhoneLogService, NSObject)
KR_METHODS(PhoneLogService) {}
KR_DEFINE_CLASS(PhoneLogController, NSObject)
KR_METHODS(PhoneLogController) {
    cls.addMethod("handlePhoneSelection:", &PhoneLogController::handlePhoneSelection);
    cls.addMethod("cancelPhoneSelection:", &PhoneLogController::cancelPhoneSelection);
}

namespace {

const NSStringConstant kServiceType{"_phoneLocLog._tcp."};
constexpr NSTimeInterval kRequestTimeout = 60;
constexpr NSUInteger kReadChunk = 4096;

// A piece of a URL path: everything but the unreserved characters percent-escaped (UTF-8).
std::string escapedComponent(const std::string &text) {
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A device-list line as URL path: its own separators kept, each piece escaped.
std::string escapedPath(const std::string &line) {
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t slash = line.find('/', start);
        out += escapedComponent(line.substr(start, slash - start));
        if (slash == std::string::npos) return out;
        out += '/';
        start = slash + 1;
    }
}

std::string utf8(const Ref<NSString> &s) { return s ? s->UTF8String() : ""; }

std::string todayMMDDYY() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%m%d%y", &local);
    return text;
}

}  // namespace

// A sheet still up goes with its controller: its buttons would act on nothing.
PhoneLogController::~PhoneLogController() {
    mEnding = true;
    if (mPanel && mPanel->isSheet()) NSApp->endSheet(mPanel.get(), 0);
    if (mPanel) mPanel->orderOut(nullptr);
    dropStream();
}

Ref<PhoneLogController> PhoneLogController::sharedController() {
    static Ref<PhoneLogController> shared = makeRef<PhoneLogController>();
    return shared;
}

Ref<NSString> PhoneLogController::defaultAccount() { return "fonixa"_ns; }

void PhoneLogController::showSheetInWindow(const id &window, LocationController *controller,
                                           KRSelectionList *selection) {
    useZerolink = PreferenceKeys::optionKeyDown();
    auto named = kr_cast<NSString>(NSUserDefaults::standardUserDefaults()->objectForKey("LocationLogAccount"_ns));
    account = named ? named : defaultAccount();
    mParentController = controller;
    mSelection = std::make_unique<KRSelectionList>(selection, 0, -1);
    if (useZerolink) {
        mDescription = "Activate the location application on your Fonixa or Tapora. Once selected, any available "
                       "location information will be transferred to your Kestro library and associated with the "
                       "photos in the selected event(s)."_ns;
        if (mProvider) mProvider->searchForServicesOfType(kServiceType, this);
    } else {
        mDescription = "Select an Fonixa or Tapora from your list of named devices. Once selected, the appropriate "
                       "information will be transferred to your Kestro library and associated with the photos in "
                       "the selected event(s)."_ns;
        _getOnlineDevices();
    }
    _populatePhonePopup();
    Ref<NSWindow> docWindow = kr_cast<NSWindow>(window);
    if (!docWindow) return;
    if (!mPanel) KRBuildPhoneLocationBrowserLayout(this);
    mDescriptionField->setStringValue(mDescription);
    _populatePhonePopup();
    KRWeak<PhoneLogController> weak(this);
    NSApp->beginSheet(mPanel.get(), docWindow.get(), [weak](NSInteger code) {
        if (PhoneLogController *self = weak.get()) self->_phoneSelectionCompleted(code);
    });
}

// With the sheet up, its end runs the completion; without it, at once.
void PhoneLogController::endSheet(NSInteger returnCode) {
    if (mAvailablePhonesPopup && mPanel && mPanel->isSheet())
        mSelectedIndex = mAvailablePhonesPopup->indexOfSelectedItem();
    if (mPanel && mPanel->isSheet())
        NSApp->endSheet(mPanel.get(), returnCode);
    else
        _phoneSelectionCompleted(returnCode);
}

void PhoneLogController::handlePhoneSelection(const id &) {
    if (mProvider) mProvider->stop();
    endSheet(1);
}

void PhoneLogController::cancelPhoneSelection(const id &) {
    if (mProvider) mProvider->stop();
    endSheet(0);
}

// ---- Sources

void PhoneLogController::netServiceBrowser_didFindService(const Ref<PhoneLogService> &service, bool) {
    if (!service || mSources->containsObject(service)) return;
    mSources->addObject(service);
    service->resolveWithTimeout(5);
    _populatePhonePopup();
}

void PhoneLogController::netServiceBrowser_didRemoveService(const Ref<PhoneLogService> &service, bool) {
    if (!service) return;
    mSources->removeObject(service);
    _populatePhonePopup();
}

void PhoneLogController::_populatePhonePopup() {
    mPopupTitles->removeAllObjects();
    mPopupSources->removeAllObjects();
    for (NSUInteger i = 0; i < mSources->count(); ++i) {
        id source = mSources->objectAtIndex(i);
        Ref<NSString> title;
        if (auto service = kr_cast<PhoneLogService>(source))
            title = service->name();
        else if (auto line = kr_cast<NSString>(source))
            title = line->lastPathComponent();
        if (!title || title->length() == 0) continue;
        mPopupTitles->addObject(title);
        mPopupSources->addObject(source);  // the items address this list, not mSources
    }
    mSelectedIndex = mPopupTitles->count() > 0 ? 0 : -1;
    if (!mAvailablePhonesPopup) return;
    mAvailablePhonesPopup->removeAllItems();
    for (NSUInteger i = 0; i < mPopupTitles->count(); ++i)
        mAvailablePhonesPopup->addItemWithTitle(kr_cast<NSString>(mPopupTitles->objectAtIndex(i)));
    if (mSelectedIndex >= 0) mAvailablePhonesPopup->selectItemAtIndex(mSelectedIndex);
}

Ref<NSURL> PhoneLogController::webURL(const std::string &path) const {
    if (!mWebHost || mWebHost->length() == 0) return nullptr;
    return NSURL::URLWithString(utf8(mWebHost) + path);
}

void PhoneLogController::_getOnlineDevices() {
    isLogFileRequest = false;
    startRequest(NSString::stringWithUTF8String("/fone/files/" + escapedComponent(utf8(account)) + "/devices.txt"));
}

void PhoneLogController::_getRemoteDataWithName(const Ref<NSString> &path) {
    isLogFileRequest = true;
    startRequest(path);
}

void PhoneLogController::startRequest(const Ref<NSString> &path) {
    Ref<NSURL> url = webURL(utf8(path));
    if (!url || !mProvider) return;
    receivedData = NSMutableData::data();
    mTooLong = false;
    mWebRequestOpen = true;
    mProvider->startConnection(url, kRequestTimeout, this);
}

// ---- Ending the sheet

void PhoneLogController::_phoneSelectionCompleted(NSInteger returnCode) {
    if (mEnding) return;
    if (mPanel) mPanel->orderOut(nullptr);
    isLogFileRequest = false;
    const bool chosen = returnCode == 1 && mSelectedIndex >= 0 && NSUInteger(mSelectedIndex) < mPopupSources->count();
    id source = chosen ? mPopupSources->objectAtIndex(NSUInteger(mSelectedIndex)) : nullptr;
    if (auto service = kr_cast<PhoneLogService>(source)) {
        dropStream();
        mStream = service->inputStream();
        mRemoteData = nullptr;
        if (mStream) mStream->open(this);
    } else if (auto line = kr_cast<NSString>(source)) {
        _getRemoteDataWithName(NSString::stringWithUTF8String("/fone/files/" + escapedComponent(utf8(account)) + "/" +
                                                              escapedPath(utf8(line)) + "/" + todayMMDDYY() + ".log"));
    } else {
        mSelection = nullptr;  // nothing will be fetched for these events
    }
    mSources->removeAllObjects();
    _populatePhonePopup();
}

// ---- Receiving

void PhoneLogController::connection_didReceiveResponse(int status) {
    (void)status;
    if (receivedData) receivedData->setLength(0);
    mTooLong = false;
}

void PhoneLogController::connection_didReceiveData(const Ref<NSData> &data) {
    if (!receivedData || !data || mTooLong) return;
    if (receivedData->length() + data->length() > kMaxLogBytes) {
        mTooLong = true;  // nothing of it is taken
        receivedData->setLength(0);
        return;
    }
    receivedData->appendData(data);
}

void PhoneLogController::connection_didFailWithError(const Ref<NSString> &error, const Ref<NSURL> &url) {
    receivedData = nullptr;
    mWebRequestOpen = false;
    NSLog("Connection failed! Error - %@ %@"_ns, error, KR_SEND(url, absoluteString()));
}

void PhoneLogController::connectionDidFinishLoading() {
    Ref<NSMutableData> data = receivedData;
    receivedData = nullptr;
    mWebRequestOpen = false;
    if (!data) return;
    if (mTooLong) {
        NSLog("Connection failed! Error - %@ %@"_ns, "the answer is longer than 16 MiB"_ns, nullptr);
        return;
    }
    if (isLogFileRequest) return saveLog(data);
    auto text = NSString::stringWithData(data, NSUTF8StringEncoding);
    Ref<NSArray> lines = text ? text->componentsSeparatedByString("\n"_ns) : NSArray::array();
    mSources = NSMutableArray::arrayWithArray(lines);
    _populatePhonePopup();
}

void PhoneLogController::dropStream() {
    if (mStream) mStream->close();
    mStream = nullptr;
}

void PhoneLogController::stream_handleEvent(PhoneLogStream *stream, NSUInteger event) {
    if (!stream || stream != mStream.get()) return;
    if (event == kPhoneLogStreamHasBytesAvailable) {
        if (!mRemoteData) mRemoteData = NSMutableData::dataWithCapacity(409600);
        uint8_t buffer[kReadChunk];
        while (stream->hasBytesAvailable()) {
            const NSInteger n = stream->read(buffer, kReadChunk);
            if (n <= 0) break;
            if (mRemoteData->length() + NSUInteger(n) > kMaxLogBytes) {
                NSLog("The phone's location log is longer than 16 MiB: not taken"_ns);
                mRemoteData = nullptr;
                return dropStream();
            }
            mRemoteData->appendBytes(buffer, NSUInteger(n));
        }
    } else if (event == kPhoneLogStreamEndEncountered) {
        Ref<NSMutableData> data = mRemoteData;
        mRemoteData = nullptr;
        dropStream();
        if (data) saveLog(data);
    } else if (event == kPhoneLogStreamErrorOccurred) {
        mRemoteData = nullptr;  // a log cut short is not taken
        dropStream();
    }
}

// The log is saved for the phone-log reader (its kind in the name's extension)
// and matched with the photos of the selection's events.
namespace {

// Writes the log into a file made for it in the temporary folder: never an
// existing name nor a link planted there (the folder is shared); a taken
// name gets " 2", " 3", ... before its extension. nil when none could be made.
Ref<NSString> writeNewLogFile(const Ref<NSData> &data) {
    std::string stem = "FonixaLog - " + NSDate::date()->description()->UTF8String();
    for (char &c : stem)
        if (c == '/') c = '-';
    const std::string folder = NSTemporaryDirectory()->UTF8String();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string path =
            folder + "/" + stem + (attempt > 1 ? " " + std::to_string(attempt) : std::string()) + ".FonixaLog";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        const uint8_t *bytes = data->bytes();
        size_t written = 0;
        while (written < data->length()) {
            const ssize_t n = ::write(fd, bytes + written, data->length() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += size_t(n);
        }
        const bool complete = written == data->length();
        if (::close(fd) == 0 && complete) return NSString::stringWithUTF8String(path);
        ::unlink(path.c_str());
        break;
    }
    return nullptr;
}

}  // namespace

void PhoneLogController::saveLog(const Ref<NSData> &data) {
    Ref<NSString> path = data ? writeNewLogFile(data) : nullptr;
    if (!path) {
        NSLog("The phone's location log could not be saved in %@"_ns, NSTemporaryDirectory());
        return;
    }
    mLastSavedLog = path;
    if (mParentController && mSelection) {
        mParentController->loadGPSTrackFile(path, mSelection.get());
        mParentController->_addGPSDataToEvents(mSelection.get());
    }
    mSelection = nullptr;
}

// ---- The layout

void KRBuildPhoneLocationBrowserLayout(PhoneLogController *owner) {
    owner->mPanel = makeRef<NSPanel>(NSMakeRect(0, 0, 420, 170), NSTitledWindowMask, NSBackingStoreBuffered, true);
    owner->mPanel->setReleasedWhenClosed(false);
    NSView *content = owner->mPanel->contentView();
    owner->mDescriptionField = makeRef<NSTextField>(NSMakeRect(20, 84, 380, 70));
    owner->mDescriptionField->setEditable(false);
    owner->mDescriptionField->setBordered(false);
    owner->mDescriptionField->setDrawsBackground(false);
    owner->mAvailablePhonesPopup = makeRef<NSPopUpButton>(NSMakeRect(20, 50, 380, 26), false);
    auto button = [&](NSRect frame, const char *title, const char *action) {
        auto b = makeRef<NSButton>(frame);
        b->setTitle(NSString::stringWithUTF8String(title));
        b->setTarget(owner);
        b->setAction(SEL(action));
        return b;
    };
    auto cancel = button(NSMakeRect(214, 12, 90, 28), "Cancel", "cancelPhoneSelection:");
    cancel->setKeyEquivalent("\x1b"_ns);
    auto ok = button(NSMakeRect(310, 12, 90, 28), "OK", "handlePhoneSelection:");
    ok->setKeyEquivalent("\r"_ns);
    content->addSubview(owner->mDescriptionField);
    content->addSubview(owner->mAvailablePhonesPopup);
    content->addSubview(cancel);
    content->addSubview(ok);
}
