#include "app/ProgramLayoutLoader.h"

#include "Utils/FilePath.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSPropertyList.h"

#include <string>
#include <vector>

namespace {

// The property list of a file of the layout folder; nil when it cannot be
// read or is not a dictionary.
Ref<NSDictionary> readLayoutFile(int folder, const char *name) {
    std::string bytes;
    if (!ReadRegularFileAt(folder, name, ProgramLayoutLoader::kMaxLayoutFileBytes, bytes)) return nullptr;
    auto data = NSData::dataWithBytes(bytes.data(), bytes.size());
    return kr_cast<NSDictionary>(NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable));
}

struct LayoutObject {
    Ref<NSWindow> window;
    Ref<NSString> outlet;
};

// A window or panel of the layout; an empty window for any other entry.
LayoutObject buildObject(const id &entry) {
    auto description = kr_cast<NSDictionary>(entry);
    auto className = description ? kr_cast<NSString>(description->objectForKey("class"_ns)) : nullptr;
    if (!className) return {};
    Ref<NSWindow> window;
    const NSRect frame = NSMakeRect(0, 0, 480, 320);
    const unsigned style = NSTitledWindowMask | NSClosableWindowMask;
    if (className->isEqualToString("NSPanel"_ns))
        window = makeRef<NSPanel>(frame, style, NSBackingStoreBuffered, false);
    else if (className->isEqualToString("NSWindow"_ns))
        window = makeRef<NSWindow>(frame, style, NSBackingStoreBuffered, false);
    else
        return {};
    if (auto title = kr_cast<NSString>(description->objectForKey("title"_ns))) window->setTitle(title);
    return {window, kr_cast<NSString>(description->objectForKey("outlet"_ns))};
}

// False when the owner's setter refuses the object (it takes another class).
bool connectOutlet(const id &owner, const LayoutObject &object) {
    if (!object.outlet || object.outlet->length() == 0) return true;
    auto first = object.outlet->substringToIndex(1)->uppercaseString();
    SEL setter = NSSelectorFromString(NSString::stringWithFormat("set%@%@:", first, object.outlet->substringFromIndex(1)));
    if (!owner->respondsToSelector(setter)) return true;
    try {
        owner->performSelector(setter, object.window);
    } catch (const NSExceptionError &) {
        return false;
    }
    return true;
}

}  // namespace

ProgramLayoutLoader::ProgramLayoutLoader() : mTopLevelObjects(NSMutableArray::array()) {}

bool ProgramLayoutLoader::loadLayout(const Ref<NSString> &layoutFolder, const id &owner) {
    if (!owner || !layoutFolder) return false;
    kr::fs::FileDescriptor folder = kr::fs::openFolder(layoutFolder->UTF8String());
    auto info = folder ? readLayoutFile(folder.get(), "info.nib") : nullptr;
    auto format = info ? kr_cast<NSNumber>(info->objectForKey("format"_ns)) : nullptr;
    auto contents = format && format->intValue() == 1 ? readLayoutFile(folder.get(), "keyedobjects.nib") : nullptr;
    auto entries = contents ? kr_cast<NSArray>(contents->objectForKey("objects"_ns)) : nullptr;
    if (!entries) {
        NSLog("cannot load the layout %@", layoutFolder);
        return false;
    }
    std::vector<LayoutObject> objects;
    for (NSUInteger i = 0; i < entries->count(); ++i) {
        objects.push_back(buildObject(entries->objectAtIndex(i)));
        if (!objects.back().window) {
            NSLog("the layout %@ holds an object this program cannot build", layoutFolder);
            return false;
        }
    }
    for (const LayoutObject &object : objects) {
        mTopLevelObjects->addObject(object.window);
        if (!connectOutlet(owner, object)) {
            NSLog("the owner of the layout %@ refuses its outlet %@", layoutFolder, object.outlet);
            return false;
        }
    }
    if (owner->respondsToSelector(SEL("awakeFromNib"))) owner->performSelector(SEL("awakeFromNib"));
    return true;
}
