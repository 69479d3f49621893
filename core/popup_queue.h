#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Page popups asked for by script and sequence threads: opened modally or modelessly, or
// closed, by the main window's timer on the GUI thread. Any thread queues; the GUI thread
// takes each queue whole.

struct SPopupRequest {
    std::string page;
    // Passed unchanged to the page; -1 = not given.
    int32_t top = -1, left = -1, bottom = -1, right = -1;
    uint8_t options = 0;
};

void QueuePopupModal(const SPopupRequest& request);
void QueuePopupModeless(const SPopupRequest& request);
void QueueClosePopup(const std::string& page);

// Each takes its queue whole, oldest first.
std::vector<SPopupRequest> TakePopupModalRequests();
std::vector<SPopupRequest> TakePopupModelessRequests();
std::vector<std::string> TakeClosePopupRequests();
