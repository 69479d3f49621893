#pragma once
#include <string>
#include <vector>

// The main frame's queue of channel values for DDE publishing. Any thread appends; the
// shell drains it on the GUI thread. Values are taken only while the document's DDE
// option is on.
struct SDdeItem {
    std::string name;
    bool isText = false;
    double number = 0;
    std::string text;
    double time = 0;
};

void QueueDdeValue(const std::string& name, double value, double time);
void QueueDdeString(const std::string& name, const std::string& text, double time);

// Takes every waiting item, oldest first.
std::vector<SDdeItem> DrainDdeQueue();
