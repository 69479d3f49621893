#include "scripting/variable_list.h"

#include "core/parray.h"
#include "expr/channel_specifier.h"

CVariableList::CVariableList() = default;
CVariableList::~CVariableList() = default;

int CVariableList::DeclareVariable(const std::string& name, int kind, int option1, int option2) {
    std::lock_guard lock(m_lock);
    const std::string key = CPArray::ToKey(name);
    if (m_index.count(key)) return 1;
    auto variable = std::make_unique<SVariable>();
    variable->name = name;
    variable->kind = kind;
    variable->options[0] = option1;
    variable->options[1] = option2;
    m_index.emplace(key, m_variables.size());
    m_variables.push_back(std::move(variable));
    return 1;
}

int CVariableList::SetVariableByName(const std::string& name, const CValue& value, std::string*, int) {
    std::lock_guard lock(m_lock);
    const auto it = m_index.find(CPArray::ToKey(name));
    if (it == m_index.end()) return 0;
    m_variables[it->second]->value.Copy(value);
    return 1;
}

bool CVariableList::HasVariable(const std::string& name) const {
    std::lock_guard lock(m_lock);
    return m_index.count(CPArray::ToKey(name)) != 0;
}

int CVariableList::GetMember(CChannelSpecifier& spec, CValue& value, std::string&) {
    std::string segment;
    spec.GetNextSegment(segment);
    {
        std::lock_guard lock(m_lock);
        const auto it = segment.empty() ? m_index.end() : m_index.find(CPArray::ToKey(segment));
        if (it != m_index.end()) {
            value.Copy(m_variables[it->second]->value);
            return 1;
        }
    }
    const int32_t index = spec.GetSegmentIndex();
    spec.SetSegmentIndex(index > 0 ? index - 1 : 0);
    return 0;
}

void CVariableList::RemoveAll() {
    std::lock_guard lock(m_lock);
    m_index.clear();
    m_variables.clear();
}

void CVariableList::GetNameList(std::vector<std::string>& names) const {
    std::lock_guard lock(m_lock);
    for (const auto& variable : m_variables)
        names.push_back(variable->name);
}
