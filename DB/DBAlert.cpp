#include "DB/DBAlert.h"

#include "Utils/StringUtil.h"
#include "platform/Foundation/NSLog.h"

#include <atomic>

namespace {

// Without a user interface: the alert goes to the log and answers its first
// button.
class LogAlertBackend : public DBAlertBackend {
public:
    int runAlert(const DBAlertRequest &r) override {
        NSLog("%@: %@"_ns, r.title, r.message);
        return 0;
    }
};

std::atomic<DBAlertBackend *> gBackend{nullptr};

DBAlertBackend &backend() {
    static LogAlertBackend fallback;
    DBAlertBackend *b = gBackend.load();
    return b ? *b : fallback;
}

Ref<NSString> key(const char *k) { return NSString::stringWithUTF8String(k); }

}  // namespace

Ref<NSString> DBLocalizedString(const Ref<NSString> &key) {
    auto text = StringUtil::localizedString(key);
    if (text && !text->isEqualToString(" "_ns)) return text;
    return StringUtil::stringFromTable("ImageDB"_ns, key);
}

void DBSetAlertBackend(DBAlertBackend *b) { gBackend.store(b); }
DBAlertBackend *DBCurrentAlertBackend() { return &backend(); }
DBAlertBackend *DBInstalledAlertBackend() { return gBackend.load(); }

int DBRunAlertWithTitle(const Ref<NSString> &titleKey, const Ref<NSString> &title, const char *messageKey,
                        std::vector<const char *> buttonKeys) {
    DBAlertRequest r;
    r.titleKey = titleKey;
    r.title = title;
    r.messageKey = key(messageKey);
    r.message = DBLocalizedString(r.messageKey);
    for (const char *b : buttonKeys) r.buttonKeys.push_back(key(b));
    return backend().runAlert(r);
}

int DBRunAlertWithMessage(const char *titleKey, const char *messageKey, const Ref<NSString> &message,
                          std::vector<const char *> buttonKeys) {
    DBAlertRequest r;
    r.titleKey = key(titleKey);
    r.title = DBLocalizedString(r.titleKey);
    r.messageKey = key(messageKey);
    r.message = message;
    for (const char *b : buttonKeys) r.buttonKeys.push_back(key(b));
    return backend().runAlert(r);
}

int DBRunAlert(const char *titleKey, const char *messageKey, std::vector<const char *> buttonKeys) {
    return DBRunAlertWithTitle(key(titleKey), DBLocalizedString(key(titleKey)), messageKey,
                               std::move(buttonKeys));
}

DBProgressPanel::DBProgressPanel(const char *textKey, double minValue, double maxValue) {
    backend().beginProgress(DBLocalizedString(key(textKey)), minValue, maxValue);
}
DBProgressPanel::~DBProgressPanel() { backend().endProgress(); }
void DBProgressPanel::advance(double by) { backend().advanceProgress(by); }
