#pragma once
#include <memory>
#include <string>
#include <vector>

class CProtocal;

// The comm protocols the acquisition object offers: first those of the ".ddp" files of
// the installation folder, then the built-in ones. A protocol whose class exists holds
// its object, shared with the comm devices that use it; the others are names only.
class CProtocolList {
public:
    struct SProtocol {
        std::string name;
        std::string className; // the protocol class that serves it
        int userProtocol = 0;  // 1 for protocols from ".ddp" files
        std::shared_ptr<CProtocal> object;
    };

    // Appends the five built-in protocols, in their fixed order.
    void AddBuiltInProtocols();
    void Add(SProtocol protocol) { m_protocols.push_back(std::move(protocol)); }
    void RemoveAll() { m_protocols.clear(); }

    size_t GetCount() const { return m_protocols.size(); }
    const std::vector<SProtocol>& GetProtocols() const { return m_protocols; }
    std::vector<std::string> GetNames() const;
    // The object of the first protocol whose name equals the text exactly (case counts);
    // null when that protocol has no object or none has the name.
    std::shared_ptr<CProtocal> Find(const std::string& name) const;

private:
    std::vector<SProtocol> m_protocols;
};
