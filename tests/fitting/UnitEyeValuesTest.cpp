// The topography record and its exchange XML.

#include "TopographyFixtures.h"
#include "UnitEyeValues.h"
#include "UnitWindows1252.h"
#include "UnitXmlUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Grid equality is exact, with no tolerance. After a trip through the XML it holds only if the
// written numbers read back to the same values; a NaN cell would fail even against itself.
void ExpectSameGrids(const TEyeValues& A, const TEyeValues& B) {
  EXPECT_EQ(A.Heights, B.Heights);
  EXPECT_EQ(A.Radius, B.Radius);
  EXPECT_EQ(A.Pow, B.Pow);
  EXPECT_EQ(A.Iroc, B.Iroc);
  EXPECT_EQ(A.Dio, B.Dio);
  EXPECT_EQ(A.Rng, B.Rng);
  EXPECT_EQ(A.Pupille, B.Pupille);
}

// Walks the zone as eight floats lying one after another from Steep1Power on. A ninth float, or a
// field of another type among them, would upset the comparison, so the count must follow the
// struct.
void ExpectSameZone(const TZoneKeratometrics& A, const TZoneKeratometrics& B) {
  const float* a = &A.Steep1Power;
  const float* b = &B.Steep1Power;
  for (int i = 0; i < 8; ++i) {
    // NaN marks a zone that was not measured. It is unequal even to itself, so EXPECT_EQ would
    // fail on two matching records.
    if (std::isnan(a[i]))
      EXPECT_TRUE(std::isnan(b[i])) << i;
    else
      EXPECT_EQ(a[i], b[i]) << i;
  }
}

// Start goes into Source before reading, so a test can tell what the reader set from what it left
// alone: a document without provenance must turn toOther into toTms4. The false argument says that
// Xml is the document itself, not a file name.
std::unique_ptr<TEyeValues> ReadText(const std::string& Xml, TTopographs Start = toOther) {
  auto v = std::make_unique<TEyeValues>();
  v->Source = Start;
  v->LdXMLFromText(Xml, false);
  return v;
}

// Attributes is put straight after the Version attribute, so it must bring its own leading space.
std::string Doc(const std::string& Attributes, const std::string& Body) {
  return "<?xml version=\"1.0\"?><Dossier Version=\"1.0\"" + Attributes + ">" + Body + "</Dossier>";
}

// Latin-1 text as UTF-16 little-endian bytes with their mark.
std::string Utf16Le(const std::string& Latin1) {
  std::string out = "\xFF\xFE";
  // Latin-1 codes equal the first 256 Unicode code points, so each byte is the low half of its
  // UTF-16 unit and the high half is zero: E9 becomes E9 00.
  for (char c : Latin1) {
    out += c;
    out += '\0';
  }
  return out;
}

}  // namespace

TEST(EyeValues, ClearKeepsOnlyTheSource) {
  auto v = MakePatternedTopography(toMedmont);
  v->StdDevValue = v->MeanValue = v->Min = v->Max = 3;
  v->Clear();
  TEyeValues empty;
  empty.Source = toMedmont;
  EXPECT_EQ(v->Source, toMedmont);
  ExpectSameGrids(*v, empty);
  EXPECT_EQ(v->Patient.LastName, "");
  EXPECT_EQ(v->Chem, "");
  EXPECT_EQ(v->Patient2.VerTms, "");
  EXPECT_EQ(v->Patient.KFlat, 0);
  EXPECT_EQ(v->Patient.ZoneKeratometrics7mm.Flat2Angle, 0);
  EXPECT_EQ(v->Keratron.RPu, 0);
  EXPECT_EQ(v->StdDevValue + v->MeanValue + v->Min + v->Max, 0);
}

TEST(EyeValues, FillFromCopiesIndependently) {
  auto original = MakePatternedTopography(toKeratron);
  auto copy = std::make_unique<TEyeValues>();
  copy->FillFrom(*original);
  ExpectSameGrids(*copy, *original);
  EXPECT_EQ(copy->Patient.City, original->Patient.City);
  EXPECT_EQ(copy->Source, toKeratron);
  copy->Patient.City = "Dole";
  copy->Heights[0] = 5;
  EXPECT_EQ(original->Patient.City, "Besançon");
  EXPECT_NE(original->Heights[0], 5);
}

TEST(EyeValues, BlocksToSpectrumKeepsTheCellOrderUnscaled) {
  TBlocks blocks{};
  // With 34 cells to a line, index 34 * 5 + 3 = 173 must land in s[5][3], and the last index, 8703
  // = 34 * 255 + 33, in s[255][33].
  blocks[34 * 5 + 3] = 4350000;
  blocks[8703] = -7;
  TSpectrumArray s;
  EXPECT_EQ(BlocksToSpectrum(blocks, 34, s), 256);
  EXPECT_EQ(s[5][3], 4350000.0f);
  EXPECT_EQ(s[255][33], -7.0f);
  EXPECT_EQ(s[5][4], 0.0f);
}

// What must come back depends on the source, so three groups are checked by condition: the Medmont
// fields, the statistics from the fifth on, and the Keratron values.
TEST(ExchangeXml, RoundTripOfEverySourceKeepsEveryFieldTheSourceCarries) {
  for (TTopographs source : {toTms4, toKeratron, toMedmont}) {
    SCOPED_TRACE(int(source));
    auto written = MakePatternedTopography(source);
    std::string xml = TopographyExchangeXml(*written, EncodeDateTime(2025, 1, 2, 3, 4, 5, 0));
    auto read = ReadText(xml);
    EXPECT_EQ(read->Source, source);
    ExpectSameGrids(*read, *written);
    const TPatient &a = written->Patient, &b = read->Patient;
    EXPECT_EQ(b.LastName, a.LastName);
    EXPECT_EQ(b.FirstName, a.FirstName);
    // Dates count days, so 1e-7 is about 8.6 milliseconds. The text carries milliseconds, which
    // makes exact equality too strict.
    EXPECT_NEAR(b.DOB, a.DOB, 1e-7);
    EXPECT_EQ(b.SEX, a.SEX);
    EXPECT_EQ(b.ID, a.ID);
    EXPECT_EQ(b.Address, a.Address);
    EXPECT_EQ(b.City, a.City);
    EXPECT_EQ(b.ZipCode, a.ZipCode);
    EXPECT_EQ(b.Phone, a.Phone);
    EXPECT_EQ(b.Remarks, a.Remarks);
    EXPECT_EQ(b.Eye, a.Eye);
    EXPECT_EQ(b.KFlat, a.KFlat);
    EXPECT_EQ(b.KSteep, a.KSteep);
    EXPECT_EQ(b.KFlatAxe, a.KFlatAxe);
    EXPECT_EQ(read->Keratron.KSteepAxe, written->Keratron.KSteepAxe);
    if (source == toMedmont) {
      EXPECT_EQ(b.EFlat, a.EFlat);
      EXPECT_EQ(b.ESteep, a.ESteep);
      EXPECT_EQ(b.ScanningCentre, a.ScanningCentre);
      EXPECT_EQ(b.PupilCentre, a.PupilCentre);
      EXPECT_EQ(b.MovementScore, a.MovementScore);
      EXPECT_EQ(b.DistanceScore, a.DistanceScore);
      EXPECT_EQ(b.CenteringScore, a.CenteringScore);
      EXPECT_EQ(b.ApexDistance, a.ApexDistance);
      ExpectSameZone(a.ZoneKeratometrics3mm, b.ZoneKeratometrics3mm);
      ExpectSameZone(a.ZoneKeratometrics5mm, b.ZoneKeratometrics5mm);
      ExpectSameZone(a.ZoneKeratometrics7mm, b.ZoneKeratometrics7mm);
    } else {
      EXPECT_EQ(b.EFlat, 0);  // Medmont-only fields are not read for the other topographers
      EXPECT_EQ(b.PupilCentre, TPointF{});
    }
    const TPatient2 &e = written->Patient2, &f = read->Patient2;
    EXPECT_EQ(f.Exam, e.Exam);
    EXPECT_NEAR(f.Date, e.Date, 1e-7);
    EXPECT_NEAR(f.Time, e.Time, 1e-7);
    EXPECT_EQ(f.VerTms, e.VerTms);
    EXPECT_EQ(f.VerDll, e.VerDll);
    EXPECT_EQ(f.RateTms1, e.RateTms1);
    EXPECT_EQ(f.RateTms2, e.RateTms2);
    EXPECT_EQ(f.RateTms3, e.RateTms3);
    EXPECT_EQ(f.RateTms2N, e.RateTms2N);
    EXPECT_EQ(f.PupState, e.PupState);
    EXPECT_EQ(f.PupRadius, e.PupRadius);
    EXPECT_EQ(f.PupilX, e.PupilX);
    EXPECT_EQ(f.PupilY, e.PupilY);
    EXPECT_EQ(f.PupilD, e.PupilD);
    EXPECT_EQ(read->Patient3.RateTms4, 99);
    // Treats the statistics as twenty consecutive floats from simk1 on. The first four are carried
    // for all three sources, the others only for TMS-4; elsewhere they must stay 0.
    const float* ws = &written->Stats.simk1;
    const float* rs = &read->Stats.simk1;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(rs[i], (i < 4 || source == toTms4) ? ws[i] : 0.0f) << "stat " << i;
    if (source == toKeratron) {
      EXPECT_EQ(read->Keratron.Xc, written->Keratron.Xc);
      EXPECT_EQ(read->Keratron.Yc, written->Keratron.Yc);
      EXPECT_EQ(read->Keratron.XPu, written->Keratron.XPu);
      EXPECT_EQ(read->Keratron.YPu, written->Keratron.YPu);
      EXPECT_EQ(read->Keratron.RPu, written->Keratron.RPu);
    }
    const std::int32_t* wc = &written->Crc.Patient;
    const std::int32_t* rc = &read->Crc.Patient;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(rc[i], wc[i]) << "crc " << i;
  }
}

TEST(ExchangeXml, WriterLayout) {
  auto v = MakePatternedTopography(toMedmont);
  v->Patient.SEX = 0;
  // Sets the 5 mm zone to NaN, its unmeasured state, so the writer has a zone to leave out.
  v->Patient.ZoneKeratometrics5mm.Initialize();
  v->Patient.KFlat = 0.1f;
  std::string xml = TopographyExchangeXml(*v, EncodeDateTime(2025, 1, 2, 3, 4, 5, 0));
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\"?><Dossier Version=\"1.0\" Création=\"2025-01-02T03:04:05.000", 0), 0u);
  EXPECT_NE(xml.find("provenance=\"medmont\">"), std::string::npos);
  // Checks the order as well as the values. The ampersand and angle brackets in the name must be
  // escaped, or they would read as markup.
  EXPECT_NE(xml.find("<Patient><SEX str=\"Femme\">0</SEX><KFlatAxe>172</KFlatAxe><MovementScore>7</MovementScore>"
                     "<LastName>Dupont &amp; Fils &lt;Hélène&gt;</LastName>"),
            std::string::npos);
  EXPECT_NE(xml.find("<KFlat>0.1</KFlat>"), std::string::npos) << "reals with a point, shortest form";
  EXPECT_NE(xml.find("<Heights><Block-1><Line-1>"), std::string::npos);
  // Blocks and lines count from 1, so the last cell, index 8703, is Line-34 of Block-256. The next
  // grid follows with nothing between.
  EXPECT_NE(xml.find("</Line-34></Block-256></Heights><Radius><Block-1>"), std::string::npos);
  EXPECT_EQ(xml.find("ZoneKeratometrics5mm"), std::string::npos) << "a zone never measured is left out";
  // Line breaks must not creep in: the reader does not find a grid whose tag is followed by white
  // space.
  EXPECT_EQ(xml.find_first_of("\r\n\t"), std::string::npos);
  EXPECT_EQ(xml.substr(xml.size() - 10), "</Dossier>");
  // Read back, the zone left out is NaN again.
  auto read = ReadText(xml);
  EXPECT_TRUE(std::isnan(read->Patient.ZoneKeratometrics5mm.Steep1Power));
  EXPECT_EQ(read->Patient.ZoneKeratometrics7mm.Flat2Angle, 21.8f);

  // The client writes the birth date's ISO text as its value, the link program its day number; both read back
  // from "str".
  v->Patient.DOB = 29285;  // 5 March 1980
  const std::string iso = DateToIsoText(29285);
  const std::string client = TopographyExchangeXml(*v, 45000);
  const std::string link = TopographyExchangeXml(*v, 45000, TDobValue::DayNumber);
  EXPECT_NE(client.find("<DOB str=\"" + iso + "\">" + iso + "</DOB>"), std::string::npos);
  EXPECT_NE(link.find("<DOB str=\"" + iso + "\">29285</DOB>"), std::string::npos);
  EXPECT_EQ(ReadText(client)->Patient.DOB, 29285);
  EXPECT_EQ(ReadText(link)->Patient.DOB, 29285);
}

TEST(ExchangeXml, ValueTexts) {
  struct Case {
    std::string Text;
    float KFlat;
    std::int32_t KFlatAxe;
  };
  // Each text is read once as a real and once as an integer. A real takes a comma or a point as
  // its decimal mark; an integer stops there, so 172.6 gives 172 without rounding. In "1.234,5"
  // the second mark spoils the real, giving 0, while the integer keeps 1. 99999999999 fits a float
  // but not 32 bits, so the integer is 0.
  const Case cases[] = {
      {"43,25", 43.25f, 43}, {"43.25", 43.25f, 43}, {"172.6", 172.6f, 172},    {"", 0, 0},
      {"abc", 0, 0},         {" 7 ", 7, 7},         {"-3,5", -3.5f, -3},       {"1.234,5", 0, 1},
      {"nan", 0, 0},         {"inf", 0, 0},         {"99999999999", 1e11f, 0},
  };
  for (const auto& c : cases) {
    auto v = ReadText(Doc("", "<Patient><KFlat>" + c.Text + "</KFlat><KFlatAxe>" + c.Text + "</KFlatAxe></Patient>"));
    EXPECT_EQ(v->Patient.KFlat, c.KFlat) << '"' << c.Text << '"';
    EXPECT_EQ(v->Patient.KFlatAxe, c.KFlatAxe) << '"' << c.Text << '"';
  }
}

TEST(ExchangeXml, ProvenanceDecidesTheSourceAndTheFieldsRead) {
  struct Case {
    std::string Attributes;
    TTopographs Expected;
  };
  // A missing or empty provenance means TMS-4. The attribute name is matched in any case but as a
  // whole, so xprovenance counts as missing. The value is matched with case, so Medmont gives
  // toOther.
  const Case cases[] = {
      {"", toTms4},
      {" provenance=\"\"", toTms4},
      {" provenance=\"tms4\"", toTms4},
      {" provenance=\"keratron\"", toKeratron},
      {" provenance=\"medmont\"", toMedmont},
      {" provenance=\"Medmont\"", toOther},
      {" PROVENANCE=\"keratron\"", toKeratron},
      {" xprovenance=\"medmont\"", toTms4},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadText(Doc(c.Attributes, ""))->Source, c.Expected) << c.Attributes;

  // Without provenance the record reads as TMS-4, and the Medmont-only fields keep what they held.
  auto v = MakePatternedTopography(toMedmont);
  // Reads into a record already filled. EFlat must stay 0.55: neither the 0.9 of the text nor a 0
  // from clearing may replace it.
  v->LdXMLFromText(Doc("", "<Patient><EFlat>0.9</EFlat><PupilCentre><X>9</X><Y>9</Y></PupilCentre></Patient>"), false);
  EXPECT_EQ(v->Source, toTms4);
  EXPECT_EQ(v->Patient.EFlat, 0.55f);
  EXPECT_EQ(v->Patient.PupilCentre, (TPointF{0.5f, -0.25f}));

  // Both points have children called X and Y, so each pair must be looked up inside its own
  // parent; a search over the whole of Patient would give both points the first pair.
  auto m = ReadText(Doc(" provenance=\"medmont\"",
                        "<Patient><ScanningCentre><X>0.1</X><Y>0.2</Y></ScanningCentre>"
                        "<PupilCentre><X>0.5</X><Y>-0.25</Y></PupilCentre></Patient>"));
  EXPECT_EQ(m->Patient.PupilCentre, (TPointF{0.5f, -0.25f}));
  EXPECT_EQ(m->Patient.ScanningCentre, (TPointF{0.1f, 0.2f}));
  EXPECT_TRUE(std::isnan(m->Patient.ZoneKeratometrics3mm.Flat1Power));
}

TEST(ExchangeXml, LookAlikeElementNames) {
  // Crc's Radius and Power come before the grids of those names; Patient2 before Patient; P-10 before P-1.
  std::string grid = "<Block-1><Line-1>11</Line-1><Line-2>12</Line-2></Block-1>";
  // Grid names are matched in any case, so power and IROC reach their grids, yet the Radius inside
  // Crc must not be taken for the grid.
  auto v = ReadText(Doc("",
                        "<Patient2><Exam>5</Exam></Patient2><Patient><LastName>A</LastName></Patient>"
                        "<Crc><Radius>77</Radius><Power>78</Power><Iroc>79</Iroc></Crc>"
                        "<Pupille><P-10>10</P-10><P-1>1</P-1><P-100>100</P-100></Pupille>"
                        "<Radius>" +
                            grid + "</Radius><power>" + grid + "</power><IROC>" + grid + "</IROC>"));
  EXPECT_EQ(v->Patient.LastName, "A");
  EXPECT_EQ(v->Patient2.Exam, 5);
  EXPECT_EQ(v->Crc.Radius, 77);
  EXPECT_EQ(v->Crc.Power, 78);
  EXPECT_EQ(v->Crc.Iroc, 79);
  // Here the number in the tag is the index, whatever the order: P-10 comes first in the text but
  // fills cell 10.
  EXPECT_EQ(v->Pupille[1], 1);
  EXPECT_EQ(v->Pupille[10], 10);
  EXPECT_EQ(v->Pupille[100], 100);
  for (const TBlocks* g : {&v->Radius, &v->Pow, &v->Iroc}) {
    EXPECT_EQ((*g)[0], 11);
    EXPECT_EQ((*g)[1], 12);
    EXPECT_EQ((*g)[2], 0);
  }
  EXPECT_EQ(v->Heights[0], 0);
}

TEST(ExchangeXml, GridWithWhiteSpaceAfterItsTagIsNotFound) {
  // The line break right after the opening Heights tag hides that grid, which stays 0, while Dio,
  // with its block directly behind the tag, is read.
  auto v = ReadText(Doc("",
                        "<Heights>\r\n<Block-1><Line-1>5</Line-1></Block-1></Heights>"
                        "<Dio><Block-1><Line-1>6</Line-1></Block-1></Dio>"));
  EXPECT_EQ(v->Heights[0], 0);
  EXPECT_EQ(v->Dio[0], 6);
}

TEST(ExchangeXml, MoreValuesThanAGridHoldsAreIgnored) {
  std::string lines;
  // All 9000 lines bear the same name, so cells fill by order of appearance, not by number. The
  // grid takes the values 0 to 8703 and the last 296 are dropped.
  for (int i = 0; i < 9000; ++i) lines += "<Line-1>" + std::to_string(i) + "</Line-1>";
  auto v = ReadText(Doc("", "<Rng><Block-1>" + lines + "</Block-1></Rng>"));
  EXPECT_EQ(v->Rng[8703], 8703);
}

TEST(ExchangeXml, DatesComeFromTheirStrAttribute) {
  auto v = ReadText(Doc("",
                        "<Patient><DOB str=\"1980-12-31T00:00:00.000Z\">x</DOB></Patient>"
                        "<Patient2><Date str=\"not a date\">x</Date><Time str=\"2019-02-31T00:00:00Z\">y</Time>"
                        "</Patient2>"));
  int y, m, d;
  DecodeDate(v->Patient.DOB, y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 19801231);
  EXPECT_EQ(v->Patient2.Date, MinDateTime) << "a text without a date gives the smallest date";
  // 31 February has the form of a date but is not in the calendar. The time of reading takes its
  // place, and that lies after 2020.
  EXPECT_GT(v->Patient2.Time, EncodeDate(2020, 1, 1)) << "an impossible date keeps the reading time";

  // An element with empty content yields nothing, even though its str holds a valid date, so DOB
  // stays 0.
  auto noText = ReadText(Doc("", "<Patient><DOB str=\"1980-12-31T00:00:00.000Z\"></DOB></Patient>"));
  EXPECT_EQ(noText->Patient.DOB, 0);
}

TEST(ExchangeXml, FilesAreDecodedByTheirMarkElseAsWindows1252) {
  fs::path dir = fs::temp_directory_path() / ("tessalune-xml-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    std::string Bytes;
    std::string LastName;
  };
  // The cases are Windows-1252 with no mark or declaration, UTF-8 with its mark, UTF-8 known by
  // its declaration alone, and UTF-16 with its mark. The first literal is split after E9 because a
  // hex escape runs on over following hex digits and would swallow the next letter, a.
  const Case cases[] = {
      {"<?xml version=\"1.0\"?><Dossier Cr\xE9"
       "ation=\"x\"><Patient><LastName>H\xE9l\xE8ne</LastName></Patient></Dossier>",
       "Hélène"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><Dossier><Patient><LastName>Hélène</LastName></Patient></Dossier>",
       "Hélène"},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?><Dossier><Patient><LastName>Hélène</LastName></Patient></Dossier>",
       "Hélène"},
      {Utf16Le("<Dossier><Patient><LastName>\xE9</LastName></Patient></Dossier>"), "é"},
  };
  for (const auto& c : cases) {
    fs::path file = dir / "topo.xml";
    // Binary mode keeps the bytes untouched, and the temporary stream closes at the end of the
    // statement, so the file is complete before it is read.
    std::ofstream(file, std::ios::binary) << c.Bytes;
    TEyeValues v;
    v.LdXMLFromText(file.string(), true);
    EXPECT_EQ(v.Patient.LastName, c.LastName);
  }
  TEyeValues v;
  EXPECT_THROW(v.LdXMLFromText((dir / "missing.xml").string(), true), std::runtime_error);
  fs::remove_all(dir);
}

TEST(ExchangeXml, TruncatedAndGarbledDocumentsNeverFail) {
  auto v = MakePatternedTopography(toKeratron);
  std::string xml = TopographyExchangeXml(*v, 45000);
  for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(30), std::size_t(200), std::size_t(2000),
                          xml.size() / 2, xml.size() - 12, xml.size() - 1}) {
    auto read = ReadText(xml.substr(0, cut));
    // The source depends on how much of the root tag is left, so three outcomes are accepted; what
    // counts is that reading returns without an exception.
    EXPECT_TRUE(read->Source == toKeratron || read->Source == toTms4 || read->Source == toOther);
  }
  for (const char* garbage : {"<", ">", "<<<>>>", "</Patient><Patient>", "<Patient", "<Dossier provenance=\"", "\0\0\0",
                              "<Patient><LastName>x</LastName"}) {
    auto read = ReadText(garbage);
    // Even a LastName whose closing tag lacks its final bracket gives no text: the value counts
    // only once its element is closed.
    EXPECT_EQ(read->Patient.LastName, "");
  }
}

TEST(ExchangeXml, CraftedDocumentsOfUnfinishedTagsReadTheirRealValues) {
  // Megabytes of unfinished tags named like one child of Pupille or of Patient, before the real children: the
  // reader finds each element's children once, so this reads in time linear in the size (see the benchmark).
  constexpr std::size_t Filler = 8u << 20;
  // Builds a Parent element that opens with 8 MiB of one unfinished tag and ends with the real
  // children.
  auto crafted = [](const std::string& Parent, const std::string& Unfinished, const std::string& Children) {
    std::string body = "<" + Parent + ">";
    body.reserve(Filler + 512);
    while (body.size() < Filler) body += Unfinished;
    return Doc(" provenance=\"medmont\"", body + Children + "</" + Parent + ">");
  };
  // The filler bears the name of the real P-1, so 1234 must come from the complete element behind
  // it, not be lost to the first look-alike.
  auto pupil = ReadText(crafted("Pupille", "<P-1 ", "<P-0>7</P-0><P-1>1234</P-1><P-255>9</P-255>"));
  EXPECT_EQ(pupil->Pupille[0], 7);
  EXPECT_EQ(pupil->Pupille[1], 1234);
  EXPECT_EQ(pupil->Pupille[2], 0);
  EXPECT_EQ(pupil->Pupille[255], 9);

  auto patient = ReadText(crafted("Patient", "<LastName ",
                                  "<LastName>Dupont</LastName><KFlat>43.5</KFlat>"
                                  "<ZoneKeratometrics3mm><Flat1Power>42</Flat1Power></ZoneKeratometrics3mm>"));
  EXPECT_EQ(patient->Patient.LastName, "Dupont");
  EXPECT_EQ(patient->Patient.KFlat, 43.5f);
  EXPECT_EQ(patient->Patient.ZoneKeratometrics3mm.Flat1Power, 42);
}
