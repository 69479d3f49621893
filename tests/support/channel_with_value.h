#pragma once
// Channels of a connection's channel list with the readings a test gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "document/connection.h"
#include "expr/value.h"

// Adds a channel of that name to a connection's channel list, holding one reading.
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

// The channel of that name (added to the list, 10 readings long, when missing) holds the
// numbers, newest first, one second apart.
inline void SetChannelHistory(CChannelList& list, const std::string& connectionName, const std::string& name,
                              const std::vector<double>& numbers) {
    if (!list.ChannelExists(name)) {
        CChannel channel;
        channel.Name = name;
        channel.HistoryLength = 10;
        ASSERT_TRUE(list.AddOrUpdateChannel(channel, connectionName));
    }
    std::vector<double> times;
    for (size_t i = 0; i < numbers.size(); ++i) times.push_back(1.7e9 - static_cast<double>(i));
    CValue history;
    history.SetFromDoubleArrays(numbers, static_cast<uint32_t>(numbers.size()), 1, 1, &times);
    list.SetChannelHistory(name, history);
}
