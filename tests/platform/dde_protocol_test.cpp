// The DDE-style service's wire form and the rules of its socket folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dde_protocol.h"
#include "platform/dde_socket.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Encode(const SDdeMessage& message) {
    std::string out;
    // The helper returns a value, so a fatal ASSERT cannot be used here. A failed encode is
    // recorded and the test runs on with whatever is in out.
    EXPECT_TRUE(EncodeDdeMessage(out, message));
    return out;
}

SDdeMessage Make(EDdeMessage kind, uint16_t format = 0, std::string_view service = {}, std::string_view topic = {},
                 std::string_view item = {}, std::string_view data = {}) {
    SDdeMessage message;
    message.kind = kind;
    message.format = format;
    message.service = service;
    message.topic = topic;
    message.item = item;
    message.data = data;
    return message;
}

TEST(DdeProtocol, EveryKindRoundTripsWithItsFieldsOnly) {
    // The explicit length of 4 keeps the trailing zero byte, which a plain literal would lose.
    // Data is binary, not a C string.
    SDdeMessage status = Make(EDdeMessage::Status, 0, {}, {}, {}, std::string_view("1.5\0", 4));
    status.answered = EDdeMessage::Request;
    status.accepted = true;
    // 70000 bytes is more than 16 bits can count, so a text length cut to two bytes would show up
    // here.
    const std::string longData(70000, 'x');
    const SDdeMessage cases[] = {
        Make(EDdeMessage::Connect, 0, {}, "Data"),
        Make(EDdeMessage::WildConnect, 0, "Kelvara", ""),
        Make(EDdeMessage::Request, 0x1234, {}, {}, "Temp"),
        Make(EDdeMessage::Poke, 1, {}, {}, "Temp", std::string_view("4\0\xFF", 3)),
        Make(EDdeMessage::AdviseStart, 1, {}, {}, "Temp"),
        Make(EDdeMessage::AdviseStop, 2, {}, {}, ""),
        Make(EDdeMessage::Execute, 0, {}, {}, {}, "[Quit]"),
        Make(EDdeMessage::Disconnect),
        status,
        Make(EDdeMessage::AdviseData, 1, {}, {}, "Temp", longData),
    };
    std::string stream;
    for (const SDdeMessage& message : cases) stream += Encode(message);
    // A Request carries no topic: what it does not carry is not sent.
    EXPECT_EQ(Encode(Make(EDdeMessage::Request, 1, "S", "T", "I", "D")), Encode(Make(EDdeMessage::Request, 1, {}, {}, "I")));
    // Length 9, low byte first, counts the kind byte, a four-byte text length and the four
    // letters; with its own four bytes that makes 13. The literal is split because D and a are hex
    // digits and would be read as part of the escape.
    EXPECT_EQ(Encode(Make(EDdeMessage::Connect, 0, {}, "Data")), std::string("\x09\x00\x00\x00\x01\x04\x00\x00\x00" "Data", 13));

    size_t at = 0;
    for (const SDdeMessage& expected : cases) {
        SDdeMessage got;
        size_t used = 0;
        // The decoder is handed all the remaining frames, so it must take just the first one and
        // report its size in used.
        ASSERT_EQ(DecodeDdeMessage(std::string_view(stream).substr(at), got, used), EDdeDecode::Message);
        EXPECT_EQ(got.kind, expected.kind);
        EXPECT_EQ(got.format, expected.format);
        EXPECT_EQ(got.service, expected.service);
        EXPECT_EQ(got.topic, expected.topic);
        EXPECT_EQ(got.item, expected.item);
        EXPECT_EQ(got.data, expected.data);
        // A kind that carries no answer must leave the field as a fresh message has it, which is
        // Disconnect.
        EXPECT_EQ(got.answered, expected.kind == EDdeMessage::Status ? expected.answered : EDdeMessage::Disconnect);
        EXPECT_EQ(got.accepted, expected.accepted);
        // Every shorter piece of the frame waits for more.
        for (size_t cut = 0; cut < used; cut += 1 + cut / 8)
            EXPECT_EQ(DecodeDdeMessage(std::string_view(stream).substr(at, cut), got, used), EDdeDecode::Partial) << cut;
        // The loop above also passes used to the decoder, so this step relies on a Partial result
        // leaving it unchanged. Cuts go byte by byte up to 8, then in growing steps (8, 10, 12),
        // which keeps the long frame quick.
        at += used;
    }
    EXPECT_EQ(at, stream.size());
}

TEST(DdeProtocol, MalformedFramesAreBadAsSoonAsTheyShow) {
    const struct {
        const char* what;
        // Built with explicit lengths, since the frames contain zero bytes. For example, a status
        // body is kind, answered kind, accepted and a four-byte text length, 7 bytes in all; the
        // last two cases each spoil one of those bytes.
        std::string bytes;
    } cases[] = {
        {"an empty frame", std::string("\0\0\0\0", 4)},
        {"a length over the bound, before its bytes", std::string("\x01\x00\x10\x00", 4)},
        {"an unknown kind, before the rest", std::string("\x09\x00\x00\x00\x42", 5)},
        {"a text longer than its frame", std::string("\x09\x00\x00\x00\x01\x05\x00\x00\x00" "Data", 13)},
        {"bytes after the fields", std::string("\x02\x00\x00\x00\x08\x00", 6)},
        {"a format cut short", std::string("\x02\x00\x00\x00\x03\x01", 6)},
        {"a status of an unknown kind", std::string("\x07\x00\x00\x00\x80\x42\x01\x00\x00\x00\x00", 11)},
        {"a status neither yes nor no", std::string("\x07\x00\x00\x00\x80\x03\x02\x00\x00\x00\x00", 11)},
    };
    for (const auto& bad : cases) {
        SDdeMessage message;
        size_t used = 0;
        // Partial would be wrong even for the inputs that stop early, because a reader would then
        // wait for bytes that cannot mend the frame.
        EXPECT_EQ(DecodeDdeMessage(bad.bytes, message, used), EDdeDecode::Bad) << bad.what;
    }
    // Nothing over the bound is encoded.
    std::string out = "kept";
    const std::string big(kDdeMaxMessage, 'x');
    // The kind byte and the text length add 5 bytes to the data, so this body is 5 over the bound.
    // A refused message must leave the output as it was.
    EXPECT_FALSE(EncodeDdeMessage(out, Make(EDdeMessage::Execute, 0, {}, {}, {}, big)));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(EncodeDdeMessage(out, Make(EDdeMessage::Execute, 0, {}, {}, {}, std::string_view(big).substr(5))));
    // Dropping 5 bytes of data makes the body exactly the bound, which is still allowed. The
    // leading 4 is the text already in out, as encoding appends.
    EXPECT_EQ(out.size(), 4 + kDdeFrameHeader + kDdeMaxMessage);
}

TEST(DdeProtocol, WildConnectPairsReadBackAndStopAtAMalformedList) {
    std::string data;
    AppendDdePair(data, "Kelvara", "System");
    AppendDdePair(data, "Kelvara", "");
    size_t offset = 0;
    std::string_view service, topic;
    ASSERT_TRUE(NextDdePair(data, offset, service, topic));
    EXPECT_EQ(topic, "System");
    ASSERT_TRUE(NextDdePair(data, offset, service, topic));
    EXPECT_EQ(service, "Kelvara");
    EXPECT_EQ(topic, "");
    // The end of the list and a malformed pair both return false, so the return value alone does
    // not tell them apart.
    EXPECT_FALSE(NextDdePair(data, offset, service, topic));
    offset = 0;
    // The two names of the first pair take 13 bytes by themselves, so 12 bytes cannot hold it.
    EXPECT_FALSE(NextDdePair(std::string_view(data).substr(0, 12), offset, service, topic));
}

// Each test gets a new fixture and sets the variable again, so a test that unsets it does not
// affect the next.
class DdeSocketFolder : public testing::Test {
protected:
    void SetUp() override {
        chmod(m_dir.Path().c_str(), 0700);
        // The last argument replaces a value already set, which keeps the tests out of the real
        // session's folder.
        setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1);
    }
    CTempDir m_dir;
};

TEST_F(DdeSocketFolder, ServiceNamesAndPrivateFolders) {
    for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(IsValidDdeServiceName(bad)) << bad;
    EXPECT_FALSE(IsValidDdeServiceName(std::string(65, 'a')));
    EXPECT_TRUE(IsValidDdeServiceName("Kelvara"));

    std::string path, error;
    // This must run before the creating call below, while the folder does not exist yet.
    EXPECT_FALSE(DdeServicePath("Kelvara", false, path, error)); // a client makes nothing
    ASSERT_TRUE(DdeServicePath("Kelvara", true, path, error)) << error;
    EXPECT_EQ(path, m_dir.Path() + "/kelvara/dde/Kelvara");
    struct stat info {};
    ASSERT_EQ(stat((m_dir.Path() + "/kelvara/dde").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A folder others may enter is refused, not repaired.
    chmod((m_dir.Path() + "kelvara/dde").c_str(), 0755);
    EXPECT_FALSE(DdeServicePath("Kelvara", true, path, error));
    EXPECT_NE(error.find("not a private folder"), std::string::npos) << error;
    // Made private again so that the next refusal can come only from the link.
    chmod((m_dir.Path() + "kelvara/dde").c_str(), 0700);
    // So is a symbolic link in place of a folder.
    rename((m_dir.Path() + "kelvara").c_str(), (m_dir.Path() + "elsewhere").c_str());
    // The link leads to the very folder that was accepted before, so its target gives no reason to
    // refuse it.
    ASSERT_EQ(symlink((m_dir.Path() + "elsewhere").c_str(), (m_dir.Path() + "kelvara").c_str()), 0);
    EXPECT_FALSE(DdeServicePath("Kelvara", true, path, error));
    // The real folder is put back because chown follows links and would otherwise change the
    // target.
    unlink((m_dir.Path() + "kelvara").c_str());
    rename((m_dir.Path() + "elsewhere").c_str(), (m_dir.Path() + "kelvara").c_str());
    // And one that another user owns.
    if (geteuid() == 0) {
        // Only root can give a folder away, hence the condition above.
        ASSERT_EQ(chown((m_dir.Path() + "kelvara").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(DdeServicePath("Kelvara", true, path, error));
    }
}

TEST_F(DdeSocketFolder, WithoutARuntimeFolderTheServiceLivesInAPrivateFolderUnderTmp) {
    unsetenv("XDG_RUNTIME_DIR");
    std::string path, error;
    ASSERT_TRUE(DdeServicePath("Kelvara", true, path, error)) << error;
    // The effective user id keeps users apart in the shared folder: id 1000 gives
    // /tmp/kelvara-1000/dde/Kelvara.
    EXPECT_EQ(path, "/tmp/kelvara-" + std::to_string(geteuid()) + "/dde/Kelvara");
}

TEST_F(DdeSocketFolder, OneListenerPerServiceAndItsSocketGoesWithIt) {
    CDdeListener first, second;
    std::string error;
    ASSERT_TRUE(first.Open("Kelvara", error)) << error;
    EXPECT_FALSE(second.Open("Kelvara", error));
    EXPECT_NE(error.find("another server"), std::string::npos) << error;
    // A copy, so the path can still be checked after the listener closes.
    const std::string path = first.Path();
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    first.Close();
    EXPECT_NE(stat(path.c_str(), &info), 0);
    // The same object failed to open earlier, so a refused Open must leave it fit for another try.
    EXPECT_TRUE(second.Open("Kelvara", error)) << error;
}

} // namespace
