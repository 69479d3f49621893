// The stored forms of the device classes, byte for byte as the file format lays them out:
// a device record of the current version, the acquisition object's block, and the older
// command record. The expected bytes are written out field by field, not taken from a
// store, so that a change of any field's place or width shows here.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "devices/data_acquire.h"
#include "devices/device.h"
#include "devices/device_command.h"
#include "platform/archive.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

Bytes Store(CObject& object) {
    CArchive ar;
    object.Serialize(ar);
    return ar.TakeBytes();
}

// The device the tests store: every base field set to something other than its default.
std::unique_ptr<CDevice> Board(const std::string& name, int32_t id) {
    auto board = std::make_unique<CDevice>(name, id, std::vector<CDevice::SIOType>{{"Volts", 0, 0x10}, {"Text", 9, 0x53}});
    board->SetOptions(3);
    board->SetLoadedParams("port=4");
    board->SetUserMade(1);
    return board;
}

// Version 9: id, name, options, settings, user-made flag, then the I/O type names (a text
// list), codes and flags (integer arrays), each list a count and its elements.
Bytes BoardRecord(const std::string& name, int32_t id) {
    return CBytes()
        .U32(9)
        .U32(static_cast<uint32_t>(id))
        .Text(name)
        .U32(3)
        .Text("port=4")
        .U32(1)
        .Count(2).Text("Volts").Text("Text")
        .Count(2).U32(0).U32(9)
        .Count(2).U32(0x10).U32(0x53);
}

TEST(DeviceStoredForms, DeviceVersionNine) {
    const Bytes expected = BoardRecord("Board", 40);
    EXPECT_EQ(Store(*Board("Board", 40)), expected);

    CDevice loaded;
    CArchive in(expected);
    loaded.Serialize(in);
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(loaded.GetId(), 40);
    EXPECT_EQ(loaded.GetName(), "Board");
    EXPECT_EQ(loaded.GetOptions(), 3u);
    EXPECT_EQ(loaded.GetLoadedParams(), "port=4");
    EXPECT_EQ(loaded.IsUserMade(), 1);
    EXPECT_EQ(loaded.GetIOTypeCode("Text"), 9);
    EXPECT_EQ(loaded.GetIOTypeFlags(9), 0x53u);
}

TEST(DeviceStoredForms, AcquisitionBlock) {
    CTempDir folder;
    std::ofstream(folder.Path() + "none.dds") << "; no device\n";
    CDataAcquire acquire(folder.Path());
    acquire.GetDeviceList().AddDevice(Board("First", 40));
    acquire.GetDeviceList().AddDevice(Board("Second", 41));
    // Version 6; the comm ports as an empty object table (version 2, no objects, no
    // names); then the devices as an object array: a count, the first device with its
    // class record, the second naming that class by its index (1).
    const Bytes expected = CBytes()
                               .U32(6)
                               .U32(2).U32(0).Count(0)
                               .Count(2)
                               .NewClass("CDevice").Add(BoardRecord("First", 40))
                               .U16(0x8001).Add(BoardRecord("Second", 41));
    EXPECT_EQ(Store(acquire), expected);
}

TEST(DeviceStoredForms, OlderCommandRecord) {
    CDevCommand command;
    command.m_strName = "Reset";
    command.m_nFirst = 7;
    command.m_nSecond = -2;
    auto param = std::make_unique<CCommandParam>();
    param->m_strName = "Mode";
    param->m_strChoices = "Fast,Slow";
    param->m_bText = 1;
    param->m_strValue = "Slow";
    param->m_dValue = 2.5;
    command.m_objects.push_back(param.release());
    // Version 1, name, the two words, then the object array: a 32-bit count and each
    // object with its bare class record. A parameter: version 1, choices, name, text flag,
    // text value, value.
    const Bytes expected = CBytes()
                               .U32(1)
                               .Text("Reset")
                               .U32(7)
                               .U32(0xFFFFFFFEu)
                               .U32(1)
                               .ClassRecord("CCommandParam")
                               .U32(1).Text("Fast,Slow").Text("Mode").U32(1).Text("Slow").F64(2.5);
    EXPECT_EQ(Store(command), expected);

    CDevCommand loaded;
    CArchive in(expected);
    loaded.Serialize(in);
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(Store(loaded), expected);
}

} // namespace
