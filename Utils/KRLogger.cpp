#include "Utils/KRLogger.h"

#include "Utils/KRCurrentEvent.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

KR_DEFINE_CLASS(KRLogger, NSObject)

namespace {

std::mutex &sharedLock() {
    static std::mutex *lock = new std::mutex();
    return *lock;
}

Ref<KRLogger> &sharedSlot() {
    static Ref<KRLogger> *slot = new Ref<KRLogger>();
    return *slot;
}

// The running program's name without extension.
std::string programName() {
    char buffer[PATH_MAX] = {0};
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("Kestro");
    auto name = NSSTR(path)->lastPathComponent()->stringByDeletingPathExtension();
    return name->length() ? name->UTF8String() : std::string("Kestro");
}

void writeText(FILE *stream, const std::string &text) {
    if (stream) std::fwrite(text.data(), 1, text.size(), stream);
}

// ASCII text of at most `limit` bytes; other characters become '?'.
std::string asciiText(const Ref<NSString> &s, size_t limit) {
    std::string out;
    if (!s) return out;
    for (unichar c : s->utf16()) {
        if (out.size() >= limit) break;
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

void indent(FILE *stream, int depth) {
    for (int i = 0; i < depth; ++i) writeText(stream, "    ");
}

NSInteger compareKeys(const id &a, const id &b) {
    auto sa = kr_cast<NSString>(a), sb = kr_cast<NSString>(b);
    if (sa && sb) return sa->compare(sb);
    return NSOrderedSame;
}

}  // namespace

// ---- The shared logger ----------------------------------------------------------

KRLogger::KRLogger() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    _logToConsole = defaults->objectForKey("KRLogger_Console"_ns) ? defaults->boolForKey("KRLogger_Console"_ns) : true;
    _logToFile = defaults->boolForKey("KRLogger_File"_ns);
    _consoleFilter = _filterFromString(defaults->stringForKey("KRLogger_Console_Filter"_ns));
    _fileFilter = _filterFromString(defaults->stringForKey("KRLogger_File_Filter"_ns));
}

KRLogger::~KRLogger() {
    if (_fp) std::fclose(_fp);
}

Ref<KRLogger> KRLogger::sharedLogger() {
    std::lock_guard<std::mutex> guard(sharedLock());
    if (!sharedSlot()) sharedSlot() = makeRef<KRLogger>();
    return sharedSlot();
}

void KRLogger::resetSharedLogger() {
    Ref<KRLogger> old;
    {
        std::lock_guard<std::mutex> guard(sharedLock());
        old = sharedSlot();
        sharedSlot() = nullptr;
    }
}

void KRLogger::log(const Ref<NSString> &line, const Ref<NSString> &domain) { sharedLogger()->logDomain(line, domain); }

void KRLogger::betterCFShow(const Ref<NSString> &label, const Ref<NSString> &domain, const id &value) {
    sharedLogger()->betterCFShowDomain(label, domain, value);
}

Ref<NSArray> KRLogger::_filterFromString(const Ref<NSString> &text) {
    if (!text) return nullptr;
    std::vector<id> elements;
    const std::u16string &chars = text->utf16();
    size_t start = 0;
    for (size_t i = 0; i <= chars.size(); ++i) {
        if (i == chars.size() || chars[i] == u',') {
            elements.push_back(NSString::stringWithUTF16(chars.substr(start, i - start)));
            start = i + 1;
        }
    }
    if (elements.size() < 2) return nullptr;
    auto first = kr_cast<NSString>(elements.front());
    if (!first->isEqualToString("+"_ns) && !first->isEqualToString("-"_ns)) return nullptr;
    return NSArray::arrayWithVector(elements);
}

bool KRLogger::_domain(const Ref<NSString> &domain, const Ref<NSArray> &filter) const {
    if (!filter || filter->count() < 2) return true;
    const bool only = kr_cast<NSString>(filter->objectAtIndex(0))->isEqualToString("+"_ns);
    bool listed = false;
    for (NSUInteger i = 1; i < filter->count() && !listed; ++i)
        listed = domain && domain->isEqualToString(kr_cast<NSString>(filter->objectAtIndex(i)));
    return only ? listed : !listed;
}

Ref<NSString> KRLogger::logFilePath() {
    auto stamp = kr::formatCalendarDate(NSDate::currentTime(), "%Y%m%d%H%M"_ns, NSTimeZone::defaultTimeZone());
    auto name = NSString::stringWithFormat("~/Desktop/%@_%@.krlog", NSSTR(programName()), stamp);
    return name->stringByExpandingTildeInPath();
}

template <class Write>
void KRLogger::writeToTargets(const Ref<NSString> &domain, Write write) {
    std::lock_guard<std::mutex> guard(mLock);
    if (_logToConsole && _domain(domain, _consoleFilter)) {
        if (_firstConsole) {
            writeText(stdout, kHeader);
            _firstConsole = false;
        }
        write(stdout);
        std::fflush(stdout);
    }
    if (_logToFile && _domain(domain, _fileFilter)) {
        // Opened at the first line that reaches the file; a file that cannot
        // be opened (no desktop folder, no permission) gets nothing.
        if (!_fp) _fp = std::fopen(logFilePath()->UTF8String().c_str(), "a");
        if (_fp) {
            if (_firstFile) {
                writeText(_fp, kHeader);
                _firstFile = false;
            }
            write(_fp);
            std::fflush(_fp);
        }
    }
}

void KRLogger::logDomain(const Ref<NSString> &line, const Ref<NSString> &domain) {
    const std::string text = line ? line->UTF8String() : std::string();
    writeToTargets(domain, [&](FILE *stream) { writeText(stream, text); });
}

void KRLogger::betterCFShowDomain(const Ref<NSString> &label, const Ref<NSString> &domain, const id &value) {
    const std::string name = label ? label->UTF8String() : std::string();
    writeToTargets(domain, [&](FILE *stream) { BetterCFShowPrint(stream, value, 0, label ? name.c_str() : nullptr); });
}

// ---- Building lines ---------------------------------------------------------------------

Ref<NSString> kr_logger::buildLine(const Ref<NSString> &domain, const Ref<NSString> &key, int mode, const char *file,
                                   unsigned long line, const Ref<NSString> &message) {
    const auto fileName = NSSTR(file ? file : "")->lastPathComponent();
    const auto thread = reinterpret_cast<unsigned long long>(NSThread::currentThread().get());
    const KRCurrentEventInfo event = KRCurrentEvent();
    return NSString::stringWithFormat("%@\t%@\t%d\t%@\t[%@:%lu]\t%0.6f\t%llX\t%d\t%0.6f\n", domain, key, mode, message,
                                      fileName, line, NSDate::currentTime(), thread,
                                      NSThread::isMainThread() ? 1 : 0, event.present ? event.timestamp : 0.0);
}

Ref<NSString> kr_logger::buildBriefLine(const Ref<NSString> &domain, const Ref<NSString> &key, int mode,
                                        const Ref<NSString> &message) {
    return NSString::stringWithFormat("%@\t\t%@\t%d\t%@\n", domain, key, mode, message);
}

// ---- The dump ------------------------------------------------------------------------------

void BetterCFShowPrint(FILE *stream, const id &value, int depth, const char *name) {
    indent(stream, depth);
    if (name) {
        writeText(stream, name);
        writeText(stream, " = ");
    }
    bool closes = false;
    if (!value) {
        writeText(stream, "nil\n");
    } else if (auto dict = kr_cast<NSDictionary>(value)) {
        if (dict->count() == 0) {
            writeText(stream, "dict()\n");
        } else {
            writeText(stream, "dict(\n");
            std::vector<id> keys = dict->allKeys()->objects();
            std::stable_sort(keys.begin(), keys.end(), [](const id &a, const id &b) { return compareKeys(a, b) < 0; });
            for (const id &key : keys) {
                auto keyText = kr_cast<NSString>(key);
                std::string keyName = asciiText(keyText ? keyText : key->description(), 255);
                BetterCFShowPrint(stream, dict->objectForKey(key), depth + 1, keyName.c_str());
            }
            closes = true;
        }
    } else if (auto array = kr_cast<NSArray>(value)) {
        if (array->count() == 0) {
            writeText(stream, "array()\n");
        } else {
            writeText(stream, "array(\n");
            for (NSUInteger i = 0; i < array->count(); ++i) {
                const std::string element = "#" + std::to_string(i);
                BetterCFShowPrint(stream, array->objectAtIndex(i), depth + 1, element.c_str());
            }
            closes = true;
        }
    } else if (auto set = kr_cast<NSSet>(value)) {
        const bool bag = kr_cast<NSCountedSet>(value) != nullptr;
        if (set->count() == 0) {
            writeText(stream, bag ? "bag()\n" : "set()\n");
        } else {
            writeText(stream, bag ? "bag(\n" : "set(\n");
            const Ref<NSArray> members = set->allObjects();
            for (const id &member : *members) BetterCFShowPrint(stream, member, depth + 1, nullptr);
            closes = true;
        }
    } else if (auto text = kr_cast<NSString>(value)) {
        writeText(stream, "\"" + asciiText(text, 255) + "\"\n");
    } else if (auto number = kr_cast<NSNumber>(value)) {
        if (number->isBoolean()) {
            writeText(stream, number->boolValue() ? "true\n" : "false\n");
        } else {
            const double v = number->doubleValue();
            char buffer[128];
            if (v == std::trunc(v) && std::fabs(v) < 9.2e18)
                std::snprintf(buffer, sizeof buffer, "%lld\n", static_cast<long long>(v));
            else
                std::snprintf(buffer, sizeof buffer, "%.6g  (%a)\n", v, v);
            writeText(stream, buffer);
        }
    } else if (kr_cast<NSNull>(value)) {
        writeText(stream, "CFNull\n");
    } else if (auto data = kr_cast<NSData>(value)) {
        const NSUInteger length = data->length();
        if (length == 0) {
            writeText(stream, "data()\n");
        } else {
            writeText(stream, length > 80 ? "data( `\n" : "data( \n");
            indent(stream, depth + 1);
            const NSUInteger shown = std::min<NSUInteger>(length, 80);
            char hex[4];
            for (NSUInteger i = 0; i < shown; ++i) {
                std::snprintf(hex, sizeof hex, "%X", data->bytes()[i]);
                writeText(stream, hex);
            }
            if (length > 80) writeText(stream, "... and " + std::to_string(length - 80) + " more bytes");
            writeText(stream, "\n");
            closes = true;
        }
    } else {
        writeText(stream, asciiText(value->description(), 255) + "\n");
    }
    if (closes) {
        indent(stream, depth);
        writeText(stream, ")\n");
    }
}
