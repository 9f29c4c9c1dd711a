// The keyword category tree: plain property-list data. A category is a
// mutable dictionary with "name", "key" (from the keyword manager's key
// counter), "keys" (keyword keys of this category, each once), "disclose"
// (present when shown expanded) and "subcategories" (child categories).
//
// Trees read from old archives are checked first (KeywordCategoryValidatedCopy):
// every node becomes a fresh mutable dictionary, a node reached twice (a cycle
// or a shared child) and values of the wrong kind are dropped.
#pragma once

#include "Key/KeyMgr.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSSet.h"

using KeywordCategory = Ref<NSMutableDictionary>;

inline constexpr NSStringConstant kCategoryName{"name"};
inline constexpr NSStringConstant kCategoryKey{"key"};
inline constexpr NSStringConstant kCategoryKeys{"keys"};
inline constexpr NSStringConstant kCategoryDisclose{"disclose"};
inline constexpr NSStringConstant kCategorySubcategories{"subcategories"};

// A new category: name, key, empty keys, disclosed, no subcategories.
KeywordCategory KeywordCategoryMake(const Ref<NSString> &name, int32_t key);
// A checked mutable deep copy of a tree from outside; nil when the root is not a dictionary.
KeywordCategory KeywordCategoryValidatedCopy(const id &root);

Ref<NSString> KeywordCategoryName(const KeywordCategory &c);
void KeywordCategorySetName(const KeywordCategory &c, const Ref<NSString> &name);
int32_t KeywordCategoryKey(const KeywordCategory &c);
void KeywordCategorySetKey(const KeywordCategory &c, int32_t key);  // only when it has none
bool KeywordCategoryAdd(const KeywordCategory &c, Key key);          // addToCategory:
bool KeywordCategoryRemove(const KeywordCategory &c, Key key);       // removeFromCategory:
bool KeywordCategoryRemoveSubcategory(const KeywordCategory &c, const KeywordCategory &child);
Ref<NSMutableArray> KeywordCategorySubcategories(const KeywordCategory &c);  // may be nil
// Appends a child, making the "subcategories" array when missing.
void KeywordCategoryAppendSubcategory(const KeywordCategory &c, const KeywordCategory &child);
Ref<NSArray> KeywordCategoryKeywordsNonRecursive(const KeywordCategory &c);
Ref<NSArray> KeywordCategoryKeywordsRecursive(const KeywordCategory &c);
Ref<NSMutableSet> KeywordCategoryKeywordsRecursiveSet(const KeywordCategory &c);
bool KeywordCategoryIsExpanded(const KeywordCategory &c);
void KeywordCategorySetIsExpanded(const KeywordCategory &c, bool expanded);
// The category (depth-first from c) whose "keys" array holds that very
// object or whose subcategories include it; nil when none.
KeywordCategory KeywordCategoryParentOfItem(const KeywordCategory &c, const id &item);
int KeywordCategoryDepthOfSubcategory(const KeywordCategory &c, const KeywordCategory &sub);
KeywordCategory KeywordCategorySubcategoryWithKey(const KeywordCategory &c, int32_t key);
void KeywordCategoryAddSubcategoriesToArray(const KeywordCategory &c, const Ref<NSMutableArray> &array);
