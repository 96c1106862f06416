/*
 * Builds the client's main window and ties it to a controller that holds the users, wearers,
 * records and program state. Widget signals call the controller, mostly through a guard that logs
 * and reports exceptions; the controller answers through view callbacks, and the lists and labels
 * are redrawn from its data. A shared flag marks those redraws, so that the selection signals they
 * cause are not taken for the practitioner's choices. A single-shot timer drives the server probe
 * and a receiver hands topography files over. The stored language, the advanced mode and the first
 * probe wait until the window is first shown.
 */
#include "UnitMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>
#include <utility>

#include "QtText.h"
#include "UnitCaptions.h"
#include "UnitConfig.h"
#include "UnitConfirmErrorVersion.h"
#include "UnitDialogs.h"
#include "UnitFileInfos.h"
#include "UnitLog.h"
#include "UnitMainTexts.h"
#include "UnitTranslations.h"
#include "ui_UnitMain.h"

namespace {

constexpr int HeaderRole = TWearersListModel::HeaderRole;
constexpr int DetailRole = TWearersListModel::DetailRole;

// A wearer row: the person picture, the name, and the birth date in grey at the right; a header row in bold on a
// tinted band.
class TWearerDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    // A header is drawn entirely here, without the base class, so it shows no selection highlight
    // even when it is current.
    if (Index.data(HeaderRole).toBool()) {
      P->save();
      P->fillRect(Option.rect, QColor(0xE4, 0xEA, 0xF2));
      QFont f = Option.font;
      f.setBold(true);
      P->setFont(f);
      P->setPen(QColor(0x1F, 0x3A, 0x5F));
      P->drawText(Option.rect.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, Index.data().toString());
      P->restore();
      return;
    }
    // The base class draws the background, picture and name first; the date goes on top
    // afterwards, or the background would cover it. The save and restore around it keep the grey
    // pen from leaking into the next row.
    QStyledItemDelegate::paint(P, Option, Index);
    P->save();
    P->setPen(Option.state & QStyle::State_Selected ? Option.palette.highlightedText().color()
                                                    : QColor(0x70, 0x70, 0x70));
    P->drawText(Option.rect.adjusted(8, 0, -10, 0), Qt::AlignVCenter | Qt::AlignRight,
                Index.data(DetailRole).toString());
    P->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QSize s = QStyledItemDelegate::sizeHint(Option, Index);
    // Rows are at least 30 pixels high and grow with a larger font.
    s.setHeight(std::max(s.height(), 30));
    return s;
  }
};

// One row of the records list: the date and follow-up in large black, the two eyes' summaries in dark blue, and
// the "Actions" button at the right.
QWidget* RecordRowWidget(const TRecordRow& Row, const std::function<void(QPoint)>& Actions) {
  // Created without a parent: ShowRecords passes it to setItemWidget, and the list owns it from
  // then on.
  auto* w = new QWidget;
  auto* layout = new QHBoxLayout(w);
  layout->setContentsMargins(8, 6, 8, 6);
  auto* texts = new QVBoxLayout;
  auto* t1 = new QLabel(Q(Row.Text1));
  QFont f = t1->font();
  f.setPixelSize(18);
  t1->setFont(f);
  t1->setStyleSheet(QStringLiteral("color: black;"));
  auto* t2 = new QLabel(Q(Row.Text2));
  t2->setWordWrap(true);
  t2->setStyleSheet(QStringLiteral("color: #00008B;"));
  texts->addWidget(t1);
  texts->addWidget(t2);
  layout->addLayout(texts, 1);
  auto* button = new QPushButton;
  SetCaption(button, "ButtonActions");
  button->setFixedHeight(25);
  layout->addWidget(button, 0, Qt::AlignVCenter);
  // The lambda keeps its own copy of Actions, because the reference ends with this call while the
  // button lives on. The point is the button's lower left corner in screen coordinates, so a menu
  // opens just under it.
  QObject::connect(button, &QPushButton::clicked, button,
                   [button, Actions] { Actions(button->mapToGlobal(QPoint(0, button->height()))); });
  return w;
}

// The practitioner's symbol: a head and shoulders.
QPixmap PersonSymbol(QSize Size, QColor Colour) {
  QPixmap pixmap(Size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Colour);
  const qreal w = Size.width(), h = Size.height();
  p.drawEllipse(QRectF(w * 0.32, h * 0.08, w * 0.36, h * 0.38));
  // Qt counts these angles in sixteenths of a degree, so 0 to 2880 is the upper half of the
  // ellipse, the shoulders. In a 40 by 40 symbol the ellipse starts at y = 20.8 and is 36 high,
  // which puts the flat edge at 38.8, just inside the picture.
  p.drawChord(QRectF(w * 0.12, h * 0.52, w * 0.76, h * 0.9), 0, 180 * 16);
  return pixmap;
}

// The wait cursor for the time of a call the practitioner waits for.
struct TWaitCursor {
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  // Qt keeps override cursors on a stack, one restore for each set. A copy would restore a second
  // time and take off a cursor that someone else had set.
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// A resource that is missing or is no valid SVG gives a transparent pixmap of the requested size,
// so the layout stays the same.
QPixmap PartnerLogo(const std::string& Resource, QSize Size) {
  QSvgRenderer renderer(QStringLiteral(":/%1.svg").arg(Q(Resource)));
  QPixmap pixmap(Size);
  pixmap.fill(Qt::transparent);
  if (renderer.isValid()) {
    QPainter p(&pixmap);
    renderer.render(&p);
  }
  return pixmap;
}

}  // namespace

void TWearersFilter::SetRows(TWearersListModel* Rows) {
  // Kept with its own type because SetSearch needs IsHeader and Text, which sourceModel() does not
  // offer.
  FRows = Rows;
  setSourceModel(Rows);
}

// Decides every row in one pass and stores the answers for filterAcceptsRow. A header starts
// refused and is accepted again when a wearer below it, before the next header, matches. For the
// rows header, Anna, Bruno, header, Carl and the search "bru", FAccepted becomes 1, 0, 1, 0, 0. An
// empty search leaves every row accepted, headers without wearers included.
void TWearersFilter::SetSearch(const QString& Text) {
  const int rows = FRows ? FRows->rowCount() : 0;
  FAccepted.assign(static_cast<std::size_t>(rows), 1);
  if (!Text.isEmpty()) {
    int header = -1;
    for (int r = 0; r < rows; ++r) {
      if (FRows->IsHeader(r)) {
        header = r;
        FAccepted[r] = 0;
        continue;
      }
      const bool hit = FRows->Text(r).contains(Text, Qt::CaseInsensitive);
      FAccepted[r] = hit;
      // A match above the first header has no header to bring back, hence the test.
      if (hit && header >= 0) FAccepted[header] = 1;
    }
  }
  // Makes the proxy ask filterAcceptsRow again; without it the view would go on showing the former
  // result.
  invalidateFilter();
}

bool TWearersFilter::filterAcceptsRow(int SourceRow, const QModelIndex&) const {
  // When the model is reset, the proxy may ask about rows before SetSearch has sized the table for
  // them. Such rows are accepted for the moment, and ShowWearers calls SetSearch right after the
  // reset. The negative test comes first because the cast to an unsigned type would turn -1 into a
  // huge number.
  return SourceRow < 0 || static_cast<std::size_t>(SourceRow) >= FAccepted.size() || FAccepted[SourceRow];
}

// E is null when what was thrown is no std::exception. The detail goes to the log only; the
// practitioner sees a translated general text.
void HandleUnhandledException(const std::exception* E) {
  Logger().LogError(std::string("Unhandled exception: ") + (E ? E->what() : "unknown"));
  std::string text = TranslateConstant("UnhandledException");
  if (text.empty()) text = TranslateConstant("UnhandledExceptionUnspecified");
  ShowInformation(text);
}

TFormMain::TFormMain(IMainRest& Rest, TClientModuleVusk& Module, TSettings& Settings, TMainParts Parts,
                     TFormMainOptions Options, QWidget* Parent)
    : QMainWindow(Parent),
      FUi(std::make_unique<Ui::FormMain>()),
      FModule(Module),
      FSettings(Settings),
      FOptions(std::move(Options)) {
  // Made before the widgets because their handlers and ShowState use it without a null test, and a
  // resize during construction can already lead to ShowState.
  FController = std::make_unique<TMainController>(Rest, Settings, Parts);
  FController->RecordFileAtStart = RecordFileArgument(FOptions.Arguments);

  // The Keratron exchange folder starts empty.
  try {
    // With an error code, a folder that cannot be opened gives an empty loop instead of an
    // exception. Each removal ignores its own error, so one locked file does not stop the rest;
    // remove also leaves a subfolder that is not empty. Advancing the iterator can still throw,
    // which the catch takes.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Settings.KeratronFolder(), ec)) {
      std::error_code ignored;
      std::filesystem::remove(entry.path(), ignored);
    }
  } catch (const std::exception&) {
  }
  // The widgets are built with the French texts; FormShow changes to the stored language.
  SetInterfaceLanguage(LanguageFrench);
  if (!RegisterEnglishLanguageFile()) ShowInformation(TranslateConstant("EnglishLanguageFileMissing"));

  BuildWidgets();
  const TPartnerData partner = Config().PartnerData();
  FController->CaptionBase =
      FormatText(" %s - %s - %s", {partner.ApplicationName, GetShortProgramVersion(), partner.Name});
  setWindowTitle(Q(FController->Caption()));

  // These callbacks capture the window, so the destructor has to clear them before its members go.
  auto& view = FController->View;
  view.UsersChanged = [this] { ShowUsers(); };
  view.WearersChanged = [this] { ShowWearers(); };
  view.RecordsChanged = [this] { ShowRecords(); };
  view.StateChanged = [this] { ShowState(); };
  view.ContentChanged = [this](bool Shown) { ShowContent(Shown); };
  FController->OnRecordQuit = [this] { ButtonQuitClick(); };

  TServerProbe::THooks probe;
  probe.Candidates = [this] { return ProbeCandidates(FSettings); };
  probe.Port = [this] { return RestPort(FSettings); };
  // A getter given in the options takes the place of the HTTP one.
  probe.Get = FOptions.VersionGetter ? FOptions.VersionGetter : HttpVersionGetter();
  probe.ClientVersion = [] { return GetProgramVersion(); };
  probe.CurrentHost = [this] { return FModule.DSRestConnection1.Host; };
  probe.SetHost = [this](const std::string& Host) {
    // On a fresh master station the client may start before its server wrote the installation key; the server
    // writes it before it answers, so the store has it by now.
    if (FModule.DSRestConnection1.Key.empty()) FModule.ReadInstallationKey();
    FModule.DSRestConnection1.Host = Host;
    FModule.DSRestConnection1.Port = RestPort(FSettings);
    // Without a proxy the four fields are emptied, not left alone, so that a proxy switched off in
    // the settings is gone from the connection at the next SetHost.
    FModule.DSRestConnection1.ProxyHost = FSettings.UseProxy() ? FSettings.ProxyHost() : std::string();
    FModule.DSRestConnection1.ProxyPort = FSettings.UseProxy() ? FSettings.ProxyPort() : 0;
    FModule.DSRestConnection1.ProxyUsername = FSettings.UseProxy() ? FSettings.ProxyUsername() : std::string();
    FModule.DSRestConnection1.ProxyPassword = FSettings.UseProxy() ? FSettings.ProxyPassword() : std::string();
  };
  probe.IsWorking = [this] { return FController->Working(); };
  probe.OnEnabledServer = [this] { FController->OnEnabledServer(); };
  probe.OnDisabledServer = [this] { FController->OnDisabledServer(); };
  probe.ConfirmVersion = [this](const std::string& S, const std::string& C) {
    return TFormConfirmErrorVersion::Execute(S, C, this);
  };
  probe.OpenSettings = [this] { ButtonSettingsClick(); };
  probe.CloseProgram = [this] {
    // Set before close(), because closeEvent runs inside that call and asks the controller's
    // CloseQuery at once.
    FController->ForceClose = true;
    close();
  };
  FProbe = std::make_unique<TServerProbe>(std::move(probe));

  TimerCheckServer = new QTimer(this);
  // Single shot, so a slow check cannot be overtaken by the next timeout; TimerCheckServerTimer
  // starts it again after each tick.
  TimerCheckServer->setSingleShot(true);
  TimerCheckServer->setInterval(TServerProbe::FirstInterval);
  connect(TimerCheckServer, &QTimer::timeout, this, [this] { TimerCheckServerTimer(); });

  FReceiver = std::make_unique<TTopographyReceiver>(
      [this](const std::string& Path) { FController->ProcessReceivedTopography(Path); },
      [](const std::string& Message) { ShowInformation(Message); });
  // Installed before Start, so the check is in place when the first message can arrive. If the
  // port cannot be opened, that is only logged and the window works on without the receiver.
  FReceiver->Check = [](const std::string& Bytes) { return TopographyMessageRefusal(Bytes); };
  if (FOptions.StartReceiver && !FReceiver->Start(static_cast<quint16>(TopographyPort())))
    Logger().LogWarn("The topography receiver cannot listen on its port: " + FReceiver->errorString().toStdString());
  ShowState();
  // Texts made from values follow a language change too; the users combo does not reload the wearers meanwhile.
  OnLanguageChange(this, [this] {
    FController->LanguageChanged();
    ShowUsers();
    ShowRecords();
    ShowState();
  });
}

TFormMain::~TFormMain() {
  // The receiver's handler calls the controller, so it stops first. The controller itself is
  // destroyed only after this body, and with its view emptied it can no longer call into a window
  // that is being taken down.
  FReceiver->Stop();
  FController->View = {};
}

// The barrier between the controller and Qt: an exception must not travel through Qt's event loop,
// which does not support it. Callers continue after a failure, so a result they need must have a
// usable value beforehand, as in closeEvent and TimerCheckServerTimer.
void TFormMain::Guarded(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const std::exception& e) {
    HandleUnhandledException(&e);
  } catch (...) {
    HandleUnhandledException(nullptr);
  }
}

void TFormMain::BuildWidgets() {
  // First of all, since the pointers below are only short names for widgets this call creates and
  // the form owns.
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  LabelUsername = FUi->LabelUsername;
  LabelServerState = FUi->LabelServerState;
  GridPanelLayoutGeneral = FUi->GridPanelLayoutGeneral;
  ComboBoxUsers = FUi->ComboBoxUsers;
  LvWearers = FUi->LvWearers;
  EditSearch = FUi->EditSearch;
  ListViewRecords = FUi->ListViewRecords;
  LabelWearerDetails = FUi->LabelWearerDetails;
  ButtonUsersManagement = FUi->ButtonUsersManagement;
  ButtonUpdateWearer = FUi->ButtonUpdateWearer;
  ButtonDeleteWearer = FUi->ButtonDeleteWearer;
  ButtonAddWearer = FUi->ButtonAddWearer;
  ButtonCreateRecord = FUi->ButtonCreateRecord;
  ButtonMenu = FUi->ButtonMenu;
  MultiView1 = FUi->MultiView1;
  ListBoxMainMenu = FUi->ListBoxMainMenu;
  DropTarget1 = FUi->DropTarget1;
  // The waiting text and the drawer lie over the page, but the form makes them before it: below it and ahead of
  // it in the Tab chain. Set again on the central widget they come after it in both, the drawer's menu before the
  // records' buttons added later.
  for (QWidget* over : {static_cast<QWidget*>(LabelServerState), static_cast<QWidget*>(MultiView1)}) {
    // Detached first because setParent returns at once when the parent does not change, and the
    // order would stay as it was. The drawer comes second in the loop and so ends above the
    // waiting text.
    over->setParent(nullptr);
    over->setParent(FUi->PanelCentral);
  }

  // The pictures are drawn, and the larger fonts are the station's own enlarged: neither is the form's to say.
  FUi->ImageLogoOstrevane->setPixmap(PartnerLogo(Config().PartnerData().ResourceLogo, QSize(180, 48)));
  FUi->ImageLogoOstrevane->installEventFilter(this);
  FUi->ImageSymbolUser->setPixmap(PersonSymbol(QSize(26, 26), Qt::white));
  FUi->ImageSymbolUser->installEventFilter(this);
  const auto enlarge = [](QLabel* Label, qreal Factor) {
    QFont f = Label->font();
    f.setPointSizeF(f.pointSizeF() * Factor);
    Label->setFont(f);
    // A label that has had no text yet keeps the size it measured with the form's font; its word wrap, set
    // again, makes it measure anew.
    Label->setWordWrap(Label->wordWrap());
  };
  enlarge(LabelUsername, 1.2);
  enlarge(LabelWearerDetails, 1.4);

  EditSearch->setPlaceholderText(TrKey("EditSearchWearer"));
  OnLanguageChange(EditSearch, [this] { EditSearch->setPlaceholderText(TrKey("EditSearchWearer")); });

  FWearersModel = new TWearersListModel(this);
  FWearersFilter = new TWearersFilter(this);
  FWearersFilter->SetRows(FWearersModel);
  // setModel gives the view a new selection model, so the currentChanged connection further down
  // must be made after this line and again after any later setModel.
  LvWearers->setModel(FWearersFilter);
  LvWearers->setItemDelegate(new TWearerDelegate(LvWearers));
  // A wearer row's person picture: the practitioner's symbol, in the list's text colour (white when selected).
  {
    QIcon person;
    const QPalette palette = LvWearers->palette();
    person.addPixmap(PersonSymbol(QSize(40, 40), palette.color(QPalette::Text)), QIcon::Normal);
    person.addPixmap(PersonSymbol(QSize(40, 40), palette.color(QPalette::HighlightedText)), QIcon::Selected);
    FWearersModel->SetWearerDecoration(person);
  }
  // The form gives every wearer row one line of one height (uniformItemSizes): the view need not measure ten
  // thousand of them at each reload (a name wider than the list ends in an ellipsis instead of widening it).
  LvWearers->installEventFilter(this);
  // Mouse events arrive at the viewport and key events at the list itself, so eventFilter has to
  // watch both.
  LvWearers->viewport()->installEventFilter(this);

  DropTarget1->installEventFilter(this);
  FContent = FUi->StackContent;
  FListsPage = FUi->PageLists;
  FRecordPage = FUi->PageRecord;
  FRecordLayout = FUi->LayoutRecord;

  // The waiting text, drawn over the lists on purpose (the layout check lets it, by the form's "DrawnOver").
  LabelServerState->setAttribute(Qt::WA_TransparentForMouseEvents);

  // The drawer's items; the maker group's header is written by ShowState.
  for (int i = 0; i < 4; ++i) ListBoxMainMenu->addItem(QString());
  // This header is row 4, after the four general items at 0 to 3, and the maker's item is row 5.
  // ShowState, MenuItemClicked and the key table below use these numbers directly, so a new item
  // means changing them all.
  auto* header = new QListWidgetItem(QString());
  header->setFlags(Qt::NoItemFlags);
  QFont hf = header->font();
  hf.setBold(true);
  header->setFont(hf);
  ListBoxMainMenu->addItem(header);
  ListBoxMainMenu->addItem(QString());
  const auto menuTexts = [this] {
    const char* keys[] = {"ListBoxItemImportFile",
                          "ListBoxItemManageAdvisors",
                          "ListBoxItemManageSettings",
                          "ListBoxItemAssistance",
                          nullptr,
                          "ButtonDebug01"};
    // The null key skips row 4, whose text ShowState takes from the controller.
    for (int i = 0; i < 6; ++i)
      if (keys[i]) ListBoxMainMenu->item(i)->setText(TrKey(keys[i]));
  };
  menuTexts();
  OnLanguageChange(ListBoxMainMenu, menuTexts);
  ListBoxMainMenu->installEventFilter(this);

  connect(ButtonMenu, &QPushButton::clicked, this, [this] { ToggleDrawer(!MultiView1->isVisible()); });
  connect(ListBoxMainMenu, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* Item) { MenuItemClicked(ListBoxMainMenu->row(Item)); });
  connect(ButtonUsersManagement, &QPushButton::clicked, this,
          [this] { Guarded([this] { FController->ManageAdvisors(); }); });
  connect(ComboBoxUsers, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int Index) {
    // ShowUsers clears and refills the combo, which also moves its index; the flag keeps that from
    // selecting a user.
    if (!FUpdatingLists) Guarded([&] { FController->SelectUser(Index); });
  });
  connect(EditSearch, &QLineEdit::textChanged, this, [this](const QString& T) { SetWearerSearch(T); });
  // The wearer the buttons act on is the highlighted one, however the highlight moved (click, arrows, Home,
  // End, pages, a typed letter, the search).
  connect(LvWearers->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& Current, const QModelIndex& Previous) { WearerHighlighted(Current, Previous); });
  connect(LvWearers, &QListView::clicked, this, [this](const QModelIndex& Index) {
    if (!Index.data(HeaderRole).toBool()) FocusRecords();
  });
  connect(ListViewRecords, &QListWidget::currentRowChanged, this, [this](int Row) {
    if (!FUpdatingLists) FController->SelectRecord(Row);
  });
  connect(ListViewRecords, &QListWidget::itemDoubleClicked, this,
          [this] { Guarded([this] { FController->OpenSelectedRecord(); }); });
  connect(ButtonAddWearer, &QPushButton::clicked, this, [this] { Guarded([this] { FController->AddWearer(); }); });
  connect(ButtonUpdateWearer, &QPushButton::clicked, this,
          [this] { Guarded([this] { FController->UpdateWearer(); }); });
  connect(ButtonDeleteWearer, &QPushButton::clicked, this,
          [this] { Guarded([this] { FController->DeleteWearer(); }); });
  connect(ButtonCreateRecord, &QPushButton::clicked, this,
          [this] { Guarded([this] { FController->CreateRecord(); }); });
}

void TFormMain::WearerHighlighted(const QModelIndex& Current, const QModelIndex& Previous) {
  // Moves made by ShowWearers and ShowState only follow the controller's own selection and must
  // not be sent back to it.
  if (FUpdatingLists) return;
  if (Current.isValid() && Current.data(HeaderRole).toBool()) {
    // A header is no wearer: the highlight goes on to the nearest wearer the way it moved, else the other way.
    const int way = Previous.isValid() && Previous.row() > Current.row() ? -1 : 1;
    // Coming down from row 3 onto a header at row 4, it tries 5, 6 and so on, then 3, 2, 1, 0.
    // Coming up from row 5 it starts with 3. Without a previous row it goes down first.
    for (const int step : {way, -way})
      for (int r = Current.row() + step; r >= 0 && r < FWearersFilter->rowCount(); r += step)
        if (const QModelIndex i = FWearersFilter->index(r, 0); !i.data(HeaderRole).toBool()) {
          // This emits currentChanged and enters the method again with a wearer's row; that inner
          // call does the selecting, so the outer one just returns.
          LvWearers->setCurrentIndex(i);
          return;
        }
  }
  // The controller numbers the unfiltered list, so the row is mapped back through the filter. With
  // no highlight, or a header with no wearer either way, it receives -1.
  const int row =
      Current.isValid() && !Current.data(HeaderRole).toBool() ? FWearersFilter->mapToSource(Current).row() : -1;
  const TWaitCursor wait;
  Guarded([&] { FController->SelectWearer(row); });
}

void TFormMain::FocusRecords() {
  // Enter then opens the last record; without records it creates one.
  if (ListViewRecords->count() > 0) {
    ListViewRecords->setCurrentRow(ListViewRecords->count() - 1);
    ListViewRecords->setFocus();
  } else if (ButtonCreateRecord->isEnabled()) {
    ButtonCreateRecord->setFocus();
  }
}

void TFormMain::SetWearerSearch(const QString& Text) { FWearersFilter->SetSearch(Text); }

// Counts the headers that the filter lets through as well as the wearers.
int TFormMain::VisibleWearerRows() const { return FWearersFilter->rowCount(); }

void TFormMain::ShowUsers() {
  // clear, addItem and setCurrentIndex can each emit currentIndexChanged. The flag covers all
  // three and is lowered before ShowState, which raises it for itself where needed.
  FUpdatingLists = true;
  ComboBoxUsers->clear();
  for (const TUserEntry& u : FController->Users()) ComboBoxUsers->addItem(Q(u.Text), u.Id);
  ComboBoxUsers->setCurrentIndex(FController->SelectedUser());
  FUpdatingLists = false;
  ShowState();
}

void TFormMain::ShowWearers() {
  FUpdatingLists = true;
  // One reset: the filter and the view take the list in at once, not row by row.
  FWearersModel->SetRows(FController->Wearers());
  // The accepted rows still belong to the former list until this call, which also applies the text
  // already typed to the new one.
  FWearersFilter->SetSearch(EditSearch->text());
  const int selected = FController->SelectedWearer();
  if (selected >= 0) {
    // A selected wearer hidden by the search maps to an invalid index, which leaves the list
    // without a highlight while the controller keeps its selection.
    const QModelIndex proxy = FWearersFilter->mapFromSource(FWearersModel->index(selected, 0));
    LvWearers->setCurrentIndex(proxy);
  }
  FUpdatingLists = false;
  ShowState();
}

void TFormMain::ShowRecords() {
  FUpdatingLists = true;
  ListViewRecords->clear();
  int index = 0;
  for (const TRecordRow& r : FController->Records()) {
    auto* item = new QListWidgetItem(ListViewRecords);
    // Index is captured by value, as the row number at this filling. A click on the row's button
    // does not select the row, so it is selected first, for PopupActions works on the selected
    // record. SelectRecord is also called directly because setCurrentRow emits nothing when the
    // row is already current.
    QWidget* w = RecordRowWidget(r, [this, index](QPoint At) {
      ListViewRecords->setCurrentRow(index);
      FController->SelectRecord(index);
      PopupActions(At);
    });
    ++index;
    // The list does not measure a widget placed on an item; without this hint the row would get
    // the height of an empty text.
    item->setSizeHint(w->sizeHint());
    ListViewRecords->setItemWidget(item, w);
  }
  ListViewRecords->setCurrentRow(FController->SelectedRecord());
  FUpdatingLists = false;
  ShowState();
}

void TFormMain::PopupActions(const QPoint& At) {
  QMenu menu(this);
  QAction* exportAction = menu.addAction(TrKey("ExportSelectedRecord"));
  QAction* deleteAction = menu.addAction(TrKey("DeleteSelectedRecord"));
  QAction* notesAction = menu.addAction(TrKey("EditRecordNotes"));
  // Returns null when the menu is dismissed, which equals none of the three actions, so nothing
  // runs.
  QAction* chosen = menu.exec(At);
  Guarded([&] {
    if (chosen == exportAction) FController->ExportSelectedRecord();
    if (chosen == deleteAction) FController->DeleteSelectedRecord();
    if (chosen == notesAction) FController->EditSelectedRecordNotes();
  });
}

// Brings everything outside the lists in line with the controller. It is called after each refill
// and each resize, so it must stay cheap and give the same result when repeated.
void TFormMain::ShowState() {
  const bool working = FController->Working();
  GridPanelLayoutGeneral->setEnabled(working);
  LabelServerState->setText(Q(FController->ServerStateText()));
  LabelServerState->setVisible(!working);
  // The label takes its new size before it is centred: in a window 1000 wide, a label of 300 goes
  // to x = 350.
  LabelServerState->adjustSize();
  LabelServerState->move((width() - LabelServerState->width()) / 2, (height() - LabelServerState->height()) / 2);
  LabelServerState->raise();
  const bool maker = working && FController->MakerMode();
  ButtonUsersManagement->setVisible(maker);
  ButtonUsersManagement->setEnabled(maker);
  DropTarget1->setVisible(maker);
  LabelUsername->setText(Q(FController->CurrentUserName()));
  LabelWearerDetails->setText(Q(FController->WearerLabel()));
  const bool buttons = FController->WearerButtonsEnabled();
  ButtonUpdateWearer->setEnabled(buttons);
  ButtonDeleteWearer->setEnabled(buttons);
  ButtonCreateRecord->setEnabled(buttons);
  setWindowTitle(Q(FController->Caption()));
  const int selected = FController->SelectedWearer();
  // The index comes from the controller and the row count from the model, and the two agree only
  // once ShowWearers has passed the new list on.
  if (selected >= 0 && selected < FWearersModel->rowCount()) {
    const QModelIndex proxy = FWearersFilter->mapFromSource(FWearersModel->index(selected, 0));
    if (LvWearers->currentIndex() != proxy) {
      // The former value is put back instead of false, so a call that arrives while a list is
      // being refilled does not lift that refill's protection.
      const bool updating = std::exchange(FUpdatingLists, true);
      LvWearers->setCurrentIndex(proxy);
      FUpdatingLists = updating;
    }
  }
  // The maker group of the drawer: visible in the advanced mode only.
  const bool advanced = FController->AdvancedMode;
  ListBoxMainMenu->item(4)->setText(Q(FController->MakerGroupText()));
  ListBoxMainMenu->item(4)->setHidden(!advanced);
  ListBoxMainMenu->item(5)->setHidden(!advanced);
}

void TFormMain::ShowContent(bool RecordShown) {
  if (RecordShown) {
    if (IRecordEditor* editor = FController->FrameRecord()) {
      QWidget* w = editor->Widget();
      // addWidget also makes the page the parent, so an editor that is already there is not added
      // a second time.
      if (w->parent() != FRecordPage) FRecordLayout->addWidget(w);
      w->show();
    }
    FContent->setCurrentWidget(FRecordPage);
  } else {
    if (IRecordEditor* editor = FController->FrameRecord()) {
      QWidget* w = editor->Widget();
      FRecordLayout->removeWidget(w);
      w->hide();
      // removeWidget ends only the layout's hold and leaves the parent. Detached, the editor is
      // not deleted along with the page; it is hidden before that because a widget without a
      // parent is a window of its own.
      w->setParent(nullptr);
    }
    FContent->setCurrentWidget(FListsPage);
    ButtonCreateRecord->setFocus();
  }
  setWindowTitle(Q(FController->Caption()));
}

void TFormMain::ToggleDrawer(bool Open) {
  if (Open) {
    // The button's lower edge is converted through screen coordinates into the central widget's,
    // as the two need not share a parent; the drawer starts 6 pixels below it. Its height is 260,
    // or less in a low window: a central widget of 300 gives 240.
    MultiView1->setGeometry(
        0, centralWidget()->mapFromGlobal(ButtonMenu->mapToGlobal(QPoint(0, ButtonMenu->height()))).y() + 6, 280,
        std::min(260, centralWidget()->height() - 60));
    MultiView1->show();
    MultiView1->raise();
    ListBoxMainMenu->setCurrentRow(0);
    ListBoxMainMenu->setFocus();
  } else {
    MultiView1->hide();
  }
}

void TFormMain::MenuItemClicked(int Row) {
  // Closed before the action, which may open a dialog, so the drawer does not stay open behind it.
  ToggleDrawer(false);
  Guarded([&] {
    switch (Row) {
      case 0: FController->ImportFromSource(); break;
      case 1: FController->ManageAdvisors(); break;
      case 2: ButtonSettingsClick(); break;
      case 3: FController->OpenRemoteAssistance(); break;
      case 5: FController->ConvertTzr(); break;
      default: break;
    }
  });
}

void TFormMain::ButtonSettingsClick() {
  // No check runs while the settings are open. The timer is started again whatever happened
  // inside, cancelled or failed, because Guarded returns in each case; the check comes at once
  // since the server's address may have changed.
  TimerCheckServer->stop();
  Guarded([this] {
    if (FController->ManageSettings()) {
      SetInterfaceLanguage(FSettings.Language());
      ShowState();
    }
  });
  TimerCheckServer->start(TServerProbe::AtOnce);
}

void TFormMain::TimerCheckServerTimer() {
  TimerCheckServer->stop();
  // The value used when Tick throws, so that one failed check does not end the watching.
  int next = TServerProbe::Interval;
  Guarded([&] { next = FProbe->Tick(); });
  // Tick may open the settings, and ButtonSettingsClick then has already started the timer with
  // its short delay; the isActive test keeps this line from replacing it. A result of zero or less
  // leaves the timer stopped.
  if (next > 0 && !TimerCheckServer->isActive()) TimerCheckServer->start(next);
}

void TFormMain::ButtonQuitClick() {
  TimerCheckServer->stop();
  close();
  // Closing the record leaves the window open: the server keeps being watched.
  if (isVisible() && !TimerCheckServer->isActive()) TimerCheckServer->start(TServerProbe::Interval);
}

void TFormMain::CloseProgram() { CloseProgramStep(0); }

void TFormMain::CloseProgramStep(int Attempt) {
  // A dialog runs its own event loop: it is ended first, and the close goes on once that loop has returned.
  constexpr int MaxAttempts = 100;
  // One modal window is ended at each step, so stacked dialogs close from the top down. The limit
  // stops the waiting on a window that refuses to close: after 100 attempts the program closes
  // with it still open.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && Attempt < MaxAttempts) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    // A zero timer lets this call return, so that the dialog's own loop can end before the next
    // step looks again. With the window as context, the step is dropped if the window is destroyed
    // meanwhile.
    QTimer::singleShot(0, this, [this, Attempt] { CloseProgramStep(Attempt + 1); });
    return;
  }
  FController->ForceClose = true;
  close();
}

void TFormMain::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (!FShown) {
    // Set before FormShow, because maximising in there can bring another show event; later ones,
    // such as after hiding, must not repeat the start either.
    FShown = true;
    FormShow();
  }
}

void TFormMain::FormShow() {
  SetInterfaceLanguage(LanguageFrench);
  SetInterfaceLanguage(FSettings.Language());
  // Put off to the event loop, so the rest of FormShow is finished before the check runs.
  if (FOptions.UpdateCheck) QTimer::singleShot(0, this, [this] { Guarded(FOptions.UpdateCheck); });
  setWindowTitle(Q(FController->CaptionBase));
  if (FSettings.StartFullScreen()) {
    // Without a window manager nothing maximises the window: it takes the screen's free area itself.
    if (const QScreen* at = screen()) setGeometry(at->availableGeometry());
    showMaximized();
  }
  // Decided before ShowState, which shows or hides the drawer's maker group by it; the module gets
  // the same value.
  FController->AdvancedMode =
      IsAdvancedModeArgument(FOptions.Arguments, FSettings.ReadStoredText(MakerAccessCodeValueName));
  FModule.IsAdvancedMode = FController->AdvancedMode;
  ShowState();
  if (FOptions.StartProbe) TimerCheckServer->start(TServerProbe::FirstInterval);
}

void TFormMain::closeEvent(QCloseEvent* Event) {
  // Stays true when CloseQuery throws: the error is reported and the window still closes, so a
  // failure there cannot hold the practitioner in the program.
  bool accept = true;
  Guarded([&] { accept = FController->CloseQuery(); });
  if (!accept) {
    Event->ignore();
    return;
  }
  TimerCheckServer->stop();
  FController->FormClose();
  // The destructor stops it again, for a window destroyed without having been closed.
  FReceiver->Stop();
  Event->accept();
}

void TFormMain::keyReleaseEvent(QKeyEvent* Event) {
  // The records list leaves a key release unhandled, so it comes up to the window here. It opens
  // the record on release, which is why eventFilter swallows the release of the Enter that chose a
  // wearer.
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && ListViewRecords->hasFocus() &&
      FController->SelectedRecordId() != 0) {
    Guarded([this] { FController->OpenSelectedRecord(); });
    return;
  }
  QMainWindow::keyReleaseEvent(Event);
}

void TFormMain::resizeEvent(QResizeEvent* Event) {
  QMainWindow::resizeEvent(Event);
  // Resizes can arrive while setupUi is still running, when the label pointer is not yet set.
  if (LabelServerState) ShowState();
}

// Returning true ends the event here; whatever no branch takes goes on to its widget.
bool TFormMain::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == DropTarget1) {
    if (Event->type() == QEvent::DragEnter) {
      auto* e = static_cast<QDragEnterEvent*>(Event);
      // The action is changed to a link, so the event is accepted with accept();
      // acceptProposedAction would put the source's own proposal back.
      e->setDropAction(Qt::LinkAction);
      e->accept();
      return true;
    }
    if (Event->type() == QEvent::Drop) {
      auto* e = static_cast<QDropEvent*>(Event);
      const auto urls = e->mimeData()->urls();
      // Of several files dropped together only the first is taken. The drop is accepted even when
      // it carries no file.
      if (!urls.isEmpty()) {
        const std::string path = urls.first().toLocalFile().toStdString();
        Guarded([&] { FController->DropFile(path); });
      }
      e->acceptProposedAction();
      return true;
    }
  }
  if (Watched == ListBoxMainMenu && Event->type() == QEvent::KeyRelease &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
    ToggleDrawer(false);
    return true;
  }
  if (Watched == ListBoxMainMenu && Event->type() == QEvent::KeyPress) {
    // Enter and Space run the highlighted item, as a click does.
    const int key = static_cast<QKeyEvent*>(Event)->key();
    // The key is consumed even when the current item is hidden or disabled, such as the maker
    // header, so the list does nothing else with it.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      if (const QListWidgetItem* item = ListBoxMainMenu->currentItem();
          item && !item->isHidden() && (item->flags() & Qt::ItemIsEnabled))
        MenuItemClicked(ListBoxMainMenu->row(item));
      return true;
    }
  }
  if (LvWearers && Watched == LvWearers->viewport() &&
      (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick)) {
    // A practitioner's header is no wearer: a click on it leaves the wearer as it was.
    const QPoint at = static_cast<QMouseEvent*>(Event)->position().toPoint();
    // Below the last row indexAt gives an invalid index, whose data reads as false, so such a
    // click goes on to the list as usual.
    if (LvWearers->indexAt(at).data(HeaderRole).toBool()) return true;
  }
  if (Watched == LvWearers && Event->type() == QEvent::KeyRelease) {
    // Enter chooses the highlighted wearer: on to its last record. Taken on the key's release, so that the
    // release does not reach the records list and open that record at once.
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && FController->SelectedWearerId() != 0) {
      FocusRecords();
      return true;
    }
  }
  // The symbol and the logo are labels, which have no double-click signal, so they are recognised
  // by object name: renaming them in the form would silently switch these actions off.
  if (Event->type() == QEvent::MouseButtonDblClick) {
    if (Watched->objectName() == QLatin1String("ImageSymbolUser")) {
      Guarded([this] { FController->EditCurrentUser(); });
      return true;
    }
    if (Watched->objectName() == QLatin1String("ImageLogoOstrevane")) {
      ShowInformation(std::to_string(FSettings.Language()));
      return true;
    }
  }
  return QMainWindow::eventFilter(Watched, Event);
}
