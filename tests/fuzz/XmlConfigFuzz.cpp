// The XML configuration reader on arbitrary files: load, then every getter
// with element and attribute names taken from the input. Nothing may crash;
// the getters return only their documented codes and keep the default on
// failure.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "ZwMotV2.h"
#include "config/AlgoOption.h"
#include "config/XMLGetters.h"
#include "config/XMLParseBase.h"

namespace zwtest {
namespace {

// Writes part of each input to a temporary file, loads it with the reader and checks the result
// codes of the getters. One file serves the whole process: LLVMFuzzerInitialize creates it,
// ConfigPath holds its name, each run overwrites it and RemoveConfig deletes it at exit. The
// getters run even when loading failed, so they are also tried with a null root.
std::string& ConfigPath() {
    static std::string path;
    return path;
}

// Takes no argument because atexit passes none; the path comes from ConfigPath.
void RemoveConfig() {
    ::unlink(ConfigPath().c_str());
}

}  // namespace
}  // namespace zwtest

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace zwtest;
    // A writable array, since mkstemp puts the generated name in place of the X characters.
    char name[] = "/tmp/zwmot-fuzz-config-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    ConfigPath() = name;
    // Registered after ConfigPath's static string was built, so at exit the handler runs before
    // that string is destroyed.
    std::atexit(RemoveConfig);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zwtest;
    // Covers a driver that does not call the initializer itself.
    if (ConfigPath().empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    // Each name ends at a NUL, which is consumed, or after 12 bytes. The bytes a, NUL, b, NUL, c,
    // NUL, d, NUL, <x/> give four one-letter names and the document <x/>. A NUL right after a
    // 12-byte name makes the next name empty.
    zwtest::FuzzInput in(data, size);
    // Names of the values to ask for first, then the document.
    const std::string intName = in.Text(12);
    const std::string floatName = in.Text(12);
    const std::string stringName = in.Text(12);
    const std::string attributeName = in.Text(12);
    const std::string document = in.Rest();

    // Truncation matters: a shorter document would otherwise keep the tail of the previous one.
    // O_CREAT is not needed, as the file already exists.
    const int fd = ::open(ConfigPath().c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return 0;
    const bool written = ::write(fd, document.data(), document.size()) == static_cast<ssize_t>(document.size());
    ::close(fd);
    // A failed open or write says nothing about the reader, so the input is skipped rather than
    // reported.
    if (!written) return 0;

    QLX::CXMLParseBase reader(ConfigPath());
    const int32_t loaded = reader.ReadConfig();
    ZWFUZZ_CHECK(loaded == 0 || loaded == RC_OpenFailed || loaded == RC_Error || loaded == RC_RWFailed,
                 "ReadConfig gave %d", loaded);
    ZWFUZZ_CHECK((loaded == 0) == (reader.Root() != nullptr), "ReadConfig gave %d", loaded);
    // Loading twice checks that a reader can be reused; the getters below then see the tree of the
    // second load.
    if (loaded == 0) ZWFUZZ_CHECK(reader.ReadConfig() == 0, "a loaded file failed to load again");

    // The starting value -7 shows whether a failed get wrote to the item. After a successful get
    // the value is not checked, as it depends on the document.
    QLX::XMLItem<int> number{intName, -7};
    const int32_t got = QLX::GetXMLIntValue(reader.Root(), number);
    ZWFUZZ_CHECK(got == 0 || got == RC_NullPointer, "GetXMLIntValue gave %d", got);
    if (got != 0) ZWFUZZ_CHECK(number.value == -7, "a failed get changed the value");
    QLX::XMLItem<float> real{floatName, 0.5f};
    const int32_t gotFloat = QLX::GetXMLFloatValue(reader.Root(), real);
    ZWFUZZ_CHECK(gotFloat == 0 || gotFloat == RC_NullPointer, "GetXMLFloatValue gave %d", gotFloat);
    QLX::XMLItem<std::string> text{stringName, "default"};
    const int32_t gotText = QLX::GetXMLString(reader.Root(), text);
    ZWFUZZ_CHECK(gotText == 0 || gotText == RC_NullPointer, "GetXMLString gave %d", gotText);
    QLX::XMLItem<int> attribute{attributeName, 11};
    const int32_t gotAttribute = QLX::GetXMLIntAttribute(reader.Root(), attribute);
    ZWFUZZ_CHECK(gotAttribute == 0 || gotAttribute == RC_NullPointer || gotAttribute == RC_Error,
                 "GetXMLIntAttribute gave %d", gotAttribute);
    if (gotAttribute != 0) ZWFUZZ_CHECK(attribute.value == 11, "a failed get changed the value");
    // A null root gives no children to visit. The result codes are ignored here: the calls only
    // have to return.
    for (const tinyxml2::XMLElement* child = reader.Root() != nullptr ? reader.Root()->FirstChildElement() : nullptr;
         child != nullptr; child = child->NextSiblingElement()) {
        QLX::XMLItem<int> each{attributeName, 0};
        (void)QLX::GetXMLIntAttribute(child, each);
    }
    QLX::XMLItem<int> option{intName, 3};
    const int32_t parsed = QLX::CAlgoOption::Parse(reader, option);
    // Parse may also pass on the load's own code, hence the comparison with loaded.
    ZWFUZZ_CHECK(parsed == 0 || parsed == RC_NullPointer || parsed == loaded, "CAlgoOption::Parse gave %d", parsed);
    return 0;
}
