#pragma once
// Adds a channel of that name to a connection's channel list, holding one reading.
#include <gtest/gtest.h>

#include <string>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "document/connection.h"
#include "expr/value.h"

inline void AddChannelWithValue(CConnection& connection, const std::string& connectionName, const std::string& name,
                                double number) {
    CChannel channel;
    channel.Name = name;
    CChannelList& list = connection.GetChannelList();
    ASSERT_TRUE(list.AddOrUpdateChannel(channel, connectionName));
    CChannel* added = nullptr;
    ASSERT_TRUE(list.FindChannel(name, added));
    CValue value;
    value.SetNumber(number, 1000);
    added->SetHistory(value);
}
