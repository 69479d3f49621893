// Lookups by name through the lists' name indexes: they follow adds, removals and renames
// by every road (a channel loaded in place, a renamed conversion or connection), keep the
// name rule and list order, and their generation changes with each such change.
#include "channels/conversion_list.h"
#include "core/name_index.h"
#include "devices/device_list.h"
#include "devices/legacy_device.h"
#include "platform/archive.h"
#include "tests/channels/channel_fixture.h"

namespace {

TEST(NameIndex, EqualNamesHashAlikeAndCandidatesAreCheckedByTheRule) {
    // Pairs the name rule calls equal, and near misses that share a hash but differ.
    EXPECT_EQ(CNameIndex::HashName("MyName"), CNameIndex::HashName("myname"));
    EXPECT_EQ(CNameIndex::HashName("my_name"), CNameIndex::HashName("MY_NAME"));
    EXPECT_EQ(CNameIndex::HashName("a[1"), CNameIndex::HashName("A{1"));
    const std::vector<std::string> names{"a1", "a\x11", "Tank", "TANK"};
    CNameIndex index;
    const auto nameAt = [&](size_t i) -> const std::string& { return names[i]; };
    EXPECT_EQ(index.Find("A1", names.size(), nameAt), 0);
    EXPECT_EQ(index.Find("a\x11", names.size(), nameAt), 1) << "same hash, different name";
    EXPECT_EQ(index.Find("tank", names.size(), nameAt), 2) << "the first of equal names";
    EXPECT_EQ(index.Find("tan", names.size(), nameAt), -1);
}

TEST(NameIndex, FindsTheFirstOfEqualNamesAsTheTableGrowsByAdds) {
    // Names from a small set, so that many are equal or near; each add is followed by
    // lookups of every name of the set, checked against a scan of the list.
    std::vector<std::string> names;
    const auto nameAt = [&](size_t i) -> const std::string& { return names[i]; };
    const auto scan = [&](const std::string& wanted) {
        for (size_t i = 0; i < names.size(); ++i)
            if (IsSameName(names[i], wanted)) return static_cast<int>(i);
        return -1;
    };
    std::vector<std::string> set;
    for (int i = 0; i < 40; ++i) set.push_back((i % 2 ? "t" : "T") + std::to_string(i % 23));
    CNameIndex index;
    uint32_t seed = 7;
    for (int n = 0; n < 300; ++n) {
        seed = seed * 1103515245u + 12345u;
        names.push_back(set[(seed >> 16) % set.size()] + (n % 3 == 0 ? std::to_string(n) : ""));
        index.Added(names.back(), names.size() - 1);
        for (const std::string& wanted : set)
            ASSERT_EQ(index.Find(wanted, names.size(), nameAt), scan(wanted)) << wanted << " after " << n + 1;
        ASSERT_EQ(index.Find(names.back(), names.size(), nameAt), scan(names.back()));
    }
}

class NameLookup : public ChannelFixture {};

TEST_F(NameLookup, ChannelsFollowAddsRemovalsAndRenames) {
    CChannelList& list = m_local->GetChannelList();
    uint64_t generation = list.GetGeneration();
    const auto changed = [&] {
        const uint64_t now = list.GetGeneration();
        const bool moved = now != generation;
        generation = now;
        return moved;
    };
    for (int i = 0; i < 50; ++i)
        AddChannel(*m_local, "C" + std::to_string(i));
    EXPECT_TRUE(changed());
    EXPECT_EQ(list.FindByName("c17 ")->Name, "C17");
    EXPECT_EQ(list.FindByName("C50"), nullptr);
    EXPECT_FALSE(changed()) << "lookups change nothing";

    // Removal shifts the later channels: they are still found where they are now.
    ASSERT_EQ(list.RemoveChannel("C10"), 1);
    EXPECT_TRUE(changed());
    EXPECT_EQ(list.FindByName("C10"), nullptr);
    int index = -1;
    CChannel* found = nullptr;
    ASSERT_EQ(list.FindChannel("C11", found, &index), 1);
    EXPECT_EQ(index, 10);

    // A rename by load in place (the channel's own archive form) and by Rename.
    CChannel* c20 = list.FindByName("C20");
    CChannel renamed;
    renamed.CopyFrom(*c20);
    renamed.Name = "Pressure";
    c20->CopyFrom(renamed);
    EXPECT_TRUE(changed());
    EXPECT_EQ(list.FindByName("pressure"), c20);
    EXPECT_EQ(list.FindByName("C20"), nullptr);
    list.FindByName("C21")->Rename("Flow");
    EXPECT_TRUE(changed());
    EXPECT_NE(list.FindByName("FLOW"), nullptr);
    EXPECT_EQ(list.FindByName("C21"), nullptr);

    // The whole list replaced by a stored one, and emptied.
    CArchive store;
    list.SerializeWithHistory(store);
    list.ClearAll();
    EXPECT_TRUE(changed());
    EXPECT_EQ(list.FindByName("Flow"), nullptr);
    CArchive load(store.TakeBytes());
    list.SerializeWithHistory(load);
    EXPECT_TRUE(changed());
    EXPECT_NE(list.FindByName("Flow"), nullptr);
    EXPECT_EQ(list.FindByName("C49")->Name, "C49");
}

TEST_F(NameLookup, ConversionsConnectionsAndDevicesFollowTheirChanges) {
    CConversionList& conversions = m_local->GetConversionList();
    conversions.Add("Volts ", "Value*2");
    conversions.Add("Amps", "Value/2");
    ASSERT_NE(conversions.FindByName("volts"), nullptr);
    const uint64_t before = conversions.GetGeneration();
    conversions.FindByName("AMPS")->SetName("Milliamps");
    EXPECT_NE(conversions.GetGeneration(), before);
    EXPECT_EQ(conversions.FindByName("Amps"), nullptr);
    EXPECT_EQ(conversions.FindByName("milliamps")->GetExpression(), "Value/2");
    int index = -1;
    EXPECT_EQ(conversions.FindByName(std::string("Milliamps"), index), 1);
    EXPECT_EQ(index, 1);

    CConnectionList& connections = m_doc.GetConnectionList();
    EXPECT_EQ(connections.FindByName("remote"), m_remote);
    const uint64_t linked = connections.GetGeneration();
    m_remote->SetName("Plant");
    EXPECT_NE(connections.GetGeneration(), linked);
    EXPECT_EQ(connections.FindByName("Remote"), nullptr);
    EXPECT_EQ(connections.FindByName("PLANT"), m_remote);
    EXPECT_EQ(connections.DeleteConnection("Plant"), 1);
    EXPECT_EQ(connections.FindByName("Plant"), nullptr);
    EXPECT_NE(connections.FindByName("Local"), nullptr);

    CDeviceList devices;
    devices.AddDevice(std::make_unique<CLegacyDevice>(1, "Alpha", "Alpha.dll", ""));
    devices.AddDevice(std::make_unique<CLegacyDevice>(2, "Beta", "Beta.dll", ""));
    EXPECT_EQ(devices.FindByName("beta\t ")->GetId(), 2);
    std::vector<std::unique_ptr<CDevice>> replaced;
    replaced.push_back(std::make_unique<CLegacyDevice>(3, "Gamma", "Gamma.dll", ""));
    const uint64_t listed = devices.GetGeneration();
    devices.SetContents(std::move(replaced), {});
    EXPECT_NE(devices.GetGeneration(), listed);
    EXPECT_EQ(devices.FindByName("Beta"), nullptr);
    EXPECT_EQ(devices.FindByName("GAMMA")->GetId(), 3);
    const uint64_t named = devices.GetGeneration();
    devices.FindByName("Gamma")->SetName("Delta");
    EXPECT_NE(devices.GetGeneration(), named);
    EXPECT_EQ(devices.FindByName("Gamma"), nullptr);
    EXPECT_EQ(devices.FindByName("delta")->GetId(), 3);
    // A device kept past its list's end renames without reaching the list.
    std::shared_ptr<CDevice> kept;
    {
        CDeviceList gone;
        gone.AddDevice(std::make_unique<CLegacyDevice>(4, "Kept", "Kept.dll", ""));
        kept = gone.FindByName("Kept");
    }
    kept->SetName("Still");
    EXPECT_EQ(kept->GetName(), "Still");
}

} // namespace
