// The theme asset database "templates.db" in the library folder: which image
// assets each opened theme's prototype project references, recorded while
// the user default BookDataCollectionMode is on, for the theme inspector.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSString.h"

#include <functional>

struct sqlite3;
class KRTemplate;

class KRTemplateData : public NSObject {
    KR_DECLARE_CLASS(KRTemplateData, NSObject)
public:
    // "templates.db" of the open library's folder (no database without one).
    KRTemplateData();
    // The database at a path of the caller's.
    explicit KRTemplateData(const Ref<NSString> &path);
    ~KRTemplateData() override;

    // Records the theme (its bundle name) and the assets of its prototype project.
    void updateAssetUsageForTheme(KRTemplate *theme);
    // The same from the theme's name, the asset names and how a name resolves to a file (nil: it does not).
    void updateAssetUsage(const Ref<NSString> &themeName, const Ref<NSSet> &assets,
                          const std::function<Ref<NSString>(const Ref<NSString> &)> &resolve);

    // Every recorded theme name, by name.
    Ref<NSArray> themeNames();
    // The theme's assets as {id, name, path} records, by path.
    Ref<NSArray> assetsForTheme(const Ref<NSString> &themeName);
    // The names of the themes using an asset, by name.
    Ref<NSArray> themesUsingAssetWithID(int64_t assetID);

    bool hasDatabase() const { return mTemplateDB != nullptr; }

private:
    int _openDBWithPath(const Ref<NSString> &path);
    void _db_performQuery(const char *sql);
    void _closeDB();
    void _ensureSchema();
    // The id of the row of `table` whose name is `name` (0: none).
    int64_t idOfName(const char *table, const Ref<NSString> &name);
    int64_t largestID(const char *table);

    sqlite3 *mTemplateDB = nullptr;
};
