#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The wire form of the local DDE-style service: what a client and the program's DDE
// server say to each other over the service's Unix-domain stream socket (see
// platform/dde_socket.h for where it lives and who may open it).
//
// Every message is one frame:
//
//   u32  length of what follows (little-endian), 1 to kDdeMaxMessage
//   u8   kind
//   the kind's fields, in this order, filling the rest of the frame exactly:
//        format: u16 (a clipboard format number; 1 is text)
//        text, data: u32 length, then that many bytes (no terminating zero added)
//
// A client opens one conversation per connection. Client to server; each is answered by
// exactly one Status, in the order sent:
//
//   kind  name          fields                   accepted when
//   1     Connect       topic                    the topic exists and no conversation is open
//   2     WildConnect   service, topic           some (service, topic) pair matches; an
//                                                empty service or topic matches any
//   3     Request       format, item             the conversation's topic has the item
//   4     Poke          format, item, data       the item takes the data
//   5     AdviseStart   format, item             the item exists and can advise in that format
//   6     AdviseStop    format, item             that hot link was open
//   7     Execute       data                     never (commands are not accepted)
//   8     Disconnect    (none)                   a conversation was open; the socket stays
//                                                open for another Connect
//
// Server to client:
//
//   0x80  Status        answered kind (u8), accepted (u8: 1 yes, 0 no), data
//                       data: Request's reply bytes; WildConnect's pairs, each a service
//                       text then a topic text; empty otherwise
//   0x81  AdviseData    format, item, data       pushed once for every change of an item
//                                                the conversation has a hot link on
//
// A frame longer than kDdeMaxMessage, of an unknown kind, or whose fields do not fill it
// exactly ends that connection (and its conversation); the server goes on.

inline constexpr size_t kDdeMaxMessage = size_t(1) << 20;
// The frame's length field.
inline constexpr size_t kDdeFrameHeader = 4;
// The clipboard format of text.
inline constexpr uint16_t kDdeTextFormat = 1;

enum class EDdeMessage : uint8_t {
    Connect = 1,
    WildConnect = 2,
    Request = 3,
    Poke = 4,
    AdviseStart = 5,
    AdviseStop = 6,
    Execute = 7,
    Disconnect = 8,
    Status = 0x80,
    AdviseData = 0x81,
};

// One message, its fields as views. Fields its kind does not carry are ignored when
// encoding and left empty when decoding. Decoded views point into the buffer decoded.
struct SDdeMessage {
    EDdeMessage kind = EDdeMessage::Disconnect;
    uint16_t format = 0;
    std::string_view service;
    std::string_view topic;
    std::string_view item;
    std::string_view data;
    EDdeMessage answered = EDdeMessage::Disconnect; // Status only
    bool accepted = false;                          // Status only
};

// Appends the message's frame to `out`. Returns false (and appends nothing) when the
// frame would be longer than kDdeMaxMessage.
bool EncodeDdeMessage(std::string& out, const SDdeMessage& message);

enum class EDdeDecode {
    Message,  // one frame decoded; `used` bytes of the input belong to it
    Partial,  // the input ends inside a frame that may still be good: wait for more bytes
    Bad,      // the input starts with a frame that can never be good
};

// Decodes the frame at the start of `input`. A length over the bound is Bad as soon as
// the length field has arrived.
EDdeDecode DecodeDdeMessage(std::string_view input, SDdeMessage& message, size_t& used);

// Wild connect's pair list in a Status's data.
void AppendDdePair(std::string& data, std::string_view service, std::string_view topic);
// The pair at `offset` of a pair list; advances offset. False at the end or on a
// malformed list.
bool NextDdePair(std::string_view data, size_t& offset, std::string_view& service, std::string_view& topic);
