#pragma once
// What the connect window does with the addresses it meets, as plain functions: the
// address it opens, and the decision on each navigation. No Qt here: the window in
// connector/ui/ applies them, and the tests take them as a table.
#include <string>

namespace nubravor {

// The address to open over https: an address without a scheme gets "https://" in front;
// an https address stays as it is. False (and `secure` untouched) for any other scheme.
bool SecureAddress(const std::string& address, std::string& secure);

// The host (and port) of an https address, lower case; empty for any other address.
std::string HttpsAuthority(const std::string& address);

struct SNavigation {
    enum EAction {
        kAllow,          // the navigation goes on
        kCancel,         // the navigation is cancelled; the window stays
        kShowFinishPage, // cancelled; the browser stops and opens the finish page instead
        kClose,          // cancelled; the window closes with OK
    };
    EAction action = kAllow;
    bool idTaken = false;  // connectorId below holds the id the address gave
    std::string connectorId;
};

// The decision on a navigation to `address`:
//  1. exactly "javascript:false" or "about:blank": cancelled;
//  2. an address with "finish.do" over https on the claim page's host (claimAuthority, as
//     HttpsAuthority gives it): the id is the rest after its first "uuid=", when it has
//     one; then the finish page is shown instead when there is one, else the window closes;
//  3. otherwise an address with "done.do" closes the window;
//  4. anything else goes on.
// A "finish.do" address elsewhere is an ordinary navigation, so no other site can hand the
// connector an id of its own.
SNavigation DecideNavigation(const std::string& address, const std::string& finishPage,
                             const std::string& claimAuthority);

} // namespace nubravor
