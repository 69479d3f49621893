// The set array of a connection's logging-set list: adding and finding sets, lookups by
// name through every change of names and positions, the version-3 merge by name, the
// older object-array form, the operations by name, starts and stops on the Local and on a
// linked connection, and the road of each point.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>

#include "core/string_ops.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/remote_commands.h"
#include "logging/export_list.h"
#include "logging/import_list.h"
#include "logging/import_set.h"
#include "logging/logging_list.h"
#include "tests/logging/logging_fixture.h"

namespace {

// Gives the names in list order, which the tests compare whole so that a change of position fails
// as well as a wrong name.
std::vector<std::string> Names(CLoggingList& list) {
    std::vector<std::string> names;
    list.GetSetNames(names);
    return names;
}

// The taken-name check and the lookup both ignore case, so "mylog" cannot be added beside "MyLog".
// The first spelling is the one kept, and an empty name finds nothing.
TEST(LoggingList, AddSetRefusesATakenNameAndFindSetIgnoresCaseAndTrailingBlanks) {
    CLoggingList list;
    EXPECT_TRUE(list.AddSet("MyLog"));
    EXPECT_FALSE(list.AddSet("mylog"));
    EXPECT_TRUE(list.AddSet("Other"));
    ASSERT_NE(list.FindSet("mylog "), nullptr);
    EXPECT_EQ(list.FindSet("mylog ")->GetName(), "MyLog");
    EXPECT_EQ(list.FindSet(""), nullptr);
    // The second argument is the index the search begins at. "Other" sits at index 1, so a search
    // from 2 has already passed it and gives -1 instead of wrapping round.
    EXPECT_EQ(list.FindSetIndex("Other", 2), -1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"MyLog", "Other"}));
}

// The first set at or after start whose name matches the wanted one without its trailing
// blanks, found by walking the list.
int ScanFor(const std::vector<std::string>& names, const std::string& name, int start) {
    // For an empty or all-blank name find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // wanted becomes empty and the next line answers -1. For "Zed  " the last non-blank is at 2
    // and three characters are kept.
    const std::string wanted = name.substr(0, name.find_last_not_of(' ') + 1);
    if (wanted.empty()) return -1;
    // A negative start counts as 0 and is tested before the cast, which would otherwise turn -1
    // into a huge index. A start past the end skips the loop.
    for (size_t i = start < 0 ? 0 : static_cast<size_t>(start); i < names.size(); ++i)
        if (IsSameName(names[i], wanted)) return static_cast<int>(i);
    return -1;
}

// Applies std::toupper or std::tolower to each character. The step through unsigned char matters
// because those functions are undefined for negative values other than EOF, which a plain char may
// hold.
std::string WithCase(std::string name, int (*change)(int)) {
    for (char& c : name)
        c = static_cast<char>(change(static_cast<unsigned char>(c)));
    return name;
}

// After each change of names or positions, by every road, a lookup finds the set that a
// walk down the list finds, in any case, with trailing blanks and from any start. "Other"
// holds the sets that copies and archives come from.
TEST(LoggingList, LookupsByNameFindWhatAWalkFindsAfterEveryChange) {
    using List = std::unique_ptr<CLoggingList>;
    // One change to the list under test, with a label for failure messages. A step may also change
    // the other list, and both lists carry over to the next step.
    struct SStep {
        const char* what;
        std::function<void(CLoggingList& list, CLoggingList& other)> change;
    };
    // The order matters: each step works on the names left by the ones before it, and several
    // dereference FindSet without a check, so moving or removing a step can make a later one
    // crash. A new step must also fit the final names expected after the loop.
    const std::vector<SStep> steps = {
        {"added",
         [](CLoggingList& list, CLoggingList&) {
             for (const char* name : {"A", "B", "C"})
                 list.AddSet(name);
         }},
        {"renamed by the list", [](CLoggingList& list, CLoggingList&) { list.RenameSet("b", "Renamed "); }},
        {"renamed onto a taken name",
         [](CLoggingList& list, CLoggingList&) { list.RenameSet("Renamed", "a"); }},
        {"renamed itself", [](CLoggingList& list, CLoggingList&) { list.FindSet("C")->SetName("Zed"); }},
        {"copied from another set",
         [](CLoggingList& list, CLoggingList& other) {
             // The copy brings its name along: the set found as "Zed" answers to "Copy"
             // afterwards, and the next step looks it up under that name. The list has to notice a
             // rename made on the set itself.
             list.FindSet("Zed")->CopyFrom(*other.FindSet("Copy"));
         }},
        {"loaded its own record",
         [](CLoggingList& list, CLoggingList& other) {
             // Reading a record into a single set also replaces its name, here "Copy" by "Loaded",
             // without any call on the list.
             Load(*list.FindSet("Copy"), Store(*other.FindSet("Loaded")));
         }},
        {"copied into a listed set",
         [](CLoggingList& list, CLoggingList&) { list.CopySetTo("A", *list.FindSet("Loaded")); }},
        {"added as a copy",
         [](CLoggingList& list, CLoggingList& other) { list.AddOrUpdateSet(*other.FindSet("Copy")); }},
        {"duplicated", [](CLoggingList& list, CLoggingList&) { list.DuplicateSet("Copy", "Dup"); }},
        {"removed", [](CLoggingList& list, CLoggingList&) { list.RemoveSet("A"); }},
        {"reloaded as many sets under other names and places",
         [](CLoggingList& list, CLoggingList& other) {
             // The source now holds Copy, Loaded, Renamed and Zed. The receiving list already has
             // a "Copy", so the merge keeps that set while the other names come in new, changing
             // names and positions without changing the number of sets.
             other.AddSet("Renamed");
             other.AddSet("Zed");
             Load(list, Store(other));
         }},
        {"renamed after the reload",
         [](CLoggingList& list, CLoggingList&) { list.RenameSet("Loaded", "B"); }},
        {"added after the reload", [](CLoggingList& list, CLoggingList&) { list.AddSet("C"); }},
    };
    // Factories instead of lists, so that each kind runs the whole sequence on a fresh pair. The
    // export list is used through the CLoggingList interface.
    const std::vector<std::pair<const char*, std::function<List()>>> kinds = {
        {"logging", [] { return std::make_unique<CLoggingList>(); }},
        {"export", [] { return List(std::make_unique<CExportList>()); }},
    };
    for (const auto& [kind, make] : kinds) {
        const List list = make();
        const List other = make();
        other->AddSet("Copy");
        other->AddSet("Loaded");
        for (const SStep& step : steps) {
            // The names are read again after the change, so the walk judges the list as it now
            // stands and shares no lookup state with FindSetIndex.
            step.change(*list, *other);
            std::vector<std::string> names;
            list->GetSetNames(names);
            // Nine names in four spellings from six starts make 216 lookups after every step.
            // "Missing" is never added, and names already gone must stop being found. Start -1
            // checks the lower bound, and 5 is past the last index of the five sets left at the
            // end.
            for (const char* known : {"A", "B", "C", "Renamed", "Zed", "Copy", "Loaded", "Dup", "Missing"})
                for (const std::string& name : {std::string(known), WithCase(known, std::toupper),
                                                WithCase(known, std::tolower), std::string(known) + "  "})
                    for (const int start : {-1, 0, 1, 2, 3, 5})
                        EXPECT_EQ(list->FindSetIndex(name, start), ScanFor(names, name, start))
                            << kind << " list " << step.what << ": \"" << name << "\" from " << start;
        }
        // Every step took effect.
        EXPECT_EQ(Names(*list), (std::vector<std::string>{"Copy", "B", "Renamed", "Zed", "C"})) << kind;
    }
}

// The record holds A and B, the list B and C. B is in both and survives as the same object, C is
// missing from the record and goes, and A is created stopped.
TEST(LoggingList, ReadingMergesByNameKeepingRunningSetsAndDeletingTheRest) {
    CControlDoc doc;
    CLoggingList stored;
    stored.AddSet("A");
    stored.AddSet("B");
    // A value that marks the stored B, so the test can tell that its settings reached the B
    // already in the list.
    stored.FindSet("B")->EditSettings([](SLoggingSettings& s) { s.RefreshRate = 7; });
    const Bytes bytes = Store(stored);

    CLoggingList list;
    list.AddSet("B");
    list.AddSet("C");
    // The pointer and the writer thread are noted before the load. Comparing them afterwards shows
    // that the running set was neither rebuilt nor restarted.
    CLogging* b = list.FindSet("B");
    b->Start();
    const auto writer = b->GetCore()->GetWriterThread();
    Load(list, bytes);
    // The record has A before B, yet B comes first: a kept set stays in its place and new ones are
    // appended.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(list.FindSet("B"), b);
    EXPECT_TRUE(b->IsRunning());
    EXPECT_EQ(b->GetCore()->GetWriterThread(), writer);
    // The new settings are taken over while the set goes on running.
    EXPECT_EQ(b->GetSettings().RefreshRate, 7);
    EXPECT_FALSE(list.FindSet("A")->IsRunning());
    list.StopAll();
    EXPECT_FALSE(b->IsRunning());
    EXPECT_EQ(b->GetCore()->GetWriterThread(), nullptr);
}

// Builds the older form by hand, since Store writes the current one. Unlike the merge, reading it
// keeps nothing: "New" goes although it was there before.
TEST(LoggingList, AVersion2RecordReplacesEverySet) {
    CLogging set;
    set.SetName("Old");
    CArchive ar;
    ar << uint32_t{2} << uint32_t{1};
    // The 8 is the length of the class name, whose characters follow without a terminator. Both
    // must change together if another class is written.
    ar << uint16_t{1} << uint16_t{8};
    ar.Write("CLogging", 8);
    set.Serialize(ar);
    ar << uint32_t{0};
    CLoggingList list;
    list.AddSet("New");
    Load(list, ar.TakeBytes());
    EXPECT_EQ(Names(list), std::vector<std::string>{"Old"});
}

TEST(LoggingList, PointsReachTheRunningSetsOfTheirKind) {
    CLoggingList list;
    list.AddSet("Converted");
    list.AddSet("Raw");
    list.AddSet("Stopped");
    // All three sets get channel "A", so the zero expected of "Stopped" comes from its not running
    // and not from a missing channel.
    for (CLogging* set : {list.FindSet("Converted"), list.FindSet("Raw"), list.FindSet("Stopped")})
        ASSERT_TRUE(Call(*set, "AddChannel(\"A\")"));
    // LogUnconverted decides which of the two calls feeds a set. With it on, "Raw" takes the
    // single unconverted point and neither of the two converted ones, hence the counts 2 and 1
    // below.
    list.FindSet("Raw")->EditSettings([](SLoggingSettings& s) { s.LogUnconverted = 1; });
    list.FindSet("Converted")->Start();
    list.FindSet("Raw")->Start();

    list.LogConverted("A", Point(1, 10));
    list.LogConverted("A", Point(2, 11));
    list.LogUnconverted("A", Point(3, 12));
    for (const char* name : {"Converted", "Raw", "Stopped"})
        list.FindSet(name)->FileQueuedPoints();
    EXPECT_EQ(list.FindSet("Converted")->GetIntakeRows("A"), 2u);
    EXPECT_EQ(list.FindSet("Raw")->GetIntakeRows("A"), 1u);
    EXPECT_EQ(list.FindSet("Stopped")->GetIntakeRows("A"), 0u);
    list.StopAll();
}

// A connection that keeps what it is asked to send instead of sending it.
class CRecordingConnection : public CConnection {
public:
    // The name is what makes a connection local or linked for the list: the test below uses
    // "Local" and "Peer" with this same class.
    explicit CRecordingConnection(const std::string& name) { SetName(name); }
    // Takes ownership of the object, so the test can inspect each command after the call that made
    // it has returned.
    void SendCommand(std::unique_ptr<CBroadcastable> object, int) override {
        sent.push_back(std::move(object));
    }
    std::vector<std::unique_ptr<CBroadcastable>> sent;
};

TEST(LoggingList, OperationsByName) {
    CControlDoc doc;
    CLoggingList list;
    list.AddSet("A");
    list.AddSet("B");
    list.FindSet("A")->EditSettings([](SLoggingSettings& s) { s.RefreshRate = 5; });

    // "b" clashes with the existing "B", because the check for a taken name ignores case here too.
    EXPECT_FALSE(list.DuplicateSet("A", "b")) << "onto an existing name";
    EXPECT_FALSE(list.DuplicateSet("Missing", "C"));
    ASSERT_TRUE(list.DuplicateSet("a ", "C"));
    EXPECT_EQ(list.FindSet("C")->GetSettings().RefreshRate, 5);
    // The duplicate is an object of its own that starts with the source's settings, here
    // RefreshRate 5.
    EXPECT_NE(list.FindSet("C"), list.FindSet("A"));

    // Trailing blanks are dropped from both names: "C " finds the set and "Copy  " is stored as
    // "Copy".
    EXPECT_TRUE(list.RenameSet("C ", "Copy  "));
    EXPECT_EQ(list.FindSet("copy")->GetName(), "Copy");
    EXPECT_FALSE(list.RenameSet("Nothing", "X"));

    CLogging copy;
    EXPECT_TRUE(list.CopySetTo("A", copy));
    EXPECT_EQ(copy.GetSettings().RefreshRate, 5);
    EXPECT_FALSE(list.CopySetTo("Nothing", copy));

    // A changed copy goes back in by its trimmed name; a new name appends a set.
    copy.EditSettings([](SLoggingSettings& s) { s.RefreshRate = 9; });
    copy.SetName("A ");
    // Cleared first, so that the flag checked below can only come from AddOrUpdateSet.
    doc.SetModifiedFlag(0);
    EXPECT_TRUE(list.AddOrUpdateSet(copy));
    EXPECT_EQ(list.FindSet("A")->GetSettings().RefreshRate, 9);
    EXPECT_EQ(doc.IsModified(), 1);
    copy.SetName("New");
    EXPECT_TRUE(list.AddOrUpdateSet(copy));
    // Trimmed, this name is empty, and a set without a name is refused.
    copy.SetName("   ");
    EXPECT_FALSE(list.AddOrUpdateSet(copy));

    EXPECT_TRUE(list.RemoveSet("b"));
    EXPECT_FALSE(list.RemoveSet("b"));
    list.FindSet("New")->Start();
    std::vector<std::string> names;
    std::vector<std::string> states;
    list.GetSetStates(names, states);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "Copy", "New"}));
    EXPECT_EQ(states, (std::vector<std::string>{"Stopped", "Stopped", "RUNNING"}));

    // Scripts reach a set's members through the list.
    CValue value;
    // The part before the dot is looked up like any set name, so "a" reaches "A". The 9 is the
    // value put in by AddOrUpdateSet above.
    ASSERT_TRUE(Call(list, "a.RefreshRate", &value));
    EXPECT_EQ(value.GetNumber(), 9);
    ASSERT_TRUE(Call(list, "New.Stop()"));
    EXPECT_FALSE(list.FindSet("New")->IsRunning());
    list.StopAll();
}

TEST(LoggingList, StartsAndStopsRunHereOnTheLocalConnectionAndGoToTheLinkedOne) {
    CControlDoc doc;
    CLoggingList list;
    list.AddSet("Log");
    CLogging* set = list.FindSet("Log");
    CRecordingConnection local("Local");
    CRecordingConnection peer("Peer");

    // With a linked connection the list only sends a command and leaves its own set alone. The
    // unknown name and the null connection send nothing, so five calls leave three commands.
    list.StartSet("log ", &peer);
    // A toggle is sent as a plain start or stop, chosen by the state of the set in this list. The
    // set is not running here, so this sends a start, and commands 0 and 1 are both starts.
    list.ToggleSet("Log", &peer);
    list.StopSet("Log", &peer);
    list.StartSet("Absent", &peer);
    list.StartSet("Log", nullptr);
    EXPECT_FALSE(set->IsRunning());
    ASSERT_EQ(peer.sent.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        auto* command = dynamic_cast<CCommandLogging*>(peer.sent[i].get());
        ASSERT_NE(command, nullptr);
        // The command carries the set's own name, not the "log " the caller gave.
        EXPECT_EQ(command->m_strSet, "Log");
        EXPECT_EQ(command->m_bStart, i < 2 ? 1 : 0) << i;
        EXPECT_EQ(command->m_nCommand, 1);
    }

    // On the local connection the same calls act on the set at once and send nothing. Each toggle
    // reverses the state left by the call before it.
    list.StartSet("Log", &local);
    EXPECT_TRUE(set->IsRunning());
    list.ToggleSet("Log", &local);
    EXPECT_FALSE(set->IsRunning());
    list.ToggleSet("Log", &local);
    EXPECT_TRUE(set->IsRunning());
    list.StopSet("Log", &local);
    EXPECT_FALSE(set->IsRunning());
    EXPECT_TRUE(local.sent.empty());
    list.StopAll();
}

TEST(LoggingList, ALoggingCommandActsOnTheLocalSetOnlyWithCommandWordOne) {
    CControlDoc doc;
    // The document must be started before "Local" can be looked up. The command is given no
    // connection and finds the set through the document.
    doc.OnNewDocument();
    CConnection* local = nullptr;
    ASSERT_TRUE(doc.GetConnectionList().FindConnection("Local", local));
    local->GetLoggingList().AddSet("Log");
    CLogging* set = local->GetLoggingList().FindSet("Log");

    CCommandLogging ignored("Log", 1);
    // Any set change would show here, since the same command without this line starts the set just
    // below.
    ignored.m_nCommand = 2;
    ignored.Execute();
    EXPECT_FALSE(set->IsRunning());
    CCommandLogging("Log", 1).Execute();
    EXPECT_TRUE(set->IsRunning());
    doc.GetConnectionList().StopLogging("Log");
    EXPECT_FALSE(set->IsRunning());
    local->GetLoggingList().StopAll();
}

TEST(ImportList, SetsAreImportSetsAndAReceivedListLeavesTheLoggingSetsAlone) {
    CControlDoc doc;
    CImportList stored;
    stored.AddSet("In");
    const Bytes bytes = Store(stored);

    CConnection* local = nullptr;
    doc.OnNewDocument();
    ASSERT_TRUE(doc.GetConnectionList().FindConnection("Local", local));
    local->GetLoggingList().AddSet("Log");
    local->GetImportList().AddSet("Old");
    CImportList received;
    Load(received, bytes);
    // Applying the received list replaces the import sets of the connection: "Old" goes and "In"
    // comes. The logging sets are a separate list and keep "Log".
    received.ApplyReceived(local);

    CImportList& imports = local->GetImportList();
    ASSERT_EQ(imports.GetSetCount(), 1u);
    CLogging* set = imports.FindSet("In");
    // The set was created while reading the record, so this shows that an import list makes
    // CImport objects on that road too, and the check after DuplicateSet shows it for copies.
    ASSERT_NE(dynamic_cast<CImport*>(set), nullptr);
    EXPECT_TRUE(set->IsKindOf(KV_RUNTIME_CLASS(CLogging)));
    EXPECT_NE(local->GetLoggingList().FindSet("Log"), nullptr);

    // An import set runs like a logging set, with its own images.
    EXPECT_EQ(set->GetStateImage(), 23);
    local->GetImportList().StartSet("In", local);
    EXPECT_TRUE(set->IsRunning());
    EXPECT_EQ(set->GetStateImage(), 22);
    ASSERT_TRUE(Call(*set, "AddChannel(\"A\")"));
    imports.LogConverted("A", Point(1, 10));
    set->FileQueuedPoints();
    EXPECT_EQ(set->GetIntakeRows("A"), 1u);
    ASSERT_TRUE(imports.DuplicateSet("In", "Copy"));
    EXPECT_NE(dynamic_cast<CImport*>(imports.FindSet("Copy")), nullptr);
    imports.StopAll();
}

} // namespace
