#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CProtocal;

// The comm protocols the acquisition object offers: first those of the ".ddp" files of
// the installation folder, then the built-in ones. A protocol whose class exists holds
// its object, shared with the comm devices that use it; the others are names only.
//
// Script threads, the document's loading and the user-interface thread read the list
// while the protocol files are read again, so every access takes the list's lock and
// readers get copies.
class CProtocolList {
public:
    struct SProtocol {
        std::string name;
        std::string className; // the protocol class that serves it
        int userProtocol = 0;  // 1 for protocols from ".ddp" files
        std::shared_ptr<CProtocal> object;
    };

    // Appends the five built-in protocols, in their fixed order, each with an object of
    // its class when the program has that class.
    void AddBuiltInProtocols();
    void Add(SProtocol protocol);
    void RemoveAll();

    size_t GetCount() const;
    std::vector<SProtocol> GetProtocols() const;
    std::vector<std::string> GetNames() const;
    // The object of the first protocol whose name equals the text exactly (case counts);
    // null when that protocol has no object or none has the name.
    std::shared_ptr<CProtocal> Find(const std::string& name) const;

private:
    mutable std::mutex m_lock;
    std::vector<SProtocol> m_protocols;
};
