#pragma once
// The library's internal interface: what the exports build on and what the tests reach
// without an export. Nothing here crosses to the program.
#include <functional>
#include <string>

#include "connector/qkv_body.h"

namespace nubravor {

class NubravorImpl;

// Where the tests differ from the service. Every connection reads them when it posts or
// waits; set them before connecting.
struct SOverrides {
    int port = 443;        // the port the requests go to
    std::string caFile;    // certificates trusted in place of the system's; empty: the system's
    double timeScale = 1;  // multiplies the auto-flush task's waits and interval
};
void SetOverrides(const SOverrides& overrides);
SOverrides GetOverrides();

// The library's debug output: nothing unless a sink is set (an empty function removes it).
void SetDebugSink(std::function<void(const std::string&)> sink);

// Shows the claim pages at url (an https address; finishPage one too, or empty) on the
// calling thread and returns the connector id they gave back (empty when none). The
// default is the connect window of libnubravorui.so beside the library; a test puts its
// own in place (null restores the default). Without that library the claim ends without
// an id.
using ConnectDialogFunction = std::string (*)(const std::string& url, const std::string& finishPage);
void SetConnectDialog(ConnectDialogFunction dialog);
ConnectDialogFunction GetConnectDialog();

// The current connection, or an empty reference.
QKVRef<NubravorImpl> CurrentConnector();

// Set while the library unloads: transfers in progress end at once.
bool IsUnloading();

} // namespace nubravor

namespace nubravor {

// A reference to the current connection or, when there is none, to a fresh one with an
// empty id and the defaults, freed again with the handle.
class Nubravor : public QKVRef<NubravorImpl> {
public:
    Nubravor();
};

} // namespace nubravor
