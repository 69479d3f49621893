// Virtual channels, read and written the way script text reaches them: expressions are
// compiled and evaluated in the document, assignments go through the document's writer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "channels/v_connection.h"
#include "core/broadcastable.h"
#include "core/clock.h"
#include "core/object_registry.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/archive_exception.h"
#include "sequences/sequence_list.h"
#include "tests/graphs/graph_bytes.h"
#include "tests/support/stored_object.h"

namespace {

std::vector<uint8_t> Store(CChannel& channel) {
    CArchive ar;
    channel.Serialize(ar);
    return ar.TakeBytes();
}

std::vector<uint8_t> ValueBytes(CValue& value) {
    CArchive ar;
    value.Serialize(ar);
    return ar.TakeBytes();
}

// Little-endian pieces of an archive.
struct SBytes {
    std::vector<uint8_t> bytes;
    SBytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    SBytes& Text(const std::string& s) {
        bytes.push_back(static_cast<uint8_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    SBytes& Add(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

// A virtual channel archive of any version: the fields that version carries.
std::vector<uint8_t> OldArchive(int32_t version, CValue& history, int32_t content = 1, int32_t data = 0) {
    SBytes b;
    b.U32(static_cast<uint32_t>(version)).U32(static_cast<uint32_t>(content)).U32(static_cast<uint32_t>(data));
    b.Text("Old").Text("1 + 1").Text("spec").Text("event").Text("quick").Text("notes").Add(ValueBytes(history));
    if (version > 1) b.U32(1).U32(77);
    if (version == 3 || version == 4) b.Add(NewGraphFormat12Bytes()); // read at format 12
    if (version > 3) b.U32(25);
    return b.bytes;
}

// Rows newest first, one second apart.
void SetRows(CValue& value, std::initializer_list<double> numbers, double firstTime = 1000) {
    value.SetSize(static_cast<uint32_t>(numbers.size()), 1, 1, false, true);
    uint32_t row = 0;
    for (double n : numbers) {
        value.SetNumberAt(n, firstTime - row, row, 0, 0);
        ++row;
    }
}

class VChannelTest : public testing::Test {
protected:
    void SetUp() override {
        CConnectionList& list = m_doc.GetConnectionList();
        CConnection* found = nullptr;
        if (!list.FindConnection("V", found)) list.AddConnection("V", "Not Used", 1, 1, "");
        if (!list.FindConnection("Local", found)) list.AddLocalConnection();
        list.SetDefaultConnection("Local");
        ASSERT_TRUE(list.FindConnection("V", found));
        m_v = found;
    }

    // A new virtual channel in V, reached afterwards through the list.
    CVChannel& Add(const std::string& name, const std::string& expression = {}) {
        CVChannel temporary;
        temporary.Name = name;
        temporary.Expression = expression;
        EXPECT_TRUE(m_v->GetChannelList().AddOrUpdateChannel(temporary, "V"));
        CChannel* channel = nullptr;
        EXPECT_TRUE(m_v->GetChannelList().FindChannel(name, channel));
        return dynamic_cast<CVChannel&>(*channel);
    }

    static int Eval(const std::string& text, CValue& result, std::string& error) {
        CFormulaList list;
        if (!CompileExpression(text, list, error)) return 0;
        const int ok = EvaluateFormulaInDocument(&list, nullptr, result, &error);
        DeleteFormulaItems(list);
        return ok;
    }

    static int Assign(const std::string& target, CValue& value, std::string& error) {
        CChannelSpecifier spec;
        spec.SetText(target);
        CDocExposer scope;
        return scope.SetOuterMember(spec, value, error);
    }

    static int AssignNumber(const std::string& target, double number) {
        CValue value;
        value.SetNumber(number);
        std::string error;
        return Assign(target, value, error);
    }

    // The channel's own read, with the error text it leaves.
    static int Read(CVChannel& channel, const std::string& member, CValue& result, std::string& error) {
        CChannelSpecifier spec;
        spec.SetText(member.empty() ? channel.Name : channel.Name + "." + member);
        spec.SetSegmentIndex(1);
        return channel.GetMember(spec, result, error);
    }

    static std::vector<double> Numbers(const CValue& history) {
        CValue value;
        value.Copy(history);
        value.Unroll();
        std::vector<double> numbers;
        value.GetNumberArray(numbers);
        return numbers;
    }

    CControlDoc m_doc;
    CConnection* m_v = nullptr;
};

// --- Calculated channels ----------------------------------------------------------------

TEST_F(VChannelTest, CalculatedChannelReadsItsExpressionWithATimeEachTime) {
    Add("Test", "2 + 3");
    for (int i = 0; i < 2; ++i) {
        CValue value;
        std::string error;
        const double before = GetClockTime();
        ASSERT_TRUE(Eval("V.Test", value, error)) << error;
        EXPECT_EQ(value.GetNumber(), 5);
        ASSERT_TRUE(value.HasTimes());
        EXPECT_GE(value.GetTime(), before - 1);

        CValue time;
        ASSERT_TRUE(Eval("V.Test.Time", time, error)) << error;
        EXPECT_NEAR(time.GetNumber(), value.GetTime(), 2.0);
    }
    // Expressions reach a calculated channel inside larger expressions too.
    CValue sum;
    std::string error;
    ASSERT_TRUE(Eval("V.Test * 2 + 1", sum, error)) << error;
    EXPECT_EQ(sum.GetNumber(), 11);
}

TEST_F(VChannelTest, ExpressionThatDoesNotCompileFailsWithTheCompilerMessageOnEveryRead) {
    CVChannel& channel = Add("Broken", "(2 + 3");
    for (int i = 0; i < 2; ++i) {
        CValue value;
        std::string error;
        EXPECT_FALSE(Read(channel, "", value, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(channel.ExpressionCode.empty());
    }
    // Once it compiles, it calculates.
    Add("Broken", "4");
    CValue value;
    std::string error;
    ASSERT_TRUE(Read(channel, "", value, error)) << error;
    EXPECT_EQ(value.GetNumber(), 4);
}

TEST_F(VChannelTest, SelfReferencesAnswerZeroWithoutAMessage) {
    // Direct names, subsets and names inside function arguments are all self references.
    for (const char* expression : {"V.Test + 1", "V.Test[0]", "Test", "Test[3] * 2", "Mean(V.Test)",
                                   "Max(1, Min(2, V.Test[0, 1]))"}) {
        SCOPED_TRACE(expression);
        CVChannel& channel = Add("Test", expression);
        channel.Expression = expression;
        DeleteFormulaItems(channel.ExpressionCode);
        CValue value;
        std::string error;
        EXPECT_FALSE(Read(channel, "", value, error));
        EXPECT_EQ(error, "");
        EXPECT_EQ(value.GetRows(), 0u);
        EXPECT_EQ(channel.CheckNoSelfReference(), 0);
    }
    CVChannel& other = Add("Other", "V.Test2 + 1");
    CValue value;
    std::string error;
    Read(other, "", value, error);
    EXPECT_EQ(other.CheckNoSelfReference(), 1);
}

TEST_F(VChannelTest, MutualAndNestedReferencesEndInsteadOfRecursing) {
    Add("A", "V.B + 1");
    Add("B", "V.A + 1");
    Add("C", "Mean(V.D) + 1");
    Add("D", "V.C * 2");
    for (const char* name : {"V.A", "V.B", "V.C", "V.D"}) {
        SCOPED_TRACE(name);
        CValue value;
        std::string error;
        EXPECT_FALSE(Eval(name, value, error));
    }
    // A chain without a cycle still calculates.
    Add("E", "V.F + 1");
    Add("F", "10");
    CValue value;
    std::string error;
    ASSERT_TRUE(Eval("V.E", value, error)) << error;
    EXPECT_EQ(value.GetNumber(), 11);
}

TEST_F(VChannelTest, ReadsFromSeveralThreadsAtOnceAgree) {
    Add("Sum", "2 + 3");
    std::vector<std::thread> threads;
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                CValue value;
                std::string error;
                if (Eval("V.Sum", value, error) && value.GetNumber() == 5) ++good[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int count : good)
        EXPECT_EQ(count, 50);
}

// --- Data channels and assignment -------------------------------------------------------

TEST_F(VChannelTest, AssignmentConvertsByTheNameAndStampsTimes) {
    CVChannel& text = Add("strName");
    CVChannel& count = Add("Count");
    const double before = GetClockTime();
    ASSERT_TRUE(AssignNumber("V.strName", 5));
    CValue seven;
    seven.SetString("7");
    std::string error;
    ASSERT_TRUE(Assign("V.Count", seven, error)) << error;

    EXPECT_TRUE(text.History.IsString());
    EXPECT_EQ(text.History.GetString(), "5");
    EXPECT_FALSE(count.History.IsString());
    EXPECT_EQ(count.History.GetNumber(), 7);
    for (CVChannel* channel : {&text, &count}) {
        EXPECT_EQ(channel->HasData, 1);
        ASSERT_TRUE(channel->History.HasTimes());
        EXPECT_GE(channel->History.GetTime(), before - 1);
    }
    // Read back through an expression.
    CValue value;
    ASSERT_TRUE(Eval("V.Count + 1", value, error)) << error;
    EXPECT_EQ(value.GetNumber(), 8);
}

TEST_F(VChannelTest, SubsetAssignmentReplacesWhileAPlainOneAddsARow) {
    CVChannel& channel = Add("T");
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(AssignNumber("V.T", i));
    ASSERT_EQ(channel.History.GetRows(), 10u);

    ASSERT_TRUE(AssignNumber("V.T[0]", 3));
    EXPECT_EQ(Numbers(channel.History), (std::vector<double>{3, 9, 8, 7, 6, 5, 4, 3, 2, 1}));

    ASSERT_TRUE(AssignNumber("V.T", 3));
    EXPECT_EQ(Numbers(channel.History), (std::vector<double>{3, 3, 9, 8, 7, 6, 5, 4, 3, 2, 1}));

    // The history is trimmed to its length, and a setting goes to the member instead.
    ASSERT_TRUE(AssignNumber("V.T.HistoryLength", 2));
    EXPECT_EQ(channel.HistoryLength, 2u);
    ASSERT_TRUE(AssignNumber("V.T", 4));
    EXPECT_EQ(Numbers(channel.History), (std::vector<double>{4, 3}));
}

TEST_F(VChannelTest, AddValueAndClearHistory) {
    CVChannel& channel = Add("T");
    CValue value;
    std::string error;
    ASSERT_TRUE(Eval("V.T.AddValue(4)", value, error)) << error;
    ASSERT_TRUE(Eval("V.T.AddValue(5)", value, error)) << error;
    ASSERT_TRUE(Eval("V.T.AddValue(6)", value, error)) << error;
    EXPECT_EQ(Numbers(channel.History), (std::vector<double>{6, 5, 4}));
    EXPECT_TRUE(channel.History.HasTimes());
    EXPECT_EQ(channel.HasData, 1);

    // Arguments that fail keep the history and report why.
    struct SCase {
        const char* text;
    } failing[] = {{"V.T.AddValue(NoSuchName)"}, {"V.T.AddValue()"}, {"V.T.ClearHistory(NoSuchName)"}};
    for (const SCase& c : failing) {
        SCOPED_TRACE(c.text);
        error.clear();
        EXPECT_FALSE(Eval(c.text, value, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(channel.History.GetRows(), 3u);
    }

    ASSERT_TRUE(Eval("V.T.ClearHistory(1)", value, error)) << error;
    EXPECT_EQ(Numbers(channel.History), (std::vector<double>{6}));
    ASSERT_TRUE(Eval("V.T.ClearHistory()", value, error)) << error;
    EXPECT_EQ(channel.History.GetRows(), 0u);

    ASSERT_TRUE(Eval("V.T.GetHistoryCount()", value, error)) << error;
    EXPECT_EQ(value.GetNumber(), 0);
    EXPECT_FALSE(Eval("V.T.NoSuchMember", value, error));
    EXPECT_NE(error.find("C1002"), std::string::npos);
}

TEST_F(VChannelTest, LatestOnlyKeepsOneRow) {
    CVChannel& channel = Add("T");
    channel.LatestOnly = 1;
    ASSERT_TRUE(AssignNumber("V.T", 1));
    ASSERT_TRUE(AssignNumber("V.T", 2));
    EXPECT_EQ(channel.HistoryLength, 1u);
    EXPECT_EQ(Numbers(channel.History), (std::vector<double>{2}));
}

TEST_F(VChannelTest, DataFlagReadsTheHistoryInsteadOfTheExpression) {
    CVChannel& channel = Add("T", "2 + 3");
    channel.DataFlag = 1;
    SetRows(channel.History, {7, 8});
    CValue value;
    std::string error;
    ASSERT_TRUE(Eval("V.T[1]", value, error)) << error;
    EXPECT_EQ(value.GetNumber(), 8);
}

// --- Archive form -----------------------------------------------------------------------

TEST_F(VChannelTest, NewChannelStoresVersionFive) {
    CVChannel channel;
    EXPECT_EQ(channel.Broadcast, 0);
    EXPECT_EQ(channel.Timing, -1);
    EXPECT_EQ(channel.strConversion, "");
    EXPECT_EQ(channel.HasData, 0);
    channel.Name = "T";
    channel.Expression = "2 + 3";
    CValue empty;
    const std::vector<uint8_t> expected = SBytes()
                                              .U32(5)
                                              .U32(1)
                                              .U32(0)
                                              .Text("T")
                                              .Text("2 + 3")
                                              .Text("")
                                              .Text("")
                                              .Text("")
                                              .Text("")
                                              .Add(ValueBytes(empty))
                                              .U32(0)
                                              .U32(0)
                                              .U32(3600)
                                              .bytes;
    EXPECT_EQ(Store(channel), expected);
}

TEST_F(VChannelTest, StoredChannelLoadsWithItsHistoryAndExpression) {
    CVChannel source;
    source.Name = "T";
    source.Expression = "V.X * 2";
    source.strNotes = "notes";
    source.HistoryLength = 40;
    SetRows(source.History, {1, 2, 3});

    CVChannel loaded;
    CValue dummy;
    std::string error;
    loaded.Expression = "1";
    loaded.Name = "Q";
    Read(loaded, "", dummy, error); // compiles its old expression
    ASSERT_FALSE(loaded.ExpressionCode.empty());

    CArchive ar(Store(source));
    loaded.Serialize(ar);
    EXPECT_EQ(ar.BytesLeft(), 0u);
    EXPECT_EQ(loaded.Name, "T");
    EXPECT_EQ(loaded.Expression, "V.X * 2");
    EXPECT_EQ(loaded.strNotes, "notes");
    EXPECT_EQ(loaded.HistoryLength, 40u);
    EXPECT_EQ(Numbers(loaded.History), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(loaded.HasData, 1);
    EXPECT_TRUE(loaded.ExpressionCode.empty());
}

TEST_F(VChannelTest, OlderVersionsLoadWhatTheyCarry) {
    CValue history;
    SetRows(history, {9});
    struct SCase {
        int32_t version;
        int32_t latestOnly;
        int32_t reserved;
        uint32_t historyLength;
    } cases[] = {{1, 0, 0, 3600}, {2, 1, 77, 3600}, {5, 1, 77, 25}, {6, 1, 77, 25}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.version);
        CVChannel channel;
        CArchive ar(OldArchive(c.version, history));
        channel.Serialize(ar);
        EXPECT_EQ(ar.BytesLeft(), 0u);
        EXPECT_EQ(channel.Name, "Old");
        EXPECT_EQ(channel.Expression, "1 + 1");
        EXPECT_EQ(channel.strEvent, "event");
        EXPECT_EQ(channel.LatestOnly, c.latestOnly);
        EXPECT_EQ(channel.ReservedWord, c.reserved);
        EXPECT_EQ(channel.HistoryLength, c.historyLength);
        EXPECT_EQ(Numbers(channel.History), (std::vector<double>{9}));
    }
}

TEST_F(VChannelTest, GraphVersionsReadTheGraphAndDropIt) {
    CValue history;
    SetRows(history, {9});
    CObjectRegistry registry; // the graph's component record reads its functions through it
    CFormatVersionScope format(12);
    for (int32_t version : {3, 4}) {
        SCOPED_TRACE(version);
        CVChannel channel;
        CArchive ar(OldArchive(version, history));
        channel.Serialize(ar);
        EXPECT_EQ(ar.BytesLeft(), 0u);
        EXPECT_EQ(channel.Name, "Old");
        EXPECT_EQ(channel.ReservedWord, 77);
        EXPECT_EQ(channel.HistoryLength, version == 4 ? 25u : 3600u) << "read after the graph";
        EXPECT_EQ(Numbers(channel.History), (std::vector<double>{9}));
    }
}

TEST_F(VChannelTest, ShortArchivesFailAndChangeNothing) {
    CValue history;
    SetRows(history, {9});
    CObjectRegistry registry;
    CFormatVersionScope format(12);
    for (int32_t version : {4, 5}) {
        SCOPED_TRACE(version);
        std::vector<uint8_t> bytes = OldArchive(version, history);
        bytes.resize(bytes.size() - (version == 4 ? 7 : 2)); // inside the graph; inside the length
        CVChannel channel;
        channel.Name = "Keep";
        CArchive ar(std::move(bytes));
        EXPECT_THROW(channel.Serialize(ar), CArchiveException);
        EXPECT_EQ(channel.Name, "Keep");
        EXPECT_EQ(channel.HasData, 0);
        EXPECT_EQ(channel.History.GetRows(), 0u);
    }
}

TEST_F(VChannelTest, ArchiveWithoutContentLoadsOnlyTheFlags) {
    CValue history;
    SetRows(history, {9});
    CVChannel channel;
    channel.Name = "Keep";
    CArchive ar(OldArchive(5, history, 0, 1));
    channel.Serialize(ar);
    EXPECT_EQ(channel.Name, "Keep");
    EXPECT_EQ(channel.DataFlag, 1);
    EXPECT_EQ(channel.HasData, 0);
}

TEST_F(VChannelTest, CopiesCarryTheWholeContent) {
    CVChannel& channel = Add("T", "5");
    SetRows(channel.History, {1, 2});
    CVChannel copy;
    ASSERT_TRUE(m_v->GetChannelList().CopyChannelByName("T", copy));
    EXPECT_EQ(copy.Expression, "5");
    EXPECT_EQ(Numbers(copy.History), (std::vector<double>{1, 2}));

    // Adding under an existing name gives that channel the new one's whole content.
    CVChannel replacement;
    replacement.Name = "T";
    ASSERT_TRUE(m_v->GetChannelList().AddOrUpdateChannel(replacement, "V"));
    EXPECT_EQ(channel.Expression, "");
    EXPECT_EQ(channel.History.GetRows(), 0u);

    // A plain channel shares only the common settings with a virtual one.
    CChannel plain;
    plain.Name = "T";
    plain.strNotes = "from a plain channel";
    SetRows(channel.History, {4});
    channel.CopyFrom(plain);
    EXPECT_EQ(channel.strNotes, "from a plain channel");
    EXPECT_EQ(Numbers(channel.History), (std::vector<double>{4}));
}

// Copies between the same two channels in opposite directions, on two threads at once,
// take the two locks in one order and so always finish.
TEST_F(VChannelTest, CopiesInOppositeDirectionsDoNotDeadlock) {
    auto a = std::make_shared<CVChannel>();
    auto b = std::make_shared<CVChannel>();
    a->Name = "A";
    b->Name = "B";
    SetRows(a->History, {1, 2, 3});
    SetRows(b->History, {4});
    constexpr int kCopies = 20000;
    auto done = std::make_shared<std::atomic<int>>(0);
    const auto copier = [a, b, done](bool forward) {
        for (int i = 0; i < kCopies; ++i) {
            if (forward) a->CopyTo(*b);
            else b->CopyTo(*a);
        }
        done->fetch_add(1);
    };
    std::promise<void> finished;
    std::future<void> waited = finished.get_future();
    std::thread watcher([copier, &finished] {
        std::thread forward(copier, true);
        std::thread backward(copier, false);
        forward.join();
        backward.join();
        finished.set_value();
    });
    // A deadlock leaves the copiers stuck for good: the test fails and lets them be.
    if (waited.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        watcher.detach();
        FAIL() << "the two copies deadlocked";
    }
    watcher.join();
    EXPECT_EQ(done->load(), 2);
}

// --- The connection "V" -----------------------------------------------------------------

TEST_F(VChannelTest, ConnectionStoresItsListsThenVersionNameAndAddress) {
    CVConnection fresh;
    EXPECT_EQ(fresh.GetName(), "V");
    EXPECT_EQ(fresh.GetAddress(), "Not Used");
    EXPECT_EQ(fresh.GetFull(), 1);
    EXPECT_EQ(fresh.IsConnected(), 1);

    CVConnection source("Calc", "addr", 0);
    CVChannel temporary;
    temporary.Name = "T";
    temporary.Expression = "2 + 3";
    SetRows(temporary.History, {1, 2});
    source.GetChannelList().AddOrUpdateChannel(temporary, "Calc");

    CArchive store;
    source.Serialize(store);
    std::vector<uint8_t> bytes = store.TakeBytes();
    const std::vector<uint8_t> tail = SBytes().U32(1).Text("Calc").Text("addr").bytes;
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<long>(tail.size()), bytes.end()), tail);

    CVConnection loaded;
    CArchive load(std::move(bytes));
    loaded.Serialize(load);
    EXPECT_EQ(load.BytesLeft(), 0u);
    EXPECT_EQ(loaded.GetName(), "Calc");
    EXPECT_EQ(loaded.GetAddress(), "addr");
    CChannel* channel = nullptr;
    ASSERT_TRUE(loaded.GetChannelList().FindChannel("T", channel));
    auto* virtualChannel = dynamic_cast<CVChannel*>(channel);
    ASSERT_NE(virtualChannel, nullptr);
    EXPECT_EQ(virtualChannel->Expression, "2 + 3");
    EXPECT_EQ(Numbers(virtualChannel->History), (std::vector<double>{1, 2}));
}

TEST_F(VChannelTest, CommandsSentToTheConnectionAreDropped) {
    // A command whose Execute would show that it ran.
    struct SMarker : CBroadcastable {
        explicit SMarker(int* ran) : m_ran(ran) {}
        void Execute() override { ++*m_ran; }
        int* m_ran;
    };
    int ran = 0;
    m_v->SendCommand(std::make_unique<SMarker>(&ran), 0);
    m_v->FlushSend();
    EXPECT_EQ(ran, 0);
}

} // namespace
