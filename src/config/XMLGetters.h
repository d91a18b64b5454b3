// Getters for values of an XML configuration: the text of a named child
// element of the root as a float, an int or a string, or a named attribute
// of an element as an int.
#pragma once

#include <cstdint>
#include <string>

#include <tinyxml2.h>

namespace QLX {

// In/out record of the getters: the child element's (or attribute's) name
// and its value. The numeric variants hold on input the default that stays
// when the text is missing or not a number.
template <typename Value>
struct XMLItem {
    std::string name;
    Value value{};
};

// Each returns 0 and fills item.value, or RC_NullPointer when root is null
// or has no child element named exactly item.name (value unchanged).
// Numbers are read as by ParseXMLIntText / ParseXMLFloatText; a text that is
// not a number keeps the default and still returns 0. The string getter
// gives "" for an element without text.
int32_t GetXMLFloatValue(const tinyxml2::XMLElement* root, XMLItem<float>& item);
int32_t GetXMLIntValue(const tinyxml2::XMLElement* root, XMLItem<int>& item);
int32_t GetXMLString(const tinyxml2::XMLElement* root, XMLItem<std::string>& item);

// Reads attribute item.name of element as an int. Returns 0, RC_NullPointer
// for a null element, or RC_Error when the attribute is missing or not a
// number (value unchanged).
int32_t GetXMLIntAttribute(const tinyxml2::XMLElement* element, XMLItem<int>& item);

}  // namespace QLX
