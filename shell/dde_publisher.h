#pragma once
#include <QObject>
#include <memory>
#include <string>
#include <unordered_map>

#include "shell/dde_server.h"

class CControlDoc;

// Publishes channel values to DDE clients: each new value of a channel becomes the item
// of the channel's name in the topic "Data" (the value) and in the topic "Time" (its
// time, six decimals) of the service "Kelvara". Channels queue their values from any
// thread (core/dde_queue.h); the frame's 100 ms timer publishes them here, on the GUI
// thread, in arrival order, each value one change of its items.
//
// The frame owns one as a child object, so the service and its items live until the
// frame goes. GUI thread only.
class CDDEPublisher : public QObject {
    Q_OBJECT

public:
    // Names longer than this are published under their first kMaxItemName characters.
    static constexpr size_t kMaxItemName = 1020;

    explicit CDDEPublisher(QObject* parent = nullptr);
    ~CDDEPublisher() override;

    // The publisher of a frame, made on first use.
    static CDDEPublisher& OfFrame(QObject& frame);

    // One publishing step. Nothing happens without a document or while its DDE option is
    // off (queued values then wait). The first step with the option on starts the
    // service; when it cannot start (another server holds it), the items are kept up to
    // date all the same, unseen.
    void PublishQueued(const CControlDoc* document);

    CDDEServer& Server() { return m_server; }
    // The item of that name, or null.
    CDDEStringItem* DataItem(const std::string& name) const;
    CDDEStringItem* TimeItem(const std::string& name) const;

private:
    using ItemMap = std::unordered_map<std::string, std::unique_ptr<CDDEStringItem>>;
    static CDDEStringItem& ItemOf(ItemMap& items, CDDETopic& topic, const std::string& name);

    // Destroyed in reverse order: the server first, then the topics and items it points to.
    ItemMap m_dataItems;
    ItemMap m_timeItems;
    CDDETopic m_data;
    CDDETopic m_time;
    CDDEServer m_server;
    std::string m_name; // scratch, kept for its capacity
};
