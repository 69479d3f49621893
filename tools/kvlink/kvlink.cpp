// kvlink: serves or joins an instance link and prints what arrives (a developer's tool).
//
//   kvlink serve [-p PASSWORD] [RECEIVE_PORT SEND_PORT]      (default 2345 2346; 0: any free port)
//   kvlink connect [-p PASSWORD] HOST [READ_PORT WRITE_PORT]  (default 2346 2345)
//
// A server prints "listening RECEIVE SEND" once both ports listen and greets each new
// client with a plain object. Both print one line per object that arrives:
// "received CLASS from ADDRESS" (a command also gives its channel and value, a channel
// list its channels' names and a logging list its sets' names, each with its channels in
// parentheses, comma-separated). Lines on
// standard input send: "plain" a plain object, "set NAME VALUE" a set-data command;
// "quit" or the end of input stops.
// Exit status: 0 after a clean stop, 2 for bad usage or a port that would not listen.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/broadcastable.h"
#include "core/debug_trace.h"
#include "document/command_set_data.h"
#include "document/link_client.h"
#include "document/link_server.h"
#include "document/link_stream.h"
#include "expr/value.h"
#include "logging/logging.h"
#include "logging/logging_list.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace {

int Usage() {
    std::cerr << "usage: kvlink serve [-p PASSWORD] [RECEIVE_PORT SEND_PORT]\n"
                 "       kvlink connect [-p PASSWORD] HOST [READ_PORT WRITE_PORT]\n";
    return 2;
}

// One whole line at a time: the link's threads print too.
void Print(const std::string& line) {
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::cout << line + "\n" << std::flush;
}

std::string Describe(CBroadcastable& object) {
    std::string line = std::string("received ") + object.GetRuntimeClass()->m_lpszClassName;
    if (auto* command = dynamic_cast<CCommandSetData*>(&object)) {
        const std::vector<double>& numbers = command->GetValue().Numbers();
        std::ostringstream number;
        number << (numbers.empty() ? 0.0 : numbers.back());
        line += " " + command->GetChannelName() + " " + number.str();
    }
    std::vector<std::string> names;
    if (auto* channels = dynamic_cast<CChannelList*>(&object)) {
        CChannel* channel = nullptr;
        for (int i = 0; channels->GetChannelAt(i, channel) && channel; ++i)
            names.push_back(channel->Name);
    } else if (auto* sets = dynamic_cast<CLoggingList*>(&object)) {
        sets->GetSetNames(names);
        for (std::string& name : names) {
            std::string logged;
            if (CLogging* set = sets->FindSet(name))
                for (const auto& [channel, figures] : set->GetChannels())
                    logged += (logged.empty() ? "" : "+") + channel;
            name += "(" + logged + ")";
        }
    }
    for (size_t i = 0; i < names.size(); ++i)
        line += (i ? "," : " ") + names[i];
    return line + (object.GetText().empty() ? "" : " from " + object.GetText());
}

// The object a line of input asks for; null for an unknown line.
std::unique_ptr<CBroadcastable> Parse(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "plain") return std::make_unique<CBroadcastable>();
    if (verb == "set") {
        std::string name;
        double number = 0;
        if (!(words >> name >> number)) return nullptr;
        CValue value;
        value.SetNumber(number);
        return std::make_unique<CCommandSetData>(name, 0, 0, 0, 0, value, 0, 0);
    }
    return nullptr;
}

std::atomic<bool> g_quit{false};
void QuitApc(uintptr_t) { g_quit.store(true); }
void WakeApc(uintptr_t) {}

// Runs the input thread (sending what it asks for) and prints what `link` receives on
// this thread until the input ends.
template <class Link, class SendFn> void Run(Link& link, SendFn send) {
    link.SetReceiveCallback(&WakeApc, CurrentThreadRecord(), 1);
    std::shared_ptr<CThreadRecord> main = CurrentThreadRecord();
    std::thread input([&, main] {
        std::string line;
        while (std::getline(std::cin, line) && line != "quit") {
            if (auto object = Parse(line))
                send(std::move(object));
            else
                std::cerr << "kvlink: unknown line: " << line << "\n";
        }
        QueueApc(main, &QuitApc, 0);
    });
    while (!g_quit.load()) {
        std::unique_ptr<CBroadcastable> object;
        while (link.Receive(object))
            Print(Describe(*object));
        if (!g_quit.load()) SleepAlertable(kInfinite);
    }
    input.join();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage();
    const std::string mode = args[0];
    std::string password;
    std::vector<std::string> rest;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-p" && i + 1 < args.size())
            password = args[++i];
        else
            rest.push_back(args[i]);
    }
    SetDebugTraceSink([](std::string_view text) { std::cerr << text; });

    if (mode == "serve") {
        if (rest.size() != 0 && rest.size() != 2) return Usage();
        const auto receive = static_cast<uint16_t>(rest.empty() ? 2345 : std::atoi(rest[0].c_str()));
        const auto send = static_cast<uint16_t>(rest.empty() ? 2346 : std::atoi(rest[1].c_str()));
        // A client may connect before the constructor returns: the greeting waits until
        // the server is known.
        CEvent known(true, false);
        std::atomic<CLinkServer*> serverPtr{nullptr};
        CLinkServer server(
            receive, send,
            [&known, &serverPtr] {
                Print("client");
                known.Wait(kInfinite);
                serverPtr.load()->SendToAll(std::make_unique<CBroadcastable>(), 0);
            },
            password);
        serverPtr.store(&server);
        known.Set();
        if (!server.WaitListening(10000)) {
            std::cerr << "kvlink: the ports do not listen\n";
            return 2;
        }
        Print("listening " + std::to_string(server.GetReceivePort()) + " " + std::to_string(server.GetSendPort()));
        Run(server, [&](std::unique_ptr<CBroadcastable> object) { server.SendToAll(std::move(object), 0); });
        return 0;
    }
    if (mode == "connect") {
        if (rest.size() != 1 && rest.size() != 3) return Usage();
        const auto readPort = static_cast<uint16_t>(rest.size() == 1 ? 2346 : std::atoi(rest[1].c_str()));
        const auto writePort = static_cast<uint16_t>(rest.size() == 1 ? 2345 : std::atoi(rest[2].c_str()));
        CLinkClient client(rest[0], readPort, writePort, password);
        Run(client, [&](std::unique_ptr<CBroadcastable> object) { client.Send(std::move(object), 0); });
        return 0;
    }
    return Usage();
}
