#pragma once
#include "document/connection.h"

// The connection that stands for this instance itself ("Local"). It has no link and no
// thread: what a linked connection hands to its peer, it carries out at once. It also
// starts the objects marked for automatic start, stops everything on close, runs
// sequences as events, takes channel definitions from text and feeds the logging sets.
class CLConnection : public CConnection {
    KV_DECLARE_SERIAL(CLConnection)

public:
    // Creation by class name while a document is read: the name comes from the block.
    CLConnection();
    CLConnection(const std::string& name, const std::string& address, int32_t full);
    ~CLConnection() override;

    // The Local block (version 6): every list is always present, the conversions come
    // before the sequences and the settings after the logging sets.
    void Serialize(CArchive& ar) override;

    // Logging sets first, then sequences, then PID loops.
    // The instance itself has no popup menu.
    void ShowContextMenu(void* window, int x, int y) override;
    void AutoStart() override;
    void UpdateConnectionState() override;
    // Then stops the sequences, PID loops, and the logging, import and export sets.
    int Stop() override;
    void AfterLoad() override;
    // Runs the object's Execute at once and deletes it; the defer flag means nothing here.
    void SendCommand(std::unique_ptr<CBroadcastable> object, int defer) override;
    void FlushSend() override;
    int IsConnected() override;
    int CallSequence(const std::string& name, CVariableList* variables, CSequenceFunction*& frame,
                     CValue* result) override;
    void AddChannelsFromText(const std::string& text) override;
    // The channels keep their flags (they are this instance's own).
    int SetChannelList(CChannelList& list) override;
    void LogConvertedData(const std::string& name, const CValue& value) override;
    void LogUnconvertedData(const std::string& name, const CValue& value) override;

private:
    void MakeLocal();
};
