/*
 * Looks up a configuration value by name and converts its text into item.value. The element
 * getters share FindChild, whose null result they turn into RC_NullPointer, and then hand the
 * child's text to the number parsers or copy it as a string. The attribute getter gathers its
 * outcome in one tinyxml2 code before logging it. Numeric defaults survive because the parsers
 * write through the pointer only after the whole text has been accepted.
 */
#include "config/XMLGetters.h"

#include "ZwMotV2.h"
#include "config/XMLNumberText.h"
#include "diagnostics/Log.h"

namespace QLX {

namespace {

constexpr const char kTag[] = "XMLParseBase";

// Line values of this file's log lines; fixed, so that editing the file
// leaves its log lines as they are.
constexpr int kFloatMissingLine = 26;
constexpr int kFloatValueLine = 29;
constexpr int kIntMissingLine = 35;
constexpr int kIntValueLine = 38;
constexpr int kStringMissingLine = 43;
constexpr int kStringValueLine = 47;
constexpr int kAttributeNullLine = 53;
constexpr int kAttributeResultLine = 65;

// The child named exactly name, or null (also logged) when root is null or
// has none. A name with an embedded NUL matches no element.
const tinyxml2::XMLElement* FindChild(const tinyxml2::XMLElement* root, const std::string& name, const char* caller,
                                      int line) {
    const tinyxml2::XMLElement* child = nullptr;
    // c_str() ends at the first NUL for tinyxml2, so without the find a name of "id", NUL, "x"
    // would match an element called id.
    if (root != nullptr && name.find('\0') == std::string::npos) child = root->FirstChildElement(name.c_str());
    if (child == nullptr) LogError(kTag, ZW_LOG_PREFIX "param = %p", caller, line, static_cast<void*>(nullptr));
    return child;
}

}  // namespace

int32_t GetXMLFloatValue(const tinyxml2::XMLElement* root, XMLItem<float>& item) {
    const tinyxml2::XMLElement* child = FindChild(root, item.name, "GetXMLFloatValue", kFloatMissingLine);
    if (child == nullptr) return RC_NullPointer;
    // GetText may be null, which the parser refuses like a non-number. Its result is dropped
    // because a kept default counts as success; the log line below then shows that default.
    ParseXMLFloatText(child->GetText(), &item.value);
    LogDebug(kTag, ZW_LOG_PREFIX "%s = %f", "GetXMLFloatValue", kFloatValueLine, item.name.c_str(),
             static_cast<double>(item.value));
    return 0;
}

int32_t GetXMLIntValue(const tinyxml2::XMLElement* root, XMLItem<int>& item) {
    const tinyxml2::XMLElement* child = FindChild(root, item.name, "GetXMLIntValue", kIntMissingLine);
    if (child == nullptr) return RC_NullPointer;
    // With a default of 5, the text " 0x10 " stores 16 and "12a" leaves 5; both return 0.
    ParseXMLIntText(child->GetText(), &item.value);
    LogDebug(kTag, ZW_LOG_PREFIX "%s = %d", "GetXMLIntValue", kIntValueLine, item.name.c_str(), item.value);
    return 0;
}

int32_t GetXMLString(const tinyxml2::XMLElement* root, XMLItem<std::string>& item) {
    const tinyxml2::XMLElement* child = FindChild(root, item.name, "GetXMLString", kStringMissingLine);
    if (child == nullptr) return RC_NullPointer;
    const char* text = child->GetText();
    // A std::string must not be assigned from null. Unlike the numeric getters, this overwrites
    // the value that came in.
    item.value = text != nullptr ? text : "";
    LogDebug(kTag, ZW_LOG_PREFIX "%s = %s", "GetXMLString", kStringValueLine, item.name.c_str(), item.value.c_str());
    return 0;
}

int32_t GetXMLIntAttribute(const tinyxml2::XMLElement* element, XMLItem<int>& item) {
    if (element == nullptr) {
        LogError(kTag, ZW_LOG_PREFIX "param = %p", "GetXMLIntAttribute", kAttributeNullLine,
                 static_cast<void*>(nullptr));
        return RC_NullPointer;
    }
    tinyxml2::XMLError result = tinyxml2::XML_SUCCESS;
    const tinyxml2::XMLAttribute* attribute = nullptr;
    if (item.name.find('\0') == std::string::npos) attribute = element->FindAttribute(item.name.c_str());
    if (attribute == nullptr) {
        result = tinyxml2::XML_NO_ATTRIBUTE;
    } else if (!ParseXMLIntText(attribute->Value(), &item.value)) {
        // Using the element getters' parser rather than tinyxml2's own conversion keeps the
        // accepted spellings the same for attributes and elements.
        result = tinyxml2::XML_WRONG_ATTRIBUTE_TYPE;
    }
    if (result != tinyxml2::XML_SUCCESS) {
        LogError(kTag, ZW_LOG_PREFIX "result = %d", "GetXMLIntAttribute", kAttributeResultLine,
                 static_cast<int>(result));
        return RC_Error;
    }
    return 0;
}

}  // namespace QLX
