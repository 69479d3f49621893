#pragma once
#include <string>

#include "devices/opc_tags.h"
#include "shell/controls/data_grid.h"

class CBroadcastable;
class CChannelList;

// The OPC wizard's tag tables: "Tag:", "Channel Name:" and "Value:", a row per tag of one
// host and server. Each row binds its tag to an OPC channel of the owner's channel list
// copy; adding, renaming and deleting rows change that copy at once, and the wizard
// writes it back to the connection later. Everything but the input grid's OnRawData runs
// on the GUI thread.
class COPCTagGrid : public CDataGrid {
    Q_OBJECT

public:
    // `channels`: the owner's channel list copy (not owned; outlives the grid).
    COPCTagGrid(bool output, CChannelList& channels, const std::string& connectionName, QWidget* parent = nullptr);

    void OnSetup() override;
    bool OnEditStart(int column, int row) override;
    bool OnEditFinish(int column, int row, const std::string& text, bool cancelled) override;
    void DeleteCurrentRow() override;

    void SetServer(const std::string& host, const std::string& server);
    // The rows of the tags of the grid's direction on host and server.
    void FillFromChannels();
    // A row and a new channel for the tag; nothing when a row has the tag already.
    void AddTag(const std::string& tag, const std::string& name);
    // Writes each row's name into its channel (an empty name removes the channel).
    void ApplyEdits();

    bool IsOutput() const { return m_output; }
    uint32_t HighestChannel() const { return m_highest; }

protected:
    // The channel of the row's tag in the copy, or null.
    CChannel* RowChannel(int row);

private:
    bool m_output;
    CChannelList& m_channels;
    std::string m_connectionName;
    std::string m_host, m_server;
    uint32_t m_highest = 0;
};

class COPCInputTagGrid : public COPCTagGrid {
    Q_OBJECT

public:
    COPCInputTagGrid(CChannelList& channels, const std::string& connectionName, QWidget* parent = nullptr);
    // Any thread: takes the readings of the OPC device into the value map.
    void OnRawData(CBroadcastable* object);
    // Puts the value map's texts into the Value column of the rows they name, then
    // empties the map.
    void ShowValues();

private:
    CChannelList& m_list;
    opc_tags::CValueMap m_values;
};

class COPCOutputTagGrid : public COPCTagGrid {
    Q_OBJECT

public:
    COPCOutputTagGrid(CChannelList& channels, const std::string& connectionName, QWidget* parent = nullptr);
};
