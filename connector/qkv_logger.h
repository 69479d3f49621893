#pragma once
// Loggers with three levels, the receiver of control pairs, and the two forwarding
// implementations that hand both to the program's callbacks.
#include <json/value.h>

#include <string>
#include <utility>
#include <vector>

#include "connector/qkv_body.h"

namespace nubravor {

// Discards everything: the process-wide default logger, and a new connection's logger
// until the program's is set.
class QKVLoggerBaseImpl : public QKVBody {
public:
    virtual void debug(const std::string& message, const Json::Value& details);
    virtual void info(const std::string& message, const Json::Value& details);
    virtual void error(const std::string& message, const Json::Value& details);
};

// Forwards "[DEBUG]: ", "[INFO]: " or "[ERROR]: " and the message, with the library
// clock, to the status callback when one is registered.
class MyLogger : public QKVLoggerBaseImpl {
public:
    void debug(const std::string& message, const Json::Value& details) override;
    void info(const std::string& message, const Json::Value& details) override;
    void error(const std::string& message, const Json::Value& details) override;
};

using LoggerRef = QKVRef<QKVLoggerBaseImpl>;

// One level on a logger, with empty details; nothing when the reference is empty.
void debug(const LoggerRef& logger, const std::string& text);
void info(const LoggerRef& logger, const std::string& text);
void error(const LoggerRef& logger, const std::string& text);

// The logger made when the library is loaded; it discards everything.
const LoggerRef& DefaultLogger();

// The (key, value) pairs of one reply, in the reply's order.
using ControlPairs = std::vector<std::pair<std::string, std::string>>;

class QKVDataControlHandlerImpl : public QKVBody {
public:
    // The number of pairs handled.
    virtual int handleControls(const ControlPairs& pairs);
};

// Calls the control callback once per pair, in order; 0 at once when none is registered.
class MyDataControlHandler : public QKVDataControlHandlerImpl {
public:
    int handleControls(const ControlPairs& pairs) override;
};

} // namespace nubravor
