/*
 * Checks how path files are turned into tables of points. Each test writes a small XML text to a
 * scratch file and passes its path to ReadPathXml, which fills a caller's table and count, or to
 * ro730_read_xml, which gives back only a result code. A missing or malformed file gives an error
 * code, while an XML component that fails during reading raises a message and still answers
 * success. The message hook and the injected fault are global state, so the fixture resets both
 * around each test.
 */
#include "library/robot/xml_path_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/xml/fault_injection.h"
#include "ro730.h"
#include "tests/library/robot/fake_card.h"

namespace ro730::robot::test {
namespace {

// Holds copies of both strings, so a test can look at them after the reader has returned.
struct Message {
  std::string text, caption;
};
// The hook is a plain function with no context argument, so what it records has to go into a
// global.
std::vector<Message> g_messages;
void RecordMessage(const char* text, const char* caption) { g_messages.push_back({text, caption}); }

class XmlPathReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    SetPathReaderMessageHook(RecordMessage);
  }
  void TearDown() override {
    // A fault left armed would hit the XML calls of the next test.
    xml::testing::ClearFault();
    SetPathReaderMessageHook(nullptr);
  }

  // Reads a file holding `xml` with the given capacity; returns the points visited.
  std::vector<PathPoint> Read(const std::string& xml, int32_t capacity = 999, int16_t expected = SUCCESS_NO_ERROR) {
    // The running number gives each call its own file, so a test can read several texts without
    // overwriting one.
    const std::string path = WriteScratch("path" + std::to_string(file_number_++) + ".xml", xml);
    // The sevens make fields that the reader leaves untouched stand out from fields it sets to 0.
    // One entry is allocated even for capacity 0, so that data() still points to an element.
    std::vector<PathPoint> table(capacity > 0 ? capacity : 1, PathPoint{7, 7, 7, 7, 7, 7});
    int32_t count = -1;
    EXPECT_EQ(ReadPathXml(path.c_str(), table.data(), capacity, &count), expected);
    // Cuts the table to the points reported. A count still at its initial -1 gives an empty
    // result, like a count of 0.
    table.resize(count < 0 ? 0 : count);
    return table;
  }

  int file_number_ = 0;
};

void ExpectPoint(const PathPoint& p, int32_t x, int32_t y, int32_t z, int32_t angle, uint8_t arc) {
  EXPECT_EQ(p.valid, 1);
  EXPECT_EQ(p.x, x);
  EXPECT_EQ(p.y, y);
  EXPECT_EQ(p.z, z);
  EXPECT_EQ(p.angle, angle);
  EXPECT_EQ(p.arc, arc);
}

// A point is a kind word, three integers and a fifth token. Null there gives a line with angle 0;
// a number gives an arc with that angle.
TEST_F(XmlPathReaderTest, ReadsLinesAndArcs) {
  const auto points = Read(
      "<Path><Point>Line 0 0 100 Null</Point><Point>Arc 100 0 100 -90</Point>"
      "<Point>Line 10 20 30 45</Point></Path>");
  ASSERT_EQ(points.size(), 3u);
  ExpectPoint(points[0], 0, 0, 100, 0, 0);
  ExpectPoint(points[1], 100, 0, 100, -90, 1);
  ExpectPoint(points[2], 10, 20, 30, 45, 1);  // a number in the fifth place makes an arc
  EXPECT_TRUE(g_messages.empty());
}

// The root itself may be a point. Names are compared with case, so the lowercase point is skipped
// along with Other, and neither 8 nor 9 turns up in the result.
TEST_F(XmlPathReaderTest, PointsAtAnyDepthInDocumentOrderOthersIgnored) {
  const auto points = Read(
      "<Point>Line 1 1 1 Null<Seg><Point>Line 2 2 2 Null</Point></Seg>"
      "<Other>Line 9 9 9 Null</Other><point>Line 8 8 8 Null</point>"
      "<a><b><c><Point>Arc 3 3 3 30</Point></c></b></a></Point>");
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[1].x, 2);
  EXPECT_EQ(points[2].x, 3);
  // The outer point's text runs on through its descendants ("... NullLine 2 2 2 ..."), so its fifth token is
  // not "Null" and it reads as an arc.
  ExpectPoint(points[0], 1, 1, 1, 0, 1);
}

// Line breaks and indentation around the text are dropped, and a run of spaces between tokens
// counts as one separator.
TEST_F(XmlPathReaderTest, PrettyPrintedAndCrlfFilesReadAsExpected) {
  const auto points = Read(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Path>\r\n  <Point>\r\n    Line 5 6 7 Null\r\n"
      "  </Point>\r\n\t<Point>\n\t\tArc  1   2 3   -45 \n\t</Point>\r\n</Path>\r\n");
  ASSERT_EQ(points.size(), 2u);
  ExpectPoint(points[0], 5, 6, 7, 0, 0);
  ExpectPoint(points[1], 1, 2, 3, -45, 1);
}

// Kind words are matched with case, all five tokens are needed, and tabs don't separate tokens. A
// point that breaks these rules still takes an entry, zeroed, so later points keep their document
// position.
TEST_F(XmlPathReaderTest, UnknownKindsAndShortPointsAreCountedButInvalid) {
  const auto points = Read(
      "<Path><Point>line 1 2 3 Null</Point><Point>Move 1 2 3 Null</Point>"
      "<Point>Line 1 2 3</Point><Point></Point><Point>Line\t1\t2\t3\tNull</Point>"
      "<Point>Line 1 2 3 Null</Point></Path>");
  ASSERT_EQ(points.size(), 6u);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(points[k].valid, 0) << k;
    EXPECT_EQ(points[k].x, 0) << k;
    EXPECT_EQ(points[k].arc, 0) << k;
  }
  ExpectPoint(points[5], 1, 2, 3, 0, 0);
}

// Numbers out of range are clamped, so 3000000000 becomes INT32_MAX; 12.9 stops at 12, and x1
// reads as 0. The fifth token decides the arc flag, not the kind word: abc makes an arc with angle
// 0, while Arc with Null gives a line. Tokens after the fifth are ignored.
TEST_F(XmlPathReaderTest, IntegerTokens) {
  const auto points = Read(
      "<Path><Point>Line 3000000000 -3000000000 12.9 abc</Point>"
      "<Point>Arc x1 +4 -0 Null</Point><Point>Line 1 2 3 Null extra tokens</Point></Path>");
  ASSERT_EQ(points.size(), 3u);
  ExpectPoint(points[0], INT32_MAX, INT32_MIN, 12, 0, 1);
  ExpectPoint(points[1], 0, 4, 0, 0, 0);
  ExpectPoint(points[2], 1, 2, 3, 0, 0);
}

TEST_F(XmlPathReaderTest, CapacityLimitsTheCount) {
  std::string xml = "<Path>";
  // Each x equals the point's index, so entry 998 shows that the first 999 points were kept in
  // order.
  for (int k = 0; k < 1200; ++k) xml += "<Point>Line " + std::to_string(k) + " 0 0 Null</Point>";
  xml += "</Path>";
  const auto points = Read(xml, 999);
  ASSERT_EQ(points.size(), 999u);
  EXPECT_EQ(points[998].x, 998);
  EXPECT_EQ(Read(xml, 5).size(), 5u);
  EXPECT_EQ(Read(xml, 0).size(), 0u);
}

TEST_F(XmlPathReaderTest, FilesThatCannotBeFoundOrLoaded) {
  const std::string bad[] = {"<Path><Point>Line 0 0 0 Null</Path>", "<Path>", "", "<a/><b/>", "not xml at all"};
  for (const std::string& text : bad) {
    EXPECT_TRUE(Read(text, 10, ERROR_PATH_FILE_NOT_FOUND).empty()) << text;
    const std::string path = WriteScratch("bad.xml", text);
    EXPECT_EQ(ro730_read_xml(path.c_str()), ERROR_PATH_FILE_NOT_FOUND) << text;
  }
  int32_t count = 5;
  EXPECT_EQ(ReadPathXml(nullptr, nullptr, 0, &count), ERROR_PATH_FILE_NOT_FOUND);
  EXPECT_EQ(ro730_read_xml(nullptr), ERROR_PATH_FILE_NOT_FOUND);
  EXPECT_EQ(ro730_read_xml((ScratchDir() / "missing.xml").c_str()), ERROR_PATH_FILE_NOT_FOUND);
  EXPECT_EQ(ro730_read_xml(ScratchDir().c_str()), ERROR_PATH_FILE_NOT_FOUND);  // a folder is found but not loaded
  // A pipe left by an earlier run would make mkfifo fail, so it is removed first.
  const std::string pipe = (ScratchDir() / "pipe.xml").string();
  ::unlink(pipe.c_str());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(ro730_read_xml(pipe.c_str()), ERROR_PATH_FILE_NOT_FOUND);  // refused without waiting for a writer
  // The name has 274 characters, more than the 255 bytes that common file systems allow for one
  // name.
  const std::string long_name = (ScratchDir() / (std::string(270, 'p') + ".xml")).string();
  EXPECT_EQ(ro730_read_xml(long_name.c_str()), ERROR_PATH_FILE_NOT_FOUND);
  // Load failures are told by the result code alone, without a message.
  EXPECT_TRUE(g_messages.empty());
}

// The result covers loading only, so a caller can't learn from it whether a point was valid or
// whether there were any.
TEST_F(XmlPathReaderTest, ReadXmlAnswersSuccessWhateverThePointsHold) {
  const std::string path =
      WriteScratch("any.xml", "<Path><Point>Nonsense</Point><Point>Line 1 2 3 Null</Point></Path>");
  EXPECT_EQ(ro730_read_xml(path.c_str()), SUCCESS_NO_ERROR);
  const std::string empty = WriteScratch("empty.xml", "<Path/>");
  EXPECT_EQ(ro730_read_xml(empty.c_str()), SUCCESS_NO_ERROR);
}

TEST_F(XmlPathReaderTest, DoctypeCannotPullInExternalContent) {
  // The file holds a well-formed point, so if its content were pulled in, x would read 666.
  const std::string secret = WriteScratch("secret.txt", "Line 666 666 666 Null");
  const auto points = Read("<?xml version=\"1.0\"?><!DOCTYPE Path [<!ENTITY ext SYSTEM \"file://" + secret +
                           "\"><!ENTITY in \"Line 5 5 5 Null\">]><Path><Point>&ext;</Point><Point>&in;</Point></Path>");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_NE(points[0].x, 666);
  EXPECT_NE(points[1].x, 5);
}

TEST_F(XmlPathReaderTest, ComponentFailureShowsTheMessageAndKeepsThePointsReadSoFar) {
  std::string xml = "<Path>";
  // Coordinates start at 1, so a point that was read differs from the zeroed table entries.
  for (int k = 0; k < 5; ++k) xml += "<Point>Line " + std::to_string(k + 1) + " 0 0 Null</Point>";
  xml += "</Path>";
  const std::string path = WriteScratch("fault.xml", xml);
  // Five component calls come before the first point (creation, document element, its name, the element
  // list) and two per point (type, text): the third point's first call fails.
  xml::testing::FailAfter(5 + 2 * 2);
  PathPoint table[10] = {};
  int32_t count = -1;
  // The result is still success; the count of 2 and the message are the only signs that reading
  // stopped early.
  EXPECT_EQ(ReadPathXml(path.c_str(), table, 10, &count), SUCCESS_NO_ERROR);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(table[1].x, 2);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0].text, "*** Exception occurred ***");
  EXPECT_EQ(g_messages[0].caption, "Error message");

  g_messages.clear();
  xml::testing::FailAfter(0);  // the document cannot even be created
  EXPECT_EQ(ro730_read_xml(path.c_str()), SUCCESS_NO_ERROR);
  EXPECT_EQ(g_messages.size(), 1u);
}

}  // namespace
}  // namespace ro730::robot::test
