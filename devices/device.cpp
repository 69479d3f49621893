#include "devices/device.h"

#include <algorithm>

#include "core/string_ops.h"
#include "devices/device_list.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CDevice, CUserObject, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr uint32_t kDeviceVersion = 9;
constexpr const char* kNamedIOTypes[kNamedIOTypeCount] = {"A to D",   "D to A",  "Dig Out", "Dig In",
                                                           "Counters", "Latch",   "Special", "Spectrum",
                                                           "Command",  "String",  "Image"};
constexpr uint32_t kNamedIOTypeFlags[kNamedIOTypeCount] = {0x10, 0x02, 0x01, 0x10, 0x10, 0x10,
                                                           0x10, 0x20, 0x13, 0x53, 0x80};

std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

void StoreTexts(CArchive& ar, const std::vector<std::string>& texts) {
    ar.WriteCount(static_cast<uint32_t>(texts.size()));
    for (const std::string& text : texts)
        ar.WriteString(text);
}

void LoadTexts(CArchive& ar, std::vector<std::string>& texts) {
    texts.clear();
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i)
        texts.push_back(ar.ReadString());
}

template <class T> void StoreWords(CArchive& ar, const std::vector<T>& words) {
    ar.WriteCount(static_cast<uint32_t>(words.size()));
    for (T word : words)
        ar << word;
}

template <class T> void LoadWords(CArchive& ar, std::vector<T>& words) {
    words.clear();
    const uint32_t count = ar.ReadCount();
    ar.Require(size_t{count} * sizeof(T));
    words.resize(count);
    for (T& word : words)
        ar >> word;
}

// The segment at the specifier's index, without moving it.
std::string CurrentSegment(const CChannelSpecifier& spec) {
    const std::vector<std::string> segments = spec.GetSegments();
    const int32_t index = spec.GetSegmentIndex();
    if (index < 0 || static_cast<size_t>(index) >= segments.size()) return {};
    return segments[static_cast<size_t>(index)];
}

void StepBack(CChannelSpecifier& spec) { spec.SetSegmentIndex(std::max(0, spec.GetSegmentIndex() - 1)); }

} // namespace

std::string GetStandardIOTypeName(int32_t code) {
    if (code < 0 || code >= kIOTypeTableSize) return {};
    return code < kNamedIOTypeCount ? kNamedIOTypes[code] : "/";
}

uint32_t GetStandardIOTypeFlags(int32_t code) {
    if (code < 0 || code >= kIOTypeTableSize) return 0;
    if (code < kNamedIOTypeCount) return kNamedIOTypeFlags[code];
    if (code <= 20) return 0x10;
    if (code <= 30) return 0x02;
    if (code <= 40) return 0x13;
    if (code <= 50) return 0x53;
    return 0x01;
}

CDevice::CDevice() { RegisterMembers(); }

CDevice::CDevice(std::string name, int32_t id, std::vector<SIOType> ioTypes) : m_nId(id), m_strName(std::move(name)) {
    for (const SIOType& type : ioTypes)
        AddIOType(type.name, type.code, type.flags);
    RegisterMembers();
}

CDevice::~CDevice() = default;

void CDevice::SetName(const std::string& name) {
    m_strName = name;
    NoteRenamed();
}

void CDevice::NoteRenamed() {
    if (CDeviceList* list = m_list.load()) list->NoteRenamed();
}

void CDevice::RegisterMembers() {
    static const CExposerMembers members = CExposerMembers::Build(*this, [](CExposerMembers& t, CDevice& d) {
        t.AddVariable("strDevice", kMemberText, &d.m_strName, 1, 1, 1, 1);
    });
    UseClassMembers(members);
}

void CDevice::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kDeviceVersion << m_nId;
        ar.WriteString(m_strName);
        ar << m_nOptions;
        ar.WriteString(GetLoadedParams());
        ar << m_bUserMade;
        StoreTexts(ar, m_ioTypeNames);
        StoreWords(ar, m_ioTypeCodes);
        StoreWords(ar, m_ioTypeFlags);
        return;
    }
    uint32_t version = 0;
    ar >> version >> m_nId;
    m_strName = ar.ReadString();
    NoteRenamed();
    if (version < 9) ar.ReadString(); // a text older versions kept and nothing uses
    if (version > 1) ar >> m_nOptions;
    if (version > 2) {
        std::string settings = ar.ReadString();
        {
            std::lock_guard lock(m_settingsLock);
            m_strSettings = std::move(settings);
        }
        if (version < 9) {
            uint32_t dropped = 0;
            ar >> dropped;
        }
    }
    if (version > 3 && version < 9) ar.ReadString();
    if (version > 4) ar >> m_bUserMade;
    if (version > 5) {
        LoadTexts(ar, m_ioTypeNames);
        LoadWords(ar, m_ioTypeCodes);
    }
    if (version > 6 && version < 9) ar.ReadString();
    if (version > 7) LoadWords(ar, m_ioTypeFlags);
    // Keep the three columns parallel whatever an older or damaged record held.
    m_ioTypeCodes.resize(m_ioTypeNames.size(), 0);
    m_ioTypeFlags.resize(m_ioTypeNames.size(), 0);
}

std::string CDevice::GetLoadedParams() const {
    std::lock_guard lock(m_settingsLock);
    return m_strSettings;
}

void CDevice::AddRequest(int32_t, uint32_t, int32_t, uint32_t, CValue*, double, CValue*, const std::string&,
                         const std::string&) {}

void CDevice::EndGroupRead() {}

void CDevice::SetLoadedParams(const std::string& text) {
    std::lock_guard lock(m_settingsLock);
    m_strSettings = text;
}

int CDevice::ShutdownDevice() { return 0; }

int CDevice::Configure() { return 0; }

int32_t CDevice::GetIOTypeCode(const std::string& name) const {
    const std::string wanted = TrimRight(name);
    for (size_t i = 0; i < m_ioTypeNames.size(); ++i)
        if (IsSameName(m_ioTypeNames[i], wanted)) return m_ioTypeCodes[i];
    return 0;
}

int CDevice::FindIOTypeByCode(int32_t code) const {
    for (size_t i = 0; i < m_ioTypeCodes.size(); ++i)
        if (m_ioTypeCodes[i] == code) return static_cast<int>(i);
    return -1;
}

std::string CDevice::GetIOTypeName(int32_t code) const {
    for (size_t i = 0; i < m_ioTypeCodes.size(); ++i)
        if (m_ioTypeCodes[i] == code) return m_ioTypeNames[i];
    return {};
}

uint32_t CDevice::GetIOTypeFlags(int32_t code) const {
    for (size_t i = 0; i < m_ioTypeCodes.size(); ++i)
        if (m_ioTypeCodes[i] == code) return m_ioTypeFlags[i];
    return 0;
}

uint32_t CDevice::GetIOTypeFlagsByName(const std::string& name) const {
    const std::string wanted = TrimRight(name);
    for (size_t i = 0; i < m_ioTypeNames.size(); ++i)
        if (IsSameName(m_ioTypeNames[i], wanted)) return m_ioTypeFlags[i];
    return 0;
}

void CDevice::GetIOTypeNames(std::vector<std::string>& names) const { names = m_ioTypeNames; }
void CDevice::GetIOTypeCodes(std::vector<int32_t>& codes) const { codes = m_ioTypeCodes; }
void CDevice::GetIOTypeFlagList(std::vector<uint32_t>& flags) const { flags = m_ioTypeFlags; }

void CDevice::AddIOType(const std::string& name, int32_t code, uint32_t flags) {
    m_ioTypeNames.push_back(name);
    m_ioTypeCodes.push_back(code);
    m_ioTypeFlags.push_back(flags);
}

void CDevice::ClearIOTypes() {
    m_ioTypeNames.clear();
    m_ioTypeCodes.clear();
    m_ioTypeFlags.clear();
}

int CDevice::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    if (m_localVariables.GetMember(spec, value, error)) return 1;
    return CUserObject::GetMember(spec, value, error);
}

int CDevice::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    if (m_localVariables.SetVariableByName(CurrentSegment(spec), value, &error, 0)) return 1;
    return CUserObject::SetMember(spec, value, error);
}

int CDevice::GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    if (m_localVariables.GetMember(spec, value, error)) return 1;
    if (GetMember(spec, value, error)) return 1;
    if (!error.empty()) return 0;
    return CUserObject::GetOuterMember(spec, value, error);
}

int CDevice::SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    if (m_localVariables.SetVariableByName(CurrentSegment(spec), value, &error, 0)) return 1;
    std::string first;
    std::string next;
    const bool hasNext = spec.GetNextSegment(first, &next);
    if (hasNext && (IsSameName(first, "declarelocal") || IsSameName(first, "stringdeclarelocal"))) {
        m_localVariables.DeclareVariable(next, 0, IsSameName(first, "declarelocal") ? 0 : 1, 0);
        return m_localVariables.SetVariableByName(next, value, &error, 0);
    }
    if (hasNext && IsSameName(first, "Local")) return m_localVariables.SetVariableByName(next, value, &error, 0);
    StepBack(spec);
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return 0;
    return DocumentSetGlobalMember(*doc, spec, value, error);
}
