// The order dialog's flow against the real server and a real FTPS server on loopback, the order sheet printed
// to PDF.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "FakeClientServices.h"
#include "FtpServerFixture.h"
#include "ServerProcess.h"
#include "UnitClientModuleVusk.h"
#include "UnitDMReport.h"
#include "UnitDialogs.h"
#include "UnitFormPrint.h"
#include "UnitEyeData.h"
#include "UnitFtp.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitOrder.h"
#include "RecordTestSupport.h"

using nlohmann::ordered_json;

namespace {

// Gives one eye a complete ortho-k lens, the same values whichever side it is. Model and material
// are chosen here, and two tests look for "Ostrevane VOKM Jeune" in the order file and on the
// printed sheet, so a change to them has to be checked there.
void OrthoK(TEyeData& Eye) {
  Eye.SetDataInteger("model_id", lmVOKM);
  Eye.SetDataText("material", "matXO2");
  // Only the first entry names its type; the braced ones after it take theirs from it, so
  // whichever entry stands first must stay spelled as a std::pair with a float value.
  for (auto [key, value] : {std::pair{"CZ", 8.4F},
                            {"CZs", 8.4F},
                            {"PZ", 7.6F},
                            {"PZs", 7.6F},
                            {"A", 0.0F},
                            {"M", 3.0F},
                            {"diameter", 11.0F},
                            {"KeratometryMerFlat", 7.8F},
                            {"KeratometryMerSteep", 7.7F},
                            {"EccentricityMerFlat", 0.5F},
                            {"EccentricityMerSteep", 0.5F}})
    Eye.SetDataFloat(key, value);
  Eye.KeraAxe = 10;
}

// The record export dialog behind "Exporter": each opening kept.
struct TRecordedExport : IRecordExportDialog {
  // What one call received. The text is a copy, while Parent is only kept to be compared with the
  // form and is not owned.
  struct TOpening {
    std::string WearerText;
    std::int32_t RecordId;
    QWidget* Parent;
  };
  std::vector<TOpening> Openings;
  // Returns at once without opening a window, so a click on the export button comes straight back
  // to the test.
  void ExportRecord(const std::string& WearerText, std::int32_t RecordId, QWidget* Parent) override {
    Openings.push_back({WearerText, RecordId, Parent});
  }
};

// Fixture for the order tests: one server process serves the whole suite, while the client module
// and the fake services are new for each test. What a test saves stays on that server for the next
// ones, so each test makes its own record with NewRecord and reads back by that record's id.
class OrderFlow : public ::testing::Test {
 protected:
  // Run once per suite. OrderFlowOwnServer inherits both functions, so the same statics are filled
  // and emptied again for that suite. The outcome is left in Ready, which SetUp checks before each
  // test.
  static void SetUpTestSuite() { StartSuiteServer(Home, Server, Ready); }
  static void TearDownTestSuite() { StopSuiteServer(Home, Server); }
  void SetUp() override {
    ASSERT_TRUE(Ready) << ReadAll(Home->Path / "stderr.txt");
    LensCatalog.Load();
    BuildMaterialsTable();
    Module.DSRestConnection1.Host = "127.0.0.1";
    Module.DSRestConnection1.Port = Server->Port();
    Module.DSRestConnection1.Key = Server->Key();
  }

  // A practitioner, a wearer and a record with Tracks tracks (first lens and follow-ups), each an ortho-k lens.
  std::int32_t NewRecord(int Tracks) {
    // The id goes in as 0 and is read back just below as the wearer's advisor_id: the helper
    // relies on AddOrUpdateUser writing the new id into the object it was given. The wearer works
    // the same way.
    ordered_json user = {{"id", 0},         {"firstname", "Anne"},        {"lastname", "Martin"},
                         {"city", "Lyon"},  {"postal_code", "69001"},     {"country", "France"},
                         {"phone", "0472"}, {"account_number", "C-1042"}, {"mail", "a@m.fr"}};
    EXPECT_TRUE(Module.AddOrUpdateUser(user));
    ordered_json wearer = {{"id", 0},
                           {"advisor_id", user["id"]},
                           {"wearer_firstname", "Léa"},
                           {"wearer_lastname", "Petit"},
                           {"wearer_birthdate", "2001-02-03"},
                           {"wearer_notes", ""}};
    EXPECT_TRUE(Module.AddOrUpdateWearer(wearer));
    TEyeData left, right;
    left.EyeSide = esLeft;
    right.EyeSide = esRight;
    OrthoK(left);
    OrthoK(right);
    left.UserId = right.UserId = user["id"].get<std::int32_t>();
    left.WearerId = right.WearerId = wearer["id"].get<std::int32_t>();
    // Each pass saves one position, both eyes in a single request, and puts the returned ids back
    // into left and right, so the next pass adds to the same record instead of starting another.
    // With Tracks = 3, positions 0, 1 and 2 are saved under one record id, the one returned.
    for (int p = 0; p < Tracks; ++p) {
      left.Position = right.Position = p;
      const ordered_json saved = Module.ServerMethodsVuskClient().SetWearerRecord(left.RecordToJson(right));
      left.RecordId = right.RecordId = saved.at("record_id").get<std::int32_t>();
      left.EyeId = saved.at("eye_id_L").get<std::int32_t>();
      right.EyeId = saved.at("eye_id_R").get<std::int32_t>();
    }
    return left.RecordId;
  }

  static inline std::unique_ptr<TTempDir> Home;
  static inline std::unique_ptr<TServerProcess> Server;
  static inline bool Ready = false;
  TClientModuleVusk Module;
  FakeClientServices Services;
  // Built from Services, so it has to be declared after it; members are destroyed in reverse
  // order, which ends the scope while Services still exists.
  TClientServicesScope Scope{Services};
};

}  // namespace

// "Exporter" opens the record export dialog on the order's record and wearer, over the order dialog.
TEST_F(OrderFlow, ExporterOpensTheRecordExportOfTheOrdersRecord) {
  const std::int32_t record = NewRecord(1);
  TRecordedExport exports;
  // The form takes over the flow but only refers to exports, which must therefore be declared
  // first and outlive it.
  TFormPrint form(std::make_unique<TOrderFlow>(Module, record, 1), exports);
  form.show();
  QTest::mouseClick(form.ButtonExport, Qt::LeftButton);
  ASSERT_EQ(exports.Openings.size(), 1U);
  EXPECT_EQ(exports.Openings[0].WearerText, form.LabelWearerValue->text().toStdString());
  EXPECT_NE(exports.Openings[0].WearerText.find("Petit"), std::string::npos) << exports.Openings[0].WearerText;
  EXPECT_EQ(exports.Openings[0].RecordId, record);
  // The form passes itself as parent, which is what places the export dialog over it.
  EXPECT_EQ(exports.Openings[0].Parent, &form);
  EXPECT_TRUE(form.isVisible());
}

// Six tracks are saved and four offered: the first lens and follow-ups 1 to 3, hence positions 0
// to 3 and not the latest four. The follow-up's name is compared by its beginning only, as more
// text comes after the dash.
TEST_F(OrderFlow, OffersAtMostFourTracksAndSelectsTheirNames) {
  const std::int32_t record = NewRecord(6);
  TOrderFlow flow(Module, record, 6);
  ASSERT_EQ(flow.TrackNames().size(), 4U);
  EXPECT_EQ(flow.TrackNames()[0], "Première lentille");
  EXPECT_EQ(flow.TrackNames()[3].rfind("Suivi 3 - ", 0), 0U) << flow.TrackNames()[3];
  EXPECT_EQ(flow.WearerText(), "Petit, Léa (2001-02-03)");
  EXPECT_EQ(flow.LastCommandText(), "Aucune commande passée");
  EXPECT_EQ(flow.Left(3).Position, 3);
}

TEST_F(OrderFlow, AnOnlineOrderReachesTheMakersFolderAndRecordsItsDate) {
  const std::int32_t record = NewRecord(1);
  TFtpServer ftp(true, "maker", "secret");
  if (!ftp.Ready()) GTEST_SKIP() << "no TLS FTP server could be started";
  TPartnerData partner = BuiltInPartner(0);
  partner.FTPhost = "127.0.0.1:" + std::to_string(ftp.Port);
  partner.FTPusername = "maker";
  partner.FTPpassword = "secret";
  partner.FTPCAFile = ftp.Cert;
  // The lambda refers to partner itself, so the password changed further down is the one the
  // second order logs in with.
  const TPartnerSource previous = SetFtpPartnerSource([&] { return partner; });

  TOrderFlow flow(Module, record, 1);
  flow.PartnerName = "Ostrevane";
  flow.Version = "1.2.3";
  std::string sentFile;
  // Does the real upload, but first notes the path of the temporary file, so the test can check
  // afterwards that Confirm removed it.
  flow.SendOrder = [&](const std::string& File, const std::string& Remote, std::string& Error) {
    sentFile = File;
    SendOrderFile(File, Remote, Error);
  };
  ASSERT_TRUE(flow.Validate(0, 0).Ok) << flow.Validate(0, 0).Message;
  std::string error;
  // The third argument chooses the way out: false sends the order online, true prints the sheet.
  ASSERT_TRUE(flow.Confirm(0, 0, false, error)) << error;
  EXPECT_FALSE(std::filesystem::exists(sentFile));  // the temporary order file is gone

  std::vector<std::filesystem::path> orders;
  for (const auto& entry : std::filesystem::directory_iterator(ftp.Root / "Commandes")) orders.push_back(entry.path());
  ASSERT_EQ(orders.size(), 1U);
  // The last five characters are compared: the name is expected to end with two dots before "txt".
  EXPECT_EQ(orders[0].filename().string().substr(orders[0].filename().string().size() - 5), "..txt");
  const std::string text = ReadAll(orders[0]);
  // The leading tab and the CR LF are part of the check, so the model name must fill its field up
  // to the end of the line.
  EXPECT_NE(text.find("\tOstrevane VOKM Jeune\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Tessalune version 1.2.3\r\n"), std::string::npos);

  const std::string today = FormatDateTime("dd/mm/yyyy", Now());
  // Checked in both places that hold it: the flow's own dates, then what the server stored for the
  // record.
  EXPECT_EQ(flow.Dates().LastOrderDate, today);
  EXPECT_EQ(Module.ExportOrPrintInfos(record)["record_export_date"], today);

  // A server that refuses the login: no date, an error for the practitioner, no file left behind.
  partner.FTPpassword = "wrong";
  TOrderFlow again(Module, record, 1);
  // The copied function still writes to the same sentFile, so the check after the refusal looks at
  // the second order's file.
  again.SendOrder = flow.SendOrder;
  // The first order already gave this record a date, so a refused one must show as a date left
  // unchanged, not as an empty one.
  const TOrderDates before = again.Dates();
  EXPECT_FALSE(again.Confirm(0, 0, false, error));
  EXPECT_EQ(error, "Echec de connexion : la commande n'a pas pu être envoyée.");
  EXPECT_EQ(again.Dates().LastOrderDate, before.LastOrderDate);
  EXPECT_FALSE(std::filesystem::exists(sentFile));
  SetFtpPartnerSource(previous);
}

TEST_F(OrderFlow, ThePrintDateIsRecordedOnlyWhenTheSheetWasPrinted) {
  const std::int32_t record = NewRecord(1);
  TTempDir out;
  const QString pdf = QString::fromStdString((out.Path / "order.pdf").string());
  TOrderFlow flow(Module, record, 1);
  flow.PartnerName = "Ostrevane";
  std::string error;
  flow.PrintSheet = [](const TReportRow&) { return false; };  // preview closed without printing
  EXPECT_FALSE(flow.Confirm(0, 0, true, error));
  // False with an empty error means the practitioner gave up; a failure would come with a text to
  // show.
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(Module.ExportOrPrintInfos(record)["record_print_date"], "");

  flow.PrintSheet = [&](const TReportRow& Row) { return TDMReport::PrintToPdf(Row, pdf); };
  ASSERT_TRUE(flow.Confirm(0, 0, true, error)) << error;
  EXPECT_EQ(Module.ExportOrPrintInfos(record)["record_print_date"], FormatDateTime("dd/mm/yyyy", Now()));
  ASSERT_EQ(ReadAll(out.Path / "order.pdf").rfind("%PDF", 0), 0U);
  // Page size and text as poppler reads them back.
  QProcess info;
  info.start(QStringLiteral("/usr/bin/pdfinfo"), {pdf});
  ASSERT_TRUE(info.waitForFinished(10000));
  EXPECT_TRUE(info.readAllStandardOutput().contains("(A4)"));
  QProcess text;
  text.start(QStringLiteral("/usr/bin/pdftotext"), {pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(10000));
  const QString sheet = QString::fromUtf8(text.readAllStandardOutput());
  for (const char* expected : {"Martin Anne", "69001 Lyon", "Petit Léa", "Détail de votre commande", "Oeil droit",
                               "Oeil gauche", "Ostrevane VOKM Jeune", "N° de compte C-1042"})
    EXPECT_TRUE(sheet.contains(QString::fromUtf8(expected))) << expected << "\n" << sheet.toStdString();
}

namespace {

// A server of the test's own, which the test may stop while the order dialog works.
class OrderFlowOwnServer : public OrderFlow {
 protected:
  // The base version runs first because it points Module at the suite's server; the port and key
  // of Own then replace those values. In the other order the tests would stop one server while
  // talking to the other.
  void SetUp() override {
    OrderFlow::SetUp();
    Own = std::make_unique<TServerProcess>(OwnHome.Path);
    Own->Start();
    ASSERT_TRUE(Own->WaitReady()) << ReadAll(OwnHome.Path / "stderr.txt");
    Module.DSRestConnection1.Port = Own->Port();
    Module.DSRestConnection1.Key = Own->Key();
    PreviousDialogs = SetDialogs(Dialogs);
  }
  void TearDown() override { SetDialogs(PreviousDialogs); }

  // Declared before Own, so the process object is destroyed before the directory it runs in.
  TTempDir OwnHome;
  std::unique_ptr<TServerProcess> Own;
  std::shared_ptr<TRecordingDialogs> Dialogs = std::make_shared<TRecordingDialogs>();
  std::shared_ptr<IDialogs> PreviousDialogs;
};

}  // namespace

TEST_F(OrderFlowOwnServer, AnOrderSentWhoseDateTheServerCannotStoreIsReportedSentAndIsNeverSentTwice) {
  const std::int32_t record = NewRecord(1);
  TFtpServer ftp(true, "maker", "secret");
  if (!ftp.Ready()) GTEST_SKIP() << "no TLS FTP server could be started";
  TPartnerData partner = BuiltInPartner(0);
  partner.FTPhost = "127.0.0.1:" + std::to_string(ftp.Port);
  partner.FTPusername = "maker";
  partner.FTPpassword = "secret";
  partner.FTPCAFile = ftp.Cert;
  const TPartnerSource previous = SetFtpPartnerSource([&] { return partner; });

  auto flow = std::make_unique<TOrderFlow>(Module, record, 1);
  flow->PartnerName = "Ostrevane";
  flow->Version = "1.2.3";
  int uploads = 0;
  // The server goes away once the maker has the order, before its date is stored.
  flow->SendOrder = [&](const std::string& File, const std::string& Remote, std::string& Error) {
    ++uploads;
    SendOrderFile(File, Remote, Error);
    // Stopped only after an upload without error, so the maker has the order and storing the date
    // is the one step left to fail.
    if (Error.empty()) (void)Own->Stop();
  };
  TRecordedExport exports;
  TFormPrint form(std::move(flow), exports);
  form.show();
  // Aimed at the round mark on the left: QTest clicks the widget's centre by default, which may
  // lie beyond the label, where a radio button ignores the click.
  QTest::mouseClick(form.RadioButtonCommand, Qt::LeftButton, {}, QPoint(7, form.RadioButtonCommand->height() / 2));
  ASSERT_TRUE(form.ButtonConfirm->isEnabled());
  QTest::mouseClick(form.ButtonConfirm, Qt::LeftButton);

  // Told that the order went out and only its date is missing; the dialog is closed, nothing left to confirm.
  ASSERT_EQ(Dialogs->Shown.size(), 1U);
  EXPECT_EQ(Dialogs->Shown[0].rfind(TranslateConstant("SentOrderDateNotRecorded"), 0), 0U) << Dialogs->Shown[0];
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // A further online confirmation of this order only tries the date again.
  std::string error;
  EXPECT_TRUE(form.Flow().Confirm(0, 0, false, error));
  EXPECT_EQ(uploads, 1);
  std::size_t orders = 0;
  // Counts the files the maker really holds, independently of the uploads counter; is_regular_file
  // adds 1 for a file and 0 for anything else.
  for (const auto& entry : std::filesystem::directory_iterator(ftp.Root / "Commandes"))
    orders += entry.is_regular_file();
  EXPECT_EQ(orders, 1U);

  // Back up, the server holds no order date: none was stored.
  Own->Start();
  ASSERT_TRUE(Own->WaitReady()) << ReadAll(OwnHome.Path / "stderr.txt");
  // A restarted server may listen on another port, so it is read again; the key set in SetUp is
  // kept.
  Module.DSRestConnection1.Port = Own->Port();
  EXPECT_EQ(Module.ExportOrPrintInfos(record)["record_export_date"], "");
  // Confirming it once more with the server back records the date, still without a second upload.
  EXPECT_TRUE(form.Flow().Confirm(0, 0, false, error)) << error;
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(uploads, 1);
  EXPECT_EQ(Module.ExportOrPrintInfos(record)["record_export_date"], FormatDateTime("dd/mm/yyyy", Now()));
  SetFtpPartnerSource(previous);
}

TEST_F(OrderFlowOwnServer, APrintedSheetWhoseDateTheServerCannotStoreIsReportedPrinted) {
  const std::int32_t record = NewRecord(1);
  auto flow = std::make_unique<TOrderFlow>(Module, record, 1);
  flow->PartnerName = "Ostrevane";
  int printed = 0;
  // The sheet comes out of the printer; the server goes away before its date is stored.
  flow->PrintSheet = [&](const TReportRow&) {
    ++printed;
    (void)Own->Stop();
    // Printing itself succeeds, so whatever fails afterwards can only concern the date.
    return true;
  };
  TRecordedExport exports;
  TFormPrint form(std::move(flow), exports);
  form.show();
  QTest::mouseClick(form.RadioButtonPrint, Qt::LeftButton, {}, QPoint(7, form.RadioButtonPrint->height() / 2));
  ASSERT_TRUE(form.ButtonConfirm->isEnabled());
  QTest::mouseClick(form.ButtonConfirm, Qt::LeftButton);

  // Told that the sheet was printed and only its date is missing (not that the order could not be created); the
  // dialog closes with the print date for the record to keep.
  EXPECT_EQ(printed, 1);
  ASSERT_EQ(Dialogs->Shown.size(), 1U);
  EXPECT_EQ(Dialogs->Shown[0].rfind(TranslateConstant("PrintedOrderDateNotRecorded"), 0), 0U) << Dialogs->Shown[0];
  EXPECT_EQ(Dialogs->Shown[0].find(TranslateConstant("CreateCommandFailed")), std::string::npos);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // The flow keeps the print date although the server, looked at after its restart below, has
  // none.
  EXPECT_EQ(form.Flow().Dates().LastPrintDate, FormatDateTime("dd/mm/yyyy", Now()));

  Own->Start();
  ASSERT_TRUE(Own->WaitReady()) << ReadAll(OwnHome.Path / "stderr.txt");
  Module.DSRestConnection1.Port = Own->Port();
  EXPECT_EQ(Module.ExportOrPrintInfos(record)["record_print_date"], "");
}

// The server stops while the order dialog is open: Confirmer and the clipboard copy say that the server does not
// answer, and the dialog stays open with nothing printed.
TEST_F(OrderFlowOwnServer, TheServerStoppedWhileTheDialogIsOpenIsToldAndTheDialogStays) {
  const std::int32_t record = NewRecord(1);
  auto flow = std::make_unique<TOrderFlow>(Module, record, 1);
  int printed = 0;
  // Counts the call and reports a printed sheet; the count must still be 0 at the end, which shows
  // that Confirm needs the server before it prints.
  flow->PrintSheet = [&](const TReportRow&) { return ++printed > 0; };
  TRecordedExport exports;
  TFormPrint form(std::move(flow), exports);
  form.show();
  QTest::mouseClick(form.RadioButtonPrint, Qt::LeftButton, {}, QPoint(7, form.RadioButtonPrint->height() / 2));
  ASSERT_TRUE(form.ButtonConfirm->isEnabled());
  // Read while the server still runs, since the message is expected to name this port.
  const std::string port = std::to_string(Own->Port());
  (void)Own->Stop();
  const std::string noAnswer = TranslateConstant("ServerNoAnswer");
  // Keeps the fixed part of the message: "Text (detail)" gives "Text", and a message without " ("
  // is kept whole.
  const std::string told = noAnswer.substr(0, noAnswer.find(" ("));
  for (QPushButton* button : {form.ButtonConfirm, form.ButtonCopyToClipboard}) {
    SCOPED_TRACE(button->objectName().toStdString());
    // Emptied for each button, so the single message expected below belongs to this click.
    Dialogs->Shown.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(Dialogs->Shown.size(), 1U);
    EXPECT_NE(Dialogs->Shown[0].find(told), std::string::npos) << Dialogs->Shown[0];
    EXPECT_NE(Dialogs->Shown[0].find(port), std::string::npos) << Dialogs->Shown[0];
    EXPECT_TRUE(form.isVisible());
  }
  EXPECT_EQ(printed, 0);
}
