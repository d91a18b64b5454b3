// With the debug-log switch on, every successful getter logs the value it
// stored.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

#include "common/LogCapture.h"
#include "config/XMLGetters.h"

namespace zwtest {
namespace {

using QLX::XMLItem;

// One capture spans five getter calls, so each expectation searches the same text for its own
// line. The function name in the prefix tells the two "word" entries apart, one read as a number
// and one as a string.
TEST(ConfigDebugLog, GettersLogNameAndValue) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    ASSERT_EQ(doc.Parse("<cfg><hex>0x10</hex><half>1.5</half><word>abc</word><none/></cfg>"), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* root = doc.RootElement();

    XMLItem<int> hex{"hex", 0};
    XMLItem<int> word{"word", 9};  // not a number: logs the default kept
    XMLItem<float> half{"half", 0.0f};
    XMLItem<std::string> text{"word", ""};
    XMLItem<std::string> none{"none", "x"};
    // Started after parsing, so the text holds just what the getters write. If an ASSERT below
    // leaves the test early, the destructor still restores standard error.
    zwtest::StderrCapture capture;
    ASSERT_EQ(QLX::GetXMLIntValue(root, hex), 0);
    ASSERT_EQ(QLX::GetXMLIntValue(root, word), 0);
    ASSERT_EQ(QLX::GetXMLFloatValue(root, half), 0);
    ASSERT_EQ(QLX::GetXMLString(root, text), 0);
    ASSERT_EQ(QLX::GetXMLString(root, none), 0);
    const std::string err = capture.Stop();

    EXPECT_TRUE(HasLogLine(err, 'D', "XMLParseBase", "GetXMLIntValue", "hex = 16")) << err;
    EXPECT_TRUE(HasLogLine(err, 'D', "XMLParseBase", "GetXMLIntValue", "word = 9")) << err;
    // Floats appear with six decimals, as %f prints them.
    EXPECT_TRUE(HasLogLine(err, 'D', "XMLParseBase", "GetXMLFloatValue", "half = 1.500000")) << err;
    EXPECT_TRUE(HasLogLine(err, 'D', "XMLParseBase", "GetXMLString", "word = abc")) << err;
    // An element without text stores an empty string over "x", so nothing follows the equals sign.
    EXPECT_TRUE(HasLogLine(err, 'D', "XMLParseBase", "GetXMLString", "none = ")) << err;
}

}  // namespace
}  // namespace zwtest
