// The library's listings: the server databases (the one library), the
// database containers (albums, the library album as the base container) and
// the container items (the shared photos of an album). Each counts and marks
// in build, writes the marked objects in writeItems; the adapter's lock is
// held across both.
#pragma once

#include "Sharing/Server/ShHTTPResponse.h"

#include <cstdint>
#include <vector>

class Album;
class KRPhotoInfo;

class KRShServerDatabasesResponse : public ShServerDatabasesResponse {
public:
    using ShServerDatabasesResponse::ShServerDatabasesResponse;
    uint32_t build(ShParsedRequest* request, uint32_t* outTotal) override;
    OSStatus writeItems(ShParsedRequest* request) override;
    OSStatus writeEntry(ShAppObject database);

private:
    bool mMarked = false;
};

class KRShDatabaseContainersResponse : public ShDatabaseContainersResponse {
public:
    using ShDatabaseContainersResponse::ShDatabaseContainersResponse;
    uint32_t build(ShParsedRequest* request, uint32_t* outTotal) override;
    OSStatus writeItems(ShParsedRequest* request) override;
    OSStatus writeEntry(Album* album, uint64_t fields);

private:
    std::vector<Album*> mMarked;
};

class KRShContainerItemsResponse : public ShContainerItemsResponse {
public:
    using ShContainerItemsResponse::ShContainerItemsResponse;
    uint32_t build(ShParsedRequest* request, uint32_t* outTotal) override;
    OSStatus writeItems(ShParsedRequest* request) override;

private:
    std::vector<KRPhotoInfo*> mMarked;
};

// Whether the request's user agent is one of our own clients of version 4.
bool KRShIsKestro4Client(const ShParsedRequest* request);
// Whether the request comes from one of our own clients, of any version.
bool KRShIsKestroClient(const ShParsedRequest* request);
