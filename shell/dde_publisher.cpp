/*
 * Moves queued channel values into two DDE topics under the channel's name. Each PublishQueued
 * call drains the queue once and, for each record, sets the value item before the time item;
 * SetData is what notifies linked clients. Items are made at the first value of a name and stay as
 * long as the publisher.
 */
#include "shell/dde_publisher.h"

#include <cstdio>

#include "core/dde_queue.h"
#include "core/number_format.h"
#include "document/control_doc.h"

CDDEPublisher::CDDEPublisher(QObject* parent) : QObject(parent) {
    setObjectName("CDDEPublisher");
}

CDDEPublisher::~CDDEPublisher() = default;

CDDEPublisher& CDDEPublisher::OfFrame(QObject& frame) {
    // Finds the publisher that an earlier call made: the new one below gets the frame as its
    // parent.
    if (auto* publisher = frame.findChild<CDDEPublisher*>(QString(), Qt::FindDirectChildrenOnly)) return *publisher;
    return *new CDDEPublisher(&frame);
}

CDDEStringItem* CDDEPublisher::DataItem(const std::string& name) const {
    const auto found = m_dataItems.find(name);
    return found == m_dataItems.end() ? nullptr : found->second.get();
}

CDDEStringItem* CDDEPublisher::TimeItem(const std::string& name) const {
    const auto found = m_timeItems.find(name);
    return found == m_timeItems.end() ? nullptr : found->second.get();
}

CDDEStringItem& CDDEPublisher::ItemOf(ItemMap& items, CDDETopic& topic, const std::string& name) {
    const auto found = items.find(name);
    if (found != items.end()) return *found->second;
    auto item = std::make_unique<CDDEStringItem>();
    item->SetName(name);
    topic.AddItem(item.get());
    // The map owns the item and the topic holds a plain pointer to it, which stays valid when the
    // map grows.
    return *items.emplace(name, std::move(item)).first->second;
}

void CDDEPublisher::PublishQueued(const CControlDoc* document) {
    if (!document || !document->GetDdeEnabled()) return;
    if (m_server.GetInstance() == 0) {
        m_server.Create("Kelvara", 0);
        m_data.SetName("Data");
        // AddTopic passes over a topic it already holds, so running this block again adds nothing
        // twice.
        m_server.AddTopic(&m_data);
        m_time.SetName("Time");
        m_server.AddTopic(&m_time);
    }
    char time[512]; // "%.6f" of any double fits
    for (const SDdeItem& record : DrainDdeQueue()) {
        m_name.assign(record.name, 0, kMaxItemName);
        CDDEStringItem& data = ItemOf(m_dataItems, m_data, m_name);
        if (!record.text.empty())
            data.SetData(record.text);
        else
            data.SetData(FormatNumber(record.number));
        std::snprintf(time, sizeof time, "%.6f", record.time);
        ItemOf(m_timeItems, m_time, m_name).SetData(time);
    }
}
