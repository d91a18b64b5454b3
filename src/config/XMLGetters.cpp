#include "config/XMLGetters.h"

#include "ZwMotV2.h"
#include "config/XMLNumberText.h"
#include "diagnostics/Log.h"

namespace QLX {

namespace {

constexpr const char kTag[] = "XMLParseBase";

// The child named exactly name, or null (also logged) when root is null or
// has none. A name with an embedded NUL matches no element.
const tinyxml2::XMLElement* FindChild(const tinyxml2::XMLElement* root, const std::string& name,
                                      const char* caller, int line) {
    const tinyxml2::XMLElement* child = nullptr;
    if (root != nullptr && name.find('\0') == std::string::npos) child = root->FirstChildElement(name.c_str());
    if (child == nullptr) LogError(kTag, ZW_LOG_PREFIX "param = %p", caller, line, static_cast<void*>(nullptr));
    return child;
}

}  // namespace

int32_t GetXMLFloatValue(const tinyxml2::XMLElement* root, XMLItem<float>& item) {
    const tinyxml2::XMLElement* child = FindChild(root, item.name, "GetXMLFloatValue", __LINE__);
    if (child == nullptr) return RC_NullPointer;
    ParseXMLFloatText(child->GetText(), &item.value);
    LogDebug(kTag, ZW_LOG_PREFIX "%s = %f", "GetXMLFloatValue", __LINE__, item.name.c_str(),
             static_cast<double>(item.value));
    return 0;
}

int32_t GetXMLIntValue(const tinyxml2::XMLElement* root, XMLItem<int>& item) {
    const tinyxml2::XMLElement* child = FindChild(root, item.name, "GetXMLIntValue", __LINE__);
    if (child == nullptr) return RC_NullPointer;
    ParseXMLIntText(child->GetText(), &item.value);
    LogDebug(kTag, ZW_LOG_PREFIX "%s = %d", "GetXMLIntValue", __LINE__, item.name.c_str(), item.value);
    return 0;
}

int32_t GetXMLString(const tinyxml2::XMLElement* root, XMLItem<std::string>& item) {
    const tinyxml2::XMLElement* child = FindChild(root, item.name, "GetXMLString", __LINE__);
    if (child == nullptr) return RC_NullPointer;
    const char* text = child->GetText();
    item.value = text != nullptr ? text : "";
    LogDebug(kTag, ZW_LOG_PREFIX "%s = %s", "GetXMLString", __LINE__, item.name.c_str(), item.value.c_str());
    return 0;
}

int32_t GetXMLIntAttribute(const tinyxml2::XMLElement* element, XMLItem<int>& item) {
    if (element == nullptr) {
        LogError(kTag, ZW_LOG_PREFIX "param = %p", "GetXMLIntAttribute", __LINE__, static_cast<void*>(nullptr));
        return RC_NullPointer;
    }
    tinyxml2::XMLError result = tinyxml2::XML_SUCCESS;
    const tinyxml2::XMLAttribute* attribute = nullptr;
    if (item.name.find('\0') == std::string::npos) attribute = element->FindAttribute(item.name.c_str());
    if (attribute == nullptr) {
        result = tinyxml2::XML_NO_ATTRIBUTE;
    } else if (!ParseXMLIntText(attribute->Value(), &item.value)) {
        result = tinyxml2::XML_WRONG_ATTRIBUTE_TYPE;
    }
    if (result != tinyxml2::XML_SUCCESS) {
        LogError(kTag, ZW_LOG_PREFIX "result = %d", "GetXMLIntAttribute", __LINE__, static_cast<int>(result));
        return RC_Error;
    }
    return 0;
}

}  // namespace QLX
