// A library shared by another computer, as the store reads it: the remote
// database's folders and address, and its photos with the values a network
// photo is made from. The sharing client implements both.
#pragma once
#include "platform/Foundation/NSObject.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class DBNetworkDatabase;

class DBNetworkItem {
public:
    virtual ~DBNetworkItem() = default;
    virtual DBNetworkDatabase *dpapDatabase() const = 0;
    virtual uint32_t dmapId() const = 0;
    virtual std::string dmapIdString() const = 0;
    virtual std::string dmapName() const = 0;
    // Seconds since 1970; nullopt when the server gave none.
    virtual std::optional<int64_t> date() const = 0;
    // The remote file name as the server gave it (a name only: see hiResFilePath).
    virtual std::string imageFilename() const = 0;
    // The local file of the full image inside the database's hiResPath.
    virtual std::string hiResFilePath() const = 0;
    virtual uint32_t rating() const = 0;  // 0 to 100
    virtual float thumbWidth() const = 0;
    virtual float thumbHeight() const = 0;
    virtual uint32_t pixelWidth() const = 0;  // 0 when not given
    virtual uint32_t pixelHeight() const = 0;
    virtual uint64_t dpapFileSize() const = 0;
    virtual std::string imageFormat() const = 0;
    virtual std::string comments() const = 0;
    // What the photo's network images keep to reach the remote photo.
    virtual id networkSource() const = 0;
};

class DBNetworkDatabase {
public:
    virtual ~DBNetworkDatabase() = default;
    virtual uint32_t dmapId() const = 0;
    // The dotted IPv4 address of the library's computer.
    virtual std::string hostAddress() const = 0;
    // The database's own temporary folder, the thumbnail folder inside it
    // and the folder of the full images (made on first use).
    virtual std::string tempPath() = 0;
    virtual std::string thumbPath() = 0;
    virtual std::string hiResPath() = 0;
};
