// Loading a configuration file and reading values from it, including every
// failure path and its error line.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ZwMotV2.h"
#include "common/LogCapture.h"
#include "config/AlgoOption.h"
#include "config/XMLGetters.h"
#include "config/XMLParseBase.h"

namespace zwtest {
namespace {

namespace fs = std::filesystem;
using QLX::CXMLParseBase;
using QLX::XMLItem;

// Gives each test a new temporary directory, so files of one test cannot be seen by another, even
// when tests run in parallel processes.
class ConfigFiles : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zwmot-config-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, hence the writable data() pointer, and
        // creates the directory under the resulting name. dir_ is therefore copied from pattern
        // afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code reports a failed removal there instead of throwing, so
        // leftovers do not fail a test.
        fs::remove_all(dir_, ignored);
    }
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = (fs::path(dir_) / name).string();
        // The unnamed stream is closed at the end of this statement, so the content is in the file
        // before the path is returned. An existing file of that name is replaced, which some tests
        // use to change a configuration; binary mode keeps the bytes as given.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string dir_;
};

// ---- ReadConfig ------------------------------------------------------------

struct ReadFailure {
    const char* label;
    const char* content;  // null: use the temp directory itself as the path
    int32_t code;
    std::string message;  // "%s" stands for the path
};

// The cases follow the stages of loading: opening, the size check, parsing and finding the root
// element. An empty file stops at the size check, while one holding just blanks has a size and
// fails in the parser. Expected parser codes come from the tinyxml2 constants, so the test does
// not depend on their numeric values.
TEST_F(ConfigFiles, ReadConfigFailuresGiveTheirCodeAndLine) {
    const ReadFailure cases[] = {
        {"empty", "", RC_Error, "fileSize 0"},
        {"directory", nullptr, RC_OpenFailed, "open failed"},
        {"blank", "  \n ", RC_OpenFailed,
         "xml %s open failed! Error code " + std::to_string(tinyxml2::XML_ERROR_EMPTY_DOCUMENT)},
        {"unclosed", "<cfg><a>1</a>", RC_OpenFailed,
         "xml %s open failed! Error code " + std::to_string(tinyxml2::XML_ERROR_PARSING)},
        {"mismatched", "<cfg><a>1</b></cfg>", RC_OpenFailed,
         "xml %s open failed! Error code " + std::to_string(tinyxml2::XML_ERROR_MISMATCHED_ELEMENT)},
        {"comment only", "<!-- nothing here -->", RC_RWFailed, "xml find RootElement failed!"},
        {"declaration only", "<?xml version=\"1.0\"?>\n", RC_RWFailed, "xml find RootElement failed!"},
    };
    for (const ReadFailure& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases with content share one file name and overwrite it in turn; a new reader per
        // case keeps any earlier result out.
        const std::string path = c.content != nullptr ? Write("c.xml", c.content) : dir_;
        std::string message = c.message;
        // The path is known only at run time, so it is filled in here; messages without the
        // placeholder stay as they are.
        if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, path);
        CXMLParseBase reader(path);
        StderrCapture capture;
        EXPECT_EQ(reader.ReadConfig(), c.code);
        const std::string err = capture.Stop();
        EXPECT_TRUE(HasLogLine(err, 'E', "XMLParseBase", "ReadConfig", message)) << err;
        // A failed load must leave no root behind, not even for a document that was partly parsed.
        EXPECT_EQ(reader.Root(), nullptr);
    }
}

TEST_F(ConfigFiles, MissingFileIsAnOpenFailure) {
    CXMLParseBase reader(dir_ + "/absent.xml");
    StderrCapture capture;
    EXPECT_EQ(reader.ReadConfig(), RC_OpenFailed);
    EXPECT_TRUE(HasLogLine(capture.Stop(), 'E', "XMLParseBase", "ReadConfig", "open failed"));
}

// A 32-bit size must not wrap: sizes from 2 GiB on are refused, shown
// saturated rather than as a small or negative number.
TEST(ConfigFileSize, RefusesSizesOutsideThe32BitBuffer) {
    // 1LL << 31 is 2147483648, one more than INT32_MAX, and is shown as 2147483647. (1LL << 32) +
    // 10 would become 10 if cut to 32 bits and pass as a small file. 1 and INT32_MAX are the two
    // ends of the accepted range.
    const struct {
        long long size;
        int32_t code;
        const char* shown;  // null: no line expected
    } cases[] = {
        {0, RC_Error, "0"},
        {-1, RC_Error, "-1"},
        {1LL << 31, RC_Error, "2147483647"},
        {(1LL << 32) + 10, RC_Error, "2147483647"},
        {1, 0, nullptr},
        {INT32_MAX, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        StderrCapture capture;
        EXPECT_EQ(QLX::CheckConfigFileSize(c.size), c.code);
        const std::string err = capture.Stop();
        if (c.shown != nullptr) {
            EXPECT_TRUE(HasLogLine(err, 'E', "XMLParseBase", "ReadConfig", std::string("fileSize ") + c.shown)) << err;
        } else {
            // An accepted size must log nothing.
            EXPECT_EQ(err, "");
        }
    }
}

TEST_F(ConfigFiles, SecondReadConfigDoesNotTouchTheFile) {
    const std::string path = Write("c.xml", "<cfg><a>5</a></cfg>");
    CXMLParseBase reader(path);
    ASSERT_EQ(reader.ReadConfig(), 0);
    const tinyxml2::XMLElement* root = reader.Root();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Name(), "cfg");
    // With the file gone, a second load from disk would fail. The unchanged root pointer then
    // shows that the parsed document was kept and not rebuilt, so elements obtained earlier stay
    // usable.
    ASSERT_TRUE(fs::remove(path));
    EXPECT_EQ(reader.ReadConfig(), 0);
    EXPECT_EQ(reader.Root(), root);
}

// Only success may be remembered: the same reader first meets an unclosed element, then loads the
// corrected file under the same path.
TEST_F(ConfigFiles, FailedReadConfigTriesAgainLater) {
    const std::string path = Write("c.xml", "<cfg>");
    CXMLParseBase reader(path);
    StderrCapture capture;
    EXPECT_EQ(reader.ReadConfig(), RC_OpenFailed);
    // Ends the capture early, so that messages from the second half reach the real standard error.
    capture.Stop();
    Write("c.xml", "<cfg><a>5</a></cfg>");
    ASSERT_EQ(reader.ReadConfig(), 0);
    XMLItem<int> item{"a", 0};
    EXPECT_EQ(QLX::GetXMLIntValue(reader.Root(), item), 0);
    EXPECT_EQ(item.value, 5);
}

// ---- getters ---------------------------------------------------------------

class ConfigValues : public ConfigFiles {
protected:
    void SetUp() override {
        // Must run first, since Write below needs the directory it creates.
        ConfigFiles::SetUp();
        reader_ = std::make_unique<CXMLParseBase>(
            Write("values.xml",
                  "<?xml version=\"1.0\"?>\n"
                  "<!-- options -->\n"
                  "<cfg>\n"
                  "  <hex>0x10</hex><HEX> 0X1f </HEX><spaced>\n  42\n</spaced><neg>-7</neg>\n"
                  "  <word>abc</word><empty/><tail>12abc</tail><huge>99999999999</huge>\n"
                  "  <allBits>0xFFFFFFFF</allBits><hexTooWide>0x100000000</hexTooWide>\n"
                  "  <intMax>2147483647</intMax><overMax>2147483648</overMax><intMin>-2147483648</intMin>\n"
                  "  <signedHex>-0x10</signedHex><bareHex>0x</bareHex><child><hex>3</hex></child>\n"
                  "  <half>1.5</half><sci> -2.25e1 </sci><ratio>0.125f</ratio>\n"
                  "  <text> a b </text><entity>&lt;x&amp;y&gt;</entity>\n"
                  "  <elem a=\"0x10\" b=\" 7 \" c=\"x\" d=\"\" e=\"99999999999\"/>\n"
                  "</cfg>\n"));
        ASSERT_EQ(reader_->ReadConfig(), 0);
        root_ = reader_->Root();
    }
    std::unique_ptr<CXMLParseBase> reader_;
    // Obtained from reader_, which must therefore stay in place while a test uses this pointer.
    const tinyxml2::XMLElement* root_ = nullptr;
};

// Text that is no valid number is not an error here: the getter returns 0 and leaves the item
// alone. Blanks around the number are accepted, characters after it are not. Hex is read as a
// 32-bit pattern, so 0xFFFFFFFF gives -1, while 0x100000000 needs 33 bits and is refused. Decimal
// text must fit an int, so 2147483648 is refused by one.
TEST_F(ConfigValues, IntTextIsDecimalOrHexElseTheDefaultStays) {
    // No element in the file holds this value, so a kept default cannot be mistaken for a parsed
    // number.
    constexpr int kDefault = -99;
    const struct {
        const char* name;
        int expected;
    } cases[] = {
        {"hex", 16},           {"HEX", 31},
        {"spaced", 42},        {"neg", -7},
        {"word", kDefault},    {"empty", kDefault},
        {"tail", kDefault},    {"huge", kDefault},
        {"allBits", -1},       {"hexTooWide", kDefault},
        {"intMax", INT_MAX},   {"overMax", kDefault},
        {"intMin", INT_MIN},   {"signedHex", kDefault},
        {"bareHex", kDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XMLItem<int> item{c.name, kDefault};
        EXPECT_EQ(QLX::GetXMLIntValue(root_, item), 0);
        EXPECT_EQ(item.value, c.expected);
    }
}

// "0.125f" keeps the default because of its suffix, although the digits before it are valid.
// -2.25e1 is -22.5, which a float holds exactly, as it does 1.5, so comparing with EXPECT_EQ is
// sound.
TEST_F(ConfigValues, FloatTextKeepsTheDefaultWhenNotANumber) {
    const struct {
        const char* name;
        float expected;
    } cases[] = {{"half", 1.5f}, {"sci", -22.5f}, {"word", 4.0f}, {"empty", 4.0f}, {"ratio", 4.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XMLItem<float> item{c.name, 4.0f};
        EXPECT_EQ(QLX::GetXMLFloatValue(root_, item), 0);
        EXPECT_EQ(item.value, c.expected);
    }
}

// Blanks are kept, entities are decoded and hex text is not converted. An element without text
// overwrites "old" with an empty string, unlike the number getters, which keep their default.
TEST_F(ConfigValues, StringTextIsVerbatimAndEmptyWithoutText) {
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {{"text", " a b "}, {"entity", "<x&y>"}, {"empty", ""}, {"hex", "0x10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XMLItem<std::string> item{c.name, "old"};
        EXPECT_EQ(QLX::GetXMLString(root_, item), 0);
        EXPECT_EQ(item.value, c.expected);
    }
}

// Only direct children of the root count, matched by their exact name.
TEST_F(ConfigValues, MissingChildOrRootIsANullPointer) {
    // The name built with length 5 has a null character inside. Read as a C string it would be
    // "hex" and find an element, so the lookup has to respect the full length. "Hex" differs in
    // case from both "hex" and "HEX".
    const struct {
        bool nullRoot;
        std::string name;
    } cases[] = {{false, "absent"}, {false, "Hex"}, {false, ""}, {false, std::string("hex\0x", 5)}, {true, "hex"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tinyxml2::XMLElement* root = c.nullRoot ? nullptr : root_;
        XMLItem<int> i{c.name, 3};
        XMLItem<float> f{c.name, 3.0f};
        XMLItem<std::string> s{c.name, "old"};
        StderrCapture capture;
        EXPECT_EQ(QLX::GetXMLIntValue(root, i), RC_NullPointer);
        EXPECT_EQ(QLX::GetXMLFloatValue(root, f), RC_NullPointer);
        EXPECT_EQ(QLX::GetXMLString(root, s), RC_NullPointer);
        const std::string err = capture.Stop();
        EXPECT_EQ(i.value, 3);
        EXPECT_EQ(f.value, 3.0f);
        EXPECT_EQ(s.value, "old");
        // The three getters wrote into one capture, so each must have left its own error line
        // there.
        for (const char* function : {"GetXMLIntValue", "GetXMLFloatValue", "GetXMLString"}) {
            EXPECT_TRUE(HasLogLine(err, 'E', "XMLParseBase", function, "param = (nil)")) << err;
        }
    }
}

// Attributes are stricter than element text: a value that is no number returns RC_Error instead of
// quietly keeping the default, though the item still stays unchanged. The logged 1 and 2 equal
// tinyxml2's XML_NO_ATTRIBUTE and XML_WRONG_ATTRIBUTE_TYPE; empty text and a number too large for
// an int both count as the latter.
TEST_F(ConfigValues, IntAttributeReportsMissingAndNonNumbers) {
    const tinyxml2::XMLElement* elem = root_->FirstChildElement("elem");
    ASSERT_NE(elem, nullptr);
    const struct {
        const char* name;
        int32_t code;
        int expected;
        const char* line;  // null: no error line
    } cases[] = {
        {"a", 0, 16, nullptr},
        {"b", 0, 7, nullptr},
        {"missing", RC_Error, -5, "result = 1"},
        {"c", RC_Error, -5, "result = 2"},
        {"d", RC_Error, -5, "result = 2"},
        {"e", RC_Error, -5, "result = 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XMLItem<int> item{c.name, -5};
        StderrCapture capture;
        EXPECT_EQ(QLX::GetXMLIntAttribute(elem, item), c.code);
        const std::string err = capture.Stop();
        EXPECT_EQ(item.value, c.expected);
        if (c.line != nullptr) {
            EXPECT_TRUE(HasLogLine(err, 'E', "XMLParseBase", "GetXMLIntAttribute", c.line)) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
    // A null element has its own code and line, distinct from a missing attribute.
    XMLItem<int> item{"a", -5};
    StderrCapture capture;
    EXPECT_EQ(QLX::GetXMLIntAttribute(nullptr, item), RC_NullPointer);
    const std::string err = capture.Stop();
    EXPECT_TRUE(HasLogLine(err, 'E', "XMLParseBase", "GetXMLIntAttribute", "param = (nil)")) << err;
    EXPECT_EQ(item.value, -5);
}

// ---- CAlgoOption -----------------------------------------------------------

TEST_F(ConfigFiles, ParseLoadsOnceAndReadsTheOption) {
    // ReadConfig is not called here: Parse has to load the file itself. 0x1E is 30.
    CXMLParseBase reader(Write("c.xml", "<cfg><frames>0x1E</frames></cfg>"));
    XMLItem<int> item{"frames", 0};
    EXPECT_EQ(QLX::CAlgoOption::Parse(reader, item), 0);
    EXPECT_EQ(item.value, 30);
    // Deleting the file makes the second Parse depend on the document already loaded in the
    // reader.
    ASSERT_TRUE(fs::remove(reader.Path()));
    XMLItem<int> again{"frames", 0};
    EXPECT_EQ(QLX::CAlgoOption::Parse(reader, again), 0);
    EXPECT_EQ(again.value, 30);
}

// Parse first loads and then reads the option, and its log text tells which step failed. The code
// of that step is returned unchanged and logged by name, not by number.
TEST_F(ConfigFiles, ParseNamesTheFailingStep) {
    const struct {
        const char* label;
        const char* content;  // null: no file
        int32_t code;
        const char* line;
    } cases[] = {
        {"no file", nullptr, RC_OpenFailed, "Config::ReadConfig failed! ret = RC_OpenFailed"},
        {"empty file", "", RC_Error, "Config::ReadConfig failed! ret = RC_Error"},
        {"no such option", "<cfg><other>1</other></cfg>", RC_NullPointer, "read xml fail! ret = RC_NullPointer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The path for the null case is never written, so opening it fails.
        const std::string path = c.content != nullptr ? Write("p.xml", c.content) : dir_ + "/none.xml";
        CXMLParseBase reader(path);
        XMLItem<int> item{"frames", 8};
        StderrCapture capture;
        EXPECT_EQ(QLX::CAlgoOption::Parse(reader, item), c.code);
        const std::string err = capture.Stop();
        EXPECT_TRUE(HasLogLine(err, 'E', "CAlgoOption", "Parse", c.line)) << err;
        // The caller's default survives a failure in either step.
        EXPECT_EQ(item.value, 8);
    }
}

}  // namespace
}  // namespace zwtest
