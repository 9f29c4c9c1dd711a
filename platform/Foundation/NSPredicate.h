// NSPredicate: a test an object passes or fails. Only comparisons of one
// key's value with a constant are made here (the desktop search's kind
// query): equality and LIKE, with its * and ? wildcards, optionally ignoring
// case and diacritics.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

enum NSPredicateOperatorType : NSUInteger {
    NSLikePredicateOperatorType = 7,
    NSEqualToPredicateOperatorType = 4,
};

enum NSComparisonPredicateOptions : NSUInteger {
    NSCaseInsensitivePredicateOption = 0x01,
    NSDiacriticInsensitivePredicateOption = 0x02,
};

class NSPredicate : public NSObject {
    KR_DECLARE_CLASS(NSPredicate, NSObject)
public:
    NSPredicate() = default;
    // Whether the object passes; the base class passes everything.
    virtual bool evaluateWithObject(const id &object) const;
};

// Objects asked by a comparison predicate answer the value of a key.
class KRKeyValueSource {
public:
    virtual ~KRKeyValueSource() = default;
    virtual id valueForKey(const Ref<NSString> &key) const = 0;
};

class NSComparisonPredicate : public NSPredicate {
    KR_DECLARE_CLASS(NSComparisonPredicate, NSPredicate)
public:
    NSComparisonPredicate() = default;
    // key <operator> constant, with the options.
    static Ref<NSComparisonPredicate> predicateWithLeftKey(const Ref<NSString> &key, const Ref<NSString> &constant,
                                                           NSPredicateOperatorType type, NSUInteger options);
    bool evaluateWithObject(const id &object) const override;
    // The comparison of two texts under the predicate's operator and options.
    bool matches(const Ref<NSString> &value) const;

    Ref<NSString> leftKey() const { return mKey; }
    Ref<NSString> constantValue() const { return mConstant; }

private:
    Ref<NSString> mKey, mConstant;
    NSPredicateOperatorType mType = NSEqualToPredicateOperatorType;
    NSUInteger mOptions = 0;
};
