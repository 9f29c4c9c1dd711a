// The binary property list of an object graph, written straight from the
// objects: the bytes kr::plist::writeBinary gives for the tree
// kr::plist::nodeFromObject makes, without that tree. False with `error` for
// what nodeFromObject refuses (a nil value, an object of another kind, a key
// that is not a string, nesting beyond 512 levels).
#pragma once

#include "platform/Foundation/NSObject.h"

#include <string>

namespace kr::plist {
bool binaryFromObject(const id &object, std::string &out, std::string &error);
}  // namespace kr::plist
