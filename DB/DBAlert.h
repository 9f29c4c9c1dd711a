// Alerts and progress panels of the store and its documents.
//
// Every alert and progress panel goes through one replaceable backend. The
// program installs the one of its user interface; without one, alerts are
// written to the log and answer their first button, and progress panels do
// nothing. Tests install a backend that records the title keys and answers
// from a script.
#pragma once
#include "platform/Foundation/NSString.h"

#include <vector>

struct DBAlertRequest {
    Ref<NSString> titleKey;    // string key of the title (as asked for)
    Ref<NSString> messageKey;  // string key of the message
    std::vector<Ref<NSString>> buttonKeys;
    Ref<NSString> title;       // the localized texts
    Ref<NSString> message;
};

class DBAlertBackend {
public:
    virtual ~DBAlertBackend() = default;
    // Answers the index of the chosen button (0 = the first, the default).
    virtual int runAlert(const DBAlertRequest &request) = 0;
    // Progress panels: a range, an advance and an end. The text is localized.
    virtual void beginProgress(const Ref<NSString> &text, double minValue, double maxValue) {}
    virtual void advanceProgress(double by) {}
    virtual void endProgress() {}
};

// A text of the default string table; the store's own texts stand in the
// table "ImageDB" and are found there when the default table lacks the key.
Ref<NSString> DBLocalizedString(const Ref<NSString> &key);

void DBSetAlertBackend(DBAlertBackend *backend);
DBAlertBackend *DBCurrentAlertBackend();
// The installed backend; null when none is (alerts go to the log).
DBAlertBackend *DBInstalledAlertBackend();

// Shows an alert whose title, message and buttons are string keys of the
// default table. Answers the index of the chosen button.
int DBRunAlert(const char *titleKey, const char *messageKey, std::vector<const char *> buttonKeys);
// The same with an already localized title (formats filled by the caller).
int DBRunAlertWithTitle(const Ref<NSString> &titleKey, const Ref<NSString> &title, const char *messageKey,
                        std::vector<const char *> buttonKeys);

// The same with the message already localized (formats filled by the caller).
int DBRunAlertWithMessage(const char *titleKey, const char *messageKey, const Ref<NSString> &message,
                          std::vector<const char *> buttonKeys);

// A progress panel for the duration of a scope.
class DBProgressPanel {
public:
    DBProgressPanel(const char *textKey, double minValue, double maxValue);
    ~DBProgressPanel();
    void advance(double by = 1);
    DBProgressPanel(const DBProgressPanel &) = delete;
    DBProgressPanel &operator=(const DBProgressPanel &) = delete;
};
