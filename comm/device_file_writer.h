#pragma once
#include <string>

class CUserDevice;
class CUserPollProtocal;

// Writers of one user device (".dds") or one user protocol (".ddp") file: the whole file
// anew at the object's file path, lines ending in CR LF, in this order: the U line, the
// V line, each I/O type's I line with its script block, each function's F line with its
// block, then the E blocks of OnLoad and OnUnload (and, for a protocol, OnReceive and
// OnSend), every block closed by a line break, "ENDIO" and an empty line.
//
// A write that would lose or garble something is refused and leaves the file as it was:
// - a name that holds a comma or a line break, or a text with a line that begins with
//   "ENDIO", would not read back: an alert names the field;
// - a file that holds any object besides the one being written (plug-in devices,
//   commands, library protocols, a second or another user object) is kept for its
//   hand-made contents;
// - a file error. The file is replaced whole through a temporary file beside it, so it
//   is never left truncated.
// Each refusal posts "Problem writing device to disk." or "Problem writing protocol to
// disk." and answers false; the object itself is never changed here.
//
// `nameInFile` is the name the object has in its file when an edit has renamed it since
// (empty: its present name); a file whose one object has neither name is another
// object's file. (The protocol is taken without const because the protocol base reads
// its I/O type table through non-const calls.)
bool WriteUserDeviceFile(const CUserDevice& device, const std::string& nameInFile = {});
bool WriteUserProtocolFile(CUserPollProtocal& protocol, const std::string& nameInFile = {});
