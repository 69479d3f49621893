// The document's life cycle, safe mode and the global accessors.
#include <cmath>
#include <gtest/gtest.h>

#include "core/object_registry.h"
#include "core/registry_settings.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/link_stream.h"
#include "document/document_access.h"
#include "document/document_state.h"
#include "document/global_accessors.h"
#include "pages/page.h"
#include "core/alert_queue.h"

namespace {

// Follows a CControlDoc from OnNewDocument through safe mode to its destruction, then calls the
// free functions that look up windows, queue alerts and trim graph points. Document cases declare
// a CObjectRegistry before the document, so the registry is destroyed after it. Alerts are
// observed through the alert queue, and timing through a rebuild counter that is compared with an
// earlier reading. Steps within a case build on each other, so their order matters.
std::vector<std::string> ConnectionNames(CControlDoc& doc) {
    std::vector<std::string> names;
    doc.GetConnectionList().GetConnectionNames(names);
    return names;
}

TEST(ControlDocTest, NewDocumentHasReservedConnectionsElevenPagesAndDefaults) {
    CObjectRegistry registry;
    CControlDoc doc;
    // Values unlike the expected defaults, so the checks below can tell a reset from a field left
    // untouched.
    doc.m_nWebPort = 8080;
    doc.m_strWebUser = "old";
    doc.m_bDisableBroadcast = 0;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(ConnectionNames(doc), (std::vector<std::string>{"V", "Local"}));
    EXPECT_EQ(doc.GetConnectionList().GetDefaultConnectionName(), "Local");
    ASSERT_EQ(doc.GetPageCount(), 11u);
    // One speed key per page index: the digits for pages 0 to 9, then S for index 10, the scratch
    // page.
    const char* keys = "0123456789S";
    for (size_t i = 0; i < 11; ++i) {
        CPage* page = doc.GetPage(i);
        EXPECT_EQ(page->GetName(), i < 10 ? "Page_" + std::to_string(i) : std::string("Scratch"));
        EXPECT_EQ(page->m_strSpeedKey, std::string(1, keys[i]));
        EXPECT_EQ(page->m_nInterval, 500u);
        EXPECT_EQ(page->m_nBackColor, 0xFFFFFFu);
        EXPECT_EQ(page->m_bInitialPage, i == 0 ? 1 : 0);
    }
    // Only page 0 is marked initial, and it alone is shown.
    ASSERT_EQ(doc.GetShownPages().size(), 1u);
    EXPECT_EQ(doc.GetShownPages()[0], doc.GetPage(0));
    EXPECT_EQ(doc.m_nWebPort, 80);
    EXPECT_EQ(doc.m_strWebUser, "");
    EXPECT_EQ(doc.m_dAppVersion, 1.0);
    EXPECT_EQ(doc.m_bKeepVersion, 1);
    // Kept from before, and with broadcasting allowed the link servers exist, unless this
    // machine answers only to its loopback address.
    EXPECT_EQ(doc.m_bDisableBroadcast, 0);
    const std::string address = LinkMachineAddress();
    EXPECT_EQ(doc.GetBroadcaster().HasServers(), address != "127.0.0.1" && address != "0.0.0.0");
    EXPECT_FALSE(IsDocumentLoading());
    EXPECT_EQ(GetDocumentFormatVersion(), 29u);
}

TEST(ControlDocTest, SafeModeStopsOnceAndLeaveRebuildsTimings) {
    CObjectRegistry registry;
    CControlDoc doc;
    doc.OnNewDocument();
    CTimingManager& timing = doc.GetTimingManager();
    const uint32_t before = timing.GetRebuildCount();
    doc.LeaveSafeMode(); // not in safe mode: nothing
    EXPECT_EQ(timing.GetRebuildCount(), before);
    // Counts as before + 1. The refused call in safe mode adds nothing, and LeaveSafeMode brings
    // it to before + 2.
    timing.RebuildTimingGroups();
    doc.EnterSafeMode();
    EXPECT_TRUE(IsSafeMode());
    EXPECT_FALSE(timing.HasTimingGroups());
    // Entering does not nest: after two entries, a single LeaveSafeMode ends the mode.
    doc.EnterSafeMode();
    timing.RebuildTimingGroups(); // refused in safe mode
    EXPECT_EQ(timing.GetRebuildCount(), before + 1);
    doc.LeaveSafeMode();
    EXPECT_FALSE(IsSafeMode());
    EXPECT_EQ(timing.GetRebuildCount(), before + 2);
    EXPECT_TRUE(timing.HasTimingGroups());
}

TEST(ControlDocTest, DocumentIsWithdrawnWhenDestroyed) {
    CObjectRegistry registry;
    CControlDoc* found = nullptr;
    {
        CControlDoc doc;
        // The document can be found from construction on, before OnNewDocument has run.
        ASSERT_TRUE(GetDocument(found));
        EXPECT_EQ(found, &doc);
        doc.OnNewDocument();
        doc.OnCloseDocument();
        EXPECT_EQ(doc.GetPageCount(), 0u);
        EXPECT_TRUE(ConnectionNames(doc).empty());
    }
    // The lookup must overwrite the pointer even when it fails, since found still holds the
    // address of the destroyed document.
    EXPECT_FALSE(GetDocument(found));
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(IsSafeMode()) << "a later document must not start in safe mode";
}

TEST(GlobalAccessorsTest, WindowsAreAbsent) {
    // Non-null markers, never dereferenced, show that the accessors themselves write null.
    CMainFrame* frame = reinterpret_cast<CMainFrame*>(1);
    CControlView* view = reinterpret_cast<CControlView*>(1);
    EXPECT_FALSE(GetMainFrame(frame));
    EXPECT_FALSE(GetControlView(view));
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(ShowHelpPane(), 0);
}

TEST(GlobalAccessorsTest, AlertMessageBoxSuppressionRules) {
    // Draining first leaves only this call's alert to be counted, so the result is 0 or 1.
    auto shown = [](const std::string& key, int honour) {
        DrainAlertQueue();
        AlertMessageBox("message", key, honour);
        return DrainAlertQueue().size();
    };
    EXPECT_EQ(shown("K", 1), 0u) << "nothing stored: \"All\" reads as 1";
    EXPECT_EQ(shown("K", 0), 1u);
    // An empty key is shown although "All" still reads as 1.
    EXPECT_EQ(shown("", 1), 1u);
    SetRegistryNumber(0, "All", "Alert");
    EXPECT_EQ(shown("K", 1), 1u);
    // With "All" at 0 the key's own number decides: K is suppressed, while J, with nothing stored,
    // is shown.
    SetRegistryNumber(1, "K", "Alert");
    EXPECT_EQ(shown("K", 1), 0u);
    EXPECT_EQ(shown("J", 1), 1u);
    // Acquire mode suppresses even an alert with no key and honour 0, which no stored number would
    // stop.
    SetAcquireMode(true);
    EXPECT_EQ(shown("", 0), 0u);
    SetAcquireMode(false);
}

TEST(GlobalAccessorsTest, TrimEmptyGraphPoints) {
    const double e = -1;
    std::vector<double> y{e, e};
    std::vector<double> x{40000, 40001};
    TrimEmptyGraphPoints(y, &x, e);
    EXPECT_TRUE(y.empty());
    EXPECT_TRUE(x.empty());

    y = {e, 1, e, 2, e};
    x = {40000, 40001, 40002, 40003, 40004};
    TrimEmptyGraphPoints(y, &x, e);
    // Empty points at the ends are cut, but one between real values stays as 1e308, so the
    // positions still match x.
    EXPECT_EQ(y, (std::vector<double>{1, 1e308, 2}));
    // x loses the same end points as y, and the rest are converted: 40001 becomes 14432 * 86400 =
    // 1246924800.
    EXPECT_EQ(x, (std::vector<double>{(40001 - 25569) * 86400.0, (40002 - 25569) * 86400.0,
                                      (40003 - 25569) * 86400.0}));
}

} // namespace
