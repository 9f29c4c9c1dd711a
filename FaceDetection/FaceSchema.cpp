#include "FaceDetection/FaceSchema.h"

#include <cstring>

const FaceSchemaObject kFaceSchemaObjects[] = {
    {"schema_version", "schema_version", false, false, "CREATE TABLE IF NOT EXISTS schema_version (version int);"},
    {"detected_face", "detected_face", false, false,
     "CREATE TABLE detected_face (image_key int, face_index int, width real, height real, topLeftX real, "
     "topLeftY real, topRightX real, topRightY real, bottomLeftX real, bottomLeftY real, bottomRightX real, "
     "bottomRightY real, confidence real, sharpness real default 0, dateCreated real default 0, exposureValue "
     "real default 0, rejected int default 0, faceCount int default 0, userX real default null, userY real "
     "default null, userW real default null, userH real default null, ignore int default 0, tile_face_position "
     "int default 0, face_angle real default 0, face_flags int default 0, face_direction_angle real default 0, "
     "face_skin_score real default 0, face_key int default 0, initial_face_key int default 0, owner_service_key "
     "int);"},
    {"detected_face_external", "detected_face_external", false, false,
     "CREATE TABLE detected_face_external (service_key int, image_key int, face_index int, album_key int, "
     "service_data blob, publication_uid text);"},
    {"face_external", "face_external", false, false,
     "CREATE TABLE face_external (face_key integer, service_key int, reference text);"},
    {"face_feature", "face_feature", false, false,
     "CREATE TABLE face_feature (image_key int, face_index int, feature_index int, x real, y real, confidence "
     "real);"},
    {"face_name", "face_name", false, false,
     "CREATE TABLE face_name (face_key integer primary key autoincrement, name text, email text, key_image_key "
     "int default 0, full_name text, similar_faces_cached int default 0, similar_faces_open int default 1, "
     "manual_order int default 999999, detail_shows_faces int default 0);"},
    {"similar_faces", "similar_faces", false, false,
     "CREATE TABLE similar_faces (seed_face_key int, image_key int, face_index int, face_key int, score real, "
     "ignored int default 0);"},
    {"upgrade_detect", "upgrade_detect", false, false,
     "CREATE TABLE upgrade_detect (image_key int, state int default 0);"},
    {"detected_face_index_1", "detected_face", true, false,
     "CREATE INDEX detected_face_index_1 ON detected_face(image_key, face_index);"},
    {"detected_face_index_2", "detected_face", true, false,
     "CREATE INDEX detected_face_index_2 on detected_face(ignore);"},
    {"detected_face_index_3", "detected_face", true, false,
     "CREATE INDEX detected_face_index_3 ON detected_face(face_key);"},
    {"detected_face_index_4", "detected_face", true, false,
     "CREATE INDEX detected_face_index_4 ON detected_face(owner_service_key);"},
    {"detected_face_external_index_1", "detected_face_external", true, false,
     "CREATE INDEX detected_face_external_index_1 ON detected_face_external(image_key);"},
    {"detected_face_external_index_2", "detected_face_external", true, false,
     "CREATE INDEX detected_face_external_index_2 on detected_face_external(album_key);"},
    {"face_external_index_1", "face_external", true, false,
     "CREATE INDEX face_external_index_1 ON face_external(face_key);"},
    {"face_external_index_2", "face_external", true, false,
     "CREATE INDEX face_external_index_2 ON face_external(service_key, reference);"},
    {"face_feature_index_1", "face_feature", true, false,
     "CREATE INDEX face_feature_index_1 ON face_feature(image_key, face_index);"},
    {"detected_face_blob", "detected_face_blob", false, true,
     "create table aux.detected_face_blob (image_key int, face_index int, recogBuffer blob, histogram64Buffer "
     "blob);"},
    {"detected_face_index_a1", "detected_face_blob", true, true,
     "CREATE INDEX aux.detected_face_index_a1 ON detected_face_blob(image_key, face_index);"},
    {"face_name_blob", "face_name_blob", false, true, "create table aux.face_name_blob (face_key integer, attrs blob);"},
    {"face_name_index_a1", "face_name_blob", true, true, "CREATE INDEX aux.face_name_index_a1 ON face_name_blob(face_key);"},
    {"images_needing_backup", "images_needing_backup", false, false,
     "create table images_needing_backup (image_key integer primary key);"},
    {"faces_needing_backup", "faces_needing_backup", false, false,
     "create table faces_needing_backup (face_key integer primary key);"},
};
const std::size_t kFaceSchemaObjectCount = sizeof(kFaceSchemaObjects) / sizeof(kFaceSchemaObjects[0]);

const char *FaceSchemaStatement(const char *name)
{
    for (const auto &o : kFaceSchemaObjects)
        if (std::strcmp(o.name, name) == 0)
            return o.sql;
    return nullptr;
}

const char *const kFaceResetDroppedTables[] = {
    "detected_face", "face_correlation", "detected_face_external", "face_external", "face_feature",
    "face_name", "similar_faces", "upgrade_detect", "images_needing_backup", "faces_needing_backup",
};
const std::size_t kFaceResetDroppedTableCount = sizeof(kFaceResetDroppedTables) / sizeof(kFaceResetDroppedTables[0]);

const char *const kFaceResetDroppedIndexes[] = {
    "detected_face_index_1", "detected_face_index_2", "detected_face_index_3", "detected_face_index_4",
    "detected_face_external_index_1", "detected_face_external_index_2", "face_correlation_index_1",
    "face_external_index_1", "face_external_index_2", "face_feature_index_1",
};
const std::size_t kFaceResetDroppedIndexCount = sizeof(kFaceResetDroppedIndexes) / sizeof(kFaceResetDroppedIndexes[0]);

const char *const kDetectedFaceColumns[] = {
    "image_key", "face_index", "width", "height", "topLeftX", "topLeftY", "topRightX", "topRightY",
    "bottomLeftX", "bottomLeftY", "bottomRightX", "bottomRightY", "confidence", "sharpness", "dateCreated",
    "exposureValue", "rejected", "faceCount", "userX", "userY", "userW", "userH", "ignore",
    "tile_face_position", "face_angle", "face_flags", "face_direction_angle", "face_skin_score", "face_key",
    "initial_face_key", "owner_service_key",
};

const char *const kFaceNameColumns[] = {
    "face_key", "name", "email", "key_image_key", "full_name", "similar_faces_cached", "similar_faces_open",
    "manual_order", "detail_shows_faces",
};
