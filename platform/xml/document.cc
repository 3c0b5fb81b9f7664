/*
 * Wraps pugixml behind Node and Document, reporting failures as DomError or, for loading, as a
 * LoadStatus. Node queries rebuild a pugixml handle from a stored pointer and run inside Guarded,
 * which counts the operation for fault injection and translates exceptions. Loading runs from
 * LoadFile through ReadRegularFile to LoadText and ends in Finish, which accepts exactly one
 * top-level element and otherwise empties the document. Nodes point into the document's tree, so
 * they are valid only until it is loaded again or destroyed.
 */
#include "platform/xml/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>
#include <pugixml.hpp>

#include "platform/xml/fault_injection.h"

namespace ro730::xml {
namespace {

// -1: disarmed; n >= 0: n more operations succeed, then one fails.
std::atomic<int> g_fault_countdown{-1};

// Takes one step off an armed countdown without a lock. After FailAfter(2) two calls pass as the
// count goes 2, 1, 0; the third moves it to -1 and throws, so a fault fires once and disarms
// itself.
void CountOperation() {
  int left = g_fault_countdown.load();
  while (left >= 0) {
    // A failed exchange reloads left, so the loop retries with the current count and ends if
    // another thread has disarmed it meanwhile.
    if (g_fault_countdown.compare_exchange_weak(left, left - 1)) {
      if (left == 0) throw DomError("document component failure (injected)");
      return;
    }
  }
}

// Runs one component call, turning the component's own failures into DomError.
template <typename F>
auto Guarded(F&& call) -> decltype(call()) {
  // Counting comes before the call, so an injected failure leaves the component untouched.
  CountOperation();
  try {
    return call();
  } catch (const pugi::xpath_exception& e) {
    throw DomError(std::string("XPath error: ") + e.what());
  } catch (const std::bad_alloc&) {
    throw DomError("out of memory");
  }
}

// DOCTYPE stays off: declarations are skipped, never expanded or fetched.
constexpr unsigned kParseOptions = pugi::parse_default & ~pugi::parse_doctype;

}  // namespace

namespace {
// The handle does not own the node. A null pointer gives a null handle, whose queries return empty
// results instead of crashing.
pugi::xml_node Wrap(pugi::xml_node_struct* node) { return pugi::xml_node(node); }
}  // namespace

NodeType Node::Type() const {
  return Guarded([&] {
    switch (Wrap(node_).type()) {
      case pugi::node_document:
        return NodeType::kDocument;
      case pugi::node_element:
        return NodeType::kElement;
      case pugi::node_pcdata:
        return NodeType::kText;
      case pugi::node_cdata:
        return NodeType::kCdata;
      case pugi::node_comment:
        return NodeType::kComment;
      case pugi::node_pi:
        return NodeType::kProcessingInstruction;
      case pugi::node_declaration:
        return NodeType::kDeclaration;
      // Null handles land here, and so does a pugixml type not listed above.
      default:
        return NodeType::kNull;
    }
  });
}

std::string Node::TypeString() const {
  switch (Type()) {
    case NodeType::kDocument:
      return "document";
    case NodeType::kElement:
      return "element";
    case NodeType::kText:
      return "text";
    case NodeType::kCdata:
      return "cdatasection";
    case NodeType::kComment:
      return "comment";
    case NodeType::kProcessingInstruction:
      return "processinginstruction";
    case NodeType::kDeclaration:
      return "xmldeclaration";
    case NodeType::kNull:
      break;
  }
  return "";
}

std::string Node::Name() const {
  switch (Type()) {
    case NodeType::kDocument:
      return "#document";
    case NodeType::kText:
      return "#text";
    case NodeType::kCdata:
      return "#cdata-section";
    case NodeType::kComment:
      return "#comment";
    case NodeType::kNull:
      return "";
    default:
      break;
  }
  // Elements, processing instructions and declarations get here, so their name costs two counted
  // operations: one in Type() and one for this call.
  return Guarded([&] { return std::string(Wrap(node_).name()); });
}

std::string Node::Text() const {
  return Guarded([&] {
    std::string text;
    pugi::xml_node self = Wrap(node_);
    auto take = [&](pugi::xml_node n) {
      // Only text and CDATA add content; comments and processing instructions are walked past.
      if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
    };
    take(self);
    // Depth-first walk in document order without recursion.
    pugi::xml_node cur = self.first_child();
    // For an element a holding text x, a child b with text y, then text z, the walk visits x, b,
    // y, climbs to b, steps to z, climbs to a and stops with "xyz".
    while (cur && cur != self) {
      take(cur);
      if (cur.first_child()) {
        cur = cur.first_child();
        continue;
      }
      while (cur && cur != self && !cur.next_sibling()) cur = cur.parent();
      if (cur && cur != self) cur = cur.next_sibling();
    }
    return text;
  });
}

std::optional<std::string> Node::Attribute(std::string_view name) const {
  return Guarded([&]() -> std::optional<std::string> {
    for (pugi::xml_attribute a = Wrap(node_).first_attribute(); a; a = a.next_attribute()) {
      // The first match wins. An attribute with an empty value gives an empty string, while a
      // missing one gives nullopt.
      if (name == a.name()) return std::string(a.value());
    }
    return std::nullopt;
  });
}

Node Node::Parent() const {
  return Guarded([&] { return Node(Wrap(node_).parent().internal_object()); });
}

std::vector<Node> Node::Children() const {
  return Guarded([&] {
    std::vector<Node> out;
    for (pugi::xml_node c = Wrap(node_).first_child(); c; c = c.next_sibling())
      out.push_back(Node(c.internal_object()));
    return out;
  });
}

std::vector<Node> Node::SelectNodes(std::string_view xpath) const {
  // A null node answers before the expression is parsed, so even a malformed one gives an empty
  // list here, and no operation is counted.
  if (IsNull()) return {};
  return Guarded([&] {
    // pugixml takes a terminated string, which a string_view does not promise, hence the copy.
    pugi::xpath_query query(std::string(xpath).c_str());
    // An expression such as count(//a) yields a number and is refused here.
    if (query.return_type() != pugi::xpath_type_node_set) throw DomError("XPath expression does not select nodes");
    pugi::xpath_node_set set = query.evaluate_node_set(Wrap(node_));
    std::vector<Node> out;
    out.reserve(set.size());
    for (const pugi::xpath_node& n : set) {
      // Attribute results have no node of their own in this layer's model and are left out.
      if (n.node()) out.push_back(Node(n.node().internal_object()));
    }
    return out;
  });
}

Document::Document() {
  // Construction counts as an operation too, so an armed fault can make it throw.
  CountOperation();
  try {
    doc_ = std::make_unique<pugi::xml_document>();
  } catch (const std::bad_alloc&) {
    throw DomError("out of memory");
  }
}

Document::~Document() = default;

LoadStatus Document::Finish(int status, long offset, const char* description) {
  LoadStatus out;
  if (status != pugi::status_ok) {
    // Drops whatever the parser had built before the error, so a failed load leaves an empty
    // document.
    doc_->reset();
    out.description = description;
    out.offset = offset;
    return out;
  }
  int elements = 0;
  for (pugi::xml_node c = doc_->first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) ++elements;
  }
  // Comments and declarations at the top level do not count, but two elements side by side are
  // refused even though the parser accepted them.
  if (elements != 1) {
    doc_->reset();
    out.description = elements == 0 ? "no document element" : "more than one document element";
    return out;
  }
  out.ok = true;
  return out;
}

namespace {

// Reads a whole regular file. Anything else (a folder, a pipe, a device) is refused without blocking: the file
// is opened non-blocking and checked before the first read.
bool ReadRegularFile(const std::string& path, std::string* text, const char** why) {
  // Without O_NONBLOCK, opening a pipe that has no writer would wait for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = "file cannot be opened";
    return false;
  }
  struct stat st;
  // fstat looks at the open descriptor, so the file checked is the file read even if the path is
  // replaced in between.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *why = "not a regular file";
    return false;
  }
  text->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before any data arrived, so it is tried again.
      if (errno == EINTR) continue;
      ::close(fd);
      *why = "file cannot be read";
      return false;
    }
    text->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace

LoadStatus Document::LoadFile(const std::string& path) {
  std::string text;
  const char* why = "";
  try {
    // An unreadable file also goes through Finish, so earlier content is emptied and the reason
    // becomes the description.
    if (!ReadRegularFile(path, &text, &why)) return Finish(pugi::status_file_not_found, 0, why);
  } catch (const std::bad_alloc&) {
    return Finish(pugi::status_out_of_memory, 0, "out of memory");
  }
  return LoadText(text);
}

LoadStatus Document::LoadText(std::string_view text) {
  // load_buffer copies its input, so LoadFile's local string may go away afterwards. The encoding
  // is detected from the data.
  const pugi::xml_parse_result r = doc_->load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_auto);
  return Finish(r.status, static_cast<long>(r.offset), r.description());
}

Node Document::Root() const {
  return Guarded([&] { return Node(doc_->internal_object()); });
}

Node Document::DocumentElement() const {
  return Guarded([&] { return Node(doc_->document_element().internal_object()); });
}

std::vector<Node> Document::ElementsByTagName(std::string_view name) const {
  return Guarded([&] {
    std::vector<Node> out;
    pugi::xml_node root = *doc_;
    pugi::xml_node cur = root.first_child();
    while (cur) {
      // The whole name is compared, prefix included: "b" does not match "x:b", and "*" is not a
      // wildcard.
      if (cur.type() == pugi::node_element && name == cur.name()) out.push_back(Node(cur.internal_object()));
      if (cur.first_child()) {
        cur = cur.first_child();
        continue;
      }
      while (cur && !cur.next_sibling()) {
        cur = cur.parent();
        // Climbing back to the document node means the tree is exhausted; a null cur ends both
        // loops.
        if (cur == root) cur = pugi::xml_node();
      }
      if (cur) cur = cur.next_sibling();
    }
    return out;
  });
}

// Root() counts as one operation and the query as a second.
std::vector<Node> Document::SelectNodes(std::string_view xpath) const { return Root().SelectNodes(xpath); }

namespace testing {
// 0 makes the next operation fail. Negative values are raised to 0, since storing -1 would mean
// disarmed.
void FailAfter(int operations) { g_fault_countdown.store(operations < 0 ? 0 : operations); }
void ClearFault() { g_fault_countdown.store(-1); }
}  // namespace testing

}  // namespace ro730::xml
