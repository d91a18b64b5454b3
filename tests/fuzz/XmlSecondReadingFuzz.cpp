// The XML configuration reader against a second, independent reading of the
// same file by libxml2. When both read the document, they must agree on the
// root's name and, for each child element of the root (the first of each
// name) and each attribute of the root, on what the getters give: the text
// (or "" for none), the int and float values read with the C library's own
// conversions (the whole text a number, white space around it allowed;
// "0x" hexadecimal as a 32-bit pattern), and the default kept otherwise.
// Documents with a DTD are left out: the two readers treat its entities
// differently by design; so is white space alone as a text, which tinyxml2
// drops, and texts are compared without their line ends.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "FuzzCheck.h"
#include "FuzzScratchFile.h"
#include "config/XMLGetters.h"
#include "config/XMLParseBase.h"

namespace zwtest {
namespace {

bool Space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The int a text spells, read with strtoll/strtoull.
bool IntOf(const std::string& text, int* value) {
    size_t a = 0;
    while (a < text.size() && Space(text[a])) ++a;
    size_t b = text.size();
    while (b > a && Space(text[b - 1])) --b;
    const std::string t = text.substr(a, b - a);
    if (t.empty() || t.find('\0') != std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        // Hex digits only: strtoull with base 16 would take a second "0x" too.
        for (size_t k = 2; k < t.size(); ++k) {
            if (!std::isxdigit(static_cast<unsigned char>(t[k]))) return false;
        }
        const unsigned long long bits = std::strtoull(t.c_str() + 2, &end, 16);
        if (errno != 0 || *end != '\0' || bits > 0xffffffffULL) return false;
        *value = static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(bits)));
        return true;
    }
    if (!(std::isdigit(static_cast<unsigned char>(t[0])) ||
          ((t[0] == '+' || t[0] == '-') && t.size() > 1 && std::isdigit(static_cast<unsigned char>(t[1]))))) {
        return false;
    }
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *value = static_cast<int>(v);
    return true;
}

bool FloatOf(const std::string& text, float* value) {
    size_t a = 0;
    while (a < text.size() && Space(text[a])) ++a;
    if (a == text.size() || text.find('\0') != std::string::npos) return false;
    char* end = nullptr;
    const float v = std::strtof(text.c_str() + a, &end);
    if (end == text.c_str() + a) return false;
    while (*end != '\0' && Space(*end)) ++end;
    if (*end != '\0') return false;
    *value = v;
    return true;
}

// The text without its line ends: tinyxml2 and libxml2 differ on how many
// line ends a mix of CR and LF makes (tinyxml2 takes LF CR as one).
std::string Lines(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n') out += c;
    }
    return out;
}

bool SameFloat(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// The element's text as libxml2 has it: its first child, when that is
// text or CDATA; null otherwise.
const xmlChar* FirstText(const xmlNode* element) {
    const xmlNode* first = element->children;
    if (first == nullptr || (first->type != XML_TEXT_NODE && first->type != XML_CDATA_SECTION_NODE)) return nullptr;
    return first->content;
}

const std::string& Path() {
    return ScratchFile("/tmp/zwfuzz-xml-XXXXXX");
}

void Quiet(void*, const char*, ...) {}

}  // namespace
}  // namespace zwtest

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlSetGenericErrorFunc(nullptr, zwtest::Quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zwtest;
    const std::string document(reinterpret_cast<const char*>(data), size);
    if (document.find("<!DOCTYPE") != std::string::npos || document.find("<!ENTITY") != std::string::npos) return 0;
    std::ofstream(Path(), std::ios::binary | std::ios::trunc) << document;

    QLX::CXMLParseBase reader(Path());
    if (reader.ReadConfig() != 0) return 0;
    xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(size), "config.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return 0;
    const xmlNode* root = xmlDocGetRootElement(doc);
    const tinyxml2::XMLElement* mine = reader.Root();
    ZWFUZZ_CHECK(root != nullptr && mine != nullptr, "a root in one reading only");
    ZWFUZZ_CHECK(std::strcmp(reinterpret_cast<const char*>(root->name), mine->Name()) == 0, "root '%s' and '%s'",
                 reinterpret_cast<const char*>(root->name), mine->Name());
    std::set<std::string> seen;
    int asked = 0;
    for (const xmlNode* child = root->children; child != nullptr && asked < 16; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || child->ns != nullptr) continue;
        const std::string name = reinterpret_cast<const char*>(child->name);
        if (!seen.insert(name).second) continue;  // the getters read the first of a name
        ++asked;
        const xmlChar* raw = FirstText(child);
        const std::string text = raw != nullptr ? reinterpret_cast<const char*>(raw) : "";

        QLX::XMLItem<std::string> s{name, "default"};
        ZWFUZZ_CHECK(QLX::GetXMLString(mine, s) == 0, "element '%s' not found", name.c_str());
        // tinyxml2 drops a text node of white space only.
        bool blank = true;
        for (char c : text) blank = blank && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
        ZWFUZZ_CHECK(Lines(s.value) == Lines(text) || (blank && s.value.empty()),
                     "element '%s': text '%s', libxml2 '%s'", name.c_str(), s.value.c_str(), text.c_str());
        int wantInt = -7;
        if (raw != nullptr) IntOf(text, &wantInt);
        QLX::XMLItem<int> i{name, -7};
        ZWFUZZ_CHECK(QLX::GetXMLIntValue(mine, i) == 0, "element '%s' not found", name.c_str());
        ZWFUZZ_CHECK(i.value == wantInt, "element '%s' ('%s'): int %d, expected %d", name.c_str(), text.c_str(),
                     i.value, wantInt);
        float wantFloat = 0.5f;
        if (raw != nullptr) FloatOf(text, &wantFloat);
        QLX::XMLItem<float> f{name, 0.5f};
        ZWFUZZ_CHECK(QLX::GetXMLFloatValue(mine, f) == 0, "element '%s' not found", name.c_str());
        ZWFUZZ_CHECK(SameFloat(f.value, wantFloat), "element '%s' ('%s'): float %.9g, expected %.9g", name.c_str(),
                     text.c_str(), static_cast<double>(f.value), static_cast<double>(wantFloat));
    }
    for (const xmlAttr* attribute = root->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->ns != nullptr) continue;
        const std::string name = reinterpret_cast<const char*>(attribute->name);
        xmlChar* raw = xmlGetNoNsProp(root, attribute->name);
        const std::string value = raw != nullptr ? reinterpret_cast<const char*>(raw) : "";
        xmlFree(raw);
        int want = 11;
        const bool number = IntOf(value, &want);
        QLX::XMLItem<int> a{name, 11};
        const int32_t got = QLX::GetXMLIntAttribute(mine, a);
        ZWFUZZ_CHECK((got == 0) == number, "attribute '%s' ('%s'): result %d", name.c_str(), value.c_str(), got);
        ZWFUZZ_CHECK(a.value == want, "attribute '%s' ('%s'): %d, expected %d", name.c_str(), value.c_str(), a.value,
                     want);
    }
    xmlFreeDoc(doc);
    return 0;
}
