/*
 * Converts messages to frames and back from one table that lists each kind's fields in wire order,
 * so encoder and decoder walk the same layout. The encoder measures the frame before it writes;
 * the decoder checks each field against what is left of the frame and hands out views into the
 * input. The pair list in a Status's data uses the same length-prefixed texts.
 */
#include "platform/dde_protocol.h"

namespace {

// The fields of each kind, in wire order.
enum EField : uint8_t { kNone, kFormat, kService, kTopic, kItem, kData, kAnswered, kAccepted };

// Fields left out of an initialiser are zero, which is kNone, and both walks skip it.
struct SLayout {
    EDdeMessage kind;
    EField fields[4];
};

constexpr SLayout kLayouts[] = {
    {EDdeMessage::Connect, {kTopic}},
    {EDdeMessage::WildConnect, {kService, kTopic}},
    {EDdeMessage::Request, {kFormat, kItem}},
    {EDdeMessage::Poke, {kFormat, kItem, kData}},
    {EDdeMessage::AdviseStart, {kFormat, kItem}},
    {EDdeMessage::AdviseStop, {kFormat, kItem}},
    {EDdeMessage::Execute, {kData}},
    {EDdeMessage::Disconnect, {}},
    {EDdeMessage::Status, {kAnswered, kAccepted, kData}},
    {EDdeMessage::AdviseData, {kFormat, kItem, kData}},
};
// FindLayout picks entries by position; this catches a changed row count or a displaced last row
// of either group.
static_assert(sizeof kLayouts / sizeof kLayouts[0] == 10 && kLayouts[7].kind == EDdeMessage::Disconnect &&
              kLayouts[9].kind == EDdeMessage::AdviseData);

// The table holds the client's kinds 1 to 8, then the server's 0x80 and 0x81.
const SLayout* FindLayout(uint8_t kind) {
    if (kind >= 1 && kind <= 8) return &kLayouts[kind - 1];
    // For example, 0x81 gives index 8 + 1 = 9, the AdviseData row.
    if (kind == 0x80 || kind == 0x81) return &kLayouts[8 + (kind - 0x80)];
    return nullptr;
}

// The text field of a message, const or not.
template <typename Message>
auto TextField(Message& message, EField field) -> decltype(&message.service) {
    switch (field) {
    case kService: return &message.service;
    case kTopic: return &message.topic;
    case kItem: return &message.item;
    case kData: return &message.data;
    default: return nullptr;
    }
}

// Lowest byte first whatever the machine's own order: 258 is written as 2, 1, 0, 0.
void PutU32(std::string& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

void AppendU32(std::string& out, uint32_t value) {
    out.append(4, '\0');
    PutU32(out, out.size() - 4, value);
}

uint32_t GetU32(std::string_view in, size_t at) {
    uint32_t value = 0;
    // Goes through uint8_t, as a plain char of 0x80 or more may be negative and would set the
    // higher bits too.
    for (int i = 0; i < 4; ++i) value |= uint32_t(static_cast<uint8_t>(in[at + i])) << (8 * i);
    return value;
}

} // namespace

bool EncodeDdeMessage(std::string& out, const SDdeMessage& message) {
    const SLayout* layout = FindLayout(static_cast<uint8_t>(message.kind));
    if (!layout) return false;
    // Starts at 1 for the kind byte. A Request for item "AB" counts 1 + 2 + 4 + 2 = 9, a frame of
    // 13 bytes with the header.
    size_t length = 1;
    for (EField field : layout->fields) {
        if (field == kFormat) length += 2;
        else if (field == kAnswered || field == kAccepted) length += 1;
        else if (const std::string_view* text = TextField(message, field)) length += 4 + text->size();
    }
    // Checked before the first append, so that a refusal leaves `out` as it was.
    if (length > kDdeMaxMessage) return false;
    const size_t start = out.size();
    out.reserve(start + kDdeFrameHeader + length);
    AppendU32(out, static_cast<uint32_t>(length));
    out.push_back(static_cast<char>(message.kind));
    for (EField field : layout->fields) {
        switch (field) {
        case kFormat:
            out.push_back(static_cast<char>(message.format & 0xFF));
            out.push_back(static_cast<char>(message.format >> 8));
            break;
        case kAnswered: out.push_back(static_cast<char>(message.answered)); break;
        case kAccepted: out.push_back(message.accepted ? 1 : 0); break;
        case kNone: break;
        default: {
            const std::string_view text = *TextField(message, field);
            AppendU32(out, static_cast<uint32_t>(text.size()));
            out.append(text);
        }
        }
    }
    return true;
}

EDdeDecode DecodeDdeMessage(std::string_view input, SDdeMessage& message, size_t& used) {
    if (input.size() < kDdeFrameHeader) return EDdeDecode::Partial;
    const uint32_t length = GetU32(input, 0);
    if (length == 0 || length > kDdeMaxMessage) return EDdeDecode::Bad;
    // An unknown kind is refused as soon as its byte is there, without waiting for a body of up to
    // kDdeMaxMessage bytes.
    if (input.size() >= kDdeFrameHeader + 1) {
        if (!FindLayout(static_cast<uint8_t>(input[kDdeFrameHeader]))) return EDdeDecode::Bad;
    }
    if (input.size() < kDdeFrameHeader + length) return EDdeDecode::Partial;

    const std::string_view frame = input.substr(kDdeFrameHeader, length);
    const SLayout* layout = FindLayout(static_cast<uint8_t>(frame[0]));
    // Clears the fields of an earlier decode. If a check below answers Bad, the message may be
    // half filled and `used` is not set.
    message = SDdeMessage{};
    message.kind = layout->kind;
    size_t at = 1;
    for (EField field : layout->fields) {
        switch (field) {
        case kNone: break;
        case kFormat:
            // `at` never passes the frame's end, so this subtraction cannot wrap.
            if (frame.size() - at < 2) return EDdeDecode::Bad;
            message.format = static_cast<uint16_t>(static_cast<uint8_t>(frame[at]) | static_cast<uint8_t>(frame[at + 1]) << 8);
            at += 2;
            break;
        case kAnswered:
            if (frame.size() - at < 1 || !FindLayout(static_cast<uint8_t>(frame[at]))) return EDdeDecode::Bad;
            message.answered = static_cast<EDdeMessage>(frame[at++]);
            break;
        case kAccepted:
            if (frame.size() - at < 1 || static_cast<uint8_t>(frame[at]) > 1) return EDdeDecode::Bad;
            message.accepted = frame[at++] == 1;
            break;
        default: {
            if (frame.size() - at < 4) return EDdeDecode::Bad;
            const uint32_t size = GetU32(frame, at);
            at += 4;
            // Compared with the bytes left, because at + size could wrap for a huge size where
            // size_t has 32 bits.
            if (frame.size() - at < size) return EDdeDecode::Bad;
            *TextField(message, field) = frame.substr(at, size);
            at += size;
        }
        }
    }
    if (at != frame.size()) return EDdeDecode::Bad;
    used = kDdeFrameHeader + length;
    return EDdeDecode::Message;
}

void AppendDdePair(std::string& data, std::string_view service, std::string_view topic) {
    AppendU32(data, static_cast<uint32_t>(service.size()));
    data.append(service);
    AppendU32(data, static_cast<uint32_t>(topic.size()));
    data.append(topic);
}

bool NextDdePair(std::string_view data, size_t& offset, std::string_view& service, std::string_view& topic) {
    std::string_view* texts[2] = {&service, &topic};
    size_t at = offset;
    for (std::string_view* text : texts) {
        // The offset comes from the caller and may lie past the end, where the subtraction would
        // wrap.
        if (at > data.size() || data.size() - at < 4) return false;
        const uint32_t size = GetU32(data, at);
        at += 4;
        if (data.size() - at < size) return false;
        *text = data.substr(at, size);
        at += size;
    }
    // Moved only once both texts are read; on false, `service` may already have changed. The pair
    // "AB" and "C" takes 4 + 2 + 4 + 1 = 11 bytes, so offset 0 becomes 11.
    offset = at;
    return true;
}
