// The pattern-based node finder.

#include "UnitXmlUtils.h"
#include "UnitWindows1252.h"

#include <gtest/gtest.h>

TEST(XMLNodeCustom, NodeValuesAndTags) {
  TXMLNodeCustom doc;
  doc.LoadFromString(
      "\xEF\xBB\xBF  <?xml version=\"1.0\"?>\r\n<Root a=\"1\"><Item kind=\"x\">one</Item><item>two</item>"
      "<Items><Item>three</Item></Items></Root>");
  EXPECT_EQ(doc.Content.rfind("<Root", 0), 0u);
  std::string v;
  EXPECT_TRUE(doc.GetNodeValue("ITEM", false, v));
  EXPECT_EQ(v, "one");
  EXPECT_TRUE(doc.GetNodeValue("Item", true, v));
  EXPECT_EQ(v, "<Item kind=\"x\">one</Item>");
  EXPECT_FALSE(doc.GetNodeValue("Ite", false, v));
  EXPECT_EQ(v, "");
  EXPECT_TRUE(doc.GetNodeValue("Items", true, v, true));
  EXPECT_EQ(v, "<Items><Item>three</Item></Items>");
  EXPECT_FALSE(doc.GetNodeValue("Item", true, v, true)) << "no Item holds a child";
  TXMLNodeCustom child;
  EXPECT_TRUE(doc.GetNode("Items", child));
  EXPECT_EQ(child.Name, "Items");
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
  EXPECT_FALSE(doc.GetNodeValue("(", false, v));
  EXPECT_FALSE(doc.GetNodeValue("a.*", false, v));
}

TEST(XMLNodeCustom, CraftedTextCannotMakeASearchHang) {
  // An opening tag that never closes, with many blank-separated words: the nested pattern of old
  // backtracks exponentially on it; ours runs in linear time, and the match limits stop any pattern.
  std::string crafted = "<Dossier><Heights";
  for (int i = 0; i < 5000; ++i) crafted += " a";
  crafted += "<>";
  TPatternMatch old = FindPattern(crafted, "<Heights(\\s+[^<]*)*>", true);
  EXPECT_FALSE(old.Found);
  EXPECT_TRUE(old.LimitHit);
  TPatternMatch ours = FindPattern(crafted, "<Heights(?:\\s[^<]*)?>", true);
  EXPECT_FALSE(ours.Found);
  EXPECT_FALSE(ours.LimitHit);

  std::string many;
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
  EXPECT_EQ(doc.GetAttributeValue("sion"), "");
  doc.LoadFromString("<Dossier><Patient provenance=\"medmont\"/></Dossier>");
  EXPECT_EQ(doc.GetAttributeValue("provenance"), "");
}

TEST(XMLNodeCustom, DeclaredUtf8IsTakenOnlyWhenItIsWellFormed) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Dossier>";
  EXPECT_EQ(DecodeXmlFileBytes(head + "Cr\xC3\xA9" + "ation</Dossier>"), head + "Création</Dossier>");
  // An overlong form or an encoded surrogate is not UTF-8: the bytes are read as Windows-1252, so the text
  // that comes out is well-formed.
  for (const std::string bad : {"\xC0\xAF", "\xED\xA0\x80"}) {
    const std::string text = DecodeXmlFileBytes(head + bad + "</Dossier>");
    EXPECT_EQ(text, head + Windows1252ToUtf8(bad) + "</Dossier>");
    EXPECT_TRUE(IsUtf8(text));
  }
}
