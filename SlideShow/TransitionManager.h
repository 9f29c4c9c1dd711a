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

// The manager as plug-ins and their hosts see it (its class operations,
// sharedInstance and protocolVersion, are the manager's static members).
class TXPluginManagerProtocol {
public:
    using PluginList = std::vector<TXPluginProtocol *>;
    virtual ~TXPluginManagerProtocol() = default;
    virtual Ref<NSString> localizedString(const Ref<NSString> &key) const = 0;
    virtual Ref<NSString> localizedStringFromBundle(const Ref<NSBundle> &bundle, const Ref<NSString> &key) const = 0;
    virtual Ref<NSString> stringFromBundle(const Ref<NSBundle> &bundle, const Ref<NSString> &table,
                                           const Ref<NSString> &key) const = 0;
    virtual const PluginList &plugins() const = 0;
    virtual PluginList pluginsOfType(int type) const = 0;
    virtual Ref<NSArray> pluginNamesOfType(int type) const = 0;
    virtual TXPluginProtocol *pluginWithName(const Ref<NSString> &name) const = 0;
    virtual TXPluginProtocol *pluginWithName(const Ref<NSString> &name, int type) const = 0;
    virtual Ref<NSString> bundleNameForPlugin(const TXPluginProtocol *cls) const = 0;
    virtual Ref<NSString> bundleVersionForPlugin(const TXPluginProtocol *cls) const = 0;
    virtual Ref<NSString> pluginName(const TXPluginProtocol *cls) const = 0;
    virtual Ref<NSArray> pluginSearchPaths() = 0;
    virtual void scanForPlugins() = 0;
    virtual void scanForPluginsInDirectory(const Ref<NSString> &folder) = 0;
    virtual void openBundle(const Ref<NSString> &path) = 0;
    virtual void addPlugin(TXPluginProtocol *cls) = 0;
};

class TransitionManager : public TXPluginManagerProtocol {
public:

    // Made and scanned on first use.
    static TransitionManager &sharedInstance();
    static Ref<NSString> protocolVersion() { return "1.0"_ns; }
    // A second manager while the shared one exists is an internal inconsistency.
    TransitionManager();
    ~TransitionManager() override;
    TransitionManager(const TransitionManager &) = delete;
    TransitionManager &operator=(const TransitionManager &) = delete;

    // Strings of a bundle's table (nil bundle: the main one; nil table: the
    // default one); " " when missing.
    Ref<NSString> localizedString(const Ref<NSString> &key) const override;
    Ref<NSString> localizedStringFromBundle(const Ref<NSBundle> &bundle, const Ref<NSString> &key) const override;
    Ref<NSString> stringFromBundle(const Ref<NSBundle> &bundle, const Ref<NSString> &table,
                                   const Ref<NSString> &key) const override;

    const PluginList &plugins() const override { return mPlugins; }
    PluginList pluginsOfType(int type) const override;  // 0: all
    Ref<NSArray> pluginNamesOfType(int type) const override;
    TXPluginProtocol *pluginWithName(const Ref<NSString> &name) const override;
    TXPluginProtocol *pluginWithName(const Ref<NSString> &name, int type) const override;
    Ref<NSString> bundleNameForPlugin(const TXPluginProtocol *cls) const override;
    Ref<NSString> bundleVersionForPlugin(const TXPluginProtocol *cls) const override;
    // "PluginName" of the class's bundle, "(Missing String)" when it has none.
    Ref<NSString> pluginName(const TXPluginProtocol *cls) const override;
    Ref<NSArray> pluginSearchPaths() override;
    void scanForPlugins() override;
    void scanForPluginsInDirectory(const Ref<NSString> &folder) override;
    void openBundle(const Ref<NSString> &path) override;
    // Refused when a listed class has the same display name.
    void addPlugin(TXPluginProtocol *cls) override;

    TXPluginProtocol *pluginWithIdentifier(const Ref<NSString> &identifier) const;
    TXPluginProtocol *pluginWithIdentifier(const Ref<NSString> &identifier, int type) const;
    Ref<NSString> pluginIdentifier(const TXPluginProtocol *cls) const;  // "None" for nil
    Ref<NSString> pluginIdentifierForName(const Ref<NSString> &name) const;
    Ref<NSString> pluginNameForIdentifier(const Ref<NSString> &identifier) const;
    // A listed plug-in of the type at random; "None" when there is none.
    Ref<NSString> randomIdentifierOfType(int type) const;
    static bool pluginIDIsNone(const Ref<NSString> &identifier);
    static bool pluginIDIsRandom(const Ref<NSString> &identifier);
    static TXPluginProtocol *_randomTransitionClass();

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
    void populateDirectionsPopup(NSPopUpButton *popup, const TXPluginProtocol *cls) const;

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
    explicit TXPluginClassReference(TXPluginProtocol *cls = nullptr) : mClass(cls) {}
    TXPluginProtocol *pluginClass() const { return mClass; }
    bool isEqual(const id &other) const override;

private:
    TXPluginProtocol *mClass;
};

// The index a random draw r of random() picks among n (n > 0).
int TXRandomPluginIndex(long r, int n);
