/*
 * Shows a searchable list of users from which one is chosen, and from which users are added,
 * edited or deleted. Execute runs the dialog: FillUsers has Flow read the rows, ShowRows turns
 * them into list items, and the chosen id goes back to the caller on acceptance. Flow holds the
 * state the handlers share, with Flow.Selected as an index into Flow.Rows, or -1 for none. Each
 * list item carries its user's id, and that id, not the position, ties a click or a deletion back
 * to Flow. SyncSelection copies the list's choice into Flow and has to run before Flow is asked
 * about it.
 */
#include "UnitFormAdvisorSelection.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

#include "QtText.h"
#include "UnitCaptions.h"
#include "UnitClientModuleVusk.h"
#include "UnitDialogs.h"
#include "UnitFormAdvisors.h"
#include "UnitWidgetTags.h"
#include "ui_UnitFormAdvisorSelection.h"

namespace {

// A widget whose caption follows the interface language.
template <class W>
W* Captioned(W* Widget, std::string_view Key) {
  SetCaption(Widget, Key);
  return Widget;
}

// The time a deleted row stays visible, with the list disabled, before RemoveDeletedRow takes it
// out.
constexpr int DeletedRowDelayMs = 200;

// Enter in the list selects, as a double-click does.
class TEnterFilter : public QObject {
 public:
  TEnterFilter(QObject* Parent, std::function<void()> OnEnter) : QObject(Parent), FOnEnter(std::move(OnEnter)) {}
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(Event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        FOnEnter();
        // The key is used up here, so neither the list nor the dialog's own Enter handling acts on
        // it a second time.
        return true;
      }
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  std::function<void()> FOnEnter;
};

// The name of a row ends, elided, before the row's buttons instead of running under them.
class TRowTextDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Finds the leftmost visible button of the row, stops the text 4 pixels before it and lets the
  // style draw the shortened name. A row without a line widget keeps its full width.
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QStyleOptionViewItem opt = Option;
    initStyleOption(&opt, Index);
    const auto* view = qobject_cast<const QAbstractItemView*>(opt.widget);
    int right = opt.rect.right();
    if (const QWidget* line = view ? view->indexWidget(Index) : nullptr)
      for (const QPushButton* b : line->findChildren<QPushButton*>())
        if (b->isVisibleTo(line)) right = std::min(right, line->mapTo(view->viewport(), b->pos()).x() - 4);
    // The room the style leaves on both sides of an item's text. With the row starting at 0, a
    // button at 200 and a focus margin of 2, the text may take 200 - 4 - 6 = 190 pixels.
    const int margin = 2 * (QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1);
    opt.text = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, std::max(0, right - opt.rect.left() - margin));
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    // Drawn through the style directly: the base paint would fill the option from the model again
    // and bring back the full name.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, opt.widget);
  }
};

}  // namespace

TFormAdvisorSelection::TFormAdvisorSelection(TClientModuleVusk* Module, QWidget* Parent)
    : QDialog(Parent), FUi(std::make_unique<Ui::FormAdvisorSelection>()), FModule(Module) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  SearchBox = FUi->SearchBox;
  LvUsers = FUi->LvUsers;
  ButtonAddUser = FUi->ButtonAddUser;
  ButtonSelectUser = FUi->ButtonSelectUser;
  const auto placeholder = [this] { SearchBox->setPlaceholderText(TrKey("PeopleSearch")); };
  placeholder();
  // The placeholder is set once above, then again at each change of language.
  OnLanguageChange(SearchBox, placeholder);
  LvUsers->setItemDelegate(new TRowTextDelegate(LvUsers));

  connect(SearchBox, &QLineEdit::textChanged, this, &TFormAdvisorSelection::ApplySearch);
  connect(LvUsers, &QListWidget::currentRowChanged, this, [this] { SyncSelection(); });
  connect(LvUsers, &QListWidget::itemDoubleClicked, this, [this] { ButtonSelectUserClick(); });
  LvUsers->installEventFilter(new TEnterFilter(this, [this] { ButtonSelectUserClick(); }));
  // The dialog itself filters the search box's keys, to lead Down and Page Down into the list.
  SearchBox->installEventFilter(this);
  connect(ButtonAddUser, &QPushButton::clicked, this, &TFormAdvisorSelection::ButtonAddUserClick);
  connect(ButtonSelectUser, &QPushButton::clicked, this, [this] { ButtonSelectUserClick(); });
}

TFormAdvisorSelection::~TFormAdvisorSelection() = default;

void TFormAdvisorSelection::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  SearchBox->setFocus();
}

bool TFormAdvisorSelection::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == SearchBox && Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Down || key == Qt::Key_PageDown) {
      // From the search on to the rows it leaves: the first one shown is highlighted, Enter then chooses it.
      for (int i = 0; i < LvUsers->count(); ++i)
        if (!LvUsers->item(i)->isHidden()) {
          LvUsers->setFocus();
          LvUsers->setCurrentRow(i);
          break;
        }
      // The key is taken even when the search leaves no row to go to.
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

// Hides the rows whose name lacks the typed text, in any letter case: "mar" keeps "Martin". An
// empty search shows them all.
void TFormAdvisorSelection::ApplySearch() {
  const QString text = SearchBox->text();
  for (int i = 0; i < LvUsers->count(); ++i) {
    QListWidgetItem* item = LvUsers->item(i);
    item->setHidden(!text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive));
  }
  // A row the search hides cannot stay the one chosen.
  if (QListWidgetItem* current = LvUsers->currentItem(); current && current->isHidden()) {
    // Leaving the current row fires currentRowChanged, so SyncSelection resets Flow.Selected too,
    // except under ShowRows, which blocks the list's signals.
    LvUsers->setCurrentRow(-1);
    LvUsers->clearSelection();
  }
}

// A row can be current without being selected, and then counts as no choice. The index is looked
// up by id in Flow.Rows.
void TFormAdvisorSelection::SyncSelection() {
  const int row = LvUsers->currentRow();
  Flow.Selected = -1;
  if (row >= 0 && LvUsers->item(row)->isSelected())
    Flow.Selected = Flow.IndexOf(LvUsers->item(row)->data(WidgetTags::TagRole).toInt());
}

void TFormAdvisorSelection::ShowRows() {
  // Without the blocker, clearing and refilling the list could run SyncSelection and lose the
  // Flow.Selected that is applied at the end.
  const QSignalBlocker blocker(LvUsers);
  LvUsers->clear();
  for (const TUserRow& row : Flow.Rows) {
    // The view paints the name (in the selection's colours); the row's buttons sit over its right end.
    auto* item = new QListWidgetItem(Q(row.Name), LvUsers);
    item->setData(WidgetTags::TagRole, row.Id);
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addStretch(1);
    auto* edit = Captioned(new QPushButton, "Edit");
    edit->setObjectName("TextButtonEdit");
    edit->setFixedSize(70, 20);
    edit->setFlat(true);
    auto* remove = Captioned(new QPushButton, "Delete");
    remove->setObjectName("TextButtonDelete");
    remove->setFixedSize(65, 20);
    remove->setFlat(true);
    layout->addWidget(edit);
    layout->addWidget(remove);
    // The handlers run long after this loop and after Flow.Rows may have been refilled, so they
    // keep a copy of the id and no reference to the row.
    const std::int32_t id = row.Id;
    connect(edit, &QPushButton::clicked, this, [this, id] { EditRow(id); });
    connect(remove, &QPushButton::clicked, this, [this, id] { DeleteRow(id); });
    item->setSizeHint(line->sizeHint());
    // The list now owns the line widget and deletes it with its item, buttons included.
    LvUsers->setItemWidget(item, line);
    // The row's buttons in view however narrow the dialog: the list is never narrower than a row.
    LvUsers->setMinimumWidth(std::max(LvUsers->minimumWidth(), line->sizeHint().width() + 2 * LvUsers->frameWidth() +
                                                                   LvUsers->verticalScrollBar()->sizeHint().width()));
  }
  // A refilled list keeps the search typed.
  ApplySearch();
  // Items were added in the order of Flow.Rows, so the index serves as the list row here.
  if (Flow.Selected >= 0 && Flow.Selected < LvUsers->count()) {
    LvUsers->setCurrentRow(Flow.Selected);
  } else {
    LvUsers->setCurrentRow(-1);
    LvUsers->clearSelection();
  }
}

void TFormAdvisorSelection::FillUsers(std::int32_t SelectId) {
  Flow.Fill(*FModule, SelectId);
  ShowRows();
}

void TFormAdvisorSelection::ButtonAddUserClick() {
  try {
    std::int32_t id = 0;
    // The id starts at 0 and is filled in by the form; the list is read again only for an accepted
    // form with a real id, which then becomes the selected row.
    if (TFormAdvisors::Execute(id) && id != 0) FillUsers(id);
  } catch (const std::exception& e) {
    ShowInformation(e.what());
  }
}

void TFormAdvisorSelection::EditRow(std::int32_t UserId) {
  try {
    std::int32_t id = UserId;
    // A cancelled edit leaves the list as it is.
    if (TFormAdvisors::Execute(id)) FillUsers(id);
  } catch (const std::exception& e) {
    ShowInformation(e.what());
  }
}

// Checks first, using the user's wearers, then asks, then deletes through the module. Only after
// that call returns is the row touched, so an exception from it leaves the list unchanged.
void TFormAdvisorSelection::DeleteRow(std::int32_t UserId) {
  try {
    const int index = Flow.IndexOf(UserId);
    if (index < 0) return;
    const nlohmann::ordered_json wearers = FModule->WearersList(UserId);
    const auto check = Flow.CheckDelete(UserId, wearers);
    const std::string message = TAdvisorSelectionFlow::DeleteMessage(check, Flow.Rows[index].Name);
    if (check != TAdvisorSelectionFlow::TDeleteCheck::Confirm) {
      ShowInformation(message);
      return;
    }
    if (!Confirm(message)) return;
    FModule->DeleteUser(UserId);
    Flow.Reload = true;
    // The row's buttons lie inside the list and are disabled with it, so no second edit or
    // deletion starts from there until RemoveDeletedRow enables it again.
    LvUsers->setEnabled(false);
    // The row goes by its id: a search typed meanwhile cannot make another row go.
    QTimer::singleShot(DeletedRowDelayMs, this, [this, UserId] { RemoveDeletedRow(UserId); });
  } catch (const std::exception& e) {
    ShowInformation(e.what());
  }
}

// Runs from a timer tied to this dialog, so it does not run once the dialog is gone. Flow loses
// the row first, then the list.
void TFormAdvisorSelection::RemoveDeletedRow(std::int32_t UserId) {
  Flow.RemoveRow(UserId);
  for (int i = 0; i < LvUsers->count(); ++i)
    if (LvUsers->item(i)->data(WidgetTags::TagRole).toInt() == UserId) {
      // Removing the current item moves the list to another one; SyncSelection is held back until
      // the list and Flow.Rows agree again, and runs once below.
      const QSignalBlocker blocker(LvUsers);
      // takeItem hands the item over to the caller, who has to delete it.
      delete LvUsers->takeItem(i);
      break;
    }
  LvUsers->setEnabled(true);
  SyncSelection();
}

bool TFormAdvisorSelection::ButtonSelectUserClick() {
  // The selected state can change while the current row stays the same, which sends no
  // currentRowChanged, so the choice is read afresh.
  SyncSelection();
  const std::string message = Flow.CheckSelect();
  if (!message.empty()) {
    // CheckSelect gives the key of a message, not its text; an empty key means the choice can be
    // accepted.
    ShowInformation(TranslateConstant(message));
    return false;
  }
  accept();
  return true;
}

// ActiveUserID and Reload are written only when a user is chosen. On a cancel or an exception both
// keep the caller's values and the result is false. Reload is never set back to false here.
bool TFormAdvisorSelection::Execute(std::int32_t& ActiveUserID, bool& Reload) {
  try {
    TFormAdvisorSelection form(ClientModuleVusk);
    form.FillUsers();
    // Set before exec, so the handlers find it in Flow from the first click.
    form.Flow.ActiveUserID = ActiveUserID;
    if (QWidget* main = QApplication::activeWindow()) form.move(main->frameGeometry().center() - form.rect().center());
    if (form.exec() == QDialog::Accepted && form.Flow.SelectedId() != 0) {
      ActiveUserID = form.Flow.SelectedId();
      Reload = true;
      return true;
    }
  } catch (const std::exception& e) {
    ShowInformation(e.what());
  }
  return false;
}
