// Decodes XML file bytes to UTF-8 and reads elements and attributes out of the text by searching
// it, without building a tree. TXMLNodeCustom keeps the text in Content, and its lookups run PCRE2
// patterns that are compiled once per thread and cached. TXMLTagIndex answers the same element
// lookups from one pass over Content that records the first tags of the requested names, and hands
// other names back to the patterns. Both ways must agree on what counts as a tag, so a change to
// one needs the same change in the other. The macro selects PCRE2's 8-bit functions and has to
// precede its header.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "UnitXmlUtils.h"

#include "UnitCommonTypes.h"
#include "UnitWindows1252.h"

#include <pcre2.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

namespace {

// Limits of one search. A legitimate element search needs a few steps per start position; the limits only stop
// crafted input.
constexpr std::uint32_t MatchLimit = 2'000'000;
// Exceeding either limit ends the search, and FindPattern then reports LimitHit instead of a
// match.
constexpr std::uint32_t DepthLimit = 10'000;
constexpr std::size_t PatternCacheSize = 4096;

// Owns Code. A copy would free it a second time, so the cache holds these objects through
// unique_ptr.
struct TCompiledPattern {
  pcre2_code* Code = nullptr;
  ~TCompiledPattern() {
    if (Code) pcre2_code_free(Code);
  }
};

struct TMatchContext {
  pcre2_match_context* Context = nullptr;
  TMatchContext() {
    Context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(Context, MatchLimit);
    pcre2_set_depth_limit(Context, DepthLimit);
  }
  ~TMatchContext() { pcre2_match_context_free(Context); }
};

// The reader asks for the same few hundred element names again and again: compile each pattern once per thread.
const TCompiledPattern& CompiledPattern(const std::string& Pattern, bool Caseless) {
  thread_local std::unordered_map<std::string, std::unique_ptr<TCompiledPattern>> cache;
  // The prefix keeps the caseless and the case-sensitive compilation of the same pattern apart.
  std::string key = (Caseless ? "i:" : "c:") + Pattern;
  auto it = cache.find(key);
  if (it != cache.end()) return *it->second;
  // Emptying the cache invalidates references returned earlier; FindPattern uses its reference
  // only until its own match is done.
  if (cache.size() >= PatternCacheSize) cache.clear();
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  auto compiled = std::make_unique<TCompiledPattern>();
  // Compiled without the UTF option, so subjects are matched byte by byte and offsets are byte
  // offsets.
  compiled->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.data()), Pattern.size(),
                                 Caseless ? PCRE2_CASELESS : 0, &error, &errorOffset, nullptr);
  if (!compiled->Code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw std::logic_error("bad pattern " + Pattern + ": " + reinterpret_cast<const char*>(message));
  }
  pcre2_jit_compile(compiled->Code, PCRE2_JIT_COMPLETE);  // the interpreter runs where JIT is unavailable
  return *cache.emplace(std::move(key), std::move(compiled)).first->second;
}

// After the name comes ">" or white space, so a search for "Lens" does not stop at "<LensType>".
// The greedy part runs to the last ">" before the next "<": in "<a b>1>2<" the match is "<a b>1>".
std::string OpeningTagPattern(std::string_view Name) { return "<" + EscapePatternText(Name) + "(?:\\s[^<]*)?>"; }
std::string ClosingTagPattern(std::string_view Name) { return "</" + EscapePatternText(Name) + ">"; }

bool DeclaresUtf8(std::string_view Bytes) {
  if (Bytes.substr(0, 5) != "<?xml") return false;
  std::size_t end = Bytes.find("?>");
  if (end == std::string_view::npos) return false;
  auto m = FindPattern(Bytes.substr(0, end), "encoding\\s*=\\s*[\"']utf-8[\"']", true);
  return m.Found;
}

// An unpaired surrogate becomes U+FFFD and an odd last byte is dropped.
std::string Utf16ToUtf8(std::string_view Bytes, bool BigEndian) {
  std::string out;
  out.reserve(Bytes.size());
  auto unit = [&](std::size_t i) {
    unsigned char a = Bytes[i], b = Bytes[i + 1];
    return BigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
  };
  for (std::size_t i = 0; i + 1 < Bytes.size(); i += 2) {
    char32_t cp = unit(i);
    // The size test makes sure the second unit is complete; a high surrogate at the very end falls
    // through to the U+FFFD branch.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < Bytes.size()) {
      char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step skips the
        // low unit; when the pair is broken, i stays put and the next unit is decoded on its own.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else {
        cp = 0xFFFD;
      }
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace

// A backslash before an ASCII character that is no letter or digit makes it literal in PCRE2, so
// "a.b" becomes "a\.b". Letters and digits stay bare because a backslash would give many of them a
// special meaning.
std::string EscapePatternText(std::string_view Text) {
  std::string out;
  out.reserve(Text.size() * 2);
  for (char c : Text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (c == '\0') {
      out += "\\x00";
      continue;
    }
    if (!plain && static_cast<unsigned char>(c) < 0x80) out += '\\';
    out += c;
  }
  return out;
}

TPatternMatch FindPattern(std::string_view Subject, const std::string& Pattern, bool Caseless, std::size_t Offset) {
  TPatternMatch result;
  if (Offset > Subject.size()) return result;
  const TCompiledPattern& pattern = CompiledPattern(Pattern, Caseless);
  thread_local TMatchContext context;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(pattern.Code, nullptr), &pcre2_match_data_free);
  int rc = pcre2_match(pattern.Code, reinterpret_cast<PCRE2_SPTR>(Subject.data()), Subject.size(), Offset, 0,
                       data.get(), context.Context);
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    result.LimitHit = true;
    return result;
  }
  // Covers both no match and the remaining errors, so a caller sees Found as false for either.
  if (rc <= 0) return result;
  PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  result.Found = true;
  result.Start = ovector[0];
  result.End = ovector[1];
  // rc is one more than the highest group that took part. An unset group below it yields an empty
  // entry, while unset groups after it are missing from Groups, so callers check the size.
  for (int g = 1; g < rc; ++g) {
    if (ovector[2 * g] == PCRE2_UNSET)
      result.Groups.emplace_back();
    else
      result.Groups.push_back(Subject.substr(ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]));
  }
  return result;
}

// A byte-order mark decides first. Without one, UTF-8 is accepted only when the declaration names
// it and the bytes are valid; everything else is read as Windows-1252, including UTF-8 text that
// does not declare itself.
std::string DecodeXmlFileBytes(std::string_view Bytes) {
  if (Bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(Bytes.substr(3));
  if (Bytes.substr(0, 2) == "\xFF\xFE") return Utf16ToUtf8(Bytes.substr(2), false);
  if (Bytes.substr(0, 2) == "\xFE\xFF") return Utf16ToUtf8(Bytes.substr(2), true);
  if (DeclaresUtf8(Bytes) && IsUtf8(Bytes)) return std::string(Bytes);
  return Windows1252ToUtf8(Bytes);
}

// No decoding takes place here: the caller passes text that is already UTF-8.
void TXMLNodeCustom::LoadFromString(std::string_view XmlString) {
  Content.assign(XmlString);
  StripHead();
}

void TXMLNodeCustom::LoadFromFile(const std::string& Filename) {
  // Binary mode keeps line-end translation from altering the bytes, which would break UTF-16
  // input.
  std::ifstream in(Filename, std::ios::binary);
  if (!in) throw std::runtime_error(FormatText(TranslateConstant("XmlFileCannotOpen"), {Filename}));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw std::runtime_error(FormatText(TranslateConstant("XmlFileCannotRead"), {Filename}));
  Content = DecodeXmlFileBytes(bytes.str());
  StripHead();
}

void TXMLNodeCustom::StripHead() {
  // Anything before the first tag (a byte-order mark, blanks), the declaration, and what follows it up to the root.
  auto dropToFirstTag = [this] {
    std::size_t lt = Content.find('<');
    // Text without a single "<" leaves Content empty.
    Content.erase(0, lt == std::string::npos ? Content.size() : lt);
  };
  dropToFirstTag();
  if (Content.compare(0, 5, "<?xml") == 0) {
    std::size_t end = Content.find("?>");
    // A declaration that is not closed stays in place. Comments or a document type after a closed
    // one also stay, since they begin with "<".
    if (end != std::string::npos) Content.erase(0, end + 2);
  }
  dropToFirstTag();
}

// The first opening and the first closing tag are sought independently, without counting nesting.
// "<a>1</a><a>2</a>" gives "1" for a, but "<a><a>1</a></a>" gives "<a>1".
bool TXMLNodeCustom::GetNodeValue(std::string_view NodeName, bool KeepRootTags, std::string& Value,
                                  bool IsParentNode) const {
  Value.clear();
  // The parent form applies only when the tags are kept: its opening match includes the "<" of the
  // first child, which would be cut off if the value began at o.End.
  const bool parent = IsParentNode && KeepRootTags;
  std::string open = OpeningTagPattern(NodeName), close = ClosingTagPattern(NodeName);
  if (parent) {
    // Requires a tag directly inside both ends, which passes over a leaf of the same name. In
    // "<a>1</a><a><b/></a>" the parent form finds "<a><b/></a>".
    open += "<";
    close = ">" + close;
  }
  TPatternMatch o = FindPattern(Content, open, true);
  if (!o.Found) return false;
  TPatternMatch c = FindPattern(Content, close, true);
  if (!c.Found) return false;
  if (KeepRootTags) {
    // A closing tag that lies before the opening one makes no element.
    if (c.End <= o.Start) return false;
    Value.assign(Content, o.Start, c.End - o.Start);
  } else {
    if (c.Start < o.End) return false;
    Value.assign(Content, o.End, c.Start - o.End);
  }
  return true;
}

// XmlChildNode must be a different node, because its Content is cleared before this one is
// searched. When nothing is found it still receives the name, with empty Content.
bool TXMLNodeCustom::GetNode(std::string_view NodeName, TXMLNodeCustom& XmlChildNode, bool IsParentNode) const {
  XmlChildNode.Name.assign(NodeName);
  bool found = GetNodeValue(NodeName, true, XmlChildNode.Content, IsParentNode);
  XmlChildNode.StripHead();
  return found;
}

std::vector<std::string> TXMLNodeCustom::GetNodeValues(std::string_view NodePattern) const {
  std::vector<std::string> values;
  ForEachNodeValue(NodePattern, [&](std::string_view v) { values.emplace_back(v); });
  return values;
}

// Returns the value as written, with entities unresolved. A missing attribute and an empty one
// both give an empty string.
std::string TXMLNodeCustom::GetAttributeValue(std::string_view PropertyName) const {
  // The first tag: up to the first ">" that does not end a "?>" declaration.
  std::size_t end = 1;
  while (true) {
    // The search starts at 1 so that Content[end - 1] exists.
    end = Content.find('>', end);
    if (end == std::string::npos) return {};
    if (Content[end - 1] != '?') break;
    ++end;
  }
  std::string_view tag(Content.data(), end + 1);
  // The white space before the name keeps "id" from matching inside "grid". Only values in double
  // quotes are recognised.
  auto m = FindPattern(tag, "<[^<>]*?\\s" + EscapePatternText(PropertyName) + "\\s*=\\s*\"([^<\"]*)\"", true);
  if (!m.Found || m.Groups.empty()) return {};
  return std::string(m.Groups[0]);
}

namespace {

// White space as the patterns' "\\s" knows it.
inline bool IsPatternSpace(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\v' || C == '\f' || C == '\r'; }
inline char LowerAscii(char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; }

}  // namespace

TXMLTagIndex::TXMLTagIndex(const TXMLNodeCustom& Node, const std::vector<std::string_view>& Names) : FNode(Node) {
  FTags.reserve(Names.size());
  for (std::string_view name : Names) {
    // An empty name has no first character to register; a lookup for it goes to the patterns.
    if (name.empty()) continue;
    std::string key(name);
    for (char& c : key) c = LowerAscii(c);
    FFirstChar[static_cast<unsigned char>(key[0])] = true;
    // The first name sets the minimum by itself, and later ones can only lower it. With the
    // first-character table, these lengths let Scan reject most foreign tags before building a
    // key.
    FShortest = FTags.empty() ? key.size() : std::min(FShortest, key.size());
    FLongest = std::max(FLongest, key.size());
    FTags.try_emplace(std::move(key));
  }
  if (!FTags.empty()) Scan();
}

void TXMLTagIndex::Scan() {
  // Every "<" is looked at once. A tag's name runs up to white space, "<" or ">"; the patterns then ask for
  // "<name>" or "<name" + white space + anything but "<" up to the last ">" before the next "<" (opening), and
  // for "</name>" (closing); the parent forms also want "<" right after the opening and ">" right before the
  // closing tag.
  const std::string_view text(FNode.Content);
  const std::size_t n = text.size();
  std::string key;
  key.reserve(FLongest);
  std::size_t lt = text.find('<');
  while (lt != std::string_view::npos) {
    std::size_t i = lt + 1;
    const bool closing = i < n && text[i] == '/';
    if (closing) ++i;
    const std::size_t nameStart = i;
    while (i < n && !IsPatternSpace(text[i]) && text[i] != '<' && text[i] != '>') ++i;
    const std::size_t nameLength = i - nameStart;
    const std::size_t next = text.find('<', i);  // nothing between "<" and i is one
    // Indexed names have at least one character, so passing the length test also guarantees that
    // text[nameStart] exists.
    if (nameLength >= FShortest && nameLength <= FLongest &&
        FFirstChar[static_cast<unsigned char>(LowerAscii(text[nameStart]))]) {
      key.resize(nameLength);
      for (std::size_t k = 0; k < nameLength; ++k) key[k] = LowerAscii(text[nameStart + k]);
      auto found = FTags.find(key);
      if (found != FTags.end()) {
        TTags& tags = found->second;
        if (closing) {
          if (i < n && text[i] == '>') {
            // Only the first hit is kept, as a pattern search would return it. The parent form
            // starts one character earlier to include the ">" before the tag, just as its pattern
            // does.
            if (!tags.Close.Found()) tags.Close = {lt, i + 1};
            if (!tags.ParentClose.Found() && lt > 0 && text[lt - 1] == '>') tags.ParentClose = {lt - 1, i + 1};
          }
        } else if (i < n) {
          // Stays NotFound for a form such as "<a/>", where the name runs up to ">" as "a/" and
          // matches no indexed "a", or when no ">" precedes the next "<".
          std::size_t gt = NotFound;  // the ">" that ends the opening tag
          if (text[i] == '>') {
            gt = i;
          } else if (IsPatternSpace(text[i])) {
            // Backwards from the next "<" to the white space only, so that no text is looked at twice.
            for (std::size_t p = next == std::string_view::npos ? n : next; p > i + 1;)
              if (text[--p] == '>') {
                gt = p;
                break;
              }
          }
          if (gt != NotFound) {
            if (!tags.Open.Found()) tags.Open = {lt, gt + 1};
            // The end is one past the child's "<", matching the extent of the parent pattern.
            if (!tags.ParentOpen.Found() && gt + 1 < n && text[gt + 1] == '<') tags.ParentOpen = {lt, gt + 2};
          }
        }
      }
    }
    lt = next;
  }
}

bool TXMLTagIndex::GetNodeValue(std::string_view NodeName, bool KeepRootTags, std::string& Value,
                                bool IsParentNode) const {
  std::string key(NodeName);
  for (char& c : key) c = LowerAscii(c);
  auto found = FTags.find(key);
  // Only names given to the constructor are in the index. For those, a missing tag is final and no
  // pattern search follows.
  if (found == FTags.end()) return FNode.GetNodeValue(NodeName, KeepRootTags, Value, IsParentNode);
  Value.clear();
  const bool parent = IsParentNode && KeepRootTags;
  // The recorded positions count from the start of FNode.Content, so that text must not change
  // after the scan.
  const TSpan& o = parent ? found->second.ParentOpen : found->second.Open;
  const TSpan& c = parent ? found->second.ParentClose : found->second.Close;
  if (!o.Found() || !c.Found()) return false;
  const std::string& content = FNode.Content;
  if (KeepRootTags) {
    if (c.End <= o.Start) return false;
    Value.assign(content, o.Start, c.End - o.Start);
  } else {
    if (c.Start < o.End) return false;
    Value.assign(content, o.End, c.Start - o.End);
  }
  return true;
}

// XmlChildNode must not be the indexed node, since filling it would overwrite the text that the
// positions refer to.
bool TXMLTagIndex::GetNode(std::string_view NodeName, TXMLNodeCustom& XmlChildNode, bool IsParentNode) const {
  XmlChildNode.Name.assign(NodeName);
  const bool found = GetNodeValue(NodeName, true, XmlChildNode.Content, IsParentNode);
  XmlChildNode.StripHead();
  return found;
}
