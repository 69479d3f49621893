#pragma once
#include <cstdint>
#include <string>

#include "core/doc_exposer.h"

// An object of a script class, and the class object itself; also the base of the
// program's objects that scripts treat as such (devices, comm ports). A class object
// keeps the text of its class block (from the "class" line through "endclass"); an
// instance keeps no text. User objects are never stored in the document: Serialize
// writes nothing.
//
// Assignments the object does not resolve reach SetOuterMember, which answers the
// internal command "setscriptandcompile" (the compiler hands a class object its text
// that way); other names go to the document's global assignment.
class CUserObject : public CDocExposer {
    KV_DECLARE_DYNAMIC(CUserObject)

public:
    CUserObject();
    ~CUserObject() override;

    void Serialize(CArchive& ar) override;

    int SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;

    // Takes the class text into the object's definition; errors come back in the error
    // text (emptied first). Defining members and functions from the text is not part of
    // the program yet: the text is kept and nothing is refused.
    virtual void SetScriptAndCompile(std::string& error);

    // The class text (empty on instances).
    const std::string& GetClassText() const { return m_strClassText; }
    // On an instance, the id of its class object; on a class object, the id of its base
    // class object; 0 for none.
    uint64_t GetClassLink() const { return m_nClassLink; }

private:
    std::string m_strClassText;
    uint64_t m_nClassLink = 0;
};
