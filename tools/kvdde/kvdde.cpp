// kvdde: connects to a DDE-style service of this user and runs one command per input line
// (a developer's tool).
//
//   kvdde [SERVICE]        (default Kelvara)
//
// Commands, one per line:
//   connect TOPIC             open the conversation
//   wild [SERVICE [TOPIC]]    list the (service, topic) pairs offered; "-" for any
//   request ITEM [FORMAT]     (format 1, text, unless given)
//   poke ITEM TEXT            sets the item to TEXT (format 1, with its terminating zero)
//   advise ITEM [FORMAT]      opens a hot link; unadvise ITEM [FORMAT] closes it
//   exec TEXT                 sends a command
//   disconnect                ends the conversation
//   quit                      (or the end of input)
// Each command prints one answer line: "accepted" or "refused" (a request's data and a
// wild connect's pairs follow on the same line), or "lost" when the connection ended.
// Every change of a hot-linked item prints "advise ITEM DATA" as it arrives. Data are
// quoted, with \t, \n, \0, \\, \" and \xHH escapes.
// Exit status: 0 after quit, 1 when the connection was lost, 2 for bad usage or a
// service that cannot be reached.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dde_client.h"

namespace {

std::string Quote(const std::string& data) {
    std::string text = "\"";
    for (const char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\t': text += "\\t"; break;
        case '\n': text += "\\n"; break;
        case '\0': text += "\\0"; break;
        case '\\': text += "\\\\"; break;
        case '"': text += "\\\""; break;
        default:
            if (byte < 32 || byte >= 127) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", byte);
                text += hex;
            } else {
                text += c;
            }
        }
    }
    return text + "\"";
}

void Print(const std::string& line) {
    std::cout << line << '\n' << std::flush;
}

const char* Word(CDdeClient::EResult result) {
    switch (result) {
    case CDdeClient::EResult::Accepted: return "accepted";
    case CDdeClient::EResult::Refused: return "refused";
    default: return "lost";
    }
}

void PrintAdvises(CDdeClient& client) {
    CDdeClient::SAdvise advise;
    while (client.NextAdvise(advise, 0)) Print("advise " + advise.item + " " + Quote(advise.data));
}

// Runs one command line; false for an unknown command.
bool Run(CDdeClient& client, const std::string& line) {
    std::istringstream words(line);
    std::string command, item;
    words >> command;
    auto format = [&] {
        unsigned value = kDdeTextFormat;
        if (!(words >> value)) value = kDdeTextFormat;
        return static_cast<uint16_t>(value);
    };
    auto rest = [&] {
        std::string text;
        std::getline(words >> std::ws, text);
        return text;
    };
    CDdeClient::EResult result;
    std::string tail;
    if (command == "connect") {
        result = client.Connect(rest());
    } else if (command == "wild") {
        std::string service, topic;
        words >> service >> topic;
        std::vector<std::pair<std::string, std::string>> pairs;
        result = client.WildConnect(service == "-" ? "" : service, topic == "-" ? "" : topic, pairs);
        for (const auto& [pairService, pairTopic] : pairs) tail += " " + pairService + "|" + pairTopic;
    } else if (command == "request") {
        words >> item;
        std::string data;
        result = client.Request(item, format(), data);
        if (result == CDdeClient::EResult::Accepted) tail = " " + Quote(data);
    } else if (command == "poke") {
        words >> item;
        std::string text = rest();
        text.push_back('\0');
        result = client.Poke(item, kDdeTextFormat, text);
    } else if (command == "advise") {
        words >> item;
        result = client.AdviseStart(item, format());
    } else if (command == "unadvise") {
        words >> item;
        result = client.AdviseStop(item, format());
    } else if (command == "exec") {
        result = client.Execute(rest());
    } else if (command == "disconnect") {
        result = client.Disconnect();
    } else {
        return false;
    }
    PrintAdvises(client);
    Print(Word(result) + tail);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: kvdde [SERVICE]\n";
        return 2;
    }
    CDdeClient client;
    std::string error;
    if (!client.Open(argc == 2 ? argv[1] : "Kelvara", error)) {
        std::cerr << "kvdde: " << error << '\n';
        return 2;
    }
    std::string input;
    for (;;) {
        // Whole lines first; then wait for more input or pushed changes.
        for (size_t end; (end = input.find('\n')) != std::string::npos;) {
            const std::string line = input.substr(0, end);
            input.erase(0, end + 1);
            if (line == "quit") return 0;
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            if (!Run(client, line)) Print("unknown command");
            if (!client.IsOpen()) return 1;
        }
        pollfd waits[2] = {{0, POLLIN, 0}, {client.Descriptor(), POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (waits[1].revents) {
            PrintAdvises(client);
            if (!client.IsOpen()) {
                Print("lost");
                return 1;
            }
        }
        if (waits[0].revents) {
            char buffer[4096];
            const ssize_t n = read(0, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return 0;
            input.append(buffer, static_cast<size_t>(n));
        }
    }
}
