#pragma once
#include <string>

class CValue;
namespace Json {
class Value;
}

// The script objects' side of the JSON forms: values turn object handles into the JSON
// objects of the user objects they refer to, and JSON objects into new objects of the
// class their "_ClassName" names (expr/value_json.h).

// Installs the script objects' bridge for the conversions of values (once; later calls do
// nothing). RegisterSystemClasses calls it.
void InstallUserObjectJsonBridge();

// Parses one JSON text as scripts give it (comments allowed); false when it is no JSON or
// nests deeper than the conversions read.
bool ParseJsonText(const std::string& text, Json::Value& json);
// The compact text (one line and a line end), or the styled one (indented by 3, arrays of
// short elements kept on one line up to a width of 74).
std::string WriteJsonText(const Json::Value& json, bool styled);

// The script function FromJson(text): the text trimmed at both ends and parsed, a new
// object of the class its "_ClassName" names, filled from it; the result becomes a handle
// of that object. False with "Failed to parse JSON String" or "Failed to create object,
// class not found" in the error text.
bool NewObjectFromJsonText(const std::string& text, CValue& result, std::string& error);
