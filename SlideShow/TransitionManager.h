// The program's one registry of transition, effect and animation plug-ins:
// finds "TXPlugin" bundles in the built-in plug-ins folder, the machine-wide
// "/Library/Tamix Plug-Ins" and the home folder's "/Library/Kestro/PlugIns",
// vets their principal classes and answers lookups by display name,
// identifier and type. "None" and "Random" are the two reserved identifiers.
#pragma once

#include "SlideShow/TXPlugin.h"

#include "platform/Foundation/NSArray.h"

#include <vector>

class NSMenu;
class NSPopUpButton;

class TransitionManager {
public:
    using PluginList = std::vector<TXPluginClass *>;

    // Made and scanned on first use.
    static TransitionManager &sharedInstance();
    static Ref<NSString> protocolVersion() { return "1.0"_ns; }
    // A second manager while the shared one exists is an internal inconsistency.
    TransitionManager();
    ~TransitionManager();
    TransitionManager(const TransitionManager &) = delete;
    TransitionManager &operator=(const TransitionManager &) = delete;

    // Strings of a bundle's table (nil bundle: the main one; nil table: the
    // default one); " " when missing.
    Ref<NSString> localizedString(const Ref<NSString> &key) const;
    Ref<NSString> localizedStringFromBundle(const Ref<NSBundle> &bundle, const Ref<NSString> &key) const;
    Ref<NSString> stringFromBundle(const Ref<NSBundle> &bundle, const Ref<NSString> &table,
                                   const Ref<NSString> &key) const;

    const PluginList &plugins() const { return mPlugins; }
    PluginList pluginsOfType(int type) const;  // 0: all
    Ref<NSArray> pluginNamesOfType(int type) const;
    TXPluginClass *pluginWithName(const Ref<NSString> &name) const;
    TXPluginClass *pluginWithName(const Ref<NSString> &name, int type) const;
    Ref<NSString> bundleNameForPlugin(const TXPluginClass *cls) const;
    Ref<NSString> bundleVersionForPlugin(const TXPluginClass *cls) const;
    // "PluginName" of the class's bundle, "(Missing String)" when it has none.
    Ref<NSString> pluginName(const TXPluginClass *cls) const;
    Ref<NSArray> pluginSearchPaths();
    void scanForPlugins();
    void scanForPluginsInDirectory(const Ref<NSString> &folder);
    void openBundle(const Ref<NSString> &path);
    // Refused when a listed class has the same display name.
    void addPlugin(TXPluginClass *cls);

    TXPluginClass *pluginWithIdentifier(const Ref<NSString> &identifier) const;
    TXPluginClass *pluginWithIdentifier(const Ref<NSString> &identifier, int type) const;
    Ref<NSString> pluginIdentifier(const TXPluginClass *cls) const;  // "None" for nil
    Ref<NSString> pluginIdentifierForName(const Ref<NSString> &name) const;
    Ref<NSString> pluginNameForIdentifier(const Ref<NSString> &identifier) const;
    // A listed plug-in of the type at random; "None" when there is none.
    Ref<NSString> randomIdentifierOfType(int type) const;
    static bool pluginIDIsNone(const Ref<NSString> &identifier);
    static bool pluginIDIsRandom(const Ref<NSString> &identifier);
    static TXPluginClass *_randomTransitionClass();

    // Choosing a plug-in: the none item (tag 0), for transitions the random
    // item (tag 1), then the plug-ins of the type in list order; each item's
    // represented object is a TXPluginClassReference (nil for none).
    void populatePopup(NSPopUpButton *popup, int type) const;
    void populateMenu(NSMenu *menu, int type, NSObject *target, SEL action) const;
    // Selects the identifier's item (nil or "None": the none item); NO when
    // the pop-up has no item for it.
    static bool selectPopupItem(NSPopUpButton *popup, const Ref<NSString> &identifier, int type);
    // The directions a plug-in's "Directions" declares, tagged with their
    // values; empty and disabled when it declares none.
    void populateDirectionsPopup(NSPopUpButton *popup, const TXPluginClass *cls) const;

    // The settings of saved slideshows look transition names up here.
    static void installSlideshowSettingsServices();

private:
    struct MenuEntry {
        Ref<NSString> title;
        NSInteger tag;
        id representedObject;
    };
    std::vector<MenuEntry> menuEntries(int type) const;
    PluginList filtered(int type) const;
    Ref<NSArray> mPluginSearchPaths;
    PluginList mPlugins;
};

// A plug-in class held by a menu item.
class TXPluginClassReference : public NSObject {
    KR_DECLARE_CLASS(TXPluginClassReference, NSObject)
public:
    explicit TXPluginClassReference(TXPluginClass *cls = nullptr) : mClass(cls) {}
    TXPluginClass *pluginClass() const { return mClass; }
    bool isEqual(const id &other) const override;

private:
    TXPluginClass *mClass;
};

// The index a random draw r of random() picks among n (n > 0).
int TXRandomPluginIndex(long r, int n);
