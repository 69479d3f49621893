#pragma once
#include "document/connection.h"

// The connection "V" that holds the virtual channels. No instance stands behind it:
// nothing is sent, nothing is acquired and it is always connected. Of the connection's
// lists it keeps the channels, the conversions and the sequences.
class CVConnection : public CConnection {
    KV_DECLARE_SERIAL(CVConnection)

public:
    // Creation by class name while a document is read: "V", "Not Used", a full link.
    CVConnection();
    CVConnection(const std::string& name, const std::string& address, int32_t full);
    ~CVConnection() override;

    // The channels with their histories, the conversions, the sequences, then version 1,
    // the name and the address.
    void Serialize(CArchive& ar) override;
    // No editor completion lists take names from this connection.
    void GetVariableNames(const std::string& prefix, std::vector<std::string>& list) override;

    void UpdateConnectionState() override;
    // Frees the object: nothing is sent or run.
    void SendCommand(std::unique_ptr<CBroadcastable> object, int defer) override;
    void FlushSend() override;
    int IsConnected() override;
    void LogConvertedData(const std::string& name, const CValue& value) override;
    void LogUnconvertedData(const std::string& name, const CValue& value) override;
    // The virtual connection shows no alarm view.
    void ShowAlarms() override {}
};
