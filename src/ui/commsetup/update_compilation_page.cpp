/*
 * Gathers files into a tree of five groups and writes them out as one update file. Each file item
 * is the key of its TFileRec in files_, so the tree gives the order and files_ the data, and both
 * must change together. UpdateTexts follows each change: it recomputes captions and sizes and
 * disables compiling while the tree holds no files. Groups, add actions and dialog filters share
 * the numbers 1 to 5, kept as item state and action data, with the arrays indexed one lower.
 */
#include "update_compilation_page.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commsetup/gateway_session.h"
#include "platform/operator_prompts.h"

namespace scopera {

namespace {
// Both arrays follow the order of the groups: entry 0 belongs to group 1. Reordering one means
// reordering the other and addActions_ too.
const char* const kGroupNames[] = {"pliki HTML", "pliki CGI", "pliki VJT(R)", "obrazy", "inne"};
const char* const kFilters[] = {"HTML (*.htm *.html)", "CGI (*.cgi)", "VTF (Virtual CGI) (*.vcgi)",
                                "Pictures (*.bmp *.jpg *.tif *.png *.gif)", "All files (*)"};
constexpr int kStateRole = Qt::UserRole + 1;  // 0 the root, 1-5 the groups, 6 a file
constexpr int kFileState = 6;

QString FileCount(int count) {
  return QString::number(count) + " plik(i)";
}
}  // namespace

TUpdateCompilationPage::TUpdateCompilationPage(TGatewaySession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName("TSCompile");
  TVFiles = new QTreeWidget(this);
  TVFiles->setObjectName("TVFiles");
  TVFiles->setHeaderHidden(true);
  TVFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  TVFiles->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(TVFiles, &QWidget::customContextMenuRequested, this,
          &TUpdateCompilationPage::ShowContextMenu);
  Root = new QTreeWidgetItem(TVFiles, {"Kompilacja"});
  Root->setData(0, kStateRole, 0);
  for (int g = 0; g < 5; ++g) {
    Groups[g] = new QTreeWidgetItem(Root, {QString::fromUtf8(kGroupNames[g])});
    Groups[g]->setData(0, kStateRole, g + 1);
  }
  Root->setExpanded(true);

  ActAddHtml = new QAction("Add HTML files", this);
  ActAddCgi = new QAction("Dodaj pliki CGI", this);
  ActAddVjt = new QAction("Add VTF files", this);
  ActAddPictures = new QAction("Add pictures", this);
  ActAddFiles = new QAction("Add files", this);
  addActions_ = {ActAddHtml, ActAddCgi, ActAddVjt, ActAddPictures, ActAddFiles};
  for (int i = 0; i < addActions_.size(); ++i) {
    // ActAddHtml carries 1 and ActAddFiles 5; FilterIndexOf reads this number back.
    addActions_[i]->setData(i + 1);
    connect(addActions_[i], &QAction::triggered, this,
            [this, action = addActions_[i]] { AddWithDialog(action); });
  }
  ActRemove = new QAction(QString::fromUtf8("Usuń pliki"), this);
  connect(ActRemove, &QAction::triggered, this, &TUpdateCompilationPage::RemoveSelected);
  ActCompile = new QAction("Kompiluj", this);
  connect(ActCompile, &QAction::triggered, this, &TUpdateCompilationPage::CompileWithDialog);

  BAdd = new QPushButton("Dodaj pliki", this);
  // The current item is looked up at the click, so the dialog suits the group selected at that
  // moment.
  connect(BAdd, &QPushButton::clicked, this,
          [this] { AddWithDialog(AddActionFor(TVFiles->currentItem())); });
  BRemove = new QPushButton(QString::fromUtf8("Usuń pliki"), this);
  connect(BRemove, &QPushButton::clicked, ActRemove, &QAction::trigger);
  BCompile = new QPushButton("Kompiluj", this);
  connect(BCompile, &QPushButton::clicked, ActCompile, &QAction::trigger);
  auto* row = new QHBoxLayout;
  row->addWidget(BAdd);
  row->addWidget(BRemove);
  row->addStretch();
  row->addWidget(BCompile);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TVFiles);
  layout->addLayout(row);
  UpdateTexts();
}

// A group answers with itself and a file with its parent; the root and a null item belong to no
// group and give nullptr.
QTreeWidgetItem* TUpdateCompilationPage::GroupOf(const QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  const int state = item->data(0, kStateRole).toInt();
  if (state >= 1 && state <= 5) return const_cast<QTreeWidgetItem*>(item);
  if (state == kFileState) return item->parent();
  return nullptr;
}

QAction* TUpdateCompilationPage::AddActionFor(const QTreeWidgetItem* item) const {
  const QTreeWidgetItem* group = GroupOf(item);
  // State 3 picks addActions_[2], the action for the third group. Without a group the action for
  // all files is used.
  return group ? addActions_[group->data(0, kStateRole).toInt() - 1] : ActAddFiles;
}

int TUpdateCompilationPage::FilterIndexOf(const QAction* action) {
  return action ? action->data().toInt() : 5;
}

void TUpdateCompilationPage::ShowContextMenu(const QPoint& at) {
  QMenu menu(this);
  QAction* add = menu.addAction("Dodaj pliki");
  // A click on empty space falls back to the current item.
  QAction* target =
      AddActionFor(TVFiles->itemAt(at) ? TVFiles->itemAt(at) : TVFiles->currentItem());
  // The entry keeps its general caption and passes the click to the group's own action, which
  // brings its dialog title and filter.
  connect(add, &QAction::triggered, target, &QAction::trigger);
  menu.addAction(ActRemove);
  menu.addSeparator();
  menu.addAction(ActCompile);
  menu.exec(TVFiles->viewport()->mapToGlobal(at));
}

void TUpdateCompilationPage::AddWithDialog(QAction* action) {
  QStringList filters;
  for (const char* filter : kFilters) filters.append(filter);
  // Filter numbers start at 1 and the list at 0, hence the subtraction. This only preselects a
  // filter; the operator may switch to another.
  QString selected = filters.value(FilterIndexOf(action) - 1);
  const QStringList paths = QFileDialog::getOpenFileNames(
      this, action->text(), session_.UpdateFilesPath, filters.join(";;"), &selected);
  if (!paths.isEmpty()) AddFiles(paths);
}

int TUpdateCompilationPage::AddFiles(const QStringList& paths) {
  if (paths.isEmpty()) return 0;
  // Remembered even when none of the files is accepted; the later open and save dialogs start in
  // this folder.
  session_.UpdateFilesPath = QFileInfo(paths.first()).absolutePath();
  int added = 0;
  QStringList refused;
  for (const QString& path : paths) {
    TFileRec file;
    QString problem;
    if (!LoadFileRec(path, &file, &problem)) {
      // A missing or empty file is simply left out; one too big to be a page is told.
      if (QFileInfo(path).size() > kMaxUpdateFileSize) refused.append(problem);
      continue;
    }
    // The name decides the group, not the action used: a picture picked through "Add HTML files"
    // still goes where GroupOfFile puts it.
    QTreeWidgetItem* group = Groups[int(GroupOfFile(file.DisplayName)) - 1];
    auto* item = new QTreeWidgetItem(group);
    // The item gets no caption here; UpdateTexts below writes its name and size.
    item->setData(0, kStateRole, kFileState);
    item->setToolTip(0, file.Path);
    files_.insert(item, file);
    group->setExpanded(true);
    ++added;
  }
  if (added > 0) changed_ = true;
  UpdateTexts();
  // All refusals go into one message, shown after the accepted files are already in the tree.
  if (!refused.isEmpty()) session_.Prompts.ShowWarning(refused.join("\r\n"));
  return added;
}

// The files selected leave the compilation.
void TUpdateCompilationPage::RemoveSelected() {
  bool removed = false;
  for (QTreeWidgetItem* item : TVFiles->selectedItems()) {
    // Selected groups and the root are passed over, so the fixed part of the tree cannot be
    // removed. File items have no children here, so deleting one leaves the rest of the copied
    // selection valid.
    if (item->data(0, kStateRole).toInt() != kFileState) continue;
    // Goes first, while the pointer that serves as the key still belongs to a live item.
    files_.remove(item);
    delete item;
    removed = true;
  }
  if (removed) changed_ = true;
  UpdateTexts();
}

QList<TFileRec> TUpdateCompilationPage::Files() const {
  QList<TFileRec> files;
  for (const QTreeWidgetItem* group : Groups)
    for (int i = 0; i < group->childCount(); ++i) files.append(files_.value(group->child(i)));
  return files;
}

void TUpdateCompilationPage::UpdateTexts() {
  int totalCount = 0;
  qint64 totalSize = 0;
  for (int g = 0; g < 5; ++g) {
    QTreeWidgetItem* group = Groups[g];
    qint64 size = 0;
    for (int i = 0; i < group->childCount(); ++i) {
      // Recomputes everything from files_ instead of adjusting totals, so it can be called after
      // any change.
      const TFileRec file = files_.value(group->child(i));
      group->child(i)->setText(0, file.DisplayName + " (" + SizeText(file.Size) + ")");
      size += file.Size;
    }
    const QString name = QString::fromUtf8(kGroupNames[g]);
    group->setText(0, group->childCount() == 0 ? name
                                               : name + " (" + FileCount(group->childCount()) +
                                                     ", " + SizeText(size) + ")");
    totalCount += group->childCount();
    totalSize += size;
  }
  Root->setText(0, totalCount == 0 ? QString("Kompilacja")
                                   : "Razem " + FileCount(totalCount) + ", " + SizeText(totalSize));
  ActCompile->setEnabled(totalCount > 0);
  BCompile->setEnabled(totalCount > 0);
}

void TUpdateCompilationPage::CompileWithDialog() {
  QFileDialog dialog(this, "Save KVR Nexoda update file", session_.UpdateFilesPath,
                     "KVR Nexoda updates (*.gwu)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The extension the update page looks for: a file saved under another could not be found.
  dialog.setDefaultSuffix("gwu");
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    Compile(dialog.selectedFiles().first());
}

bool TUpdateCompilationPage::Compile(const QString& path) {
  QSaveFile file(path);
  // QSaveFile replaces the target only in commit, so a failed open or write leaves an existing
  // file as it was. The chain stops at the first step that fails.
  if (!file.open(QIODevice::WriteOnly) || file.write(EncodeUpdate(CompileUpdate(Files()))) < 0 ||
      !file.commit()) {
    session_.Prompts.ShowError(file.errorString() + ": " + path);
    return false;
  }
  // Cleared only after the commit, so a failed attempt still counts as unsaved changes.
  changed_ = false;
  return true;
}

}  // namespace scopera
