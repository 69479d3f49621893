/*
 * Handles a graph's construction, teardown, focus, rebuild and archiving. A rebuild and a load
 * both end in SetupAxes followed by ApplyGraphSettings, so the chart is derived again from the
 * model rather than patched. Rebuild and Serialize hold the graph lock while they walk or replace
 * the model's objects.
 */
#include "graphs/graph_component.h"

#include <algorithm>
#include <memory>

#include "core/string_ops.h"
#include "core/translation.h"
#include "document/document_state.h"
#include "document/global_accessors.h"
#include "pages/archive_forms.h"
#include "platform/critical_section.h"

KV_IMPLEMENT_SERIAL(CGraphComponent, CComponent, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr uint32_t kGraphVersion = 2;
// The format version from which the model follows the graph's version word.
constexpr uint32_t kModelLastFormat = 13;

} // namespace

CGraphComponent::CGraphComponent() {
    // The axes are created here because loading reads them in place and so needs them to exist.
    m_model.MakeAxes();
    ApplyGraphSettings();
}

CGraphComponent::~CGraphComponent() {
    m_renderer.DestroyChart();
    m_model.DeleteModelArrays();
    // DeleteModelArrays leaves the axes alone, since a load reuses them, so they are deleted
    // separately here.
    DeleteAllObjects(Axes);
}

void CGraphComponent::Rebuild() {
    CComponent::Rebuild();
    {
        CSingleLock lock(&m_graphLock, true);
        for (CTrace* trace : Traces) trace->OnMemberChanged();
        for (CAxis* axis : Axes) axis->OnMemberChanged();
        for (CAxisAnnotation* annotation : m_axisAnnotations) annotation->OnMemberChanged();
        for (CLineAnnotation* annotation : m_lineAnnotations) annotation->OnMemberChanged();
    }
    ResetChart();
}

bool CGraphComponent::CheckTranslationStamp() {
    const uint64_t current = GetTranslationNumber();
    if (current == m_nTranslationStamp) return false;
    Rebuild();
    // Stores the number read before Rebuild, not a fresh one. If it was 7 and moves to 8 during
    // the rebuild, 7 is kept and the next call rebuilds again.
    m_nTranslationStamp = current;
    return true;
}

void CGraphComponent::ResetChart() {
    SetupAxes();
    ApplyGraphSettings();
}

// --- Interaction --------------------------------------------------------------------------

void CGraphComponent::KillFocus() {
    CComponent::KillFocus();
    BoxValid = 0;
}

bool CGraphComponent::OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) {
    // The interactor is asked only when the base class has not already handled the cursor.
    return CComponent::OnSetCursor(cursor, hitTest, message) || m_interactor.OnSetCursor(cursor);
}

// --- Markers ------------------------------------------------------------------------------

CGPoint& CGraphComponent::Marker(EMarker which) {
    switch (which) {
    case kMarkerB: return m_markerB;
    case kPeakMarkerA: return m_peakMarkerA;
    case kPeakMarkerB: return m_peakMarkerB;
    // Marker A shares the final return with values outside the enumeration, so the reference is
    // valid for any argument.
    case kMarkerA: break;
    }
    return m_markerA;
}

namespace {
// The read-out and peak lines below the graph: two lines of 14 pixels, as long as their
// text, which may run past the graph's right edge.
constexpr int32_t kReadOutLinesHeight = 2 * 14;
constexpr int32_t kReadOutLinesWidth = 1 << 20;
} // namespace

bool CGraphComponent::Invalidate() {
    if (!CComponent::Invalidate()) return false;
    // The base call covers the component itself; this adds the strip under it. With m_rect.bottom
    // at 300 the strip runs from 300 to 328. When the base call answers false, no strip is
    // requested.
    return RequestPageView(EPageViewRequest::Invalidate, m_rect.left, m_rect.bottom,
                           m_rect.left + kReadOutLinesWidth, m_rect.bottom + kReadOutLinesHeight);
}

// --- Archive form --------------------------------------------------------------------------

void CGraphComponent::Serialize(CArchive& ar) {
    CSingleLock lock(&m_graphLock, true);
    const bool modelLast = GetDocumentFormatVersion() >= kModelLastFormat;
    try {
        CComponent::Serialize(ar);
        // The old objects go before anything is read, so loaded ones replace them instead of
        // joining them.
        if (ar.IsLoading()) m_model.DeleteModelArrays();
        // Exactly one of the two SerializeModel calls runs: format 12 takes this one, format 13
        // the one after the version word.
        if (!modelLast) m_model.SerializeModel(ar, false);
        uint32_t version = kGraphVersion; // read and ignored
        // The word must be exchanged even though its value is unused, or every later field would
        // be read from the wrong position.
        ExchangeField(ar, version);
        if (modelLast) m_model.SerializeModel(ar, true);
        m_model.SerializeSettings(ar);
    } catch (...) {
        // A half-read model is dropped; a failed write leaves the graph as it was.
        if (ar.IsLoading()) m_model.DeleteModelArrays();
        throw;
    }
    // Storing ends here; only a load thaws the axes and sets the chart up again, still under the
    // graph lock.
    if (ar.IsStoring()) return;
    XAxisFrozen = 0;
    YAxisFrozen = 0;
    CComponent::OnMemberChanged();
    SetupAxes();
    ApplyGraphSettings();
}
