// The schema description and the SQL that creates a database from it.
#include "SqDB/SqDB.h"

#include "SqDB/Generated/SqRecords.h"

#include <cctype>
#include <vector>

namespace {
Ref<NSString> key(const char *k) { return NSString::stringWithUTF8String(std::string_view(k)); }

std::string stringFor(NSDictionary *d, const char *k) {
    if (!d) return {};
    Ref<NSString> s = kr_cast<NSString>(d->objectForKey(key(k)));
    return s ? s->UTF8String() : std::string();
}

bool flagFor(NSDictionary *d, const char *k) {
    std::string s = stringFor(d, k);
    return !s.empty() && std::atoi(s.c_str()) != 0;
}

std::string ucfirst(std::string s) {
    if (!s.empty()) s[0] = (char)std::toupper((unsigned char)s[0]);
    return s;
}

std::string lcfirst(std::string s) {
    if (!s.empty()) s[0] = (char)std::tolower((unsigned char)s[0]);
    return s;
}

// Names from a description end up in SQL text: accept plain identifiers only.
bool isIdentifier(const std::string &s) {
    if (s.empty() || std::isdigit((unsigned char)s[0])) return false;
    for (char c : s)
        if (!std::isalnum((unsigned char)c) && c != '_') return false;
    return true;
}

bool isSqlType(const std::string &s) { return s == "INT" || s == "REAL" || s == "VARCHAR" || s == "BLOB"; }

bool isMainSubsection(const std::string &s) { return s == "." || s == "(null)"; }

struct Member {
    std::string name, sqlType, subsection;
    bool indexed;
};

struct SchemaSql {
    std::vector<std::string> statements;
    bool ok = true;
};

// Builds every CREATE statement of a description, in order.
SchemaSql buildSchemaSql(NSDictionary *description) {
    SchemaSql out;
    auto fail = [&out]() {
        out.ok = false;
        return out;
    };
    Ref<NSArray> tables = kr_cast<NSArray>(description->objectForKey(key("tables")));
    Ref<NSArray> joins = kr_cast<NSArray>(description->objectForKey(key("joins")));
    if (!tables) return fail();
    std::vector<std::string> indexes;
    for (NSUInteger t = 0; t < tables->count(); ++t) {
        Ref<NSDictionary> table = kr_cast<NSDictionary>(tables->objectAtIndex(t));
        if (!table) return fail();
        std::string className = stringFor(table.get(), "class name");
        std::string prefix = flagFor(table.get(), "offline") ? "Aux." : "";
        Ref<NSArray> membersArray = kr_cast<NSArray>(table->objectForKey(key("members")));
        if (!isIdentifier(className) || !membersArray) return fail();
        std::vector<Member> members;
        for (NSUInteger m = 0; m < membersArray->count(); ++m) {
            Ref<NSDictionary> md = kr_cast<NSDictionary>(membersArray->objectAtIndex(m));
            if (!md) return fail();
            Member member{stringFor(md.get(), "name"), stringFor(md.get(), "sql type"),
                          stringFor(md.get(), "subsection"), flagFor(md.get(), "indexed")};
            if (!isIdentifier(member.name) || !isSqlType(member.sqlType)) return fail();
            if (!isMainSubsection(member.subsection) && !isIdentifier(member.subsection)) return fail();
            members.push_back(member);
        }
        std::string sql = "CREATE TABLE " + prefix + className + " (primaryKey INTEGER PRIMARY KEY AUTOINCREMENT";
        std::vector<std::string> subs;
        for (size_t m = 1; m < members.size(); ++m) {
            if (isMainSubsection(members[m].subsection)) {
                sql += ", " + members[m].name + " " + members[m].sqlType;
            } else if (std::find(subs.begin(), subs.end(), members[m].subsection) == subs.end()) {
                subs.push_back(members[m].subsection);
            }
        }
        out.statements.push_back(sql + ")");
        for (const std::string &sub : subs) {
            sql = "CREATE TABLE Aux." + className + ucfirst(sub) + " (primaryKey INTEGER PRIMARY KEY AUTOINCREMENT";
            for (size_t m = 1; m < members.size(); ++m)
                if (members[m].subsection == sub) sql += ", " + members[m].name + " " + members[m].sqlType;
            out.statements.push_back(sql + ")");
        }
        for (size_t m = 1; m < members.size(); ++m) {
            const Member &c = members[m];
            if (!c.indexed) continue;
            if (isMainSubsection(c.subsection)) {
                indexes.push_back("CREATE INDEX " + prefix + className + "Index" + ucfirst(c.name) + " on " + className +
                                  " (" + c.name + ")");
            } else {
                std::string sub = className + ucfirst(c.subsection);
                indexes.push_back("CREATE INDEX Aux." + sub + "Index" + ucfirst(c.name) + " on " + sub + " (" +
                                  c.name + ")");
            }
        }
    }
    out.statements.insert(out.statements.end(), indexes.begin(), indexes.end());
    for (NSUInteger j = 0; joins && j < joins->count(); ++j) {
        Ref<NSDictionary> join = kr_cast<NSDictionary>(joins->objectAtIndex(j));
        if (!join) return fail();
        std::string fr = stringFor(join.get(), "first relationship");
        std::string sr = stringFor(join.get(), "second relationship");
        std::string firstClass = stringFor(join.get(), "first");
        std::string secondClass = stringFor(join.get(), "second");
        if (!isIdentifier(fr) || !isIdentifier(sr) || !isIdentifier(firstClass) || !isIdentifier(secondClass))
            return fail();
        std::string FR = ucfirst(fr), SR = ucfirst(sr), first = lcfirst(firstClass), second = lcfirst(secondClass);
        std::string First = ucfirst(firstClass), Second = ucfirst(secondClass);
        bool ordered = flagFor(join.get(), "second relationship ordered");
        std::string srl = lcfirst(sr);
        std::string joinTable = FR + SR + "Join";
        out.statements.push_back("CREATE TABLE " + joinTable + " (" + second + " INT, " + first + " INT" +
                                 (ordered ? ", " + srl + "Order INT" : std::string()) + ")");
        out.statements.push_back("CREATE INDEX " + FR + SR + "Index" + First + " on " + joinTable + " (" + first + "," +
                                 second + ")");
        if (ordered) {
            out.statements.push_back("CREATE INDEX " + FR + SR + "Index" + Second + " on " + joinTable + " (" + second +
                                     "," + first + "," + srl + "Order)");
            out.statements.push_back("CREATE INDEX " + FR + SR + "IndexOrder on " + joinTable + " (" + second + "," +
                                     srl + "Order)");
        } else {
            out.statements.push_back("CREATE INDEX " + FR + SR + "Index" + Second + " on " + joinTable + " (" + second +
                                     "," + first + ")");
        }
    }
    out.statements.push_back("CREATE TABLE MasterSchema (primaryKey INTEGER PRIMARY KEY AUTOINCREMENT, version INT, theSchema BLOB)");
    return out;
}
}  // namespace

namespace {
Ref<NSDictionary> buildCompiledSchemaDescription() {
    Ref<NSMutableArray> tables = NSMutableArray::arrayWithCapacity(kSqTableCount);
    for (int i = 0; i < kSqTableCount; ++i) {
        const SqTableInfo &info = SqTableInfoAt(i);
        tables->addObject(SqMakeTableDescription(info.className, info.offline ? "1" : "0", info.columns, info.columnCount));
    }
    size_t joinCount = 0;
    const SqJoinInfo *joins = SqJoinInfos(&joinCount);
    Ref<NSMutableArray> joinArray = NSMutableArray::arrayWithCapacity(joinCount);
    for (size_t j = 0; j < joinCount; ++j) {
        Ref<NSMutableDictionary> d = NSMutableDictionary::dictionaryWithCapacity(6);
        d->setObject(key(joins[j].first), key("first"));
        d->setObject(key(joins[j].second), key("second"));
        d->setObject(key(joins[j].firstRelationship), key("first relationship"));
        d->setObject(key(joins[j].secondRelationship), key("second relationship"));
        d->setObject(key(joins[j].secondRelationshipOrdered), key("second relationship ordered"));
        d->setObject(key(joins[j].manyToOne), key("many to one"));
        joinArray->addObject(d);
    }
    Ref<NSMutableDictionary> schema = NSMutableDictionary::dictionaryWithCapacity(3);
    schema->setObject(tables, key("tables"));
    schema->setObject(joinArray, key("joins"));
    schema->setObject(NSNumber::numberWithInt(SqSchemaVersionCompiled()), key("SchemaVersion"));
    return kr_cast<NSDictionary>(SqDeepCopyImmutable(schema.get()));
}
}  // namespace

// Built once: every new database and every open compares against it, and the
// description never changes while the program runs (it is immutable).
Ref<NSDictionary> SqCompiledSchemaDescription() {
    static const Ref<NSDictionary> compiled = buildCompiledSchemaDescription();
    return compiled;
}

int SqCreateSchema(sqlite3 *db, NSDictionary *description) {
    if (!db || !description) return SQLITE_MISUSE;
    Ref<NSNumber> versionNumber = kr_cast<NSNumber>(description->objectForKey(key("SchemaVersion")));
    int version = versionNumber ? versionNumber->intValue() : 0;
    SchemaSql schema = buildSchemaSql(description);
    if (!schema.ok) return SQLITE_ERROR;
    int rc = SqExec(db, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr);
    if (rc != 0) return rc;
    for (const std::string &sql : schema.statements) {
        rc = SqExec(db, sql.c_str(), nullptr, nullptr);
        if (rc != 0) break;
    }
    if (rc == 0) {
        sqlite3_stmt *stmt = nullptr;
        rc = SqPrepare(db, "INSERT INTO MasterSchema (primaryKey,version,theSchema) VALUES (1,?,?)", -1, &stmt, nullptr);
        if (rc == 0) rc = sqlite3_bind_int(stmt, 1, version);
        if (rc == 0) rc = SqBindArchivedObject(stmt, 2, SqDeepCopyImmutable(description).get());
        if (rc == 0) rc = SqStepToDone(stmt);
        sqlite3_finalize(stmt);
    }
    if (rc == 0) rc = SqExec(db, "END TRANSACTION", nullptr, nullptr);
    if (rc != 0 && !sqlite3_get_autocommit(db)) SqExec(db, "ROLLBACK TRANSACTION", nullptr, nullptr);
    return rc;
}

int SqSchemaVersion(sqlite3 *db) {
    DatabaseKey version = 0;
    if (SqSelectFirstKey(db, "SELECT version FROM MasterSchema WHERE primaryKey=1", &version) != 0) return 0;
    return (int)version;
}

Ref<NSDictionary> SqArchivedSchema(sqlite3 *db) {
    Ref<NSMutableArray> row = NSMutableArray::array();
    if (SqSelectRowArray(db, "SELECT theSchema FROM MasterSchema WHERE primaryKey=1", row.get()) != 0) return nullptr;
    if (row->count() != 1) return nullptr;
    Ref<NSData> data = kr_cast<NSData>(row->objectAtIndex(0));
    if (!data) return nullptr;
    return kr_cast<NSDictionary>(SqUnarchiveObject(data->bytes(), data->length()));
}

int SqRewriteSchemaVersion209(const char *folder) {
    SqDB probe(folder ? folder : "");
    sqlite3 *db = probe.openConnection(folder, false);
    if (!db) return SQLITE_CANTOPEN;
    int rc = SqSchemaVersion(db) == 209 ? 0 : SQLITE_MISMATCH;
    if (rc == 0) rc = SqRunStatement(db, "UPDATE MasterSchema SET version=210 WHERE primaryKey=1 AND version=209");
    sqlite3_close_v2(db);
    return rc;
}
