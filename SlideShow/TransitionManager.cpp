#include "SlideShow/TransitionManager.h"

#include "SlideShow/KRSlideshowSettings.h"
#include "SlideShow/TransitionController.h"
#include "SlideShow/TransitionTable.h"

#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSFileManager.h"
#include "support/Bundles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

TransitionManager *gShared = nullptr;

// Stands for "a random transition" in lists; never listed, never made.
class RandomTransition final : public TXPluginProtocol {
public:
    bool canRunWithControllerClass(NSClass *) const override { return true; }
    int pluginType() const override { return TXPluginTypeTransition; }
    Ref<NSString> pluginID() const override { return "Random"_ns; }
    Ref<NSDictionary> pluginInfo() const override { return nullptr; }
    Ref<TXKRPlugin> initWithController(TXKRPluginControllerProtocol *) const override { return nullptr; }
};

bool Equal(const Ref<NSString> &a, const Ref<NSString> &b) { return a && b && a->isEqualToString(b); }

bool IsAcceptedKind(const Ref<NSString> &kind) {
    for (const char *accepted : {"Transition", "Effect", "Animation"})
        if (Equal(kind, NSString::stringWithUTF8String(accepted))) return true;
    return false;
}

// The principal class a bundle names, its code loaded first when it has any.
TXPluginProtocol *PrincipalClass(const Ref<NSBundle> &bundle) {
    if (bundle->objectForInfoDictionaryKey("CFBundleExecutable"_ns) && !BundleLoadExecutable(bundle)) return nullptr;
    return TXPluginClassNamed(kr_cast<NSString>(bundle->objectForInfoDictionaryKey("NSPrincipalClass"_ns)));
}

// The items of a folder with the extension, in name order.
std::vector<std::string> ItemsOfType(const std::string &folder, const std::string &extension) {
    std::vector<std::string> items;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == "." + extension) items.push_back(it->path().string());
    std::sort(items.begin(), items.end());
    return items;
}

class ManagerSettingsServices final : public KRSlideshowSettingsServices {
public:
    Ref<NSString> pluginIdentifierForName(const Ref<NSString> &name) override {
        return TransitionManager::sharedInstance().pluginIdentifierForName(name);
    }
    bool pluginIDIsNone(const Ref<NSString> &identifier) override {
        return TransitionManager::pluginIDIsNone(identifier);
    }
};

Ref<NSString> NoneTitleKey(int type) {
    return type == TXPluginTypeTransition ? "TransitionNone"_ns : "EffectNone"_ns;
}

}  // namespace

KR_DEFINE_CLASS(TXPluginClassReference, NSObject)

bool TXPluginClassReference::isEqual(const id &other) const {
    auto *reference = kr_cast<TXPluginClassReference>(other.get());
    return reference && reference->mClass == mClass;
}

TransitionManager &TransitionManager::sharedInstance() {
    if (!gShared) {
        gShared = new TransitionManager();
        gShared->scanForPlugins();
    }
    return *gShared;
}

TransitionManager::TransitionManager() {
    if (gShared)
        NSException::raise(NSInternalInconsistencyException, "Tried to create a 2nd instance of TransitionManager.");
}

TransitionManager::~TransitionManager() {
    if (gShared == this) gShared = nullptr;
}

Ref<NSString> TransitionManager::localizedString(const Ref<NSString> &key) const {
    return stringFromBundle(nullptr, nullptr, key);
}

Ref<NSString> TransitionManager::localizedStringFromBundle(const Ref<NSBundle> &bundle, const Ref<NSString> &key) const {
    return stringFromBundle(bundle, nullptr, key);
}

Ref<NSString> TransitionManager::stringFromBundle(const Ref<NSBundle> &bundle, const Ref<NSString> &table,
                                                  const Ref<NSString> &key) const {
    Ref<NSBundle> source = bundle ? bundle : NSBundle::mainBundle();
    Ref<NSString> text = key ? source->lookUpLocalizedString(key, table) : nullptr;
    return text ? text : " "_ns;
}

TransitionManager::PluginList TransitionManager::filtered(int type) const {
    PluginList result;
    for (TXPluginProtocol *cls : mPlugins)
        if (cls->pluginType() == type) result.push_back(cls);
    return result;
}

TransitionManager::PluginList TransitionManager::pluginsOfType(int type) const {
    return type == TXPluginTypeAll ? mPlugins : filtered(type);
}

Ref<NSArray> TransitionManager::pluginNamesOfType(int type) const {
    Ref<NSMutableArray> names = NSMutableArray::array();
    for (TXPluginProtocol *cls : pluginsOfType(type)) names->addObject(pluginName(cls));
    return names;
}

TXPluginProtocol *TransitionManager::pluginWithName(const Ref<NSString> &name) const {
    return pluginWithName(name, TXPluginTypeAll);
}

TXPluginProtocol *TransitionManager::pluginWithName(const Ref<NSString> &name, int type) const {
    for (TXPluginProtocol *cls : pluginsOfType(type))
        if (Equal(pluginName(cls), name)) return cls;
    return nullptr;
}

Ref<NSString> TransitionManager::bundleNameForPlugin(const TXPluginProtocol *cls) const {
    return cls ? kr_cast<NSString>(cls->bundle()->objectForInfoDictionaryKey("CFBundleName"_ns)) : nullptr;
}

Ref<NSString> TransitionManager::bundleVersionForPlugin(const TXPluginProtocol *cls) const {
    return cls ? kr_cast<NSString>(cls->bundle()->objectForInfoDictionaryKey("CFBundleVersion"_ns)) : nullptr;
}

Ref<NSString> TransitionManager::pluginName(const TXPluginProtocol *cls) const {
    Ref<NSString> name = cls ? cls->bundle()->lookUpLocalizedString("PluginName"_ns, nullptr) : nullptr;
    return name ? name : "(Missing String)"_ns;
}

Ref<NSArray> TransitionManager::pluginSearchPaths() {
    if (!mPluginSearchPaths) {
        Ref<NSString> home = NSHomeDirectory();
        mPluginSearchPaths = NSArray::arrayWithObjects(
            NSBundle::mainBundle()->builtInPlugInsPath(), "/Library/Tamix Plug-Ins"_ns,
            NSString::stringWithUTF8String((home ? home->UTF8String() : std::string()) + "/Library/Kestro/PlugIns"));
    }
    return mPluginSearchPaths;
}

void TransitionManager::scanForPlugins() {
    mPlugins.clear();
    Ref<NSArray> folders = pluginSearchPaths();
    for (NSUInteger i = 0; i < folders->count(); ++i) scanForPluginsInDirectory(kr_cast<NSString>(folders->objectAtIndex(i)));
}

void TransitionManager::scanForPluginsInDirectory(const Ref<NSString> &folder) {
    if (!folder) return;
    TXRegisterBuiltInTransitions();  // the classes the built-in bundles name
    for (const std::string &item : ItemsOfType(folder->UTF8String(), "TXPlugin"))
        openBundle(NSString::stringWithUTF8String(item));
}

void TransitionManager::openBundle(const Ref<NSString> &path) {
    Ref<NSBundle> bundle = path ? NSBundle::bundleWithPath(path) : nullptr;
    if (!bundle || !IsAcceptedKind(bundle->lookUpLocalizedString("PluginType"_ns, "TXPlugin"_ns))) return;
    TXPluginProtocol *cls = PrincipalClass(bundle);
    if (!cls || !cls->canRunWithControllerClass(TransitionController::classObject())) return;
    cls->setBundle(bundle);
    addPlugin(cls);
}

void TransitionManager::addPlugin(TXPluginProtocol *cls) {
    if (!cls || pluginWithName(pluginName(cls))) return;
    mPlugins.push_back(cls);
}

TXPluginProtocol *TransitionManager::pluginWithIdentifier(const Ref<NSString> &identifier) const {
    if (TXPluginProtocol *cls = pluginWithIdentifier(identifier, TXPluginTypeAll)) return cls;
    return pluginIDIsRandom(identifier) ? _randomTransitionClass() : nullptr;
}

TXPluginProtocol *TransitionManager::pluginWithIdentifier(const Ref<NSString> &identifier, int type) const {
    const std::vector<TXPluginProtocol *> plugins = pluginsOfType(type);
    for (TXPluginProtocol *cls : plugins)
        if (Equal(pluginIdentifier(cls), identifier)) return cls;
    // The themed shows name a transition by its name run together ("MoveIn"
    // for "Move In"); an identifier no plug-in has is looked for that way.
    if (!identifier || identifier->rangeOfString(" "_ns).location != NSNotFound) return nullptr;
    for (TXPluginProtocol *cls : plugins)
        if (Equal(pluginIdentifier(cls)->stringByReplacingOccurrencesOfString(" "_ns, ""_ns), identifier)) return cls;
    return nullptr;
}

Ref<NSString> TransitionManager::pluginIdentifier(const TXPluginProtocol *cls) const {
    Ref<NSString> identifier = cls ? cls->pluginID() : nullptr;
    return identifier ? identifier : "None"_ns;
}

Ref<NSString> TransitionManager::pluginIdentifierForName(const Ref<NSString> &name) const {
    if (TXPluginProtocol *cls = pluginWithName(name)) return pluginIdentifier(cls);
    return Equal(name, localizedString("TransitionRandom"_ns)) ? "Random"_ns : nullptr;
}

Ref<NSString> TransitionManager::pluginNameForIdentifier(const Ref<NSString> &identifier) const {
    if (!identifier || pluginIDIsNone(identifier)) return localizedString("TransitionNone"_ns);
    if (pluginIDIsRandom(identifier)) return localizedString("TransitionRandom"_ns);
    TXPluginProtocol *cls = pluginWithIdentifier(identifier);
    return cls ? pluginName(cls) : nullptr;
}

int TXRandomPluginIndex(long r, int n) {
    const float f = static_cast<float>(static_cast<double>(r) / 2147483642.0);
    const int index = static_cast<int>(f * static_cast<float>(n));
    return std::min(index, n - 1);
}

Ref<NSString> TransitionManager::randomIdentifierOfType(int type) const {
    PluginList candidates = pluginsOfType(type);
    if (candidates.empty()) return "None"_ns;
    const long r = random();
    return pluginIdentifier(candidates[static_cast<size_t>(TXRandomPluginIndex(r, static_cast<int>(candidates.size())))]);
}

bool TransitionManager::pluginIDIsNone(const Ref<NSString> &identifier) { return Equal(identifier, "None"_ns); }
bool TransitionManager::pluginIDIsRandom(const Ref<NSString> &identifier) { return Equal(identifier, "Random"_ns); }

TXPluginProtocol *TransitionManager::_randomTransitionClass() {
    static RandomTransition random;
    return &random;
}

void TransitionManager::installSlideshowSettingsServices() {
    static ManagerSettingsServices services;
    KRSetSlideshowSettingsServices(&services);
}

std::vector<TransitionManager::MenuEntry> TransitionManager::menuEntries(int type) const {
    std::vector<MenuEntry> entries{{localizedString(NoneTitleKey(type)), 0, nullptr}};
    if (type == TXPluginTypeTransition)
        entries.push_back({localizedString("TransitionRandom"_ns), 1, makeRef<TXPluginClassReference>(_randomTransitionClass())});
    NSInteger tag = static_cast<NSInteger>(entries.size());
    for (TXPluginProtocol *cls : pluginsOfType(type))
        entries.push_back({pluginName(cls), tag++, makeRef<TXPluginClassReference>(cls)});
    return entries;
}

void TransitionManager::populatePopup(NSPopUpButton *popup, int type) const {
    if (!popup) return;
    popup->removeAllItems();
    for (const MenuEntry &entry : menuEntries(type)) {
        popup->addItemWithTitle(entry.title);
        NSMenuItem *item = popup->itemWithTitle(entry.title);
        item->setTag(entry.tag);
        item->setRepresentedObject(entry.representedObject);
    }
    popup->selectItemAtIndex(0);
}

void TransitionManager::populateMenu(NSMenu *menu, int type, NSObject *target, SEL action) const {
    if (!menu) return;
    while (menu->numberOfItems() > 0) menu->removeItemAtIndex(0);
    for (const MenuEntry &entry : menuEntries(type)) {
        Ref<NSMenuItem> item = menu->addItemWithTitle(entry.title, action, ""_ns);
        item->setTag(entry.tag);
        item->setRepresentedObject(entry.representedObject);
        item->setTarget(target);
    }
}

bool TransitionManager::selectPopupItem(NSPopUpButton *popup, const Ref<NSString> &identifier, int type) {
    if (!popup) return false;
    if (!identifier || pluginIDIsNone(identifier)) {
        popup->selectItemWithTitle(sharedInstance().localizedString(NoneTitleKey(type)));
        return true;
    }
    TXPluginProtocol *cls = sharedInstance().pluginWithIdentifier(identifier);
    const NSInteger index = cls ? popup->indexOfItemWithRepresentedObject(makeRef<TXPluginClassReference>(cls)) : -1;
    if (index < 0) return false;
    popup->selectItemAtIndex(index);
    return true;
}

void TransitionManager::populateDirectionsPopup(NSPopUpButton *popup, const TXPluginProtocol *cls) const {
    if (!popup) return;
    popup->removeAllItems();
    Ref<NSDictionary> info = cls ? cls->pluginInfo() : nullptr;
    auto directions = info ? kr_cast<NSArray>(info->objectForKey("Directions"_ns)) : nullptr;
    auto values = directions && directions->count() == 2 ? kr_cast<NSArray>(directions->objectAtIndex(0)) : nullptr;
    auto titles = directions && directions->count() == 2 ? kr_cast<NSArray>(directions->objectAtIndex(1)) : nullptr;
    if (!values || !titles) {
        popup->setEnabled(false);
        return;
    }
    popup->setEnabled(true);
    // A value without a title has no item.
    for (NSUInteger i = 0; i < values->count() && i < titles->count(); ++i) {
        auto title = kr_cast<NSString>(titles->objectAtIndex(i));
        auto value = kr_cast<NSNumber>(values->objectAtIndex(i));
        if (!title) continue;
        popup->addItemWithTitle(title);
        popup->itemAtIndex(popup->numberOfItems() - 1)->setTag(value ? value->intValue() : 0);
    }
    popup->selectItemAtIndex(0);
}
