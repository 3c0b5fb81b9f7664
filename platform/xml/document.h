// A small document object model for reading XML files, in the shape the path reader needs: load a file, find
// elements by tag name or XPath, walk child nodes, read a node's name, type, text and attributes.
//
// The parser processes no document type declaration: a DOCTYPE is skipped, its entity declarations are not
// expanded and nothing named in it (external entities, external subsets) is ever opened. Only the five
// predefined entities and character references are replaced.
//
// Errors: a document that cannot be loaded is reported by the LoadStatus of LoadFile()/LoadText(); every other
// failure of the component (out of memory, an invalid XPath expression) throws DomError.
//
// Thread safety: a Document and its Nodes are not synchronised; use one document from one thread at a time.
// Distinct documents may be used on distinct threads.

#ifndef RO730_PLATFORM_XML_DOCUMENT_H_
#define RO730_PLATFORM_XML_DOCUMENT_H_

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
struct xml_node_struct;
class xml_document;
}  // namespace pugi

namespace ro730::xml {

// Thrown by every operation of this layer except loading when the component itself fails.
class DomError : public std::runtime_error {
 public:
  explicit DomError(const std::string& what) : std::runtime_error(what) {}
};

enum class NodeType { kNull, kDocument, kElement, kText, kCdata, kComment, kProcessingInstruction, kDeclaration };

// Outcome of loading a document. `ok` false: `description` says why and `offset` is the byte offset of the
// fault in the input (0 when the fault is not in the text, for example a file that cannot be opened).
struct LoadStatus {
  bool ok = false;
  std::string description;
  long offset = 0;
};

// A handle to one node of a Document. Cheap to copy; valid only while its document lives and is not
// reloaded. A default-constructed Node is the null node: every query on it answers empty values.
class Node {
 public:
  Node() = default;

  bool IsNull() const { return node_ == nullptr; }
  NodeType Type() const;
  // The node type as a DOM type string: "element", "text", "cdatasection", "comment",
  // "processinginstruction", "document", "xmldeclaration"; "" for the null node.
  std::string TypeString() const;
  // The qualified name of an element or processing instruction, "#document", "#text", "#cdata-section",
  // "#comment" for the other node kinds, "" for the null node.
  std::string Name() const;
  // The concatenated character data (text and CDATA sections) of the node and all its descendants, in document
  // order, exactly as stored (no white space is trimmed or collapsed).
  std::string Text() const;
  // The value of the named attribute of an element; nullopt when it has none.
  std::optional<std::string> Attribute(std::string_view name) const;
  Node Parent() const;
  std::vector<Node> Children() const;
  // Nodes selected by an XPath 1.0 expression evaluated with this node as context, in document order.
  // Throws DomError for an invalid expression or a result that is not a node set.
  std::vector<Node> SelectNodes(std::string_view xpath) const;

  friend bool operator==(const Node& a, const Node& b) { return a.node_ == b.node_; }

 private:
  friend class Document;
  explicit Node(pugi::xml_node_struct* node) : node_(node) {}
  pugi::xml_node_struct* node_ = nullptr;
};

// One XML document. Not copyable. Loading again replaces the previous tree and invalidates its Nodes.
class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Loads the file at `path`. Fails for a file that cannot be read, anything that is not a regular file (a
  // folder, a pipe, a device; refused without blocking), text that is not well-formed XML, and a document
  // without exactly one top-level element. On failure the document is empty.
  LoadStatus LoadFile(const std::string& path);
  // The same for a document held in memory.
  LoadStatus LoadText(std::string_view text);

  // The top-level element; the null node when nothing is loaded.
  Node DocumentElement() const;
  // The document node itself (parent of the document element).
  Node Root() const;
  // Every element whose qualified name equals `name` exactly, at any depth, in document order (the document
  // element included).
  std::vector<Node> ElementsByTagName(std::string_view name) const;
  std::vector<Node> SelectNodes(std::string_view xpath) const;

 private:
  LoadStatus Finish(int status, long offset, const char* description);
  std::unique_ptr<pugi::xml_document> doc_;
};

}  // namespace ro730::xml

#endif  // RO730_PLATFORM_XML_DOCUMENT_H_
