// The metadata record of one image: camera, dates, orientation, exposure,
// flash, focal length, ISO and GPS position, held as typed items of a
// user-data list (UserData.h). Most items carry one EXIF ('ex'), TIFF ('ti')
// or GPS ('gp') tag: the type is the two-letter prefix in the high 16 bits and
// the tag number in the low 16. The library stores the record as the list's
// flattened bytes. A record has no lock; its owner serialises access.
#pragma once
#include "images/UserData.h"
#include "model/KRImageServices.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <memory>

constexpr uint32_t kImageUserDataEXIF = 0x65780000;  // 'ex'
constexpr uint32_t kImageUserDataTIFF = 0x74690000;  // 'ti'
constexpr uint32_t kImageUserDataGPS = 0x67700000;   // 'gp'
constexpr uint32_t ImageUserDataEXIFType(uint32_t tag) { return kImageUserDataEXIF | tag; }
constexpr uint32_t ImageUserDataTIFFType(uint32_t tag) { return kImageUserDataTIFF | tag; }
constexpr uint32_t ImageUserDataGPSType(uint32_t tag) { return kImageUserDataGPS | tag; }
constexpr uint32_t kImageUserDataAlphaMode = 0x616C6D6F;  // 'almo'
constexpr uint32_t kImageUserDataMake = 0xA96D616B;
constexpr uint32_t kImageUserDataModel = 0xA96D6F64;
constexpr uint32_t kImageUserDataSoftware = 0xA9737772;
constexpr uint32_t kImageUserDataCreationDate = 0xA9646179;

class ImageUserData : public KRImageMetadata {
    KR_DECLARE_CLASS(ImageUserData, KRImageMetadata)
public:
    ImageUserData();
    ~ImageUserData() override;

    // ---- Creation and coding
    static Ref<ImageUserData> imageUserData();
    // The file's metadata: every EXIF, TIFF and GPS tag as an item (the maker
    // note raw), Make, Model and Software also as length texts. Nil when the
    // file cannot be read or holds no metadata.
    static Ref<ImageUserData> imageUserDataFromFileAtPath(const Ref<NSString> &path);
    static Ref<ImageUserData> imageUserDataWithDictionary(const Ref<NSDictionary> &dictionary);
    void initWithDictionary(const Ref<NSDictionary> &dictionary);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary);
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;

    // ---- Blob and list
    Ref<NSData> data() const override;
    void setData(const Ref<NSData> &data) override;
    // The list, made from the blob on first use; null when the blob does not parse.
    UserData *userData() const;
    std::unique_ptr<UserData> userDataCopy() const;
    void setUserData(const UserData *list);
    void setUserDataNoCopy(std::unique_ptr<UserData> list);
    Ref<NSDictionary> icProperties() const { return mICProperties; }
    void setICProperties(const Ref<NSDictionary> &properties);

    // ---- Typed items: getters read the first item of the type; setters with
    // replace overwrite it (or add one), without replace always add one.
    Ref<NSString> getLengthStringOfType(uint32_t type) const;
    void setLengthString(const Ref<NSString> &text, uint32_t ofType, bool replace);
    Ref<NSString> getStringOfType(uint32_t type) const;
    void setString(const Ref<NSString> &text, uint32_t ofType, bool replace);
    char getByteOfType(uint32_t type) const;
    void setByte(char value, uint32_t ofType, bool replace);
    char getASCIIOfType(uint32_t type) const;
    void setASCII(char value, uint32_t ofType, bool replace);
    int16_t getShortOfType(uint32_t type) const;
    void setShort(int16_t value, uint32_t ofType, bool replace);
    uint16_t getUnsignedShortOfType(uint32_t type) const;
    void setUnsignedShort(uint16_t value, uint32_t ofType, bool replace);
    int32_t getLongOfType(uint32_t type) const;
    void setLong(int32_t value, uint32_t ofType, bool replace);
    uint32_t getUnsignedLongOfType(uint32_t type) const;
    void setUnsignedLong(uint32_t value, uint32_t ofType, bool replace);

    bool getRationalNumerator(uint32_t *numerator, uint32_t *denominator, uint32_t ofType, int index = 0) const;
    void setRationalNumerator(uint32_t numerator, uint32_t denominator, uint32_t ofType, int index, bool replace);
    void setRationalNumerator(uint32_t numerator, uint32_t denominator, uint32_t ofType, bool replace) {
        setRationalNumerator(numerator, denominator, ofType, 0, replace);
    }
    double getRationalOfType(uint32_t type, int index = 0) const;
    void setRational(double value, uint32_t ofType, int index, bool replace);
    void setRational(double value, uint32_t ofType, bool replace) { setRational(value, ofType, 0, replace); }
    bool getSRationalNumerator(int32_t *numerator, int32_t *denominator, uint32_t ofType, int index = 0) const;
    void setSRationalNumerator(int32_t numerator, int32_t denominator, uint32_t ofType, int index, bool replace);
    void setSRationalNumerator(int32_t numerator, int32_t denominator, uint32_t ofType, bool replace) {
        setSRationalNumerator(numerator, denominator, ofType, 0, replace);
    }
    double getSRationalOfType(uint32_t type, int index = 0) const;
    void setSRational(double value, uint32_t ofType, int index, bool replace);
    void setSRational(double value, uint32_t ofType, bool replace) { setSRational(value, ofType, 0, replace); }

    // ---- Named items
    uint32_t alphaMode() const;
    void setAlphaMode(uint32_t value, bool replace);
    Ref<NSString> make() const;
    void setMake(const Ref<NSString> &text, bool replace);
    Ref<NSString> model() const override;
    void setModel(const Ref<NSString> &text, bool replace);
    Ref<NSString> software() const;
    void setSoftware(const Ref<NSString> &text, bool replace);
    Ref<NSDate> creationDate() const override;
    void setCreationDate(const Ref<NSDate> &date, bool replace) override;
    Ref<NSDate> dateTime() const override;
    void setDateTime(const Ref<NSDate> &date, bool replace) override;
    Ref<NSDate> dateOriginal() const override;
    void setDateOriginal(const Ref<NSDate> &date, bool replace) override;
    Ref<NSDate> dateDigitized() const override;
    void setDateDigitized(const Ref<NSDate> &date, bool replace) override;
    int32_t orientation() const override;
    void setOrientation(int32_t value, bool replace) override;
    int16_t exposureProgram() const;
    void setExposureProgram(int16_t value, bool replace);
    int32_t isoSpeedRatings() const override;
    void setIsoSpeedRatings(int16_t value, bool replace);
    double shutterSpeed() const override;
    void setShutterSpeed(double seconds, bool replace);
    double aperture() const override;
    void setAperture(double apexValue, bool replace);
    void setFNumber(double fNumber, bool replace);
    double maxAperture() const;
    void setMaxAperture(double apexValue, bool replace);
    double brightness() const;
    void setBrightness(double value, bool replace);
    double exposureBias() const;
    void setExposureBias(double value, bool replace);
    double subjectDistance() const;
    void setSubjectDistance(double value, bool replace);
    int16_t meteringMode() const;
    void setMeteringMode(int16_t value, bool replace);
    int16_t lightSource() const;
    void setLightSource(int16_t value, bool replace);
    int32_t flash() const override;
    void setFlash(int16_t value, bool replace);
    int16_t EXIFcolorSpace() const;
    void setEXIFcolorSpace(int16_t value, bool replace);
    double focalLength() const override;
    void setFocalLength(double millimetres, bool replace);
    double exposureIndex() const;
    void setExposureIndex(double value, bool replace);
    int16_t sensingMethod() const;
    void setSensingMethod(int16_t value, bool replace);
    char gpsNorSLatitude() const;
    void setGpsNorSLatitude(char value, bool replace);
    double gpsLatitudeDegrees() const;
    double gpsLatitudeMinutes() const;
    double gpsLatitudeSeconds() const;
    void setGpsLatitudeDegrees(double value, bool replace);
    void setGpsLatitudeMinutes(double value, bool replace);
    void setGpsLatitudeSeconds(double value, bool replace);
    char gpsEorWLongitude() const;
    void setGpsEorWLongitude(char value, bool replace);
    double gpsLongitudeDegrees() const;
    double gpsLongitudeMinutes() const;
    double gpsLongitudeSeconds() const;
    void setGpsLongitudeDegrees(double value, bool replace);
    void setGpsLongitudeMinutes(double value, bool replace);
    void setGpsLongitudeSeconds(double value, bool replace);
    double gpsAltitude() const override;
    void setGPSAltitude(double metres, bool replace) override;
    double gpsLatitude() const override;
    double gpsLongitude() const override;
    bool hasGPS() const;

    // ---- Maintenance
    // Replaces every item with those of an image-properties dictionary.
    void setImageIODictionary(const Ref<NSDictionary> &properties);
    // Keeps only the items stored with a photo.
    void stripExcessUserData() override;
    // The image-properties dictionaries of the record: {TIFF} (Make, Model,
    // Software, DateTime, an orientation other than 1), {Exif} and {GPS}.
    Ref<NSDictionary> getImageIOEXIFDictionary() const override;
    int16_t _getNikonMakerdataISO() const;
    id _getICProperty(uint32_t type) const;

private:
    const std::vector<uint8_t> *firstItem(uint32_t type) const;
    void writeItem(uint32_t type, std::vector<uint8_t> bytes, bool replace);
    void writeIndexedRational(uint32_t type, int index, uint32_t a, uint32_t b, bool replace);
    template <class T> T getNumber(uint32_t type, T missing, T (NSNumber::*value)() const) const;
    template <class T> void setNumber(T value, uint32_t type, bool replace);
    Ref<NSDate> dateOfType(uint32_t type, bool lengthText) const;
    void setDate(const Ref<NSDate> &date, uint32_t type, bool lengthText, bool replace);
    double coordinate(char negativeRef, uint32_t refType, uint32_t valueType, double limit) const;
    void _clearDataCache() { mData = nullptr; }

    mutable std::unique_ptr<UserData> mUserData;
    Ref<NSData> mData;
    Ref<NSDictionary> mICProperties;
};
