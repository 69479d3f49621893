/*
 * Gives each test a temporary installation folder, a new document opened on it and access to the
 * Local connection's channels. SetUp sets the folder before it creates the document, so that
 * devices are looked for among the links, and TearDown undoes the steps in reverse and restores
 * the previous folder. The installation folder is global to the program, so a derived class has to
 * call both methods. The channel helpers take the connection list's lock themselves.
 */
#pragma once
// A document for the device set-up screens: an installation folder whose plug-ins and
// device files are links to the built ones (so the driver libraries the screens load are
// the very ones the test links and reads), the Local connection, and helpers for its
// channels.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/data_store.h"
#include "core/object_registry.h"
#include "core/section_lock.h"
#include "devices/data_acquire.h"
#include "devices/device_list.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "platform/install_folder.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_dir.h"

class DeviceSetupTest : public testing::Test {
protected:
    // The application object has to exist before a test creates its first widget.
    DeviceSetupTest() { TestApplication(); }

    void SetUp() override {
        m_savedFolder = GetInstallationFolder();
        const std::string folder = m_dir.Path() + "install/";
        std::filesystem::create_directories(folder);
        // The build folder's name is joined to the file name as it is, so it has to end with a
        // slash.
        for (const char* file : {"Brennick.so", "brennickuw.so", "Brennick.dds", "BrennickN.so", "brennickud.so",
                                 "BrennickN.dds"})
            std::filesystem::create_symlink(std::string(KV_PLUGIN_BUILD_DIR) + file, folder + file);
        SetInstallationFolder(folder);
        SetChannelPersistPath(m_dir.Path());
        m_doc = std::make_unique<CControlDoc>();
        ASSERT_TRUE(m_doc->OnNewDocument());
    }
    void TearDown() override {
        // The timings are cleared first, so that no group is still working on the document while
        // it closes.
        m_doc->GetTimingManager().ClearTimings();
        m_doc->OnCloseDocument();
        m_doc.reset();
        SetInstallationFolder(m_savedFolder);
    }

    CConnection& Local() {
        CConnection* local = nullptr;
        EXPECT_TRUE(m_doc->GetConnectionList().FindConnection("Local", local));
        return *local;
    }
    CDeviceList& Devices() { return m_doc->GetDataAcquire().GetDeviceList(); }
    // A copy of the Local channel of that name; false when there is none.
    bool LocalChannel(const std::string& name, CChannel& copy) {
        CSingleLock lock(&m_doc->GetConnectionList().GetLock(), true);
        CChannel* channel = nullptr;
        if (!Local().GetChannelList().FindChannel(name, channel)) return false;
        // Only these fields are copied. The others keep what the caller's channel held before.
        copy.Name = channel->Name;
        copy.DeviceId = channel->DeviceId;
        copy.DeviceNumber = channel->DeviceNumber;
        copy.IOType = channel->IOType;
        copy.Channel = channel->Channel;
        copy.Timing = channel->Timing;
        copy.Offset = channel->Offset;
        copy.strSpecifier = channel->strSpecifier;
        return true;
    }
    size_t LocalCount() {
        CSingleLock lock(&m_doc->GetConnectionList().GetLock(), true);
        return Local().GetChannelList().GetCount();
    }
    void AddLocal(CChannel& channel) {
        CSingleLock lock(&m_doc->GetConnectionList().GetLock(), true);
        ASSERT_TRUE(Local().GetChannelList().AddOrUpdateChannel(channel, "Local"));
    }
    static void SaveScreenshot(QWidget* window, const char* file) {
        ASSERT_TRUE(window->grab().save(QString::fromStdString(ScreenshotFolder() + "/" + file)));
    }

    // Members are destroyed in reverse order, so the folder and the registry outlive the document.
    CTempDir m_dir;
    CObjectRegistry m_registry;
    std::string m_savedFolder;
    std::unique_ptr<CControlDoc> m_doc;
};
