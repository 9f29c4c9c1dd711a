// Arrays, dictionaries, sets, counted sets, index sets: contents, equality,
// hashing, copies and descriptions.
#include "platform/Foundation/Foundation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::string text(const Ref<NSString> &s) { return kr::toStdString(s); }
id num(int v) { return NSNumber::numberWithInt(v); }

TEST(ArrayTest, AccessAndSearch) {
    auto a = NSArray::arrayWithObjects("a"_ns, num(2), "a"_ns);
    EXPECT_EQ(a->count(), 3u);
    EXPECT_TRUE(a->objectAtIndex(1)->isEqual(NSNumber::numberWithDouble(2.0)));
    EXPECT_EQ(a->indexOfObject("a"_ns), 0u);  // by equality, not identity
    EXPECT_EQ(a->indexOfObject("a"_ns, NSMakeRange(1, 2)), 2u);
    EXPECT_EQ(a->indexOfObject("zz"_ns), NSNotFound);
    EXPECT_EQ(a->indexOfObjectIdenticalTo("a"_ns), NSNotFound);
    EXPECT_EQ(a->indexOfObjectIdenticalTo(a->lastObject()), 2u);
    EXPECT_TRUE(a->containsObject(num(2)));
    EXPECT_FALSE(NSArray::array()->firstObject());
    EXPECT_THROW(a->objectAtIndex(3), NSExceptionError);
    EXPECT_THROW(a->subarrayWithRange(NSMakeRange(2, 2)), NSExceptionError);
    EXPECT_EQ(a->subarrayWithRange(NSMakeRange(1, 2))->count(), 2u);
    EXPECT_THROW(NSArray::arrayWithObjects("x"_ns, id()), NSExceptionError);
    int n = 0;
    for (const id &o : *a) n += o ? 1 : 0;
    EXPECT_EQ(n, 3);
    auto e = a->reverseObjectEnumerator();
    EXPECT_TRUE(e->nextObject()->isEqual("a"_ns));
    EXPECT_EQ(e->allObjects()->count(), 2u);
    EXPECT_FALSE(e->nextObject());
}

TEST(ArrayTest, MutationsAndErrors) {
    auto m = NSMutableArray::array();
    m->addObject("b"_ns);
    m->insertObject("a"_ns, 0);
    m->addObjectsFromArray(m);  // adding itself
    EXPECT_EQ(text(m->componentsJoinedByString(","_ns)), "a,b,a,b");
    m->removeObject("a"_ns);
    EXPECT_EQ(m->count(), 2u);
    m->replaceObjectAtIndex(0, "c"_ns);
    m->exchangeObjectAtIndex(0, 1);
    EXPECT_EQ(text(m->componentsJoinedByString(","_ns)), "b,c");
    m->removeLastObject();
    m->removeObjectAtIndex(0);
    EXPECT_EQ(m->count(), 0u);
    EXPECT_THROW(m->removeLastObject(), NSExceptionError);
    EXPECT_THROW(m->addObject(nullptr), NSExceptionError);
    EXPECT_THROW(m->insertObject("x"_ns, 1), NSExceptionError);
    EXPECT_THROW(m->removeObjectAtIndex(0), NSExceptionError);

    auto n = NSMutableArray::arrayWithObjects(num(0), num(1), num(2), num(3), num(4), num(5));
    auto idx = NSMutableIndexSet::indexSet();
    idx->addIndex(1);
    idx->addIndexesInRange(NSMakeRange(3, 2));
    EXPECT_EQ(text(n->objectsAtIndexes(idx)->componentsJoinedByString(","_ns)), "1,3,4");
    n->removeObjectsAtIndexes(idx);
    EXPECT_EQ(text(n->componentsJoinedByString(","_ns)), "0,2,5");
    n->replaceObjectsInRange(NSMakeRange(1, 1), NSArray::arrayWithObjects(num(7), num(8)));
    EXPECT_EQ(text(n->componentsJoinedByString(","_ns)), "0,7,8,5");
    n->removeObjectsInArray(NSArray::arrayWithObjects(num(7), num(5)));
    EXPECT_EQ(text(n->componentsJoinedByString(","_ns)), "0,8");
    n->removeObjectsInRange(NSMakeRange(0, 2));
    EXPECT_EQ(n->count(), 0u);
}

TEST(ArrayTest, SortsStablyBySelectorComparatorAndFunction) {
    auto words = NSArray::arrayWithObjects("pear"_ns, "Apple"_ns, "fig"_ns, "apple"_ns, "file10"_ns, "file9"_ns);
    EXPECT_EQ(text(words->sortedArrayUsingSelector(SEL("compare:"))->componentsJoinedByString(" "_ns)),
              "Apple apple fig file10 file9 pear");
    // Equal under the comparator: the original order is kept.
    EXPECT_EQ(text(words->sortedArrayUsingSelector(SEL("caseInsensitiveCompare:"))->componentsJoinedByString(" "_ns)),
              "Apple apple fig file10 file9 pear");
    auto numeric = words->sortedArrayUsingComparator([](const id &a, const id &b) {
        return kr_cast<NSString>(a)->compare(kr_cast<NSString>(b), NSNumericSearch | NSCaseInsensitiveSearch);
    });
    EXPECT_EQ(text(numeric->componentsJoinedByString(" "_ns)), "Apple apple fig file9 file10 pear");
    auto byLength = words->sortedArrayUsingFunction(
        [](const id &a, const id &b, void *) -> NSInteger {
            return static_cast<NSInteger>(kr_cast<NSString>(a)->length()) -
                   static_cast<NSInteger>(kr_cast<NSString>(b)->length());
        },
        nullptr);
    EXPECT_EQ(text(byLength->componentsJoinedByString(" "_ns)), "fig pear Apple apple file9 file10");
    auto m = words->mutableCopy();
    m->sortUsingSelector(SEL("compare:"));
    EXPECT_TRUE(m->isEqual(words->sortedArrayUsingSelector(SEL("compare:"))));
    // Elements that do not answer the selector raise.
    auto mixed = NSArray::arrayWithObjects("a"_ns, NSArray::array());
    EXPECT_THROW(mixed->sortedArrayUsingSelector(SEL("compare:")), NSExceptionError);
}

TEST(ArrayTest, EqualityCopiesAndDescription) {
    auto a = NSArray::arrayWithObjects("x y"_ns, num(1), NSArray::arrayWithObjects("in"_ns), NSNull::null());
    auto b = NSMutableArray::arrayWithArray(a);
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_EQ(a->hash(), b->hash());
    b->addObject(num(2));
    EXPECT_FALSE(a->isEqual(b));
    EXPECT_EQ(a->copy().get(), a.get());
    auto mc = a->mutableCopy();
    EXPECT_NE(static_cast<NSArray *>(mc.get()), a.get());
    EXPECT_FALSE(kr_cast<NSMutableArray>(id(b->copy())));
    EXPECT_EQ(text(a->description()), "(\n    \"x y\",\n    1,\n    (\n        in\n    ),\n    <null>\n)");
    EXPECT_EQ(text(NSArray::arrayWithObjects("a"_ns, NSArray::arrayWithObjects(num(1)))->description()),
              "(\n    a,\n    (\n        1\n    )\n)");
    EXPECT_EQ(text(NSArray::array()->description()), "()");
}

TEST(DictionaryTest, KeysAreCopiedAndLookedUpByValue) {
    auto key = NSMutableString::stringWithString("key"_ns);
    auto d = NSMutableDictionary::dictionary();
    d->setObject(num(1), key);
    key->appendString("-changed"_ns);  // does not move the stored key
    EXPECT_TRUE(d->objectForKey("key"_ns)->isEqual(num(1)));
    EXPECT_FALSE(d->objectForKey(key));
    auto storedKey = d->allKeys()->objectAtIndex(0);
    EXPECT_FALSE(kr_cast<NSMutableString>(storedKey));
    // Numbers of different kinds are the same key.
    d->setObject("int"_ns, NSNumber::numberWithInt(5));
    d->setObject("double"_ns, NSNumber::numberWithDouble(5.0));
    EXPECT_EQ(d->count(), 2u);
    EXPECT_EQ(text(kr_cast<NSString>(d->objectForKey(NSNumber::numberWithLongLong(5)))), "double");
    EXPECT_THROW(d->setObject(nullptr, "k"_ns), NSExceptionError);
    EXPECT_THROW(d->setObject("v"_ns, nullptr), NSExceptionError);
    EXPECT_FALSE(d->objectForKey(nullptr));
    d->setValue(nullptr, "key"_ns);  // nil value removes
    EXPECT_EQ(d->count(), 1u);
    d->removeObjectForKey(NSNumber::numberWithInt(5));
    EXPECT_EQ(d->count(), 0u);
}

TEST(DictionaryTest, FactoriesQueriesAndIteration) {
    auto d = NSDictionary::dictionaryWithObjectsAndKeys(num(1), "one"_ns, num(2), "two"_ns, num(1), "uno"_ns);
    EXPECT_EQ(d->count(), 3u);
    EXPECT_EQ(d->allKeysForObject(num(1))->count(), 2u);
    EXPECT_TRUE(d->valueForKey("two"_ns)->isEqual(num(2)));
    auto sortedKeys = d->keysSortedByValueUsingSelector(SEL("compare:"));
    EXPECT_TRUE(sortedKeys->lastObject()->isEqual("two"_ns));
    auto found = d->objectsForKeys(NSArray::arrayWithObjects("one"_ns, "none"_ns), NSNull::null());
    EXPECT_TRUE(found->objectAtIndex(1)->isEqual(NSNull::null()));
    int seen = 0;
    for (const auto &[k, v] : *d) seen += kr_cast<NSNumber>(v)->intValue();
    EXPECT_EQ(seen, 4);
    EXPECT_THROW(NSDictionary::dictionaryWithObjects(NSArray::arrayWithObjects(num(1)), NSArray::array()),
                 NSExceptionError);
    auto fromArrays = NSDictionary::dictionaryWithObjects(NSArray::arrayWithObjects(num(1), num(2)),
                                                          NSArray::arrayWithObjects("a"_ns, "b"_ns));
    EXPECT_TRUE(fromArrays->objectForKey("b"_ns)->isEqual(num(2)));
}

TEST(DictionaryTest, EqualityCopiesAndDescription) {
    auto inner = NSMutableArray::arrayWithObjects("x"_ns);
    auto d = NSDictionary::dictionaryWithObjectsAndKeys(inner, "list"_ns, "v w"_ns, "b key"_ns, num(3), "a"_ns);
    auto m = d->mutableCopy();
    EXPECT_TRUE(d->isEqual(m));
    EXPECT_EQ(d->hash(), m->hash());
    m->setObject(num(4), "a"_ns);
    EXPECT_FALSE(d->isEqual(m));
    EXPECT_TRUE(d->objectForKey("a"_ns)->isEqual(num(3)));
    // Descriptions sort string keys and quote what needs it.
    EXPECT_EQ(text(d->description()), "{\n    a = 3;\n    \"b key\" = \"v w\";\n    list = (\n        x\n    );\n}");
    EXPECT_EQ(text(NSDictionary::dictionary()->description()), "{}");
    auto byNumber = NSDictionary::dictionaryWithObjectsAndKeys("ten"_ns, num(10), "two"_ns, num(2));
    EXPECT_EQ(text(byNumber->description()), "{\n    2 = two;\n    10 = ten;\n}");

    // A one-level copy shares the inner array; a deep copy does not.
    auto shallow = NSDictionary::dictionaryWithDictionary(d, true);
    auto deep = kr_cast<NSDictionary>(kr_deepCopy(d, false, false));
    inner->addObject("y"_ns);
    EXPECT_EQ(kr_cast<NSArray>(shallow->objectForKey("list"_ns))->count(), 1u);  // copied the array (copy())
    EXPECT_EQ(kr_cast<NSArray>(deep->objectForKey("list"_ns))->count(), 1u);
    EXPECT_EQ(kr_cast<NSArray>(d->objectForKey("list"_ns))->count(), 2u);
    EXPECT_FALSE(kr_cast<NSMutableArray>(deep->objectForKey("list"_ns)));
    auto mutableDeep = kr_cast<NSMutableDictionary>(kr_deepCopy(d, true, true));
    ASSERT_TRUE(mutableDeep);
    EXPECT_TRUE(kr_cast<NSMutableArray>(mutableDeep->objectForKey("list"_ns)));
    EXPECT_TRUE(kr_cast<NSMutableString>(mutableDeep->objectForKey("b key"_ns)));
}

TEST(DictionaryTest, RemovalKeepsLookupsAndIteration) {
    auto d = NSMutableDictionary::dictionary();
    for (int i = 0; i < 50; ++i) d->setObject(num(i), NSString::stringWithFormat("k%d", i));
    for (int i = 0; i < 50; i += 3) d->removeObjectForKey(NSString::stringWithFormat("k%d", i));
    EXPECT_EQ(d->count(), 33u);
    for (int i = 0; i < 50; ++i) {
        id v = d->objectForKey(NSString::stringWithFormat("k%d", i));
        if (i % 3 == 0) {
            EXPECT_FALSE(v) << i;
        } else {
            EXPECT_TRUE(v && v->isEqual(num(i))) << i;
        }
    }
    // Iteration still visits every remaining entry once.
    int sum = 0;
    for (const auto &[k, v] : *d) sum += kr_cast<NSNumber>(v)->intValue();
    EXPECT_EQ(sum, 50 * 49 / 2 - (0 + 3 + 6 + 9 + 12 + 15 + 18 + 21 + 24 + 27 + 30 + 33 + 36 + 39 + 42 + 45 + 48));
    auto set = NSMutableSet::set();
    for (int i = 0; i < 20; ++i) set->addObject(num(i));
    for (int i = 0; i < 20; i += 2) set->removeObject(num(i));
    EXPECT_EQ(set->count(), 10u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(set->containsObject(num(i)), i % 2 == 1) << i;
}

// Dictionaries of every size keep insertion order, move the last entry into
// a removed one's place, and find each key (also in their copies, and by a
// key whose hash is given, whether it was stored by one or not), whether
// they have grown large or shrunk back.
TEST(DictionaryTest, OrderAndLookupsAtEverySize) {
    auto key = [](int i) { return NSString::stringWithFormat("key %d", i); };
    for (int n : {1, 2, 31, 32, 33, 34, 64, 200}) {
        auto d = NSMutableDictionary::dictionaryWithCapacity(NSUInteger(n));
        std::vector<int> order;  // the keys in iteration order, as documented
        for (int i = 0; i < n; ++i) {
            // Every other key stored with the hash it keeps.
            if (i % 2) d->setObject(num(i), key(i), key(i)->hash());
            else d->setObject(num(i), key(i));
            order.push_back(i);
        }
        d->setObject(num(-1), key(0), key(0)->hash());  // replaced in place
        for (int gone : {n / 2, 0, n - 1}) {
            if (std::find(order.begin(), order.end(), gone) == order.end()) continue;
            d->removeObjectForKey(NSMutableString::stringWithString(key(gone)));
            auto at = std::find(order.begin(), order.end(), gone);
            *at = order.back();
            order.pop_back();
        }
        for (const auto &copy : {Ref<NSDictionary>(d), d->copy(), Ref<NSDictionary>(d->mutableCopy()),
                                 NSDictionary::dictionaryWithDictionary(d)}) {
            ASSERT_EQ(copy->count(), order.size()) << n;
            for (size_t i = 0; i < order.size(); ++i)
                EXPECT_TRUE(copy->entries()[i].first->isEqual(key(order[i]))) << n << " at " << i;
            for (int i = -1; i <= n; ++i) {
                bool present = std::find(order.begin(), order.end(), i) != order.end();
                const auto asked = key(i);
                id v = copy->objectForKey(asked);
                EXPECT_EQ(bool(v), present) << n << " key " << i;
                EXPECT_EQ(copy->storedObjectForKey(asked, asked->hash()).get(), v.get()) << n << " key " << i;
                if (v && i != 0) {
                    EXPECT_TRUE(v->isEqual(num(i))) << n << " key " << i;
                }
            }
        }
        // Emptied one way or the other, it fills again from nothing.
        for (int i = 0; i < n; ++i) d->removeObjectForKey(key(i));
        EXPECT_EQ(d->count(), 0u);
        d->setObject(num(7), key(7));
        EXPECT_TRUE(d->objectForKey(key(7))->isEqual(num(7)));
        d->removeAllObjects();
        EXPECT_FALSE(d->objectForKey(key(7)));
        for (int i = 0; i < n; ++i) d->setObject(num(i), key(i));
        EXPECT_EQ(d->count(), NSUInteger(n));
        EXPECT_TRUE(d->objectForKey(key(n - 1))->isEqual(num(n - 1)));
        EXPECT_FALSE(d->objectForKey(key(n)));
    }
}

// A long run of sets, replacements and removals on numbers (whose hashes are
// their values) and strings answers as a plain list of entries would: every
// lookup (also by a key whose hash is given), and the order, where a removal
// moves the last entry into the hole.
TEST(DictionaryTest, ManyChangesAnswerAsAPlainList) {
    // Keys from 32 texts keep the dictionary walking its hashes; from 600 it
    // grows its index.
    for (unsigned space : {32u, 600u}) {
        SCOPED_TRACE(space);
        auto d = NSMutableDictionary::dictionary();
        std::vector<std::pair<int, int>> model;  // (key, value) in iteration order
        auto keyFor = [](int k) -> id {
            if (k % 3 == 0) return NSNumber::numberWithInt(k * 1024);  // hashes sharing their low bits
            return NSString::stringWithFormat("k%d", k);
        };
        auto at = [&](int k) {
            return std::find_if(model.begin(), model.end(), [&](const auto &e) { return e.first == k; });
        };
        unsigned state = 12345;
        auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 8) % space; };
        for (int step = 0; step < 30000; ++step) {
            const int k = int(next()), op = int(next()) % 10, value = step;
            if (op < 6) {
                d->setObject(num(value), keyFor(k));
                if (auto e = at(k); e != model.end()) e->second = value;
                else model.emplace_back(k, value);
            } else if (op < 9) {
                d->removeObjectForKey(keyFor(k));
                if (auto e = at(k); e != model.end()) {
                    *e = model.back();
                    model.pop_back();
                }
            } else {
                auto e = at(k);
                const id asked = keyFor(k);
                id v = d->objectForKey(asked);
                ASSERT_EQ(bool(v), e != model.end()) << "step " << step;
                ASSERT_EQ(d->storedObjectForKey(asked, asked->hash()).get(), v.get()) << "step " << step;
                if (v) {
                    ASSERT_TRUE(v->isEqual(num(e->second))) << "step " << step;
                }
            }
            if (step % 5000 == 4999 || step == 29999) {
                ASSERT_EQ(d->count(), model.size());
                auto copy = d->copy();
                for (size_t i = 0; i < model.size(); ++i) {
                    ASSERT_TRUE(d->entries()[i].first->isEqual(keyFor(model[i].first))) << step << " at " << i;
                    ASSERT_TRUE(copy->objectForKey(keyFor(model[i].first))->isEqual(num(model[i].second)));
                }
            }
        }
    }
}

// Keys asked in the order they are stored (by the stored key objects and by
// equal copies), skipping some, asking absent ones between them, and asked
// again after removals moved entries into other places and values were
// replaced: every answer is the plain list's.
TEST(DictionaryTest, LookupsInStoredOrderAnswerAsAPlainList) {
    auto key = [](int i) { return NSString::stringWithFormat("photo %d", i); };
    auto d = NSMutableDictionary::dictionary();
    std::vector<std::pair<int, int>> model;  // (key, value) in iteration order
    for (int i = 0; i < 100; ++i) {
        d->setObject(num(i), key(i));
        model.emplace_back(i, i);
    }
    auto valueOf = [&](int k) -> int {
        auto e = std::find_if(model.begin(), model.end(), [&](const auto &p) { return p.first == k; });
        return e == model.end() ? -1 : e->second;
    };
    auto check = [&](const id &asked, int k, const char *walk) {
        id v = d->objectForKey(asked);
        const int want = valueOf(k);
        ASSERT_EQ(bool(v), want >= 0) << walk << " key " << k;
        ASSERT_EQ(d->storedObjectForKey(asked, asked->hash()).get(), v.get()) << walk << " key " << k;
        if (v) {
            ASSERT_TRUE(v->isEqual(num(want))) << walk << " key " << k;
        }
    };
    auto walks = [&] {
        for (size_t i = 0; i < model.size(); ++i) check(d->entries()[i].first, model[i].first, "stored objects");
        for (size_t i = 0; i < model.size(); ++i) check(key(model[i].first), model[i].first, "equal copies");
        for (size_t i = 0; i < model.size(); i += 3) check(key(model[i].first), model[i].first, "every third");
        for (size_t i = 0; i < model.size(); ++i) {
            check(key(model[i].first), model[i].first, "twice in a row");
            check(key(model[i].first), model[i].first, "twice in a row, again");
            check(key(model[i].first + 1000), model[i].first + 1000, "absent after twice");
        }
        for (size_t i = 0; i < model.size(); ++i) {
            check(key(model[i].first + 1000), model[i].first + 1000, "absent between");
            check(key(model[i].first), model[i].first, "present between");
        }
        for (size_t i = model.size(); i-- > 0;) check(key(model[i].first), model[i].first, "backwards");
        for (int k = -1; k <= 100; ++k) check(key(k), k, "by number");
    };
    walks();
    for (int gone = 0; gone < 100; gone += 7) {
        // Asked right after the entry before it, then removed: the last entry
        // moves into its place.
        const auto at = std::find_if(model.begin(), model.end(), [&](const auto &p) { return p.first == gone; });
        if (at != model.begin()) check(key(std::prev(at)->first), std::prev(at)->first, "before removal");
        check(key(gone), gone, "to be removed");
        d->removeObjectForKey(key(gone));
        *at = model.back();
        model.pop_back();
        check(key(gone), gone, "removed");
        if (at != model.end()) check(key(at->first), at->first, "moved in");
    }
    for (int k = 1; k < 100; k += 5) {  // 21, 56 and 91 come back at the end
        d->setObject(num(k + 500), key(k));
        const auto at = std::find_if(model.begin(), model.end(), [&](const auto &p) { return p.first == k; });
        if (at != model.end()) at->second = k + 500;
        else model.emplace_back(k, k + 500);
    }
    ASSERT_EQ(d->count(), model.size());
    walks();
}

TEST(SetTest, MembershipAlgebraAndCopies) {
    auto s = NSSet::setWithObjects("a"_ns, "b"_ns, "a"_ns, num(1), NSNumber::numberWithDouble(1.0));
    EXPECT_EQ(s->count(), 3u);
    EXPECT_TRUE(s->containsObject(NSMutableString::stringWithString("a"_ns)));
    EXPECT_TRUE(s->member("b"_ns)->isEqual("b"_ns));
    EXPECT_FALSE(s->member("c"_ns));
    auto m = s->mutableCopy();
    m->addObject("c"_ns);
    m->removeObject(num(1));
    EXPECT_EQ(m->count(), 3u);
    EXPECT_FALSE(s->isEqual(m));
    EXPECT_TRUE(NSSet::setWithObjects("a"_ns)->isSubsetOfSet(s));
    EXPECT_TRUE(s->intersectsSet(m));
    m->intersectSet(s);
    EXPECT_TRUE(m->isEqual(NSSet::setWithObjects("b"_ns, "a"_ns)));
    m->unionSet(NSSet::setWithObjects("z"_ns));
    m->minusSet(NSSet::setWithObjects("a"_ns));
    EXPECT_TRUE(m->isEqual(NSSet::setWithObjects("b"_ns, "z"_ns)));
    EXPECT_EQ(m->hash(), NSSet::setWithObjects("z"_ns, "b"_ns)->hash());
    EXPECT_THROW(m->addObject(nullptr), NSExceptionError);
    EXPECT_EQ(text(NSSet::setWithObjects("q"_ns)->description()), "{(\n    q\n)}");
}

TEST(SetTest, CountedSetCounts) {
    auto c = NSCountedSet::set();
    c->addObject("a"_ns);
    c->addObject("a"_ns);
    c->addObject("b"_ns);
    EXPECT_EQ(c->count(), 2u);
    EXPECT_EQ(c->countForObject("a"_ns), 2u);
    EXPECT_EQ(c->countForObject("z"_ns), 0u);
    c->removeObject("a"_ns);
    EXPECT_EQ(c->countForObject("a"_ns), 1u);
    EXPECT_TRUE(c->containsObject("a"_ns));
    c->removeObject("a"_ns);
    EXPECT_FALSE(c->containsObject("a"_ns));
    auto copy = kr_cast<NSCountedSet>(c->copy());
    ASSERT_TRUE(copy);
    c->addObject("b"_ns);
    EXPECT_EQ(copy->countForObject("b"_ns), 1u);
    EXPECT_EQ(c->countForObject("b"_ns), 2u);
    EXPECT_FALSE(c->isEqual(copy));
}

TEST(IndexSetTest, RangesMergeAndSplit) {
    auto s = NSMutableIndexSet::indexSet();
    s->addIndexesInRange(NSMakeRange(5, 3));  // 5..7
    s->addIndex(9);
    s->addIndex(8);  // joins 5..9
    s->addIndex(1);
    EXPECT_EQ(s->ranges().size(), 2u);
    EXPECT_EQ(s->count(), 6u);
    EXPECT_EQ(s->firstIndex(), 1u);
    EXPECT_EQ(s->lastIndex(), 9u);
    s->removeIndex(7);
    EXPECT_EQ(s->ranges().size(), 3u);
    std::vector<NSUInteger> all(s->begin(), s->end());
    EXPECT_EQ(all, (std::vector<NSUInteger>{1, 5, 6, 8, 9}));
    EXPECT_EQ(s->indexGreaterThanIndex(6), 8u);
    EXPECT_EQ(s->indexGreaterThanOrEqualToIndex(6), 6u);
    EXPECT_EQ(s->indexLessThanIndex(5), 1u);
    EXPECT_EQ(s->indexLessThanOrEqualToIndex(7), 6u);
    EXPECT_EQ(s->indexGreaterThanIndex(9), NSNotFound);
    EXPECT_EQ(s->indexLessThanIndex(1), NSNotFound);
    EXPECT_TRUE(s->containsIndexesInRange(NSMakeRange(8, 2)));
    EXPECT_FALSE(s->containsIndexesInRange(NSMakeRange(6, 3)));
    EXPECT_EQ(s->countOfIndexesInRange(NSMakeRange(0, 7)), 3u);
    EXPECT_TRUE(s->intersectsIndexesInRange(NSMakeRange(2, 4)));
    EXPECT_EQ(text(s->description()), "<NSIndexSet>[number of indexes: 5 (in 3 ranges), indexes: (1 5-6 8-9)]");
    NSUInteger buf[3];
    NSRange r = NSMakeRange(2, 100);
    EXPECT_EQ(s->getIndexes(buf, 3, &r), 3u);
    EXPECT_EQ(buf[2], 8u);
    EXPECT_EQ(r.location, 9u);
    EXPECT_TRUE(NSIndexSet::indexSet()->firstIndex() == NSNotFound);
    EXPECT_THROW(s->addIndex(NSNotFound), NSExceptionError);
}

TEST(IndexSetTest, ShiftsLikeArrayInsertAndRemove) {
    struct Case {
        std::vector<NSUInteger> before;
        NSUInteger at;
        NSInteger delta;
        std::vector<NSUInteger> after;
    } cases[] = {
        {{1, 3, 4, 7}, 3, 2, {1, 5, 6, 9}},
        {{1, 3, 4, 7}, 4, -1, {1, 3, 6}},   // 3 is overwritten, 4 and 7 move down
        {{0, 1, 4}, 2, -1, {0, 3}},
        {{0, 1, 2}, 1, -5, {}},             // indexes that would fall below zero are dropped
        {{2, 3}, 0, 1, {3, 4}},
    };
    for (const Case &c : cases) {
        auto s = NSMutableIndexSet::indexSet();
        for (NSUInteger i : c.before) s->addIndex(i);
        s->shiftIndexesStartingAtIndex(c.at, c.delta);
        std::vector<NSUInteger> got(s->begin(), s->end());
        EXPECT_EQ(got, c.after) << "at " << c.at << " by " << c.delta;
    }
}

TEST(NullTest, SingletonAndEquality) {
    EXPECT_EQ(NSNull::null().get(), NSNull::null().get());
    EXPECT_TRUE(NSNull::null()->isEqual(NSClassFromString("NSNull")->createInstance()));
    EXPECT_EQ(text(NSNull::null()->description()), "<null>");
}

}  // namespace

namespace {

TEST(IndexPathTest, OrderEqualityAndEditing) {
    const NSUInteger ab[] = {4, 7};
    auto p = NSIndexPath::indexPathWithIndexes(ab, 2);
    EXPECT_EQ(p->length(), 2u);
    EXPECT_EQ(p->indexAtPosition(1), 7u);
    EXPECT_EQ(p->indexAtPosition(2), NSNotFound);
    EXPECT_TRUE(p->isEqual(NSIndexPath::indexPathWithIndex(4)->indexPathByAddingIndex(7)));
    EXPECT_EQ(p->hash(), NSIndexPath::indexPathWithVector({4, 7})->hash());
    struct Case {
        std::vector<NSUInteger> a, b;
        NSComparisonResult expected;
    } cases[] = {{{4, 7}, {4, 8}, NSOrderedAscending},
                 {{4, 7}, {4}, NSOrderedDescending},
                 {{5}, {4, 9}, NSOrderedDescending},
                 {{4, 7, 1}, {4, 7, 1}, NSOrderedSame}};
    for (const Case &c : cases)
        EXPECT_EQ(NSIndexPath::indexPathWithVector(c.a)->compare(NSIndexPath::indexPathWithVector(c.b)), c.expected);
    EXPECT_EQ(kr::toStdString(p->description()), "<NSIndexPath> {length = 2, path = 4 - 7}");
    EXPECT_EQ(p->indexPathByRemovingLastIndex()->length(), 1u);
    auto sorted = NSArray::arrayWithObjects(p, NSIndexPath::indexPathWithIndex(1))->sortedArrayUsingSelector(SEL("compare:"));
    EXPECT_EQ(kr_cast<NSIndexPath>(sorted->firstObject())->length(), 1u);
}

}  // namespace
