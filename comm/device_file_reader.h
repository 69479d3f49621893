#pragma once
#include <memory>
#include <string>
#include <vector>

#include "devices/device.h"
#include "devices/device_command.h"

class CProtocolList;

// Readers of the user device files (".dds") and user protocol files (".ddp") of a
// folder. Device files give user devices (U lines, with the I, F and E lines and their
// script blocks), plug-in devices (D, W, B, V and I lines) and device commands with
// their parameters (C, P and S lines); protocol files give user protocols (U, with I,
// F and E lines and blocks) and library protocols (P, W, V and I lines).
//
// A line is one text up to its line feed (a carriage return before it is dropped). A
// block runs from the line after its I, F or E line up to, not including, the first line
// that begins with "ENDIO" (or the end of the file); its text is its lines verbatim,
// each followed by "\n". The line that ends a block is consumed with it. A line that
// lacks a required field or the object it attaches to is ignored, and its block, not
// being read, is then read as main lines.

// Empties both arrays, then reads every "*.dds" file of the folder (which ends with its
// separator; no subfolders), in name order. False when the folder has no such file.
bool LoadUserDeviceFiles(const std::string& folder, std::vector<std::unique_ptr<CDevice>>& devices,
                         std::vector<std::unique_ptr<CDeviceCommand>>& commands);
// Reads one ".dds" file, appending what it declares. False when the file cannot be
// opened or read; what was created before stays.
bool ReadUserDeviceFile(const std::string& path, std::vector<std::unique_ptr<CDevice>>& devices,
                        std::vector<std::unique_ptr<CDeviceCommand>>& commands);

// The same for "*.ddp" files: the list is emptied, then each file's protocols (U lines
// for script protocols, P lines for library protocols) are appended with their objects,
// in the file's order, once the file is read.
bool LoadUserProtocolFiles(const std::string& folder, CProtocolList& protocols);
bool ReadUserProtocolFile(const std::string& path, CProtocolList& protocols);
