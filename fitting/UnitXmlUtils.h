#pragma once
// Finds elements of an XML text in the raw text by pattern, without building a document tree: the reader of the
// topography exchange XML. The text comes from outside (the topography channel, files, the server), so every
// pattern is free of nested quantifiers and runs under PCRE2 match limits: a search never hangs, never reads past
// the text, and a search that hits a limit counts as "not found".

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TXMLNodeCustom {
 public:
  std::string Content;  // the text of one element including its own tags, or of the whole document
  std::string Name;

  TXMLNodeCustom() = default;

  // Content := the text (or the file's whole text), head stripped. The file is decoded by its byte-order mark,
  // else as Windows-1252 (a file whose declaration names UTF-8 and whose bytes are valid UTF-8 is read as UTF-8).
  // A file that cannot be read raises std::runtime_error.
  void LoadFromString(std::string_view XmlString);
  void LoadFromFile(const std::string& Filename);

  // Text of the first element of that name (names compared without regard to case), without its tags, or from the
  // start of its opening tag to the end of its closing tag with KeepRootTags. With IsParentNode and KeepRootTags,
  // only an element whose content begins and ends with a child element is found. False (and an empty value) when
  // the element is not found.
  bool GetNodeValue(std::string_view NodeName, bool KeepRootTags, std::string& Value, bool IsParentNode = false) const;
  // The child element as a node of its own (Name := NodeName). False when not found (the child is then empty).
  bool GetNode(std::string_view NodeName, TXMLNodeCustom& XmlChildNode, bool IsParentNode = false) const;
  // Texts of all elements whose opening tag begins with "<" + NodePattern (compared with case), in document order.
  std::vector<std::string> GetNodeValues(std::string_view NodePattern) const;
  // Calls Visit for each such text without copying it; the cheap form of GetNodeValues for the grids.
  template <typename F>
  void ForEachNodeValue(std::string_view NodePattern, F&& Visit) const;
  // Value of a double-quoted attribute of the first tag of Content (name without regard to case); empty when absent.
  std::string GetAttributeValue(std::string_view PropertyName) const;

  bool IsEmpty() const { return Content.empty(); }

 private:
  friend class TXMLTagIndex;
  void StripHead();
};

// The tags of one node's Content, found in a single pass over it, for the names the reader will ask for. A lookup
// then costs one table look-up rather than a search through the whole text, so that reading the children of an
// element costs time linear in its size whatever it holds; the results are those of the node's pattern search
// (first opening tag and first closing tag of the name, each anywhere, names without regard to case). A name that
// was not listed falls back to the node's own search. Holds positions into the node, whose Content must outlive
// the index unchanged.
class TXMLTagIndex {
 public:
  TXMLTagIndex(const TXMLNodeCustom& Node, const std::vector<std::string_view>& Names);

  bool GetNodeValue(std::string_view NodeName, bool KeepRootTags, std::string& Value, bool IsParentNode = false) const;
  bool GetNode(std::string_view NodeName, TXMLNodeCustom& XmlChildNode, bool IsParentNode = false) const;

 private:
  static constexpr std::size_t NotFound = std::string::npos;
  struct TSpan {
    std::size_t Start = NotFound, End = NotFound;
    bool Found() const { return Start != NotFound; }
  };
  // First matches of the opening and closing tag, and of their forms that begin and end with a child element.
  struct TTags {
    TSpan Open, ParentOpen, Close, ParentClose;
  };
  void Scan();

  const TXMLNodeCustom& FNode;
  std::unordered_map<std::string, TTags> FTags;  // names in lower case
  std::size_t FShortest = 0, FLongest = 0;
  bool FFirstChar[256] = {};  // lower-case first characters of the names
};

// Decodes the bytes of an exchange-XML file to UTF-8 (byte-order mark, else Windows-1252; see LoadFromFile).
std::string DecodeXmlFileBytes(std::string_view Bytes);

// The pattern search the reader is built on: the first match of Pattern (PCRE2 syntax, without regard to case when
// Caseless) in Subject at or after Offset. Found gives the match; LimitHit tells a search stopped by the match limits.
struct TPatternMatch {
  bool Found = false;
  bool LimitHit = false;
  std::size_t Start = 0;
  std::size_t End = 0;
  std::vector<std::string_view> Groups;  // capture groups 1.. (empty views for unset groups)
};
TPatternMatch FindPattern(std::string_view Subject, const std::string& Pattern, bool Caseless, std::size_t Offset = 0);

// Name escaped for use inside a pattern (every character but letters and digits quoted).
std::string EscapePatternText(std::string_view Text);

template <typename F>
void TXMLNodeCustom::ForEachNodeValue(std::string_view NodePattern, F&& Visit) const {
  const std::string needle = "<" + std::string(NodePattern);
  const std::string_view text(Content);
  std::size_t pos = text.find(needle);
  while (pos != std::string_view::npos) {
    std::size_t gt = text.find('>', pos + needle.size());
    if (gt == std::string_view::npos) return;
    std::size_t lt = text.find('<', gt + 1);
    if (lt == std::string_view::npos) return;  // a value must be closed by a tag
    Visit(text.substr(gt + 1, lt - gt - 1));
    pos = text.find(needle, lt);
  }
}
