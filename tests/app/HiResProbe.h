// The hi-res manager as the program's tests see it. Its header and the
// store's document header each declare the close notification, so the two
// are not included together: this file holds the manager's side.
#pragma once

#include <cstddef>
#include <utility>

class KRPhotoInfo;
class NSObject;

// A new manager holding the photo as loaded: how many photos it still holds
// after `other` closes, and after `closing` closes.
std::pair<size_t, size_t> hiResLoadedAcrossCloses(KRPhotoInfo *photo, NSObject *other, NSObject *closing);
