// The layout of the face database files, version 109: "face.db" and, attached
// as `aux`, "face_blob.db". One table of statements, in creation order; the
// set-up, the migration of older files and the restore all work from it.
#pragma once

#include <cstddef>

inline constexpr int kFaceSchemaVersion = 109;
inline constexpr int kFaceOldestMigratableVersion = 100;

struct FaceSchemaObject {
    const char *name;   // table or index name
    const char *table;  // the table an index belongs to (the table itself for a table)
    bool isIndex;
    bool inBlobFile;    // lives in "face_blob.db" (schema aux)
    const char *sql;    // the creation statement, as SQLite keeps it
};

extern const FaceSchemaObject kFaceSchemaObjects[];
extern const std::size_t kFaceSchemaObjectCount;

// The creation statement of a table or index by name (null when unknown).
const char *FaceSchemaStatement(const char *name);

// Tables and indexes of "face.db" that a reset drops (the tables of older
// layouts included), in dropping order.
extern const char *const kFaceResetDroppedTables[];
extern const std::size_t kFaceResetDroppedTableCount;
extern const char *const kFaceResetDroppedIndexes[];
extern const std::size_t kFaceResetDroppedIndexCount;

// The 31 columns of `detected_face`, in table order (also the order of the
// cache fill and of the rebuild copy).
extern const char *const kDetectedFaceColumns[];
inline constexpr std::size_t kDetectedFaceColumnCount = 31;
// The 9 columns of `face_name`, in table order.
extern const char *const kFaceNameColumns[];
inline constexpr std::size_t kFaceNameColumnCount = 9;
