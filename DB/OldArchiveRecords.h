// Record classes that the older library generations archived and that the
// store still reads: the generic dictionary holder under which every old
// model class is read, the keyed attribute set, and the key list bound to a
// library. Each keeps its values in a dictionary; the sequential coder carries
// that dictionary as one object (older class versions carried the values one
// by one).
#pragma once
#include "Key/KeyMgr.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSObject.h"

#include <sqlite3.h>

class ImageDB;
class NSUnarchiver;

class DictionaryCodedObject : public NSObject {
    KR_DECLARE_CLASS(DictionaryCodedObject, NSObject)
public:
    DictionaryCodedObject() = default;
    void initWithDictionary(const Ref<NSDictionary> &dictionary) { mDictionary = dictionary; }
    Ref<NSDictionary> dictionary() const { return mDictionary; }
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const;
    void initWithCoder(NSCoder &coder) override;
    void encodeWithCoder(NSCoder &coder) const override;

private:
    Ref<NSDictionary> mDictionary;
};

class AttributeMgr : public NSObject {
    KR_DECLARE_CLASS(AttributeMgr, NSObject)
public:
    AttributeMgr();
    id copyWithZone(void *zone) const override;

    void initWithDictionary(const Ref<NSDictionary> &dictionary);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const;
    void initWithCoder(NSCoder &coder) override;
    void encodeWithCoder(NSCoder &coder) const override;

    id attribute(const Ref<NSString> &key) const;
    bool hasAttribute(const Ref<NSString> &key) const;
    Ref<NSDictionary> allAttributes() const;
    NSUInteger count() const;
    void setAttribute(const Ref<NSString> &key, const id &object);
    void removeAttribute(const Ref<NSString> &key);
    void removeAllAttributes();
    void setIsModified(bool modified);
    bool isModified() const;
    Ref<NSDate> modificationDate() const;
    void setAttributes(const Ref<NSDictionary> &attributes);
    void setModificationDate(const Ref<NSDate> &date);
    Ref<NSString> description() const override;

private:
    Ref<NSMutableDictionary> mAttributes;
    bool mIsModified = false;
    Ref<NSDate> mModificationDate;
    Ref<NSRecursiveLock> mAttrLock;
};

class DBKeyMgr : public KeyMgr {
    KR_DECLARE_CLASS(DBKeyMgr, KeyMgr)
public:
    DBKeyMgr() = default;
    void initWithDB(ImageDB *db) { mDB = db; }
    ImageDB *db() const { return mDB; }
    void setDB(ImageDB *db) { mDB = db; }
    id copyWithZone(void *zone) const override;
    void initWithDictionary(const Ref<NSDictionary> &dictionary);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const;
    void initWithCoder(NSCoder &coder) override;
    void encodeWithCoder(NSCoder &coder) const override;

private:
    ImageDB *mDB = nullptr;  // not retained
};

// Class names of the old photo model read as DictionaryCodedObject by the
// archive readers ("ImageRecRef" too, process-wide).
extern const char *const kDictionaryCodedClassNames[];
extern const size_t kDictionaryCodedClassNameCount;

// An archived keyword ("Keyword") read into its dictionary form ("Key",
// "String", "Shortcut"); class versions below 2 coded the key and the title
// as two objects.
class DBArchivedKeyword : public DictionaryCodedObject {
    KR_DECLARE_CLASS(DBArchivedKeyword, DictionaryCodedObject)
public:
    DBArchivedKeyword() = default;
    void initWithCoder(NSCoder &coder) override;
};

// Registers on an unarchiver of the old library files the readings of the
// old classes: the photo model's classes as DictionaryCodedObject, "Key" as
// KeyClass, the keyword manager and keywords in their dictionary forms.
void DBRegisterOldClassNames(NSUnarchiver &unarchiver);

// Registers "localizedState" and "localizedCountry" (one argument) on a
// connection: a text is looked up in the string table "States" or
// "Countries"; a missing translation gives the text itself, a non-text NULL.
// 0 on success, -1 without a connection, else the SQLite result code.
int DBAddCustomSQLFunctions(sqlite3 *db);
