#pragma once
#include <cstdint>
#include <string>

class CkvObject;
namespace Json {
class Value;
}

// The script objects that values reach when they turn into JSON and back: a user object
// writes itself (its class name under "_ClassName" and its members) into a JSON value and
// reads its members back, and a class name makes a new object. The script objects install
// their bridge at start-up; without one no object is a user object and no class exists.
class CJsonObjectBridge {
public:
    virtual ~CJsonObjectBridge() = default;
    // Writes the object into json when it is a user object; false (json untouched) when not.
    virtual bool WriteObject(CkvObject& object, Json::Value& json) = 0;
    // Sets the members of a user object from the members of the JSON object; other
    // objects ignore it.
    virtual void ReadObject(CkvObject& object, const Json::Value& json) = 0;
    // Creates and registers an object of the script class, holding one registry reference
    // on it that the caller takes over; false when there is no such class.
    virtual bool NewObjectOfClass(const std::string& className, uint64_t& id) = 0;
};

// Installs the bridge (null: none) and answers the one it replaces. The bridge must
// outlive every conversion that may use it.
CJsonObjectBridge* SetJsonObjectBridge(CJsonObjectBridge* bridge);

// How deep values and the objects they refer to may nest in one conversion; deeper levels
// are written as null and refused when read, so that an object that refers to itself
// cannot recurse without end.
inline constexpr int kMaxJsonDepth = 64;
