/*
 * Builds a fresh document before each test and fills it with a fixed set of names. SetUp points
 * channel storage at the temporary directory before the document is made, then adds the second
 * connection, and then the channels and sequences, which look their connection up by name. Tests
 * use the same helpers to add names later.
 */
#pragma once
// A new document whose names the formatters load: channels on the default connection
// "Local" and on "Lab2", sequences on both, and pages.
#include <gtest/gtest.h>

#include <string>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/object_registry.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "sequences/sequence_list.h"
#include "tests/support/temp_dir.h"

class NamesDocument : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        m_doc = std::make_unique<CControlDoc>();
        // A fatal failure in SetUp keeps the test body from running on a half-built document.
        ASSERT_TRUE(m_doc->OnNewDocument());
        ASSERT_TRUE(m_doc->GetConnectionList().AddConnection("Lab2", "", 1, 0, ""));
        AddChannel("Local", "Temp", "Mockwell A1");
        AddChannel("Lab2", "Flow", "Mockwell A2");
        AddSequence("Local", "Fill");
        AddSequence("Lab2", "Drain");
    }
    void TearDown() override { m_doc.reset(); }

    // The name must belong to a connection already in the list, so "Lab2" can be used after
    // AddConnection.
    CConnection& Connection(const std::string& name) {
        CConnection* connection = nullptr;
        EXPECT_TRUE(m_doc->GetConnectionList().FindConnection(name, connection));
        return *connection;
    }
    void AddChannel(const std::string& connection, const std::string& name, const std::string& specifier) {
        CChannel channel;
        channel.Name = name;
        channel.strSpecifier = specifier;
        Connection(connection).GetChannelList().AddOrUpdateChannel(channel, connection);
    }
    void AddSequence(const std::string& connection, const std::string& name) {
        ASSERT_TRUE(Connection(connection).GetSequenceList().AddSequence(name));
    }

    // Members are destroyed in reverse order, so the registry and the directory outlive the
    // document.
    CObjectRegistry m_registry;
    CTempDir m_dir;
    std::unique_ptr<CControlDoc> m_doc;
};
