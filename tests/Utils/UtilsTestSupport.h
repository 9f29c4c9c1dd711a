// Shared fixtures of the utilities tests: a private scratch folder, redirected
// defaults and resources.
#pragma once
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kr_test {

// A new empty folder, removed again by the destructor.
class ScratchFolder {
public:
    ScratchFolder() : mPath(KRCreatePrivateTemporaryDirectory("utils-test-"_ns)) {}
    ~ScratchFolder() {
        if (mPath) NSFileManager::defaultManager()->removeItemAtPath(mPath);
    }
    const Ref<NSString> &path() const { return mPath; }
    Ref<NSString> operator/(const char *component) const {
        return mPath->stringByAppendingPathComponent(NSSTR(component));
    }
    std::string str() const { return mPath->UTF8String(); }

private:
    Ref<NSString> mPath;
};

// What a shell command writes to its standard output and error, without the
// final line feeds.
inline std::string commandOutput(const std::string &command) {
    std::string out;
    if (FILE *p = ::popen((command + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// An environment variable set for the scope; the former value (or none)
// comes back with the destructor.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const std::string &value) : mName(name) {
        const char *old = std::getenv(name);
        mHad = old != nullptr;
        if (old) mOld = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (mHad) setenv(mName.c_str(), mOld.c_str(), 1);
        else unsetenv(mName.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    std::string mName, mOld;
    bool mHad = false;
};

inline Ref<NSString> repositoryResources() { return NSSTR(std::string(KR_SOURCE_DIR "/resources")); }

// Defaults in an empty configuration folder and the repository's resources,
// in English.
class DefaultsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::setDefaultsRoot(mRoot / "Preferences");
        NSUserDefaults::setArguments(std::vector<std::string>{"test"});
        NSUserDefaults::resetStandardUserDefaults();
        NSBundle::setMainResourcesPath(repositoryResources());
        NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
    }
    void TearDown() override {
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::setDefaultsRoot(nullptr);
        NSUserDefaults::resetStandardUserDefaults();
        NSBundle::setMainResourcesPath(nullptr);
        NSBundle::setPreferredLanguages(nullptr);
    }
    Ref<NSString> domainFile() const { return mRoot / "Preferences/vnd.zenta.Kestro.plist"; }

    ScratchFolder mRoot;
};

}  // namespace kr_test
