// Channel values as DDE clients see them: the "Data" and "Time" items, the DDE option,
// long names, and every value of a tick reaching a hot link.
#include <sys/stat.h>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "document/l_connection.h"
#include "expr/value.h"
#include "shell/main_frame.h"
#include "tests/dde/dde_fixture.h"

namespace {

// True for anything stat can reach, the service's socket included; every stat failure, not just a
// missing path, reads as absent.
bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

TEST_F(DdeTest, ChannelValuesBecomeDataAndTimeItems) {
    auto local = std::make_unique<CLConnection>("Local", "Local", 1);
    // Taken before the move below: ownership passes to the document's list, but the object itself
    // does not move, so this reference serves for the rest of the test.
    CConnection& connection = *local;
    m_document.GetConnectionList().AddConnection(std::move(local));
    for (const char* name : {"Temp", "State", "Quiet"}) {
        CChannel channel;
        channel.Name = name;
        channel.Broadcast = std::string(name) == "Quiet" ? 0 : 1;
        connection.GetChannelList().AddOrUpdateChannel(channel, connection.GetName());
    }
    // Values go in through the channel's history, the way real data does. ASSERT_TRUE inside the
    // lambda returns from the lambda only, so a channel that is not found fails the test without
    // ending it.
    auto store = [&](const char* name, CValue& value) {
        CChannel* channel = nullptr;
        ASSERT_TRUE(connection.GetChannelList().FindChannel(name, channel));
        channel->AddToHistory(value, 1, &connection);
    };
    CValue number, text;
    number.SetNumber(1.5, 1000.25);
    text.SetString("valve open", 7);
    store("Temp", number);
    store("State", text);
    store("Quiet", number);
    // The stored values wait in the queue until this step, so it has to come before the first
    // connect.
    m_publisher->PublishQueued(&m_document);

    // One connection holds one conversation, so asking both topics takes two tools.
    CDdeTool data, time;
    EXPECT_EQ(data.Ask("connect Data"), "accepted");
    EXPECT_EQ(time.Ask("connect Time"), "accepted");
    EXPECT_EQ(data.Ask("request Temp"), R"(accepted "1.5\0")");
    EXPECT_EQ(time.Ask("request Temp"), R"(accepted "1000.250000\0")");
    EXPECT_EQ(data.Ask("request State"), R"(accepted "valve open\0")");
    EXPECT_EQ(time.Ask("request State"), R"(accepted "7.000000\0")");
    // A channel that does not broadcast publishes nothing.
    EXPECT_EQ(data.Ask("request Quiet"), "refused");
    // The topic's own two items come first, then the channels in the order they were published. In
    // a raw string \t and \0 are two characters each: the tool prints separators and the
    // terminator as escapes.
    EXPECT_EQ(data.Ask("request TopicItemList"), R"(accepted "TopicItemList\tFormats\tTemp\tState\0")");
}

TEST_F(DdeTest, TheOptionGatesQueueingAndTheFirstStepButNotTheService) {
    m_document.SetDdeEnabled(0);
    Publish("Temp", 1, 1);
    // A step with the option off leaves the queue alone, so an empty queue here shows that the
    // value was refused when it was queued.
    EXPECT_TRUE(DrainDdeQueue().empty());
    EXPECT_EQ(m_publisher->Server().GetInstance(), 0u);
    EXPECT_FALSE(Exists(SocketPath()));
    EXPECT_EQ(m_publisher->DataItem("Temp"), nullptr);

    m_document.SetDdeEnabled(1);
    Publish("Temp", 2, 2);
    EXPECT_TRUE(Exists(SocketPath()));
    CDdeTool tool;
    EXPECT_EQ(tool.Ask("connect Data"), "accepted");
    EXPECT_EQ(tool.Ask("advise Temp"), "accepted");

    // Switched off: the service stays, the item keeps its value, and what was queued
    // while it was on waits for a step with the option on.
    QueueDdeValue("Temp", 3, 3);
    m_document.SetDdeEnabled(0);
    // Dropped at once because the option is off, while the 3 queued before the switch stays. That
    // is why the step at the end delivers 3 and the item does not go on to 4.
    QueueDdeValue("Temp", 4, 4);
    m_publisher->PublishQueued(&m_document);
    EXPECT_TRUE(Exists(SocketPath()));
    EXPECT_EQ(tool.Ask("request Temp"), R"(accepted "2\0")");
    m_document.SetDdeEnabled(1);
    m_publisher->PublishQueued(&m_document);
    EXPECT_EQ(tool.NextAdvise(), R"(advise Temp "3\0")");
    EXPECT_EQ(tool.Ask("request Temp"), R"(accepted "3\0")");
    EXPECT_EQ(m_publisher->TimeItem("Temp")->GetData(), "3.000000");
}

TEST_F(DdeTest, ALongNameIsPublishedUnderItsFirst1020Characters) {
    // 1500 characters in all; the cut keeps the T and 1019 of the x's.
    const std::string name = "T" + std::string(1499, 'x');
    const std::string cut = name.substr(0, 1020);
    Publish(name, 5, 6);
    // Looking up an item does not shorten the name it is given, so only the cut name finds it,
    // here and in the requests below.
    EXPECT_EQ(m_publisher->DataItem(name), nullptr);
    ASSERT_NE(m_publisher->DataItem(cut), nullptr);
    CDdeTool tool;
    EXPECT_EQ(tool.Ask("connect Time"), "accepted");
    EXPECT_EQ(tool.Ask("request " + cut), R"(accepted "6.000000\0")");
    EXPECT_EQ(tool.Ask("request " + name), "refused");
}

TEST_F(DdeTest, EveryValueOfATickReachesAHotLinkInOrder) {
    // The item must exist before a client can ask for a hot link to it; advise on an unknown item
    // is refused.
    Publish("Temp", 0, 0);
    CDdeTool data, time;
    EXPECT_EQ(data.Ask("connect Data"), "accepted");
    EXPECT_EQ(data.Ask("advise Temp"), "accepted");
    EXPECT_EQ(time.Ask("connect Time"), "accepted");
    // Item names match without regard to case, and the updates below come back under the spelling
    // this client used.
    EXPECT_EQ(time.Ask("advise temp"), "accepted");
    QueueDdeValue("Temp", 1, 10);
    // Sits between the two Temp values to show that an item without a link neither reaches these
    // clients nor disturbs the order.
    QueueDdeValue("Other", 9, 10);
    QueueDdeValue("Temp", 2, 10.5);
    m_publisher->PublishQueued(&m_document);
    EXPECT_EQ(data.NextAdvise(), R"(advise Temp "1\0")");
    EXPECT_EQ(data.NextAdvise(), R"(advise Temp "2\0")");
    EXPECT_EQ(time.NextAdvise(), R"(advise temp "10.000000\0")");
    EXPECT_EQ(time.NextAdvise(), R"(advise temp "10.500000\0")");
    EXPECT_EQ(data.Ask("request Temp"), R"(accepted "2\0")"); // and nothing else came before it
}

TEST_F(DdeTest, TheFramesDdeTimerPublishes) {
    ASSERT_TRUE(m_document.OnNewDocument());
    m_document.SetDdeEnabled(1);
    // A process can have only one server at a time, so the fixture's publisher has to go before
    // the frame's own can start the service.
    m_publisher.reset(); // the frame's own publisher serves
    auto frame = std::make_unique<CMainFrame>(m_document, std::string());
    QueueDdeValue("Temp", 1.5, 1000.25);
    frame->Tick(CMainFrame::kStatusTimer);
    CDDEPublisher& publisher = CDDEPublisher::OfFrame(*frame);
    EXPECT_EQ(publisher.DataItem("Temp"), nullptr); // only the 100 ms timer publishes
    frame->Tick(CMainFrame::kDdeTimer);
    ASSERT_NE(publisher.DataItem("Temp"), nullptr);
    EXPECT_EQ(publisher.DataItem("Temp")->GetData(), "1.5");
    EXPECT_TRUE(Exists(SocketPath()));
    // The service goes with the frame.
    frame.reset();
    EXPECT_FALSE(Exists(SocketPath()));
    m_document.OnCloseDocument();
}

} // namespace
