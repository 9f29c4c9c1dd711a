// Object model: reference counting, class registry, casts, selectors,
// perform, nil messaging and exceptions.
#include "platform/Foundation/Foundation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// A class with a destruction counter and methods callable by name.
class OMProbe : public NSObject {
    KR_DECLARE_CLASS(OMProbe, NSObject)
public:
    static std::atomic<int> destroyed;
    OMProbe() = default;
    ~OMProbe() override { ++destroyed; }

    void ping() { ++pings; }
    void take(const Ref<NSString> &s) { last = s; }
    Ref<NSString> join(const Ref<NSString> &a, const Ref<NSString> &b) { return a->stringByAppendingString(b); }
    bool isReady() const { return true; }
    int answer() const { return 42; }
    void dropSelf(const id &) { holder = nullptr; }

    int pings = 0;
    Ref<NSString> last;
    static Ref<OMProbe> holder;
};
std::atomic<int> OMProbe::destroyed{0};
Ref<OMProbe> OMProbe::holder;

// A subclass that inherits the registered methods.
class SubOMProbe : public OMProbe {
    KR_DECLARE_CLASS(SubOMProbe, OMProbe)
public:
    SubOMProbe() = default;
};

// A class without a public default constructor cannot be made by name.
class OMAbstract : public NSObject {
    KR_DECLARE_CLASS(OMAbstract, NSObject)
public:
    virtual void f() = 0;
};

KR_DEFINE_CLASS(OMProbe, NSObject)
KR_DEFINE_CLASS(SubOMProbe, OMProbe)
KR_DEFINE_CLASS(OMAbstract, NSObject)
KR_METHODS(OMProbe) {
    cls.addMethod("ping", &OMProbe::ping);
    cls.addMethod("take:", &OMProbe::take);
    cls.addMethod("join:with:", &OMProbe::join);
    cls.addMethod("isReady", &OMProbe::isReady);
    cls.addMethod("answer", &OMProbe::answer);
    cls.addMethod("dropSelf:", &OMProbe::dropSelf);
}

TEST(RefTest, CopiesRetainAndLastReleaseDestroys) {
    int before = OMProbe::destroyed;
    {
        Ref<OMProbe> a = makeRef<OMProbe>();
        EXPECT_EQ(a->retainCount(), 1u);
        {
            Ref<OMProbe> b = a;
            id c = b;  // upcast shares the same object
            EXPECT_EQ(a->retainCount(), 3u);
            EXPECT_TRUE(c == a);
        }
        EXPECT_EQ(a->retainCount(), 1u);
        Ref<OMProbe> moved = std::move(a);
        EXPECT_FALSE(a);
        EXPECT_EQ(moved->retainCount(), 1u);
        EXPECT_EQ(OMProbe::destroyed, before);
    }
    EXPECT_EQ(OMProbe::destroyed, before + 1);
}

TEST(RefTest, RawThisCanBeWrappedAgain) {
    Ref<OMProbe> a = makeRef<OMProbe>();
    OMProbe *raw = a.get();
    id again = raw->self();
    EXPECT_EQ(a->retainCount(), 2u);
    EXPECT_TRUE(again == a);
}

TEST(RefThreadTest, CountIsExactUnderConcurrentCopies) {
    int before = OMProbe::destroyed;
    Ref<OMProbe> shared = makeRef<OMProbe>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([shared] {
            for (int i = 0; i < 10000; ++i) {
                Ref<OMProbe> copy = shared;
                id up = copy;
            }
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(shared->retainCount(), 1u);
    shared.reset();
    EXPECT_EQ(OMProbe::destroyed, before + 1);
}

TEST(ClassRegistryTest, NamesSuperclassesAndKinds) {
    auto s = NSMutableString::string();
    EXPECT_EQ(kr::toStdString(s->className()), "NSMutableString");
    EXPECT_TRUE(s->isKindOfClass(NSString::classObject()));
    EXPECT_TRUE(s->isKindOfClass(NSObject::classObject()));
    EXPECT_FALSE(s->isMemberOfClass(NSString::classObject()));
    EXPECT_FALSE(s->isKindOfClass(NSArray::classObject()));
    EXPECT_EQ(NSMutableString::classObject()->superclass(), NSString::classObject());
    EXPECT_EQ(NSObject::classObject()->superclass(), nullptr);
    EXPECT_EQ(NSClassFromString("NSMutableArray"), NSMutableArray::classObject());
    EXPECT_EQ(NSClassFromString("NoSuchClass"), nullptr);
    EXPECT_EQ(NSClassFromString(Ref<NSString>()), nullptr);
    EXPECT_EQ(kr::toStdString(NSStringFromClass(SubOMProbe::classObject())), "SubOMProbe");
}

TEST(ClassRegistryTest, CreatesInstancesByName) {
    const char *names[] = {"NSMutableArray", "NSMutableDictionary", "NSString", "NSNumber", "NSDate", "SubOMProbe",
                           "NSMutableIndexSet", "NSCountedSet", "NSMutableData", "NSNull"};
    for (const char *name : names) {
        NSClass *cls = NSClassFromString(name);
        ASSERT_NE(cls, nullptr) << name;
        id obj = cls->createInstance();
        ASSERT_TRUE(obj) << name;
        EXPECT_TRUE(obj->isMemberOfClass(cls)) << name;
    }
    EXPECT_FALSE(OMAbstract::classObject()->canCreateInstance());
    EXPECT_FALSE(OMAbstract::classObject()->createInstance());
}

TEST(ClassRegistryTest, VersionIsKeptPerClass) {
    NSClass *cls = OMProbe::classObject();
    cls->setVersion(7);
    EXPECT_EQ(cls->version(), 7);
    EXPECT_EQ(SubOMProbe::classObject()->version(), 0);
    cls->setVersion(0);
}

TEST(CastTest, CheckedDownCastAnswersNilForOtherKinds) {
    id s = "text"_ns;
    EXPECT_TRUE(kr_cast<NSString>(s));
    EXPECT_FALSE(kr_cast<NSMutableString>(s));
    EXPECT_FALSE(kr_cast<NSNumber>(s));
    EXPECT_FALSE(kr_cast<NSString>(id()));
    NSObject *raw = s.get();
    EXPECT_EQ(kr_cast<NSString>(raw), static_cast<NSString *>(s.get()));
    EXPECT_EQ(kr_cast<NSArray>(raw), nullptr);
}

TEST(SelectorTest, InternedNamesCompareEqual) {
    SEL a("take:");
    SEL b = NSSelectorFromString("take:"_ns);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::string(a.name()), "take:");
    EXPECT_NE(a, SEL("take"));
    EXPECT_EQ(a.argumentCount(), 1u);
    EXPECT_EQ(SEL("join:with:").argumentCount(), 2u);
    EXPECT_TRUE(NSSelectorFromString(""_ns).isNull());
    EXPECT_EQ(kr::toStdString(NSStringFromSelector(a)), "take:");
    EXPECT_FALSE(NSStringFromSelector(SEL()));
}

TEST(PerformTest, RegisteredMethodsAnswerByName) {
    auto p = makeRef<SubOMProbe>();  // inherits OMProbe's methods
    EXPECT_TRUE(p->respondsToSelector(SEL("ping")));
    EXPECT_TRUE(p->respondsToSelector(SEL("join:with:")));
    EXPECT_FALSE(p->respondsToSelector(SEL("pong")));
    EXPECT_FALSE(p->respondsToSelector(SEL()));
    EXPECT_TRUE(SubOMProbe::classObject()->instancesRespondToSelector(SEL("take:")));

    EXPECT_FALSE(p->performSelector(SEL("ping")));
    EXPECT_EQ(p->pings, 1);
    p->performSelector(SEL("take:"), "hello"_ns);
    EXPECT_EQ(kr::toStdString(p->last), "hello");
    p->performSelector(SEL("take:"), nullptr);
    EXPECT_FALSE(p->last);

    auto joined = kr_cast<NSString>(p->performSelector(SEL("join:with:"), "ab"_ns, "cd"_ns));
    EXPECT_EQ(kr::toStdString(joined), "abcd");
    auto ready = kr_cast<NSNumber>(p->performSelector(SEL("isReady")));
    ASSERT_TRUE(ready);
    EXPECT_TRUE(ready->isBoolean());
    EXPECT_EQ(kr_cast<NSNumber>(p->performSelector(SEL("answer")))->intValue(), 42);
}

TEST(PerformTest, UnknownSelectorAndWrongArgumentRaise) {
    auto p = makeRef<OMProbe>();
    try {
        p->performSelector(SEL("pong:"), nullptr);
        FAIL() << "no exception";
    } catch (const NSExceptionError &e) {
        EXPECT_TRUE(e.name()->isEqualToString(NSInvalidArgumentException));
        EXPECT_TRUE(e.reason()->rangeOfString("unrecognized selector"_ns).length > 0);
        EXPECT_TRUE(e.reason()->hasPrefix("-[OMProbe pong:]"_ns));
    }
    // An NSNumber where a string is expected is refused, not misread.
    EXPECT_THROW(p->performSelector(SEL("take:"), NSNumber::numberWithInt(3)), NSExceptionError);
}

TEST(PerformTest, TargetSurvivesDroppingItsLastReferenceDuringTheCall) {
    int before = OMProbe::destroyed;
    OMProbe::holder = makeRef<OMProbe>();
    OMProbe *raw = OMProbe::holder.get();
    raw->performSelector(SEL("dropSelf:"), nullptr);
    EXPECT_EQ(OMProbe::destroyed, before + 1);
}

TEST(NilMessageTest, SendToNilGivesZeroValues) {
    Ref<NSString> nilString;
    Ref<NSArray> nilArray;
    Ref<OMProbe> nilOMProbe;
    EXPECT_EQ(KR_SEND(nilString, length()), 0u);
    EXPECT_EQ(KR_SEND(nilString, intValue()), 0);
    EXPECT_FALSE(KR_SEND(nilString, hasPrefix("a"_ns)));
    EXPECT_FALSE(KR_SEND(nilArray, lastObject()));
    NSRange r = KR_SEND(nilString, rangeOfString("x"_ns));
    EXPECT_EQ(r.location, 0u);
    EXPECT_EQ(r.length, 0u);
    KR_SEND(nilOMProbe, ping());  // nothing happens

    auto p = makeRef<OMProbe>();
    KR_SEND(p, ping());
    EXPECT_EQ(p->pings, 1);
    EXPECT_EQ(KR_SEND("abc"_ns, length()), 3u);
}

TEST(NilMessageTest, TargetExpressionIsEvaluatedOnce) {
    int calls = 0;
    auto make = [&] {
        ++calls;
        return "xy"_ns;
    };
    EXPECT_EQ(KR_SEND(make(), length()), 2u);
    EXPECT_EQ(calls, 1);
}

TEST(ExceptionTest, RaiseCarriesNameReasonAndUserInfo) {
    auto info = NSDictionary::dictionaryWithObject("v"_ns, "k"_ns);
    try {
        NSException::raiseWithReason(NSInternalInconsistencyException, "broken %d"_ns, info);
        FAIL();
    } catch (const NSExceptionError &e) {
        EXPECT_TRUE(e.name()->isEqualToString(NSInternalInconsistencyException));
        EXPECT_EQ(kr::toStdString(e.reason()), "broken %d");
        EXPECT_TRUE(e.userInfo()->objectForKey("k"_ns)->isEqual("v"_ns));
        EXPECT_STREQ(e.what(), "NSInternalInconsistencyException: broken %d");
    }
    try {
        NSException::raise(NSRangeException, "index %lu of %@", 5ul, "list"_ns);
        FAIL();
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "NSRangeException: index 5 of list");
    }
}

TEST(ExceptionTest, DefaultCopyRaises) {
    auto p = makeRef<OMProbe>();
    EXPECT_THROW(p->copy(), NSExceptionError);
    EXPECT_THROW(p->mutableCopy(), NSExceptionError);
}

TEST(ObjectTest, DefaultIdentityEqualityAndDescription) {
    auto a = makeRef<OMProbe>(), b = makeRef<OMProbe>();
    EXPECT_TRUE(a->isEqual(a));
    EXPECT_FALSE(a->isEqual(b));
    EXPECT_FALSE(a->isEqual(nullptr));
    EXPECT_TRUE(a->description()->hasPrefix("<OMProbe: 0x"_ns));
}

TEST(ErrorTest, DescriptionAndLocalizedDescription) {
    auto e = NSError::posixError(2, "/x"_ns);
    EXPECT_EQ(e->code(), 2);
    EXPECT_TRUE(e->domain()->isEqualToString(NSPOSIXErrorDomain));
    EXPECT_GT(e->localizedDescription()->length(), 0u);
    auto plain = NSError::errorWithDomain("MyDomain"_ns, 7, nullptr);
    EXPECT_TRUE(plain->localizedDescription()->rangeOfString("MyDomain error 7"_ns).length > 0);
    EXPECT_TRUE(plain->isEqual(NSError::errorWithDomain("MyDomain"_ns, 7, nullptr)));
}

// Immutable values, class lookups, selector interning and the shared
// singletons are used from many threads at once.
TEST(SharedValueThreadTest, ImmutableObjectsAndRegistriesFromManyThreads) {
    auto dict = NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(1), "one"_ns,
                                                           NSArray::arrayWithObjects("x"_ns), "list"_ns);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                if (!dict->objectForKey("one"_ns)->isEqual(NSNumber::numberWithBool(true))) ++failures;
                if (NSClassFromString("NSMutableArray") != NSMutableArray::classObject()) ++failures;
                SEL sel(std::string("threadSelector") + std::to_string((t + i) % 17) + ":");
                if (sel != NSSelectorFromString(sel.name())) ++failures;
                if ("a9"_ns->compare("a10"_ns, NSNumericSearch, NSMakeRange(0, 2), "en_US"_ns) != NSOrderedAscending)
                    ++failures;
                if (!NSTimeZone::systemTimeZone()) ++failures;
                if (NSNull::null()->description()->length() != 6) ++failures;
                if (NSCharacterSet::whitespaceCharacterSet()->characterIsMember(u'x')) ++failures;
                auto copy = kr_cast<NSDictionary>(kr_deepCopy(dict, true, false));
                if (!copy || !copy->isEqual(dict)) ++failures;
            }
        });
    for (auto &th : threads) th.join();
    EXPECT_EQ(failures, 0);
}
