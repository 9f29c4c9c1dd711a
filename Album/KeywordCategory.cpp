#include "Album/KeywordCategory.h"

#include "platform/Foundation/NSValue.h"

#include <set>

namespace {

constexpr int kMaxCategoryDepth = 64;

Ref<NSMutableArray> keysArray(const KeywordCategory &c) { return kr_cast<NSMutableArray>(c->objectForKey(kCategoryKeys)); }

// Copies one node; nodes already seen (cycles, shared children) and wrong kinds are dropped.
KeywordCategory copyNode(const Ref<NSDictionary> &node, std::set<const NSObject *> &seen, int depth) {
    if (!node || depth > kMaxCategoryDepth || !seen.insert(node.get()).second) return nullptr;
    auto out = NSMutableDictionary::dictionary();
    if (auto name = kr_cast<NSString>(node->objectForKey(kCategoryName))) out->setObject(name->copy(), kCategoryName);
    if (auto key = kr_cast<NSNumber>(node->objectForKey(kCategoryKey)))
        out->setObject(NSNumber::numberWithInt(key->intValue()), kCategoryKey);
    auto keys = NSMutableArray::array();
    if (auto old = kr_cast<NSArray>(node->objectForKey(kCategoryKeys)))
        for (const id &k : *old)
            if (auto n = kr_cast<NSNumber>(k); n && !keys->containsObject(n))
                keys->addObject(NSNumber::numberWithInt(n->intValue()));
    out->setObject(keys, kCategoryKeys);
    if (auto disclose = kr_cast<NSNumber>(node->objectForKey(kCategoryDisclose)); disclose && disclose->boolValue())
        out->setObject(NSNumber::numberWithBool(true), kCategoryDisclose);
    auto subs = NSMutableArray::array();
    if (auto old = kr_cast<NSArray>(node->objectForKey(kCategorySubcategories)))
        for (const id &child : *old)
            if (auto copy = copyNode(kr_cast<NSDictionary>(child), seen, depth + 1)) subs->addObject(copy);
    out->setObject(subs, kCategorySubcategories);
    return out;
}

void collectKeys(const KeywordCategory &c, const Ref<NSMutableSet> &set) {
    if (auto keys = kr_cast<NSArray>(c->objectForKey(kCategoryKeys)))
        for (const id &k : *keys) set->addObject(k);
    if (auto subs = KeywordCategorySubcategories(c))
        for (const id &child : *subs)
            if (auto cat = kr_cast<NSMutableDictionary>(child)) collectKeys(cat, set);
}

}  // namespace

KeywordCategory KeywordCategoryMake(const Ref<NSString> &name, int32_t key) {
    auto c = NSMutableDictionary::dictionary();
    if (name) c->setObject(name, kCategoryName);
    c->setObject(NSNumber::numberWithInt(key), kCategoryKey);
    c->setObject(NSMutableArray::array(), kCategoryKeys);
    c->setObject(NSNumber::numberWithBool(true), kCategoryDisclose);
    c->setObject(NSMutableArray::array(), kCategorySubcategories);
    return c;
}

KeywordCategory KeywordCategoryValidatedCopy(const id &root) {
    std::set<const NSObject *> seen;
    return copyNode(kr_cast<NSDictionary>(root), seen, 0);
}

Ref<NSString> KeywordCategoryName(const KeywordCategory &c) { return kr_cast<NSString>(c->objectForKey(kCategoryName)); }

void KeywordCategorySetName(const KeywordCategory &c, const Ref<NSString> &name) {
    if (name) c->setObject(name, kCategoryName);
    else c->removeObjectForKey(kCategoryName);
}

int32_t KeywordCategoryKey(const KeywordCategory &c) {
    auto n = kr_cast<NSNumber>(c->objectForKey(kCategoryKey));
    return n ? n->intValue() : 0;
}

void KeywordCategorySetKey(const KeywordCategory &c, int32_t key) {
    if (!c->objectForKey(kCategoryKey)) c->setObject(NSNumber::numberWithInt(key), kCategoryKey);
}

bool KeywordCategoryAdd(const KeywordCategory &c, Key key) {
    auto keys = keysArray(c);
    if (!keys) {
        keys = NSMutableArray::array();
        c->setObject(keys, kCategoryKeys);
    }
    auto number = NSNumber::numberWithInt(static_cast<int32_t>(key));
    if (keys->containsObject(number)) return false;
    keys->addObject(number);
    return true;
}

bool KeywordCategoryRemove(const KeywordCategory &c, Key key) {
    auto keys = keysArray(c);
    auto number = NSNumber::numberWithInt(static_cast<int32_t>(key));
    if (!keys || !keys->containsObject(number)) return false;
    keys->removeObject(number);
    return true;
}

bool KeywordCategoryRemoveSubcategory(const KeywordCategory &c, const KeywordCategory &child) {
    auto subs = KeywordCategorySubcategories(c);
    if (!subs || !child) return false;
    NSUInteger i = subs->indexOfObject(child);
    if (i == NSNotFound) return false;
    subs->removeObjectAtIndex(i);
    return true;
}

Ref<NSMutableArray> KeywordCategorySubcategories(const KeywordCategory &c) {
    return kr_cast<NSMutableArray>(c->objectForKey(kCategorySubcategories));
}

void KeywordCategoryAppendSubcategory(const KeywordCategory &c, const KeywordCategory &child) {
    auto subs = KeywordCategorySubcategories(c);
    if (!subs) {
        subs = NSMutableArray::array();
        c->setObject(subs, kCategorySubcategories);
    }
    subs->addObject(child);
}

Ref<NSArray> KeywordCategoryKeywordsNonRecursive(const KeywordCategory &c) {
    auto keys = kr_cast<NSArray>(c->objectForKey(kCategoryKeys));
    return keys ? keys : NSArray::array();
}

Ref<NSMutableSet> KeywordCategoryKeywordsRecursiveSet(const KeywordCategory &c) {
    auto set = NSMutableSet::set();
    collectKeys(c, set);
    return set;
}

Ref<NSArray> KeywordCategoryKeywordsRecursive(const KeywordCategory &c) { return KeywordCategoryKeywordsRecursiveSet(c)->allObjects(); }

bool KeywordCategoryIsExpanded(const KeywordCategory &c) {
    auto n = kr_cast<NSNumber>(c->objectForKey(kCategoryDisclose));
    return n && n->boolValue();
}

void KeywordCategorySetIsExpanded(const KeywordCategory &c, bool expanded) {
    if (expanded) c->setObject(NSNumber::numberWithBool(true), kCategoryDisclose);
    else c->removeObjectForKey(kCategoryDisclose);
}

KeywordCategory KeywordCategoryParentOfItem(const KeywordCategory &c, const id &item) {
    auto keys = kr_cast<NSArray>(c->objectForKey(kCategoryKeys));
    if (keys && keys->indexOfObjectIdenticalTo(item) != NSNotFound) return c;
    auto subs = KeywordCategorySubcategories(c);
    if (!subs) return nullptr;
    if (subs->indexOfObjectIdenticalTo(item) != NSNotFound) return c;
    for (const id &child : *subs)
        if (auto cat = kr_cast<NSMutableDictionary>(child))
            if (auto found = KeywordCategoryParentOfItem(cat, item)) return found;
    return nullptr;
}

int KeywordCategoryDepthOfSubcategory(const KeywordCategory &c, const KeywordCategory &sub) {
    auto subs = KeywordCategorySubcategories(c);
    if (!subs) return 0;
    for (const id &child : *subs) {
        auto cat = kr_cast<NSMutableDictionary>(child);
        if (!cat) continue;
        if (cat == sub) return 1;
        if (int d = KeywordCategoryDepthOfSubcategory(cat, sub)) return d + 1;
    }
    return 0;
}

KeywordCategory KeywordCategorySubcategoryWithKey(const KeywordCategory &c, int32_t key) {
    if (KeywordCategoryKey(c) == key) return c;
    if (auto subs = KeywordCategorySubcategories(c))
        for (const id &child : *subs)
            if (auto cat = kr_cast<NSMutableDictionary>(child))
                if (auto found = KeywordCategorySubcategoryWithKey(cat, key)) return found;
    return nullptr;
}

void KeywordCategoryAddSubcategoriesToArray(const KeywordCategory &c, const Ref<NSMutableArray> &array) {
    if (auto subs = KeywordCategorySubcategories(c))
        for (const id &child : *subs)
            if (auto cat = kr_cast<NSMutableDictionary>(child)) {
                array->addObject(cat);
                KeywordCategoryAddSubcategoriesToArray(cat, array);
            }
}
