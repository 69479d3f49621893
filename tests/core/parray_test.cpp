// Children tables: names, forced release, the archive form and its older versions.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/exposer.h"
#include "core/object_registry.h"
#include "core/parray.h"
#include "platform/archive.h"

namespace {

int g_shutdowns = 0;

// A registry object that archives its name and one number.
class CObjTestItem : public CkvObject {
    KV_DECLARE_SERIAL(CObjTestItem)

public:
    CObjTestItem() = default;
    CObjTestItem(const std::string& name, double number) : value(number) { SetName(name); }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteString(GetName());
            ar << value;
        } else {
            SetName(ar.ReadString());
            ar >> value;
        }
    }
    void Shutdown() override { ++g_shutdowns; }
    double value = 0;
};

KV_IMPLEMENT_SERIAL(CObjTestItem, CkvObject, VERSIONABLE_SCHEMA | 1)

using Bytes = std::vector<uint8_t>;

void Append(Bytes& bytes, std::initializer_list<uint8_t> more) { bytes.insert(bytes.end(), more); }
void AppendText(Bytes& bytes, const std::string& text) {
    bytes.push_back(static_cast<uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}
// A bare class record: 16-bit schema, 16-bit name length, the name.
void AppendClass(Bytes& bytes, const std::string& name) {
    Append(bytes, {0x01, 0x00, static_cast<uint8_t>(name.size()), 0x00});
    bytes.insert(bytes.end(), name.begin(), name.end());
}
// The item's own form: its name and the number 1.5.
void AppendItem(Bytes& bytes, const std::string& name) {
    AppendClass(bytes, "CObjTestItem");
    AppendText(bytes, name);
    Append(bytes, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F});
}

class PArrayTest : public testing::Test {
protected:
    void SetUp() override { g_shutdowns = 0; }
    uint64_t Register(const std::string& name, double number = 0) {
        return registry.RegisterObject(new CObjTestItem(name, number));
    }
    std::vector<std::string> Names(const CPArray& table) {
        std::vector<std::string> names;
        table.GetNames(names);
        return names;
    }
    CObjTestItem* Item(const CPArray& table, const std::string& name) {
        uint64_t id = 0;
        if (!table.FindId(name, id)) return nullptr;
        CkvObject* object = registry.Lookup(id);
        registry.Unpin(id);
        return dynamic_cast<CObjTestItem*>(object);
    }
    void Load(CPArray& table, Bytes bytes) {
        CArchive ar(std::move(bytes));
        table.Serialize(ar);
        EXPECT_EQ(ar.BytesLeft(), 0u);
    }

    CObjectRegistry registry;
};

} // namespace

TEST_F(PArrayTest, NamesAreKeyedWithoutCase) {
    CPArray table;
    const uint64_t first = Register("Pump");
    const uint64_t second = Register("PUMP");
    table.Add("Pump", first);
    table.Add("PUMP", second);
    EXPECT_EQ(table.GetCount(), 1u);
    uint64_t id = 0;
    ASSERT_EQ(table.FindId("pUmP", id), 1);
    EXPECT_EQ(id, second);
    EXPECT_EQ(Names(table), std::vector<std::string>{"Pump"});
    EXPECT_EQ(table.FindId("Tank", id), 0);
}

TEST_F(PArrayTest, RemovingAndReleasing) {
    CPArray table;
    const uint64_t pump = Register("Pump");
    table.Add("Pump", pump);
    table.Add("Tank", Register("Tank"));
    table.Add("Valve", Register("Valve"));

    EXPECT_EQ(table.RemoveAndRelease("Absent"), 0);
    EXPECT_EQ(Names(table).size(), 3u);
    // Remove drops the key without releasing the object.
    EXPECT_EQ(table.Remove("PUMP"), 1);
    EXPECT_EQ(Names(table), (std::vector<std::string>{"Tank", "Valve"}));
    EXPECT_NE(CObjectRef(pump).Get(), nullptr);
    EXPECT_EQ(g_shutdowns, 0);
    // The collection owns the rest: they are released by force.
    EXPECT_EQ(table.RemoveAndRelease("tank"), 1);
    EXPECT_EQ(g_shutdowns, 1);
    EXPECT_EQ(Names(table), std::vector<std::string>{"Valve"});
    table.RemoveAll();
    EXPECT_EQ(g_shutdowns, 2);
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_TRUE(Names(table).empty());
}

TEST_F(PArrayTest, StoresADeadObjectForAReleasedEntry) {
    CPArray table;
    table.Add("Pump", Register("Pump", 1.5));
    const uint64_t tank = Register("Tank", 2);
    table.Add("Tank", tank);
    registry.ReleaseEntry(tank); // gone meanwhile; the table still names it

    CArchive store;
    table.Serialize(store);
    Bytes expected;
    Append(expected, {2, 0, 0, 0, 2, 0, 0, 0});
    AppendItem(expected, "Pump");
    AppendClass(expected, "CDeadObject");
    Append(expected, {2, 0});
    AppendText(expected, "Pump");
    AppendText(expected, "Tank");
    EXPECT_EQ(store.Bytes(), expected);

    // Reading it back: one object under a new id; both names stay (version 2).
    CPArray loaded;
    Load(loaded, store.TakeBytes());
    EXPECT_EQ(loaded.GetCount(), 1u);
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"Pump", "Tank"}));
    CObjTestItem* pump = Item(loaded, "pump");
    ASSERT_NE(pump, nullptr);
    EXPECT_EQ(pump->value, 1.5);
    uint64_t id = 0;
    loaded.FindId("Pump", id);
    EXPECT_GT(id, tank);
    // A name without a key: Remove answers 0 and still drops the name.
    EXPECT_EQ(loaded.Remove("tank"), 0);
    EXPECT_EQ(Names(loaded), std::vector<std::string>{"Pump"});
}

TEST_F(PArrayTest, ReadsVersionOneAndReleasesWhatItHeld) {
    // Version 1: no names list; the names are rebuilt from the keys.
    Bytes v1;
    Append(v1, {1, 0, 0, 0, 2, 0, 0, 0});
    AppendItem(v1, "Tank");
    AppendItem(v1, "Mixer");
    CPArray table;
    Load(table, v1);
    EXPECT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(Names(table), (std::vector<std::string>{"mixer", "tank"}));
    ASSERT_NE(Item(table, "Mixer"), nullptr);
    EXPECT_EQ(Item(table, "Mixer")->GetName(), "Mixer");

    // Reading again into the same table releases the objects of the first reading.
    EXPECT_EQ(g_shutdowns, 0);
    Load(table, v1);
    EXPECT_EQ(g_shutdowns, 2);
    EXPECT_EQ(table.GetCount(), 2u);
}

TEST_F(PArrayTest, UnknownClassFailsTheLoad) {
    Bytes bytes;
    Append(bytes, {2, 0, 0, 0, 1, 0, 0, 0});
    AppendClass(bytes, "CNoSuchClass");
    CPArray table;
    CArchive ar(bytes);
    EXPECT_THROW(table.Serialize(ar), CFileException);
    // A class the program knows but that is no registry object fails the same way.
    Bytes foreign;
    Append(foreign, {2, 0, 0, 0, 1, 0, 0, 0});
    AppendClass(foreign, "CObject");
    CArchive ar2(foreign);
    EXPECT_THROW(table.Serialize(ar2), CFileException);
}

TEST_F(PArrayTest, LoadsTheOlderObjectArray) {
    CObjTestItem a("Pump", 1);
    CObjTestItem b("Tank", 2);
    CArchive store;
    store.WriteCount(2);
    store.WriteObject(&a);
    store.WriteObject(&b);

    CPArray table;
    table.Add("Old", Register("Old"));
    CArchive load(store.TakeBytes());
    table.LoadObjectArray(load);
    EXPECT_EQ(g_shutdowns, 1) << "the current objects are released by force";
    EXPECT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(Names(table), (std::vector<std::string>{"Pump", "Tank"}));
    ASSERT_NE(Item(table, "TANK"), nullptr);
    EXPECT_EQ(Item(table, "TANK")->value, 2);

    // A back reference stands where a new object must: the table would own it twice.
    CArchive twice;
    twice.WriteCount(2);
    twice.WriteObject(&a);
    twice.WriteObject(&a);
    CArchive loadTwice(twice.TakeBytes());
    try {
        table.LoadObjectArray(loadTwice);
        ADD_FAILURE() << "the back reference was taken";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::invalidFile);
    }
    EXPECT_EQ(Names(table), std::vector<std::string>{"Pump"}) << "what was read before the reference stays";
}

TEST_F(PArrayTest, IdMapReleasesItsValues) {
    CObjectIdMap map;
    const uint64_t a = Register("A");
    const uint64_t b = Register("B");
    const uint64_t c = Register("C");
    map.SetAt(1, a);
    map.SetAt(1, b); // replaces: a is no longer the map's
    map.SetAt(2, c);
    map.SetAt(3, 0); // names no object
    map.RemoveAll();
    EXPECT_EQ(g_shutdowns, 2);
    EXPECT_NE(CObjectRef(a).Get(), nullptr);
    EXPECT_EQ(CObjectRef(b).Get(), nullptr);
    EXPECT_EQ(CObjectRef(c).Get(), nullptr);
    map.RemoveAll();
    EXPECT_EQ(g_shutdowns, 2);
}

TEST(PArrayClasses, RunTimeRecords) {
    struct Case {
        const CRuntimeClass* cls;
        const char* name;
        uint32_t schema;
        bool creatable;
        const CRuntimeClass* base;
    };
    const Case cases[] = {
        {KV_RUNTIME_CLASS(CkvObject), "CkvObject", 0xFFFF, false, KV_RUNTIME_CLASS(CObject)},
        {KV_RUNTIME_CLASS(CExposer), "CExposer", 0xFFFF, false, KV_RUNTIME_CLASS(CkvObject)},
        {KV_RUNTIME_CLASS(CPArray), "CPArray", VERSIONABLE_SCHEMA | 1, true, KV_RUNTIME_CLASS(CkvObject)},
        {KV_RUNTIME_CLASS(CDeadObject), "CDeadObject", VERSIONABLE_SCHEMA | 1, true, KV_RUNTIME_CLASS(CkvObject)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.cls->m_lpszClassName, c.name);
        EXPECT_EQ(c.cls->m_wSchema, c.schema);
        EXPECT_EQ(c.cls->m_pfnCreateObject != nullptr, c.creatable);
        EXPECT_EQ(c.cls->m_pBaseClass, c.base);
        EXPECT_EQ(CRuntimeClass::FromName(c.name), c.cls);
    }
}
