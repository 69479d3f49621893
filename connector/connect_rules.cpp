/*
 * Sorts addresses by plain string tests, without decoding or network access. SchemeOf is the base:
 * SecureAddress uses it to prefix, keep or refuse an address, and HttpsAuthority to pick out the
 * host that DecideNavigation compares with the claim page's.
 */
#include "connector/connect_rules.h"

#include <algorithm>
#include <cctype>

namespace nubravor {

namespace {

constexpr const char* kHttps = "https://";

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The scheme of "scheme://...", lower case; empty when the address has none (a host, or
// a host and port, before the first "/").
std::string SchemeOf(const std::string& address) {
    const size_t mark = address.find("://");
    if (mark == std::string::npos || mark == 0) return {};
    if (address.find_first_of("/?#") < mark) return {};
    const std::string scheme = address.substr(0, mark);
    const bool valid = std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                       std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
                           return std::isalnum(c) || c == '+' || c == '-' || c == '.';
                       });
    return valid ? Lower(scheme) : std::string(1, ':'); // ":" stands for a scheme that is no scheme
}

} // namespace

bool SecureAddress(const std::string& address, std::string& secure) {
    const std::string scheme = SchemeOf(address);
    if (scheme.empty()) {
        secure = kHttps + address;
        return true;
    }
    if (scheme != "https") return false;
    secure = address;
    return true;
}

std::string HttpsAuthority(const std::string& address) {
    if (SchemeOf(address) != "https") return {};
    const size_t start = address.find("://") + 3;
    const size_t end = address.find_first_of("/?#", start);
    return Lower(address.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

SNavigation DecideNavigation(const std::string& address, const std::string& finishPage,
                             const std::string& claimAuthority) {
    SNavigation decision;
    if (address == "javascript:false" || address == "about:blank") {
        decision.action = SNavigation::kCancel;
        return decision;
    }
    // HttpsAuthority is empty for an address that is not https, so without the first test an empty
    // claimAuthority would match such an address.
    const bool trusted = !claimAuthority.empty() && HttpsAuthority(address) == claimAuthority;
    if (trusted && address.find("finish.do") != std::string::npos) {
        if (const size_t at = address.find("uuid="); at != std::string::npos) {
            decision.idTaken = true;
            // The 5 is the length of "uuid=": "finish.do?uuid=ab12" gives "ab12". With nothing
            // after it, idTaken is still true and the id empty.
            decision.connectorId = address.substr(at + 5);
        }
        decision.action = finishPage.empty() ? SNavigation::kClose : SNavigation::kShowFinishPage;
        return decision;
    }
    if (address.find("done.do") != std::string::npos) decision.action = SNavigation::kClose;
    return decision;
}

} // namespace nubravor
