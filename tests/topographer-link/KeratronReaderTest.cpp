// The Keratron reader over export files written by the fixture generator, read back with the exchange-XML reader.
#include "LinkTestSupport.h"
#include "TopographerFixtures.h"

#include "UnitDateUtils.h"
#include "UnitKeratron.h"

#include <pugixml.hpp>

namespace fs = std::filesystem;
using fixtures::TKeratronFixture;

namespace {

// Runs the importer over fixture files in the exchange folder. KeratronImport gives 1 with the XML
// filled, or 0 with a text in Error; a missing folder is reported by an exception instead.
class KeratronReader : public TPrivateHome {
 protected:
  int Import(std::string& Xml, std::vector<fs::path>& Files, std::string& Error) {
    return KeratronImport(Xml, Files, Error);
  }
  // The exchange XML of a fixture, imported from the exchange folder.
  std::string Convert(const TKeratronFixture& F) {
    F.Write(KeratronFolder());
    std::string xml, error;
    std::vector<fs::path> files;
    // EXPECT, because ASSERT cannot be used in a function that returns a value; after a failure
    // the caller goes on with whatever XML there is.
    EXPECT_EQ(Import(xml, files, error), 1) << error;
    return xml;
  }
};

// The blocks lie one after another, one per semi-meridian: with 34 rings to a block, ring 1 of
// semi-meridian 2 is cell 2 * 34 + 1 = 69.
std::int32_t Cell(const TBlocks& G, int Semi, int Ring) { return G[std::size_t(RingCount * Semi + Ring)]; }

}  // namespace

// Follows the fixture's default values through the import, the XML and the exchange reader, so a
// changed default in the fixture needs its expected value changed here.
TEST_F(KeratronReader, ExportReadsBackWithEveryValueInPlace) {
  TKeratronFixture f;
  const std::string xml = Convert(f);
  TEyeValues v;
  v.LdXMLFromText(xml, false);

  EXPECT_EQ(v.Source, toKeratron);
  EXPECT_EQ(v.Patient.LastName, "Dupont");
  EXPECT_EQ(v.Patient.FirstName, "Jean");
  // Day numbers count from 30 December 1899: 1 January 1980 is 29221, and 5 March comes 64 days
  // later in that leap year.
  EXPECT_EQ(v.Patient.DOB, 29285);  // 5 March 1980
  EXPECT_EQ(v.Patient.SEX, 1);
  EXPECT_EQ(v.Patient.ID, "123-45-6789");
  EXPECT_EQ(v.Patient.Address, "12 rue des Lilas");
  EXPECT_EQ(v.Patient.Phone, "0102030405");
  EXPECT_EQ(v.Patient.Eye, "OS");
  EXPECT_FLOAT_EQ(v.Patient.KFlat, 42.5f);
  EXPECT_FLOAT_EQ(v.Patient.KSteep, 43.75f);
  EXPECT_EQ(v.Patient.KFlatAxe, 13);     // 12.75, the nearest degree
  EXPECT_EQ(v.Keratron.KSteepAxe, 102);  // 102.5, halves to even
  // Compared with the present time; 0.01 of a day is about 14 minutes, which leaves room for a
  // slow run.
  EXPECT_NEAR(v.Patient2.Date, Now(), 0.01);
  // Stats keeps the axes unrounded: 12.75 here, against the 13 of Patient.KFlatAxe.
  EXPECT_FLOAT_EQ(v.Stats.simk1, 42.5f);
  EXPECT_FLOAT_EQ(v.Stats.a1, 12.75f);
  EXPECT_FLOAT_EQ(v.Stats.simk2, 43.75f);
  EXPECT_FLOAT_EQ(v.Stats.a2, 102.5f);
  EXPECT_FLOAT_EQ(v.Keratron.Xc, 1.5f);
  EXPECT_FLOAT_EQ(v.Keratron.Yc, -0.5f);
  EXPECT_FLOAT_EQ(v.Keratron.XPu, 0.25f);
  EXPECT_FLOAT_EQ(v.Keratron.YPu, -0.125f);
  EXPECT_FLOAT_EQ(v.Keratron.RPu, 2.75f);
  // The pupil outline in the unit of the exchange pupil: radius x 1000 (2.25 mm is 2250).
  for (int i = 0; i < 256; ++i) EXPECT_EQ(v.Pupille[std::size_t(i)], 2000 + (i % 8) * 250) << i;

  // Grids: ring j of semi-meridian i is line j + 1 of block i + 1, |value| x 100000.
  const TBlocks* grids[5] = {&v.Heights, &v.Radius, &v.Pow, &v.Iroc, &v.Dio};
  // The file number RingValue takes for each grid. Iroc and Dio are both checked against file 3.
  const int files[5] = {0, 1, 2, 3, 3};
  // The samples include the first and last semi-meridian and the first and last ring with data,
  // where a shift by one line or block would show.
  for (int g = 0; g < 5; ++g)
    for (int i : {0, 2, 100, 255})
      for (int j : {0, 1, 13, 27})
        EXPECT_EQ(Cell(*grids[g], i, j),
                  std::int32_t(std::nearbyint(std::fabs(f.RingValue(files[g], j, i)) * 100000.0)))
            << g << " " << i << " " << j;
  EXPECT_EQ(Cell(v.Heights, 2, 1), 725000);  // -7.25
  // The fixture fills rings 0 to 27; the rest of each block up to 34 is padding and must read as
  // zero.
  for (int j = 28; j < 34; ++j) EXPECT_EQ(Cell(v.Iroc, 5, j), 0);

  // The folder keeps its files until the caller has sent the result.
  EXPECT_EQ(RegularFiles(KeratronFolder()), 6u);
}

TEST_F(KeratronReader, DocumentLayoutOfGridsAndIntermediateNodes) {
  const std::string xml = Convert(TKeratronFixture{});
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  pugi::xml_node root = doc.child("Dossier");
  EXPECT_STREQ(root.attribute("provenance").value(), "keratron");
  // The birth date as its day number, and in ISO 8601 (local midnight of 5 March 1980) in "str".
  EXPECT_STREQ(root.child("Patient").child("DOB").child_value(), "29285");
  // The first 19 characters hold the date and the time to the second; anything after them, such as
  // a zone offset, is not compared.
  EXPECT_EQ(std::string(root.child("Patient").child("DOB").attribute("str").value()).substr(0, 19),
            "1980-03-05T00:00:00");
  EXPECT_STREQ(root.child("Pupille").child("P-3").child_value(), "2750");
  EXPECT_STREQ(root.child("Patient").child("Eye").child_value(), "OS");
  // The intermediate children come first, in the canonical names.
  std::vector<std::string> names;
  for (pugi::xml_node c : root.children()) names.push_back(c.name());
  // ASSERT, since the comparison below takes seven names and must not run past the end of a
  // shorter list.
  ASSERT_GE(names.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
            (std::vector<std::string>{"Pat", "PUP", "ZLB", "XLB", "ALB", "TLB", "Patient"}));
  // The same cell as Cell(v.Heights, 2, 1) in the test above: row 1 is the ring, column 2 the
  // semi-meridian, and -7.25 appears without its sign.
  EXPECT_STREQ(
      root.child("ZLB").child("Values").find_child_by_attribute("ZLB", "number", "1").child("ZLB_2").child_value(),
      "725000");
  // The rings are numbered 0 to 27, so a count of 27 goes with 28 lines of data.
  EXPECT_STREQ(root.child("ZLB").child("NRings").attribute("number").value(), "27");
  EXPECT_STREQ(root.child("XLB").child("Values").child("X_ratio").child_value(), "1.25");
  // 28 lines of 256 four-byte values, 1024 bytes a line, after 6 leading bytes make 28678. Equal
  // position and size show that the file was read exactly to its end.
  pugi::xml_node check = root.child("TLB").child("Values").child("Contr\xC3\xB4le_positions");
  EXPECT_STREQ(check.attribute("position").value(), std::to_string(6 + 28 * 1024).c_str());
  EXPECT_STREQ(check.attribute("taille").value(), std::to_string(6 + 28 * 1024).c_str());
  EXPECT_STREQ(root.child("PUP").child("Occhio").child_value(), "L");

  // 27 rings: 28 lines of data then zero lines up to 34 in every block.
  for (const char* grid : {"Heights", "Radius", "Power", "IRoc", "Dio"}) {
    int blocks = 0;
    for (pugi::xml_node block : root.child(grid).children()) {
      ++blocks;
      int lines = 0;
      for (pugi::xml_node line : block.children()) {
        ++lines;
        if (lines > 28) {
          EXPECT_STREQ(line.child_value(), "0") << grid;
        }
      }
      EXPECT_EQ(lines, 34) << grid;
    }
    EXPECT_EQ(blocks, 256) << grid;
  }
}

// With 40 rings the file has more lines than a block holds. Were they all kept, each block would
// push the next one further, so ring 0 and ring 33 are checked in the first, second and last
// blocks.
TEST_F(KeratronReader, RingsBeyondThirtyFourAreLeftOutSoNoBlockShifts) {
  TKeratronFixture f;
  f.NRings = 40;
  TEyeValues v;
  v.LdXMLFromText(Convert(f), false);
  for (int i : {0, 1, 200, 255}) {
    EXPECT_EQ(Cell(v.Radius, i, 0), std::int32_t(std::nearbyint(f.RingValue(1, 0, i) * 100000.0))) << i;
    EXPECT_EQ(Cell(v.Radius, i, 33), std::int32_t(std::nearbyint(f.RingValue(1, 33, i) * 100000.0))) << i;
  }
}

// Each row changes one part of a fresh fixture and checks what comes out of the import and the
// exchange reader.
TEST_F(KeratronReader, FieldTable) {
  struct Case {
    const char* Name;
    std::function<void(TKeratronFixture&)> Change;
    std::function<void(const TEyeValues&)> Check;
  };
  const Case cases[] = {
      {"right eye", [](auto& f) { f.Occhio = 'R'; }, [](const TEyeValues& v) { EXPECT_EQ(v.Patient.Eye, "OD"); }},
      {"woman", [](auto& f) { f.Sex = "F"; }, [](const TEyeValues& v) { EXPECT_EQ(v.Patient.SEX, 0); }},
      {"empty text field is empty, the next field intact", [](auto& f) { f.Surnom = ""; },
       [](const TEyeValues& v) {
         // The fields after the empty one are checked as well: a reader that skipped empty fields
         // would move them up by one place.
         EXPECT_EQ(v.Patient.LastName, "");
         EXPECT_EQ(v.Patient.DOB, 29285);
         EXPECT_EQ(v.Patient.Address, "12 rue des Lilas");
       }},
      {"bytes after a control byte are skipped", [](auto& f) { f.Nom = std::string("Jean\x01garbage", 12); },
       [](const TEyeValues& v) { EXPECT_EQ(v.Patient.FirstName, "Jean"); }},
      {"a first byte below 32 is kept", [](auto& f) { f.Nom = std::string("\x09Jean", 5); },
       [](const TEyeValues& v) { EXPECT_EQ(v.Patient.FirstName, "\tJean"); }},
      {"Windows-1252 text", [](auto& f) { f.Surnom = "L\xE9on"; },
       [](const TEyeValues& v) { EXPECT_EQ(v.Patient.LastName, "L\xC3\xA9on"); }},
      {"a birth date that is no date gives today", [](auto& f) { f.DOB = "1980-13-45"; },
       [](const TEyeValues& v) { EXPECT_NEAR(v.Patient.DOB, Now(), 1.0); }},
      {"pupil radii in thousandths of a mm, rounded; no radius is 0",
       [](auto& f) {
         f.PupilRadius = [](int i) {
           // Times 1000, 2.0004 gives 2000.4 and so 2000, while 2.0006 gives 2000.6 and so 2001;
           // zero, a negative radius and NaN all become 0.
           const float radii[6] = {2.375f, 2.0004f, 2.0006f, 0, -1.5f, std::nanf("")};
           return radii[i % 6];
         };
       },
       [](const TEyeValues& v) {
         const std::int32_t expected[6] = {2375, 2000, 2001, 0, 0, 0};
         for (int i = 0; i < 12; ++i) EXPECT_EQ(v.Pupille[std::size_t(i)], expected[i % 6]) << i;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The import leaves its files in place, so those of the row before would be counted with this
    // row's six.
    fs::remove_all(KeratronFolder());
    TKeratronFixture f;
    c.Change(f);
    f.Write(KeratronFolder());
    std::string xml, error;
    std::vector<fs::path> files;
    ASSERT_EQ(KeratronImport(xml, files, error), 1) << error;
    // XML allows no zero byte, and code that reads the text as a C string would stop there.
    EXPECT_EQ(xml.find('\0'), std::string::npos);
    TEyeValues v;
    v.LdXMLFromText(xml, false);
    c.Check(v);
  }
}

// An export is accepted only as exactly one file of each of the six types, with extensions in any
// of the letter cases tried here; otherwise the result is 0.
TEST_F(KeratronReader, FileSetTable) {
  struct Case {
    const char* Name;
    // Indexes into Extensions of the files to write: 2 is the .ZLB.
    std::vector<int> Which;
    std::array<std::string, 6> Extensions;
    bool Extra;
    int Result;
  };
  const std::array<std::string, 6> canonical = {".Pat", ".PUP", ".ZLB", ".XLB", ".ALB", ".TLB"};
  const Case cases[] = {
      {"five files", {0, 1, 2, 3, 4}, canonical, false, 0},
      {"seven files", {0, 1, 2, 3, 4, 5}, canonical, true, 0},
      {"a duplicate and no .ALB", {0, 1, 2, 3, 5}, canonical, false, 0},
      {"lower case", {0, 1, 2, 3, 4, 5}, {".pat", ".pup", ".zlb", ".xlb", ".alb", ".tlb"}, false, 1},
      {"upper case", {0, 1, 2, 3, 4, 5}, {".PAT", ".PUP", ".ZLB", ".XLB", ".ALB", ".TLB"}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(KeratronFolder());
    TKeratronFixture f;
    f.Extensions = c.Extensions;
    f.Write(KeratronFolder(), c.Which);
    // Adds a second .ZLB under another base name, which brings the count back to six, so counting
    // files is not enough to refuse this set. The row is found by its name, which must match the
    // table's.
    if (std::string(c.Name) == "a duplicate and no .ALB") {
      TKeratronFixture second;
      second.BaseName = "EXAM0002";
      second.Write(KeratronFolder(), {2});
    }
    // Even a file of an unrelated type counts as a seventh and makes the import refuse the set.
    if (c.Extra) fixtures::WriteBytes(KeratronFolder() / "notes.txt", "x");
    std::string xml, error;
    std::vector<fs::path> files;
    EXPECT_EQ(KeratronImport(xml, files, error), c.Result) << error;
    if (c.Result == 0) {
      EXPECT_EQ(error, TTooMuchFilesException::Text);
    }
    if (c.Result == 1) {
      TEyeValues v;
      v.LdXMLFromText(xml, false);
      EXPECT_EQ(v.Patient.Eye, "OS");  // read from the lower-case ".pup" too
      EXPECT_EQ(v.Patient.DOB, 29285);
    }
  }
}

// Damaged content must give 0 and an error text, not a crash or a partial success. The file list
// is still filled, so the caller can move the export away, and the folder keeps all six files.
TEST_F(KeratronReader, GarbledFilesGiveTheImportError) {
  struct Case {
    const char* Name;
    std::function<void(TKeratronFixture&)> Change;
  };
  // In the row with the ring value out of range, 1e30 times 100000 is far beyond a 32-bit cell.
  const Case cases[] = {
      {"a ring count the file cannot hold",
       [](auto& f) {
         // NRings is the count the file states, RingsWritten the number of rings it really holds;
         // the import has to notice that they disagree.
         f.NRings = 1e9f;
         f.RingsWritten = 28;
       }},
      {"a negative ring count",
       [](auto& f) {
         f.NRings = -3;
         f.RingsWritten = 1;
       }},
      {"a ring count that is no number",
       [](auto& f) {
         // Every ordered comparison with NaN is false, so a check for "below 0 or above the limit"
         // alone would let it pass.
         f.NRings = std::nanf("");
         f.RingsWritten = 1;
       }},
      {"rings missing at the end", [](auto& f) { f.RingsWritten = 20; }},
      {"a .PUP shorter than its layout", [](auto& f) { f.PupSize = 1000; }},
      {"a ring value out of range", [](auto& f) { f.RingValue = [](int, int, int) { return 1e30f; }; }},
      {"a .Pat cut in its fields",
       [](auto& f) {
         // Together with the 40-byte header this makes the cut at 50 bytes further down fall among
         // the fields.
         f.Phone2 = "";
         f.Phone1 = "";
         f.PatHeader = std::string(40, 'H');
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(KeratronFolder());
    TKeratronFixture f;
    c.Change(f);
    const auto paths = f.Write(KeratronFolder());
    // paths[0] is the .Pat, written again with its first 50 bytes only.
    if (std::string(c.Name) == "a .Pat cut in its fields") fixtures::WriteBytes(paths[0], f.PatBytes().substr(0, 50));
    std::string xml, error;
    std::vector<fs::path> files;
    EXPECT_EQ(KeratronImport(xml, files, error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(files.size(), 6u);
    EXPECT_EQ(RegularFiles(KeratronFolder()), 6u);  // nothing lost
  }
}

// The first import finds no exchange folder: it throws instead of returning 0, but creates the
// folder, so that later exports have a place to go.
TEST_F(KeratronReader, MissingExchangeFolderIsCreatedAndReported) {
  std::string xml, error;
  std::vector<fs::path> files;
  try {
    KeratronImport(xml, files, error);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // The literal is split after each \xA9 because a hex escape takes every hex digit that
    // follows, and the "f" and "c" of the next words are hex digits.
    EXPECT_STREQ(e.what(),
                 "Concordance incorrecte entre les param\xC3\xA8tres d\xC3\xA9"
                 "finissant le dossier d'\xC3\xA9"
                 "change pour Keratron");
  }
  EXPECT_TRUE(fs::is_directory(KeratronFolder()));
}

TEST_F(KeratronReader, FailedExportMovesToADatedFolder) {
  const auto paths = TKeratronFixture{}.Write(KeratronFolder());
  const fs::path target = KeepFailedKeratronFiles(paths);
  EXPECT_EQ(target.parent_path(), KeratronFolder() / "failed");
  // Only the folder's own files are counted: 0 here, although the six now lie in a folder below
  // it.
  EXPECT_EQ(RegularFiles(KeratronFolder()), 0u);
  EXPECT_EQ(RegularFiles(target), 6u);
  // A second failure in the same second gets a folder of its own.
  const auto again = TKeratronFixture{}.Write(KeratronFolder());
  // Both calls normally fall within one second, so a name made from the time alone would be the
  // same twice and mix the two exports.
  const fs::path second = KeepFailedKeratronFiles(again);
  EXPECT_NE(second, target);
  EXPECT_EQ(RegularFiles(second), 6u);
  // The failed folder is not part of the next examination's file set.
  TKeratronFixture{}.Write(KeratronFolder());
  // Twelve files now lie under "failed"; if they were listed too, the next complete export would
  // be refused for its number of files.
  EXPECT_EQ(ListKeratronFolder().size(), 6u);
}
