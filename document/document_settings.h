#pragma once
#include <array>
#include <cstdint>
#include <string>

// The document-wide settings the settings dialog edits (not the web settings).
struct SDocumentSettings {
    int32_t enableDde = 0;
    int32_t disableBroadcast = 0;
    int32_t disableReboot = 0;
    int32_t fullScreen = 0;
    int32_t loadInSafeMode = 0;
    int32_t loadInAcquireMode = 0;
    std::string persistPath;
    int32_t autoPersist = 0; // seconds
    int32_t runtimeWidth = 0;
    int32_t runtimeHeight = 0;
    // Document, full connection, slim connection, runtime/acquire switch.
    std::array<std::string, 4> passwords;
};

// What the user typed into one password row: the old password, the new one and its
// repetition.
struct SPasswordRow {
    std::string oldText, newText, retype;
};

// The OK step of the settings dialog over the four rows (document, full connection, slim
// connection, switch). A row is tested when its old or new text is not empty: the old
// text must equal the row's current password (case counts) and the new text its
// repetition. On the first failure the answer is false with the row's message and the
// passwords are left as they were; when every row passes each tested row's new text
// becomes its password (empty removes it). Comparisons take time that depends only on
// the lengths.
bool ApplyPasswordRows(const std::array<SPasswordRow, 4>& rows, std::array<std::string, 4>& passwords,
                       std::string& message);

// The change-password step of the document password dialog: false with the message when
// the old text is not the current password or the new text differs from its repetition;
// otherwise true with the new password (trailing blanks removed) in `password`.
bool ChangeDocumentPassword(const SPasswordRow& row, std::string& password, std::string& message);

// A persist folder as stored: it ends with the path separator.
std::string WithTrailingSeparator(const std::string& path);

// What the new-connection dialog collects.
struct SNewConnection {
    std::string name, address, password;
    int32_t full = 0;
};
