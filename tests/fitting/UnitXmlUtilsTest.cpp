// The pattern-based node finder.

#include "UnitXmlUtils.h"
#include "UnitTranslations.h"
#include "UnitWindows1252.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(XMLNodeCustom, NodeValuesAndTags) {
  TXMLNodeCustom doc;
  doc.LoadFromString(
      "\xEF\xBB\xBF  <?xml version=\"1.0\"?>\r\n<Root a=\"1\"><Item kind=\"x\">one</Item><item>two</item>"
      "<Items><Item>three</Item></Items></Root>");
  // rfind with position 0 tests the very start of the text: the byte order mark, the blanks and
  // the XML declaration are gone.
  EXPECT_EQ(doc.Content.rfind("<Root", 0), 0u);
  std::string v;
  EXPECT_TRUE(doc.GetNodeValue("ITEM", false, v));
  // The name is found whatever its case, the first match wins, and without the second argument
  // only the inner text is returned.
  EXPECT_EQ(v, "one");
  EXPECT_TRUE(doc.GetNodeValue("Item", true, v));
  EXPECT_EQ(v, "<Item kind=\"x\">one</Item>");
  // A search for one value needs the whole name, and a failed one empties v instead of leaving the
  // previous result.
  EXPECT_FALSE(doc.GetNodeValue("Ite", false, v));
  EXPECT_EQ(v, "");
  // The last argument accepts only an element that holds a child element.
  EXPECT_TRUE(doc.GetNodeValue("Items", true, v, true));
  EXPECT_EQ(v, "<Items><Item>three</Item></Items>");
  EXPECT_FALSE(doc.GetNodeValue("Item", true, v, true)) << "no Item holds a child";
  TXMLNodeCustom child;
  EXPECT_TRUE(doc.GetNode("Items", child));
  EXPECT_EQ(child.Name, "Items");
  // The attribute a is on Root, and a child node does not inherit it.
  EXPECT_EQ(child.GetAttributeValue("a"), "");
  EXPECT_EQ(doc.GetAttributeValue("A"), "1");
  EXPECT_EQ(doc.GetNodeValues("Item"), (std::vector<std::string>{"one", "", "three"}))
      << "prefix match with case: <Items> counts, <item> does not";
  EXPECT_FALSE(doc.IsEmpty());
}

TEST(XMLNodeCustom, NamesArePatternSafe) {
  TXMLNodeCustom doc;
  doc.LoadFromString("<R><a.b>1</a.b><axb>2</axb><c+>3</c+></R>");
  std::string v;
  doc.GetNodeValue("axb", false, v);
  EXPECT_EQ(v, "2");
  doc.GetNodeValue("a.b", false, v);
  EXPECT_EQ(v, "1");
  // Used as a pattern without escaping, a lone parenthesis would be a syntax error, and a.* below
  // would match the element a.b.
  EXPECT_FALSE(doc.GetNodeValue("(", false, v));
  EXPECT_FALSE(doc.GetNodeValue("a.*", false, v));
}

TEST(XMLNodeCustom, CraftedTextCannotMakeASearchHang) {
  // An opening tag that never closes, with many blank-separated words: the nested pattern of old
  // backtracks exponentially on it; ours runs in linear time, and the match limits stop any pattern.
  std::string crafted = "<Dossier><Heights";
  for (int i = 0; i < 5000; ++i) crafted += " a";
  // The second < is what defeats both patterns: [^<]* cannot cross it, and no > comes before it.
  crafted += "<>";
  // Each " a" can either start a new round of the group or be swallowed by the current one, so
  // 5000 words give a number of splits that doubles with each word. LimitHit tells a search that
  // was given up from one that found nothing.
  TPatternMatch old = FindPattern(crafted, "<Heights(\\s+[^<]*)*>", true);
  EXPECT_FALSE(old.Found);
  EXPECT_TRUE(old.LimitHit);
  // Here the group occurs at most once, so there is one way to cover the words and the search
  // fails as soon as it meets the <.
  TPatternMatch ours = FindPattern(crafted, "<Heights(?:\\s[^<]*)?>", true);
  EXPECT_FALSE(ours.Found);
  EXPECT_FALSE(ours.LimitHit);

  std::string many;
  // No > occurs anywhere in this text, so each of the 2000 openings is a fresh starting point that
  // has to fail quickly.
  for (int i = 0; i < 2000; ++i) many += "<Heights x y z w v u ";
  TXMLNodeCustom doc;
  doc.LoadFromString(many);
  std::string v;
  EXPECT_FALSE(doc.GetNodeValue("Heights", true, v, true));
}

TEST(XMLNodeCustom, AttributeOfTheFirstTagOnly) {
  TXMLNodeCustom doc;
  doc.LoadFromString("<Dossier Version=\"1.0\" provenance=\"keratron\"><Patient provenance=\"medmont\"/></Dossier>");
  EXPECT_EQ(doc.GetAttributeValue("provenance"), "keratron");
  EXPECT_EQ(doc.GetAttributeValue("version"), "1.0");
  // An attribute name must match whole: sion is only the tail of Version.
  EXPECT_EQ(doc.GetAttributeValue("sion"), "");
  doc.LoadFromString("<Dossier><Patient provenance=\"medmont\"/></Dossier>");
  // The value on Patient must not be returned for Dossier, whose own tag has no such attribute.
  EXPECT_EQ(doc.GetAttributeValue("provenance"), "");
}

TEST(XMLNodeCustom, DeclaredUtf8IsTakenOnlyWhenItIsWellFormed) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Dossier>";
  // The literal is split after \xA9 because a hexadecimal escape takes in every hex digit that
  // follows, and the a of "ation" is one.
  EXPECT_EQ(DecodeXmlFileBytes(head + "Cr\xC3\xA9" + "ation</Dossier>"), head + "Création</Dossier>");
  // An overlong form or an encoded surrogate is not UTF-8: the bytes are read as Windows-1252, so the text
  // that comes out is well-formed.
  for (const std::string bad : {"\xC0\xAF", "\xED\xA0\x80"}) {
    const std::string text = DecodeXmlFileBytes(head + bad + "</Dossier>");
    // Each bad byte becomes a character of its own: C0 AF comes out as À followed by a macron, not
    // as the slash that the overlong form would encode.
    EXPECT_EQ(text, head + Windows1252ToUtf8(bad) + "</Dossier>");
    EXPECT_TRUE(IsUtf8(text));
  }
}

TEST(XMLTagIndex, AnswersAsThePatternSearchDoes) {
  // Look-alike names, case, attributes with ">" and "/", tags left open, closings with blanks, elements that
  // do or do not begin and end with a child, names met only deeper down or only after a later closing tag.
  const char* const documents[] = {
      "<R><P-10>10</P-10><P-1>1</P-1><p-1>x</p-1><P-100 a=\"b\">100</P-100></R>",
      "<R><Item kind=\"a>b\">one</Item><ITEM>two</ITEM><Items><Item>three</Item></Items></R>",
      "<R><Radius>77</Radius><Power>7</Power><Radius><Block-1><Line-1>5</Line-1></Block-1></Radius></R>",
      "<R><Heights\r\n><Block-1>1</Block-1></Heights><Heights a=\"1\"><B>2</B></Heights ></R>",
      "<R><A x <A>1</A><A/><A y/>2</A></R>",
      "<R></B><B>after its closing</B><C>one<C>two</C></C><D>open only<E x=\"1\"></R>",
      "<R><X>in</X><Sub><X>deeper</X><Y>y</Y></Sub><Y>z</Y>< X>blank</X><X\t>tab</X></R>",
      "text before<R><Empty></Empty><Self/><Lone></R>",
      "<R><Z>a</Z b><Z>b</Z></R>",
      "",
      "<",
      "</",
  };
  const std::vector<std::string_view> names = {"P-1",     "P-10", "P-100", "Item", "Items", "Radius", "Power",
                                               "Heights", "A",    "B",     "C",    "D",     "E",      "X",
                                               "Y",       "Sub",  "Empty", "Self", "Lone",  "Z",      "R"};
  for (const char* text : documents) {
    TXMLNodeCustom node;
    node.LoadFromString(text);
    // The index is built once per document, and the pattern search on the same node serves as the
    // reference for its answers.
    const TXMLTagIndex index(node, names);
    for (std::string_view name : names) {
      for (int form = 0; form < 4; ++form) {
        // Bit 0 of form keeps the tags and bit 1 asks for a parent, so 0 to 3 cover the four
        // combinations; form 3, for example, wants the whole element and only if it holds a child.
        const bool keep = form & 1, parent = form & 2;
        // The two strings start out different, so a search that fails without clearing its output
        // shows up as a mismatch.
        std::string byPattern = "?", byIndex = "!";
        const bool foundByPattern = node.GetNodeValue(name, keep, byPattern, parent);
        const bool foundByIndex = index.GetNodeValue(name, keep, byIndex, parent);
        EXPECT_EQ(foundByIndex, foundByPattern) << text << " | " << name << " form " << form;
        EXPECT_EQ(byIndex, byPattern) << text << " | " << name << " form " << form;
      }
      // Fresh nodes for each name keep an earlier result from hiding a difference when nothing is
      // found.
      TXMLNodeCustom a, b;
      EXPECT_EQ(index.GetNode(name, a, true), node.GetNode(name, b, true));
      EXPECT_EQ(a.Content, b.Content);
      EXPECT_EQ(a.Name, b.Name);
    }
    // A name that was not listed is searched for.
    std::string v1, v2;
    // Line-1 is absent from names but present in the third document, so both outcomes, found and
    // not found, are compared.
    EXPECT_EQ(index.GetNodeValue("Line-1", false, v1), node.GetNodeValue("Line-1", false, v2));
    EXPECT_EQ(v1, v2);
  }
}

TEST(XMLTagIndex, CaseOfTheListedNamesDoesNotMatter) {
  TXMLNodeCustom node;
  node.LoadFromString("<R><IRoc><B>1</B></IRoc><ypu>2</ypu></R>");
  // The listed, written and requested spellings all differ: iroc, IRoc and IROC. The text returned
  // keeps the document's own.
  const TXMLTagIndex index(node, {"iroc", "YPu"});
  std::string v;
  EXPECT_TRUE(index.GetNodeValue("IROC", true, v, true));
  EXPECT_EQ(v, "<IRoc><B>1</B></IRoc>");
  EXPECT_TRUE(index.GetNodeValue("YPu", false, v));
  EXPECT_EQ(v, "2");
}

TEST(XMLNodeCustom, AFileThatCannotBeOpenedIsToldInTheInterfaceLanguage) {
  SetLanguageFolder(TESSALUNE_SOURCE_DIR "/resources/languages");
  const std::string missing = "/nonexistent/topo.xml";
  const std::pair<std::uint32_t, std::string> cases[] = {
      {LanguageFrench, "Impossible d'ouvrir le fichier " + missing},
      {LanguageEnglish, "Cannot open the file " + missing},
  };
  for (const auto& [language, text] : cases) {
    SetTranslationLanguage(language);
    TXMLNodeCustom doc;
    try {
      doc.LoadFromFile(missing);
      // Without this the test would pass when LoadFromFile throws nothing, since the text is
      // compared only in the handler.
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), text);
    }
  }
  // The language is shared by the whole test program and the loop ends in English, so French is
  // set again for tests that run later.
  SetTranslationLanguage(LanguageFrench);
}
