#pragma once
#include <string>

#include "core/exposer.h"

// An exposer that knows where the names it cannot resolve go: to one connection of
// the document (its scope), or to the document's global names when the scope is empty.
// A fresh, empty one is the neutral scope of an expression that belongs to no object.
class CDocExposer : public CExposer {
public:
    CDocExposer() = default;
    ~CDocExposer() override;

    // Read or call of a name the object does not resolve itself.
    virtual int GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error);
    // Assignment to such a name. With a non-empty scope nothing is assigned.
    virtual int SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error);

    int CallOuterFunction(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    // Runs SetOuterMember and answers 1 whatever it did.
    int AccessOuterVariable(CChannelSpecifier& spec, CValue& value, std::string& error) override;

    const std::string& GetScope() const { return m_strScope; }
    void SetScope(const std::string& scope) { m_strScope = scope; }

private:
    std::string m_strScope;
};

// The named base of document objects (tree items, components, ...); no behaviour of its own.
class CDocumentObject : public CDocExposer {
public:
    CDocumentObject();
    ~CDocumentObject() override;
};
