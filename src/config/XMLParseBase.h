// Reader of one XML configuration file: loads and parses it once and keeps
// its root element for the getters in XMLGetters.h.
#pragma once

#include <cstdint>
#include <string>

#include <tinyxml2.h>

namespace QLX {

class CXMLParseBase {
public:
    explicit CXMLParseBase(std::string configPath);
    virtual ~CXMLParseBase();
    CXMLParseBase(const CXMLParseBase&) = delete;
    CXMLParseBase& operator=(const CXMLParseBase&) = delete;

    // Loads and parses the file. Returns 0 at once when already loaded (the
    // file is read at most once); RC_OpenFailed when the path cannot be
    // opened as a regular file or is not well-formed XML; RC_Error for an
    // empty or too large file or a failed allocation; RC_RWFailed for a
    // failed read or a document without an element. A failure leaves the
    // reader empty, so a later call tries again.
    int32_t ReadConfig();

    const std::string& Path() const { return path; }
    // The root element, owned by the document; null until ReadConfig succeeds.
    const tinyxml2::XMLElement* Root() const { return root; }

private:
    std::string path;
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* root = nullptr;
};

// The size check of ReadConfig: the buffer size is 32-bit, so a file of 0
// bytes, of 2 GiB or more, or whose size could not be taken (negative) is
// refused with the "fileSize" line and RC_Error. Returns 0 when fileSize fits.
int32_t CheckConfigFileSize(long long fileSize);

}  // namespace QLX
