/*
 * Checks loading, navigation, text extraction, XPath queries and error reporting of the XML
 * document wrapper. A test loads text or a scratch file into a Document and then walks the Node
 * handles it gives out. Load failures come back as a status with a description, while query
 * failures and injected faults throw DomError. The fault tests depend on the exact number of calls
 * made after a fault is armed, so adding a call there changes which one throws.
 */
#include "platform/xml/document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/xml/fault_injection.h"

namespace ro730::xml {
namespace {

// The environment variable replaces the default folder under the system temp path. The folder is
// created on demand and not removed, so files from an earlier run can still be there.
std::filesystem::path ScratchDir() {
  const char* env = std::getenv("RO730_TEST_TMP");
  std::filesystem::path dir = env ? env : std::filesystem::temp_directory_path() / "ro730_xml_document_test";
  std::filesystem::create_directories(dir);
  return dir;
}

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::filesystem::path p = ScratchDir() / name;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before its path is returned. Binary mode keeps the bytes as given.
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

TEST(XmlDocument, FindsElementsByExactNameInDocumentOrderAtAnyDepth) {
  Document doc;
  ASSERT_TRUE(doc.LoadText("<Point><a><Point>2</Point></a><p:Point>x</p:Point><Point>3<Point>4</Point></Point>"
                           "<point>no</point></Point>")
                  .ok);
  const auto points = doc.ElementsByTagName("Point");
  // The root itself counts, as do the Point in a, the later child and the Point nested in that
  // child. The prefixed p:Point and the lower-case point do not match.
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0], doc.DocumentElement());
  EXPECT_EQ(points[1].Text(), "2");
  EXPECT_EQ(points[2].Text(), "34");
  EXPECT_EQ(points[3].Text(), "4");
}

TEST(XmlDocument, TextConcatenatesTextAndCdataOfAllDescendants) {
  Document doc;
  ASSERT_TRUE(doc.LoadText("<r>Line <b>1</b> 2 <![CDATA[3]]><!-- not text --> Null &amp;</r>").ok);
  EXPECT_EQ(doc.DocumentElement().Text(), "Line 1 2 3 Null &");
}

TEST(XmlDocument, NamesTypesParentsChildrenAndAttributes) {
  Document doc;
  ASSERT_TRUE(doc.LoadText("<?xml version=\"1.0\"?><path id=\"7\"><Point kind=\"a\">t</Point><!--c--></path>").ok);
  const Node root = doc.DocumentElement();
  EXPECT_EQ(root.Name(), "path");
  EXPECT_EQ(root.TypeString(), "element");
  EXPECT_EQ(root.Attribute("id").value_or(""), "7");
  EXPECT_FALSE(root.Attribute("missing").has_value());
  const auto children = root.Children();
  ASSERT_EQ(children.size(), 1u);  // comments are not kept
  EXPECT_EQ(children[0].Name(), "Point");
  EXPECT_EQ(children[0].Parent(), root);
  EXPECT_EQ(root.Parent().Name(), "#document");
  EXPECT_EQ(children[0].Children()[0].TypeString(), "text");
  const Node null;
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(null.Name(), "");
  EXPECT_EQ(null.Text(), "");
  EXPECT_TRUE(null.Children().empty());
}

TEST(XmlDocument, SelectNodesAndXPathErrors) {
  Document doc;
  ASSERT_TRUE(doc.LoadText("<r><Point>1</Point><g><Point>2</Point></g></r>").ok);
  const auto nodes = doc.SelectNodes("//Point");
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[1].Text(), "2");
  // The path is relative to the root element, so only the Point below g is found.
  EXPECT_EQ(doc.DocumentElement().SelectNodes("g/Point").size(), 1u);
  EXPECT_THROW(doc.SelectNodes("//["), DomError);
  // This expression is valid XPath but yields a number, which cannot be returned as a node list.
  EXPECT_THROW(doc.SelectNodes("count(//Point)"), DomError);
}

TEST(XmlDocument, RefusesDocumentsThatAreNotWellFormedOrHaveNoSingleRoot) {
  // In order: empty, blank, wrongly nested, unclosed, two roots, no element at all, and a name
  // starting with a digit.
  const char* bad[] = {"", "   ", "<a><b></a>", "<a>", "<a></a><b></b>", "just text", "<1a/>"};
  for (const char* text : bad) {
    Document doc;
    const LoadStatus s = doc.LoadText(text);
    EXPECT_FALSE(s.ok) << text;
    EXPECT_FALSE(s.description.empty()) << text;
    EXPECT_TRUE(doc.DocumentElement().IsNull()) << text;
  }
}

TEST(XmlDocument, LoadFileFailsForMissingFilesAndFolders) {
  Document doc;
  EXPECT_FALSE(doc.LoadFile((ScratchDir() / "missing.xml").string()).ok);
  EXPECT_FALSE(doc.LoadFile(ScratchDir().string()).ok);
  // A pipe left by an earlier run would make mkfifo fail with EEXIST, so it is unlinked first; the
  // result is ignored because there may be none.
  const std::string pipe = (ScratchDir() / "pipe.xml").string();
  ::unlink(pipe.c_str());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(doc.LoadFile(pipe).ok);  // refused at once, without waiting for a writer
  // The same Document loads normally after three failed attempts.
  EXPECT_TRUE(doc.LoadFile(WriteFile("ok.xml", "<r/>")).ok);
}

TEST(XmlDocument, DoctypeNeitherExpandsEntitiesNorOpensExternalFiles) {
  const std::string secret = WriteFile("secret.txt", "SECRET-CONTENT");
  const std::string xml = WriteFile("doctype.xml",
                                    "<?xml version=\"1.0\"?>\n"
                                    "<!DOCTYPE r [\n"
                                    "  <!ENTITY ext SYSTEM \"file://" +
                                        secret +
                                        "\">\n"
                                        "  <!ENTITY int \"INTERNAL\">\n"
                                        "]>\n"
                                        "<r><Point>&ext;</Point><Point>&int;</Point></r>");
  Document doc;
  ASSERT_TRUE(doc.LoadFile(xml).ok);
  const auto points = doc.ElementsByTagName("Point");
  ASSERT_EQ(points.size(), 2u);
  // The load succeeds although both entities are declared and referenced; neither the file's
  // content nor the internal replacement text may reach the node text.
  EXPECT_EQ(points[0].Text().find("SECRET"), std::string::npos);
  EXPECT_EQ(points[1].Text().find("INTERNAL"), std::string::npos);
  for (const Node& n : doc.Root().Children()) EXPECT_NE(n.TypeString(), "");
}

TEST(XmlDocument, InjectedFaultThrowsOnceThenDisarms) {
  Document doc;
  ASSERT_TRUE(doc.LoadText("<r><Point>1</Point></r>").ok);
  // One checked call may pass before the fault fires: DocumentElement uses it up, the first
  // ElementsByTagName throws, and the second works because the fault has disarmed itself.
  testing::FailAfter(1);
  EXPECT_NO_THROW(doc.DocumentElement());
  EXPECT_THROW(doc.ElementsByTagName("Point"), DomError);
  EXPECT_EQ(doc.ElementsByTagName("Point").size(), 1u);
  // With zero calls allowed, the very next one fails, here the constructor.
  testing::FailAfter(0);
  EXPECT_THROW(Document(), DomError);
  testing::ClearFault();
  EXPECT_NO_THROW(Document());
}

}  // namespace
}  // namespace ro730::xml
