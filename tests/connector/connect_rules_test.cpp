// The connect window's rules: the addresses it opens and its decision on each navigation,
// and the claim export's refusal of addresses that are not https.
#include <gtest/gtest.h>

#include <string>

#include "connector/connect_rules.h"
#include "tests/connector/connector_fixture.h"

namespace {

using nubravor::SNavigation;

TEST(ConnectRules, AddressesOpenOverHttpsOnly) {
    struct SCase {
        const char* address;
        bool opened;
        const char* secure;
    };
    const SCase cases[] = {
        {"svc.example/qkv/embed/intro.do?uuid=", true, "https://svc.example/qkv/embed/intro.do?uuid="},
        {"127.0.0.1:8443/x", true, "https://127.0.0.1:8443/x"},
        {"https://svc/x?next=http://other/", true, "https://svc/x?next=http://other/"},
        {"HTTPS://svc/x", true, "HTTPS://svc/x"},
        {"http://svc/x", false, ""},
        {"file:///etc/passwd", false, ""},
        {"javascript://svc/%0aalert(1)", false, ""},
        {"ftp://svc/x", false, ""},
    };
    for (const SCase& c : cases) {
        std::string secure;
        EXPECT_EQ(nubravor::SecureAddress(c.address, secure), c.opened) << c.address;
        EXPECT_EQ(secure, c.secure) << c.address;
    }
}

TEST(ConnectRules, NavigationDecisions) {
    const std::string claim = nubravor::HttpsAuthority("https://Svc.Example:8443/qkv/embed/intro.do?uuid=");
    ASSERT_EQ(claim, "svc.example:8443");
    struct SCase {
        const char* address;
        const char* finishPage;
        SNavigation::EAction action;
        bool idTaken;
        const char* id;
    };
    const SCase cases[] = {
        {"javascript:false", "", SNavigation::kCancel, false, ""},
        {"about:blank", "https://svc.example:8443/fin", SNavigation::kCancel, false, ""},
        {"about:blank#x", "", SNavigation::kAllow, false, ""},
        {"https://svc.example:8443/qkv/embed/next.do", "", SNavigation::kAllow, false, ""},
        // The id is everything after the first "uuid=", further parameters too.
        {"https://svc.example:8443/qkv/finish.do?uuid=ab-12&x=1&uuid=2", "", SNavigation::kClose, true,
         "ab-12&x=1&uuid=2"},
        {"https://SVC.example:8443/finish.do?uuid=k", "https://fin", SNavigation::kShowFinishPage, true, "k"},
        {"https://svc.example:8443/finish.do", "https://fin", SNavigation::kShowFinishPage, false, ""},
        {"https://svc.example:8443/finish.do", "", SNavigation::kClose, false, ""},
        {"https://svc.example:8443/qkv/done.do", "https://fin", SNavigation::kClose, false, ""},
        {"https://elsewhere/done.do", "", SNavigation::kClose, false, ""},
        // A finishing address off the claim page's host, or not over https, is ordinary.
        {"https://elsewhere/finish.do?uuid=theirs", "", SNavigation::kAllow, false, ""},
        {"https://svc.example/finish.do?uuid=theirs", "", SNavigation::kAllow, false, ""},
        {"http://svc.example:8443/finish.do?uuid=theirs", "", SNavigation::kAllow, false, ""},
        {"https://svc.example:8443@evil/finish.do?uuid=theirs", "", SNavigation::kAllow, false, ""},
        {"https://elsewhere/finish.do?uuid=theirs&done.do", "", SNavigation::kClose, false, ""},
    };
    for (const SCase& c : cases) {
        const SNavigation d = nubravor::DecideNavigation(c.address, c.finishPage, claim);
        EXPECT_EQ(d.action, c.action) << c.address;
        EXPECT_EQ(d.idTaken, c.idTaken) << c.address;
        EXPECT_EQ(d.connectorId, c.id) << c.address;
    }
}

// The claim pages give back an id; the fake window records that it was shown.
int g_shown = 0;
std::string CountAndClaim(const std::string&, const std::string&) {
    ++g_shown;
    return "claimed";
}

class ConnectExport : public ConnectorFixture {};

TEST_F(ConnectExport, AnAddressThatIsNotHttpsShowsNoWindow) {
    g_shown = 0;
    nubravor::SetConnectDialog(&CountAndClaim);
    EXPECT_EQ(QKV_displayConnectWindow("http://svc", 80, "svc", ""), 0);
    EXPECT_EQ(QKV_displayConnectWindow("svc", 80, "svc", "file:///tmp/fin.html"), 0);
    EXPECT_EQ(g_shown, 0);
    const Lines lines = m_log.TakeLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("[ERROR]: ", 0), 0u) << line;
    EXPECT_EQ(nubravor::CurrentConnector().Get(), nullptr);
    EXPECT_EQ(QKV_displayConnectWindow("svc", 80, "svc", "svc/fin"), 0);
    EXPECT_EQ(g_shown, 1);
    nubravor::SetConnectDialog(nullptr);
}

} // namespace
