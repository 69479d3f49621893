#pragma once
// Channels of a connection's channel list with the readings a test gives them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "document/connection.h"
#include "expr/value.h"
#include "scripting/variable_list.h"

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

// Declares a variable of that name in the list, holding the number.
inline void DeclareNumberVariable(CVariableList& list, const std::string& name, double number) {
    list.DeclareVariable(name, 0, 0, 0);
    CValue value;
    value.SetNumber(number);
    list.SetVariableByName(name, value, nullptr, 1);
}

// A table of changes, each named, that a test makes one after another, checking after each
// that what it keeps for a name answers as the name looked up afresh.
using NameChangeSteps = std::vector<std::pair<std::string, std::function<void()>>>;

// The changes of channel "a" of the list that such tables start with: its history replaced,
// turned to text, emptied and given back; the channel removed and added again; renamed
// (the new name given a reading); and another channel taking the name.
inline NameChangeSteps ChannelNameChangeSteps(CChannelList& list, const std::string& connectionName) {
    const auto set = [&list, connectionName](const std::string& name, const std::vector<double>& numbers) {
        SetChannelHistory(list, connectionName, name, numbers);
    };
    return {
        {"new history", [set] { set("a", {7, 8, 9, 10}); }},
        {"history as text", [&list] {
             CValue text;
             text.SetString("seven", 1.7e9);
             list.SetChannelHistory("a", text);
         }},
        {"history emptied", [&list] { list.ClearHistory("a"); }},
        {"history back", [set] { set("a", {3, 4, 5}); }},
        {"channel removed", [&list] { list.RemoveChannel("a"); }},
        {"channel added again", [set] { set("a", {6, 5, 4}); }},
        {"channel renamed", [&list, set] {
             list.FindByName("a")->Rename("renamed");
             set("renamed", {1});
         }},
        {"another channel takes the name", [set] { set("a", {2, 1, 0}); }},
    };
}
