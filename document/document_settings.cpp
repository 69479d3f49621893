/*
 * Checks typed passwords against the current ones and against their repetition, handing back a new
 * password only when both tests pass, and completes folder paths with a separator. Nothing is
 * stored here beyond the caller's own variables.
 */
#include "document/document_settings.h"

#include "document/password.h"

namespace {

struct SRowMessages {
    const char* oldWrong;
    const char* newDiffers;
};

// The order must match the rows and passwords arrays, since one index selects from all three.
constexpr SRowMessages kRowMessages[4] = {
    {"Old document password does not match", "New document passwords don't match"},
    {"Old full connection password does not match", "New full connection passwords don't match"},
    {"Old slim connection password does not match", "New slim connection passwords don't match"},
    {"Old switch password does not match", "New switch passwords don't match"},
};

} // namespace

bool ApplyPasswordRows(const std::array<SPasswordRow, 4>& rows, std::array<std::string, 4>& passwords,
                       std::string& message) {
    message.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        const SPasswordRow& row = rows[i];
        if (row.oldText.empty() && row.newText.empty()) continue;
        if (!IsSamePassword(row.oldText, passwords[i])) {
            message = kRowMessages[i].oldWrong;
            return false;
        }
        if (!IsSamePassword(row.newText, row.retype)) {
            message = kRowMessages[i].newDiffers;
            return false;
        }
    }
    // A second pass, so that a failure in a later row cannot leave an earlier password changed.
    // The condition mirrors the skip above: untouched rows keep their password.
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].oldText.empty() || !rows[i].newText.empty()) passwords[i] = rows[i].newText;
    return true;
}

bool ChangeDocumentPassword(const SPasswordRow& row, std::string& password, std::string& message) {
    if (!IsSamePassword(row.oldText, password)) {
        message = "Password did not match current password.  Please retry...";
        return false;
    }
    if (!IsSamePassword(row.newText, row.retype)) {
        message = "Passwords did not match.  Please retry...";
        return false;
    }
    // Trimming follows the comparison, so the repetition must match including its trailing blanks.
    // Blanks alone give an empty password.
    std::string taken = row.newText;
    while (!taken.empty() && taken.back() == ' ') taken.pop_back();
    password = taken;
    message = "Password changed!";
    return true;
}

std::string WithTrailingSeparator(const std::string& path) {
    if (!path.empty() && path.back() == '/') return path;
    return path + "/";
}
