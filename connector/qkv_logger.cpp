/*
 * Passes log messages to CallStatus with their level as leading text, and control pairs to
 * CallControls. The base classes do nothing, so a plain instance serves where a logger or handler
 * is needed but no output is wanted.
 */
#include "connector/qkv_logger.h"

#include "connector/module.h"

namespace nubravor {

void QKVLoggerBaseImpl::debug(const std::string&, const Json::Value&) {}
void QKVLoggerBaseImpl::info(const std::string&, const Json::Value&) {}
void QKVLoggerBaseImpl::error(const std::string&, const Json::Value&) {}

// The details are dropped in all three levels: info with "ready" passes on "[INFO]: ready".
void MyLogger::debug(const std::string& message, const Json::Value&) { CallStatus("[DEBUG]: " + message); }
void MyLogger::info(const std::string& message, const Json::Value&) { CallStatus("[INFO]: " + message); }
void MyLogger::error(const std::string& message, const Json::Value&) { CallStatus("[ERROR]: " + message); }

namespace {
const Json::Value& NoDetails() {
    static const Json::Value none;
    return none;
}
} // namespace

// Using an empty QKVRef throws QKVException, so the test here keeps a missing logger from turning
// a log line into an exception.
void debug(const LoggerRef& logger, const std::string& text) {
    if (logger) logger->debug(text, NoDetails());
}
void info(const LoggerRef& logger, const std::string& text) {
    if (logger) logger->info(text, NoDetails());
}
void error(const LoggerRef& logger, const std::string& text) {
    if (logger) logger->error(text, NoDetails());
}

const LoggerRef& DefaultLogger() {
    // Never freed: threads that outlive the library's unload may still write to it.
    static const LoggerRef* logger = new LoggerRef(new QKVLoggerBaseImpl);
    return *logger;
}

int QKVDataControlHandlerImpl::handleControls(const ControlPairs&) { return 0; }

int MyDataControlHandler::handleControls(const ControlPairs& pairs) { return CallControls(pairs); }

} // namespace nubravor
