/*
 * Supplies the defaults that protocol classes override, and the table of I/O types they fill. The
 * table is three parallel lists; AddIOType appends to all of them, and the lookups find an index
 * by name or code and read the other lists at that index. The table has no lock here and is not
 * archived, so Serialize carries only name, version and the configurable flag.
 */
#include "comm/protocol.h"

#include "core/string_ops.h"
#include "document/global_accessors.h"
#include "platform/archive.h"

KV_IMPLEMENT_DYNCREATE(CProtocal, CExposer)

namespace {
// A text of blanks only gives an empty string.
std::string TrimRight(const std::string& text) {
    const size_t end = text.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}
} // namespace

void CProtocal::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Loading reads the fields in this same order, so a change here needs the matching change
        // below.
        ar << int32_t{1} << GetName() << m_fVersion << m_bConfigurable;
    } else {
        int32_t version = 0;
        std::string name;
        ar >> version >> name >> m_fVersion >> m_bConfigurable;
        SetName(name);
    }
}

void CProtocal::AddRequest(CCommDevice*, int32_t, uint32_t, int32_t, uint32_t, CValue*, double, CValue*, std::string,
                           std::string) {}
void CProtocal::EndGroupRead(CCommDevice*) {}
void CProtocal::SetLoadedParams(CCommDevice*, const std::string&) {}
void CProtocal::Shutdown(CCommDevice*) {}

int CProtocal::Configure(CCommDevice*, std::string&, std::string&) {
    AlertMessageBox("This protocol has no configuration options.", "", 0);
    return 0;
}

int CProtocal::GetMember(CCommDevice*, CChannelSpecifier& spec, CValue& value, std::string& error) {
    // Drops the device and asks the overload without one, which the header brings in from
    // CExposer.
    return GetMember(spec, value, error);
}

int CProtocal::SetMember(CCommDevice*, CChannelSpecifier& spec, CValue& value, std::string& error) {
    return SetMember(spec, value, error);
}

void CProtocal::UnloadDriver() {}
void CProtocal::ForgetDevice(const CCommDevice*) {}
void CProtocal::OnPeerChanged(CCommDevice*) {}
void CProtocal::OnReceive(const std::string&, CCommDevice*) {}
void CProtocal::OnSend(const std::string&, CCommDevice*) {}

int CProtocal::FindIOTypeByName(const std::string& name) const {
    // Only the searched name is trimmed; the table's names are compared as they were added.
    const std::string trimmed = TrimRight(name);
    for (size_t i = 0; i < m_ioTypeNames.size(); ++i)
        if (IsSameName(m_ioTypeNames[i], trimmed)) return static_cast<int>(i);
    return -1;
}

int CProtocal::FindIOTypeByCode(int32_t code) const {
    for (size_t i = 0; i < m_ioTypeCodes.size(); ++i)
        if (m_ioTypeCodes[i] == code) return static_cast<int>(i);
    return -1;
}

int32_t CProtocal::GetIOTypeCode(const std::string& name) {
    const int i = FindIOTypeByName(name);
    // An unknown name gives 0, which a caller cannot tell from an entry whose code is 0.
    return i < 0 ? 0 : m_ioTypeCodes[static_cast<size_t>(i)];
}

std::string CProtocal::GetIOTypeName(int32_t code) {
    const int i = FindIOTypeByCode(code);
    return i < 0 ? std::string() : m_ioTypeNames[static_cast<size_t>(i)];
}

uint32_t CProtocal::GetIOTypeFlags(int32_t code) {
    const int i = FindIOTypeByCode(code);
    // An unknown code likewise reads as an entry without flags.
    return i < 0 ? 0 : m_ioTypeFlags[static_cast<size_t>(i)];
}

uint32_t CProtocal::GetIOTypeFlagsByName(const std::string& name) {
    const int i = FindIOTypeByName(name);
    return i < 0 ? 0 : m_ioTypeFlags[static_cast<size_t>(i)];
}

void CProtocal::GetIOTypeNames(std::vector<std::string>& names) { names = m_ioTypeNames; }
void CProtocal::GetIOTypeCodes(std::vector<int32_t>& codes) { codes = m_ioTypeCodes; }
void CProtocal::GetIOTypeFlagList(std::vector<uint32_t>& flags) { flags = m_ioTypeFlags; }

void CProtocal::AddIOType(const std::string& name, int32_t code, uint32_t flags) {
    // The three lists must grow together, because one index serves them all. A repeated name or
    // code is appended too, but the searches stop at the first entry.
    m_ioTypeNames.push_back(name);
    m_ioTypeCodes.push_back(code);
    m_ioTypeFlags.push_back(flags);
}
