// PhoneLogController: fetches the location log a phone recorded and places
// the photos of the chosen events with it. Two sources: phones announcing a
// location-log service on the local network (chosen with the option key
// held), or a web service keeping the logs of an account's named devices.
// The fetched log is saved in the temporary folder and read as the phone's
// track for the selection's events. (The sheet's views come with the views;
// this is the sheet's model.)
#pragma once

#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSURL.h"

#include <memory>
#include <string>

class KRSelectionList;
class LocationController;
class PhoneLogController;

// The events of a stream (as the platform's stream events).
enum PhoneLogStreamEvent : NSUInteger {
    kPhoneLogStreamOpenCompleted = 1,
    kPhoneLogStreamHasBytesAvailable = 2,
    kPhoneLogStreamErrorOccurred = 8,
    kPhoneLogStreamEndEncountered = 16,
};

// The stream of a phone's log; its events go to the controller's stream_handleEvent.
class PhoneLogStream : public NSObject {
    KR_DECLARE_CLASS(PhoneLogStream, NSObject)
public:
    PhoneLogStream() = default;
    virtual void open(PhoneLogController *delegate) { (void)delegate; }
    virtual NSInteger read(uint8_t *buffer, NSUInteger maxLength) { (void)buffer, (void)maxLength; return 0; }
    virtual bool hasBytesAvailable() const { return false; }
    virtual void close() {}
};

// A phone's location-log service found on the local network.
class PhoneLogService : public NSObject {
    KR_DECLARE_CLASS(PhoneLogService, NSObject)
public:
    PhoneLogService() = default;
    virtual Ref<NSString> name() const { return nullptr; }
    virtual void resolveWithTimeout(NSTimeInterval timeout) { (void)timeout; }
    virtual Ref<PhoneLogStream> inputStream() { return nullptr; }
};

// Where the local-network phones and the web requests come from.
class PhoneLogSources {
public:
    virtual ~PhoneLogSources() = default;
    // Browses for services of the type; found and removed ones go to the controller.
    virtual void searchForServicesOfType(const Ref<NSString> &type, PhoneLogController *delegate) = 0;
    virtual void stop() = 0;
    // A GET of the URL; the answer goes to the controller's connection_ members on the main thread.
    virtual void startConnection(const Ref<NSURL> &url, NSTimeInterval timeout, PhoneLogController *delegate) = 0;
};

class PhoneLogController : public NSObject {
    KR_DECLARE_CLASS(PhoneLogController, NSObject)
public:
    static constexpr NSUInteger kMaxLogBytes = 16u << 20;  // a longer log is not taken

    PhoneLogController() = default;
    ~PhoneLogController() override;
    static Ref<PhoneLogController> sharedController();

    // The phone-log web service (scheme and host, e.g. "https://host"); none: no web source.
    void setWebHost(const Ref<NSString> &host) { mWebHost = host; }
    void setSources(std::shared_ptr<PhoneLogSources> sources) { mProvider = std::move(sources); }
    // The account used when the defaults name none.
    static Ref<NSString> defaultAccount();
    Ref<NSString> accountName() const { return account; }

    // Opens the sheet for the places controller and the selection: over the
    // window when it is one (the layout "PhoneLocationBrowser", loaded once),
    // else its model alone.
    void showSheetInWindow(const id &window, LocationController *controller, KRSelectionList *selection);
    Ref<NSString> descriptionText() const { return mDescription; }
    // The pop-up's titles and its selected item (-1: none).
    Ref<NSArray> popupTitles() const { return mPopupTitles; }
    void selectItemAtIndex(NSInteger index) { mSelectedIndex = index; }
    NSInteger indexOfSelectedItem() const { return mSelectedIndex; }
    bool usesLocalNetwork() const { return useZerolink; }

    void handlePhoneSelection(const id &sender);
    void cancelPhoneSelection(const id &sender);
    void _phoneSelectionCompleted(NSInteger returnCode);

    // Local-network phones.
    void netServiceBrowser_didFindService(const Ref<PhoneLogService> &service, bool moreComing);
    void netServiceBrowser_didRemoveService(const Ref<PhoneLogService> &service, bool moreComing);
    // The web service's answers.
    void connection_didReceiveResponse(int status);
    void connection_didReceiveData(const Ref<NSData> &data);
    void connection_didFailWithError(const Ref<NSString> &error, const Ref<NSURL> &url);
    void connectionDidFinishLoading();
    // A phone's stream.
    void stream_handleEvent(PhoneLogStream *stream, NSUInteger event);

    void _populatePhonePopup();
    void _getOnlineDevices();
    // A log file's request (the URL's path, escaped).
    void _getRemoteDataWithName(const Ref<NSString> &path);
    // Where the last log was saved (nil before one was).
    Ref<NSString> lastSavedLog() const { return mLastSavedLog; }

    // Outlets of the layout "PhoneLocationBrowser".
    Ref<NSPanel> mPanel;
    Ref<NSPopUpButton> mAvailablePhonesPopup;
    Ref<NSTextField> mDescriptionField;

private:
    Ref<NSURL> webURL(const std::string &path) const;
    void startRequest(const Ref<NSString> &path);
    void saveLog(const Ref<NSData> &data);
    void dropStream();
    void endSheet(NSInteger returnCode);

    LocationController *mParentController = nullptr;
    bool useZerolink = false;
    std::shared_ptr<PhoneLogSources> mProvider;
    Ref<NSMutableArray> mSources = NSMutableArray::array();
    Ref<NSMutableArray> mPopupSources = NSMutableArray::array();  // the source behind each item
    Ref<NSMutableArray> mPopupTitles = NSMutableArray::array();
    NSInteger mSelectedIndex = -1;
    Ref<NSString> mDescription;
    std::unique_ptr<KRSelectionList> mSelection;
    Ref<NSMutableData> mRemoteData;
    Ref<PhoneLogStream> mStream;
    bool isLogFileRequest = false;
    bool mEnding = false;  // set by the destructor
    bool mWebRequestOpen = false, mTooLong = false;
    Ref<NSMutableData> receivedData;
    Ref<NSString> account;
    Ref<NSString> mWebHost;
    Ref<NSString> mLastSavedLog;
};

// The layout "PhoneLocationBrowser": the description, the pop-up of phones,
// Cancel and OK, wired to the owner's actions.
void KRBuildPhoneLocationBrowserLayout(PhoneLogController *owner);
