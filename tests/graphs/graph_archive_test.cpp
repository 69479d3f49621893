// The graph's stored records: golden bytes of new objects at both layouts, what loading
// does to a live graph, and damaged records.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/object_registry.h"
#include "document/link_stream.h"
#include "graphs/graph_component.h"
#include "tests/graphs/graph_bytes.h"
#include "tests/support/stored_object.h"

namespace {

// The test framework makes a new fixture object for each case, so the registry exists before the
// case's graphs are built and outlives those local to it.
class GraphArchiveTest : public testing::Test {
protected:
    CObjectRegistry m_registry; // the component record stores its functions through it
};

// The fields of a version-3 trace, as a new trace has them apart from the name. The version word
// leads and the name comes last, which is where a version-1 record stops short. The error bar and
// colour table are not included, because their place depends on the layout.
Bytes TraceFieldBytes(const std::string& name) {
    return CBytes().U32(3).Text("New Trace").Text("Left Axis 1").Text("").U32(5).U32(2).Text("Time").Text(name);
}

// An error bar's own fields before its colour table.
Bytes ErrorBarFieldBytes() {
    CBytes b;
    // The leading 2 is the version. Four expressions, two doubles and three words follow; a
    // version-1 record ends there, without the three texts added on the next line.
    b.U32(2).Text("").Text("").Text("").Text("").F64(5.0).F64(5.0).U32(1).U32(1).U32(0);
    b.Text("").Text("").Text("");
    return b;
}

// Compares one axis of each kind with its expected bytes: index 0 is the first left axis, 6 the
// first right axis and 12 the bottom axis.
TEST_F(GraphArchiveTest, NewAxesHaveTheirRecordSizes) {
    CGraphComponent graph;
    struct Case {
        size_t index;
        Bytes expected;
        size_t size;
    } cases[] = {
        {0, NewAxisBytes("Left Axis 1", 0, 0), 147},
        {6, NewAxisBytes("Right Axis 1", 1, 0), 148},
        {12, NewAxisBytes("Bottom Axis", 0, 1), 149},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(graph.Axes[c.index]->GetName());
        EXPECT_EQ(StoreRecord(*graph.Axes[c.index]), c.expected);
        // The fixed size guards the expected bytes themselves, so a change made alike in the
        // helper and in the storing code still shows. A right axis takes 148 bytes against 147 for
        // a left one because its name is one letter longer.
        EXPECT_EQ(c.expected.size(), c.size);
    }
}

TEST_F(GraphArchiveTest, NewGraphInBothLayouts) {
    CGraphComponent graph;
    // The part both layouts share: the four markers, then the axes. The layouts differ in where
    // the arrays and the version word stand around it.
    const Bytes model = CBytes()
                            .Add(NewPointBytes())
                            .Add(NewPointBytes())
                            .Add(NewPointBytes())
                            .Add(NewPointBytes())
                            .Add(NewGraphAxesBytes());

    // Current format: the version word, then three empty arrays (32-bit counts).
    const Bytes current = CBytes()
                              .Add(NewComponentBytes())
                              .U32(2)
                              .U32(0)
                              .U32(0)
                              .U32(0)
                              .Add(model)
                              .Add(NewGraphSettingsBytes());
    EXPECT_EQ(StoreRecord(graph), current);

    // Format 12: arrays (16-bit counts), markers and axes before the version word.
    const Bytes older =
        CBytes().Add(NewComponentBytes()).Count(0).Count(0).Count(0).Add(model).U32(2).Add(NewGraphSettingsBytes());
    EXPECT_EQ(StoreRecord(graph, 12), older);

    // Whichever layout was read, storing again without a format must give the current bytes. This
    // shows that the older layout loses nothing of a new graph and that the loaded object does not
    // remember its old format.
    for (const auto& [format, bytes] : {std::pair{kDocumentFormatVersion, current}, std::pair{12u, older}}) {
        CGraphComponent loaded;
        LoadRecord(loaded, bytes, format);
        EXPECT_EQ(StoreRecord(loaded), current) << "format " << format;
    }
}

TEST_F(GraphArchiveTest, TraceWithTwoColoursInBothLayouts) {
    CTrace trace;
    trace.SetName("T1");
    trace.m_color.SetSingleColor(0x0000FF);
    // SetSingleColor has left one entry with threshold 0, so this makes a second one, from 10.0 on
    // the threshold scale. Two entries are needed to show how a repeated class is written.
    trace.m_color.m_colors.push_back(new CColors(0x00FF00, 10.0));
    trace.m_color.m_strExpression = "x";

    // Format 12: error bar and colour table first, each table in the framework's array
    // form; the second class use is a class tag (CColors is class 1, its objects 2 to 4).
    const Bytes older = CBytes()
                            .Add(ErrorBarFieldBytes())
                            .Count(1)
                            .NewClass("CColors")
                            .U32(0)
                            .F64(0)
                            .U32(2)
                            .Text("")
                            .Count(2)
                            .U16(0x8001)
                            .U32(0x0000FF)
                            .F64(0)
                            .U16(0x8001)
                            .U32(0x00FF00)
                            .F64(10.0)
                            .U32(2)
                            .Text("x")
                            .Add(TraceFieldBytes("T1"));
    // The tag 0x8001 is the class flag 0x8000 combined with class index 1, so the name "CColors"
    // stands in these bytes once, at the error bar's entry. In this layout the entries come before
    // the table's word 2 and its expression.
    EXPECT_EQ(StoreRecord(trace, 12), older);

    // Format 13: the trace's fields first; the tables put their entries last.
    const Bytes newer = CBytes()
                            .Add(TraceFieldBytes("T1"))
                            .Add(ErrorBarFieldBytes())
                            .U32(2)
                            .Text("")
                            .U32(1)
                            .ClassRecord("CColors")
                            .U32(0)
                            .F64(0)
                            .U32(2)
                            .Text("x")
                            .U32(2)
                            .ClassRecord("CColors")
                            .U32(0x0000FF)
                            .F64(0)
                            .ClassRecord("CColors")
                            .U32(0x00FF00)
                            .F64(10.0);
    // Here each entry carries its own class record instead of a tag pointing back, and the counts
    // are 32 bits wide. An entry can thus be read without knowing what was stored before it.
    EXPECT_EQ(StoreRecord(trace, 13), newer);

    for (const auto& [format, bytes] : {std::pair{12u, older}, std::pair{13u, newer}}) {
        CTrace loaded;
        LoadRecord(loaded, bytes, format);
        EXPECT_EQ(loaded.GetName(), "T1");
        // Fatal on a mismatch, because the next checks index the second entry.
        ASSERT_EQ(loaded.m_color.m_colors.size(), 2u);
        EXPECT_EQ(loaded.m_color.m_colors[1]->m_nColor, 0x00FF00u);
        EXPECT_EQ(loaded.m_color.m_colors[1]->m_dThreshold, 10.0);
    }
}

TEST_F(GraphArchiveTest, OlderTraceAndErrorBarVersions) {
    // A version-1 trace holds no name.
    CBytes v1;
    v1.U32(1).Text("Y").Text("Left Axis 2").Text("L").U32(1).U32(3).Text("X");
    CTrace fresh;
    // Only the trace's own fields are of the old version; the error bar and colour table follow as
    // current records taken from the same object. Joining separately stored records works in the
    // current layout because their entries name their classes in full, with no tags that count on
    // earlier bytes.
    LoadRecord(fresh, CBytes().Add(v1).Add(StoreRecord(fresh.m_errorBar)).Add(StoreRecord(fresh.m_color)));
    EXPECT_EQ(fresh.GetName(), "");
    EXPECT_EQ(fresh.YAxis, "Left Axis 2");

    // A version-1 error bar stops before the wind barbs and keeps its bar colour.
    CErrorBar bar;
    // Set before loading so that a field missing from the old record can be seen to keep its value
    // instead of being cleared.
    bar.WindBarbDir.m_strText = "dir";
    CBytes oldBar;
    // The four texts run from YMinus, "a", to XPlus, "d". The words 4 and 5 are the line and end
    // thickness. No colour table follows, so the load must not try to read one.
    oldBar.U32(1).Text("a").Text("b").Text("c").Text("d").F64(2).F64(3).U32(4).U32(5).U32(1);
    LoadRecord(bar, oldBar);
    EXPECT_EQ(bar.YMinus.m_strText, "a");
    EXPECT_EQ(bar.XPlus.m_strText, "d");
    EXPECT_EQ(bar.LineThickness, 4u);
    EXPECT_EQ(bar.EndThickness, 5u);
    EXPECT_EQ(bar.WindBarbDir.m_strText, "dir");
    ASSERT_EQ(bar.m_barColor.m_colors.size(), 1u);
    EXPECT_EQ(bar.m_barColor.m_colors[0]->m_nColor, 0u);
}

TEST_F(GraphArchiveTest, AxisTakesTheLaterCurrentScale) {
    Bytes bytes = NewAxisBytes("Left Axis 3", 0, 0);
    // The last seven doubles: to, from, alignment, to again, from again, previous.
    CBytes tail;
    tail.F64(5).F64(6).F64(0.25).F64(7).F64(8).F64(9).F64(10);
    // Seven doubles of eight bytes make 56, so this cuts off exactly the scale fields at the end
    // and the new tail takes their place. A field added to the end of the axis record would shift
    // this cut.
    bytes.resize(bytes.size() - 56);
    bytes.insert(bytes.end(), tail.Get().begin(), tail.Get().end());
    CAxis axis;
    LoadRecord(axis, bytes);
    EXPECT_EQ(axis.m_strTitle, "Left Axis 3");
    // The record holds the current scale twice. The first pair, 5 and 6, is read and then
    // overwritten by 7 and 8; 9 and 10 go to the previous scale.
    EXPECT_EQ(axis.m_dCurrentScaleTo, 7);
    EXPECT_EQ(axis.m_dCurrentScaleFrom, 8);
    EXPECT_EQ(axis.Alignment, 0.25);
    EXPECT_EQ(axis.m_dPreviousScaleTo, 9);
    EXPECT_EQ(axis.m_dPreviousScaleFrom, 10);
}

// A graph with two traces, both annotation kinds, a set marker and frozen axes.
std::unique_ptr<CGraphComponent> FilledGraph() {
    auto graph = std::make_unique<CGraphComponent>();
    graph->SetName("Graph1");
    // Axis names are given here without spaces, while the trace holds the spaced form:
    // "RightAxis1" below is later read back as "Right Axis 1".
    graph->CreateTrace("Pressure", "Time", 0xFF, "LeftAxis1", "", "", 0);
    graph->CreateTrace("Flow", "Time", 0xFF00, "RightAxis1", "", "", 0);
    auto* line = new CLineAnnotation;
    line->m_strAxisTitle = "Left Axis 1";
    line->m_expression.m_strText = "5";
    line->m_nLineStyle = CLineAnnotation::kGridLine;
    graph->m_lineAnnotations.push_back(line);
    auto* mark = new CAxisAnnotation;
    mark->m_strText = "Start";
    mark->m_nColor = 0xFF;
    graph->m_axisAnnotations.push_back(mark);
    graph->m_markerA.m_bValid = 1;
    graph->m_markerA.m_dX = 45000.5;
    graph->Axes[3]->Label = "Volts";
    graph->MainTitle = "Plant";
    // Both axes are stored as frozen so that the zeros found after loading can be put down to the
    // load.
    graph->XAxisFrozen = 1;
    graph->YAxisFrozen = 1;
    return graph;
}

TEST_F(GraphArchiveTest, LoadingReplacesTheModelAndThawsTheAxes) {
    for (uint32_t format : {12u, kDocumentFormatVersion}) {
        SCOPED_TRACE(format);
        const Bytes bytes = StoreRecord(*FilledGraph(), format);
        CGraphComponent graph;
        graph.CreateTrace("Old", "Time", 0, "LeftAxis2", "", "", 0);
        graph.m_lineAnnotations.push_back(new CLineAnnotation);
        // Brings the graph up to date first, so that NeedsRebuild afterwards reports the effect of
        // the load and not of the changes just made.
        graph.Rebuild();
        LoadRecord(graph, bytes, format);

        EXPECT_EQ(graph.GetName(), "Graph1");
        ASSERT_EQ(graph.Traces.size(), 2u);
        EXPECT_EQ(graph.Traces[0]->YExpression.m_strText, "Pressure");
        EXPECT_EQ(graph.Traces[1]->YAxis, "Right Axis 1");
        ASSERT_EQ(graph.m_lineAnnotations.size(), 1u);
        EXPECT_EQ(graph.m_lineAnnotations[0]->m_nLineStyle, CLineAnnotation::kGridLine);
        // The positions are not restored from the record; they start out empty after a load.
        EXPECT_TRUE(graph.m_lineAnnotations[0]->m_positions.empty());
        ASSERT_EQ(graph.m_axisAnnotations.size(), 1u);
        EXPECT_EQ(graph.m_axisAnnotations[0]->m_strText, "Start");
        EXPECT_EQ(graph.m_markerA.m_dX, 45000.5);
        EXPECT_EQ(graph.Axes[3]->Label, "Volts");
        // The axes are loaded into a graph that already has its thirteen, so their number must not
        // grow.
        EXPECT_EQ(graph.Axes.size(), 13u);
        EXPECT_EQ(graph.MainTitle, "Plant");
        EXPECT_EQ(graph.XAxisFrozen, 0);
        EXPECT_EQ(graph.YAxisFrozen, 0);
        EXPECT_TRUE(graph.NeedsRebuild());
        EXPECT_EQ(graph.Axes[0]->m_nChartAxis, 0u) << "the axes were set up";
    }
}

TEST_F(GraphArchiveTest, DamagedRecordsFailCleanly) {
    for (uint32_t format : {12u, kDocumentFormatVersion}) {
        const Bytes whole = StoreRecord(*FilledGraph(), format);
        // Cut inside the component record, the arrays, the axes and the settings.
        for (size_t cut : {size_t{20}, size_t{120}, size_t{400}, size_t{1500}, whole.size() - 3}) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", cut at " << cut);
            CGraphComponent graph;
            // Content from before the load, to show that a failed load does not leave it behind.
            graph.CreateTrace("Old", "Time", 0, "LeftAxis1", "", "", 0);
            graph.m_axisAnnotations.push_back(new CAxisAnnotation);
            bool failed = false;
            try {
                // Which of the two exceptions comes depends on the layout and on what was being
                // read at the cut, so either counts as a clean failure. Anything else leaves the
                // try block and fails the case.
                LoadRecord(graph, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)), format);
            } catch (const CArchiveException&) {
                failed = true;
            } catch (const CFileException&) {
                failed = true;
            }
            EXPECT_TRUE(failed);
            // After a failure the graph holds neither its old objects nor the ones already read.
            // This is so even for the cut at 20 bytes, which lies before the arrays.
            EXPECT_TRUE(graph.Traces.empty());
            EXPECT_TRUE(graph.m_lineAnnotations.empty());
            EXPECT_TRUE(graph.m_axisAnnotations.empty());
        }
    }
}

TEST_F(GraphArchiveTest, UnknownClassesAndHugeCounts) {
    const auto rename = [](Bytes bytes) {
        const std::string from = "CTrace";
        auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
        EXPECT_NE(at, bytes.end());
        // Turns the first "CTrace" into "CTrXce". The length stays the same, so the rest of the
        // record remains readable and the unknown name is the sole damage.
        at[3] = 'X';
        return bytes;
    };
    CGraphComponent graph;
    // The dynamic-object array form of current documents: the invalid-file error.
    try {
        LoadRecord(graph, rename(StoreRecord(*FilledGraph())));
        ADD_FAILURE() << "loaded an unknown class";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::invalidFile);
    }
    // The framework's form: the bad-class error.
    try {
        LoadRecord(graph, rename(StoreRecord(*FilledGraph(), 12)), 12);
        ADD_FAILURE() << "loaded an unknown class";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badClass);
    }
    // The same graph went through both failed loads, so this also shows that the first failure
    // left it fit for another load.
    EXPECT_TRUE(graph.Traces.empty());

    // A trace count far beyond the bytes: nothing is set aside for it.
    const Bytes huge = CBytes().Add(NewComponentBytes()).U32(2).U32(0xFFFFFFF0u);
    EXPECT_THROW(LoadRecord(graph, huge), CFileException);
    // In the 16-bit count form, 0xFFFF announces that a 32-bit count follows, here 4294967280
    // entries with no bytes behind them. The framework's array reading reports this with an
    // archive exception, where the current layout gives a file exception.
    const Bytes hugeOld = CBytes().Add(NewComponentBytes()).U16(0xFFFF).U32(0xFFFFFFF0u);
    EXPECT_THROW(LoadRecord(graph, hugeOld, 12), CArchiveException);
}

TEST_F(GraphArchiveTest, EveryStoredClassMayCrossALink) {
    // The class records a full graph writes, in both layouts.
    CGraphComponent graph;
    graph.CreateTrace("Pressure", "Time", 0xFF, "LeftAxis1", "", "", 0);
    graph.m_lineAnnotations.push_back(new CLineAnnotation);
    graph.m_axisAnnotations.push_back(new CAxisAnnotation);
    // A local variable puts one more stored class into the component record; without it the link
    // check below would not meet that class.
    ASSERT_EQ(graph.m_localVariables.DeclareVariable("Level", 0, 0, 0), 1);
    for (uint32_t format : {12u, kDocumentFormatVersion}) {
        // The scope covers both the writing and the reading below, so the two agree on the layout,
        // and it ends with each pass of the loop.
        CFormatVersionScope scope(format);
        CArchive ar;
        // Writes the graph as an object with its class record in front, unlike StoreRecord's bare
        // fields, so that the graph's own class is checked as well.
        ar.WriteObject(&graph);
        CArchive back(ar.TakeBytes());
        // Must be set before the read, as classes are checked while the objects are being read. A
        // class added to the stored records later has to be accepted by IsLinkClass too, or this
        // case fails.
        back.m_pfnAllowClass = &IsLinkClass;
        std::unique_ptr<CGraphComponent> copy = ReadNewObjectOf<CGraphComponent>(back, KV_RUNTIME_CLASS(CGraphComponent));
        EXPECT_EQ(copy->Traces.size(), 1u) << "format " << format;
    }
}

} // namespace
