/*
 * Shows name/value rows in a two-column table and keeps them in a text file. Showing the window
 * reads the file into the table through SetRows, and closing it writes the table back while
 * editing is on. The flag editable_ decides both whether values can be typed and whether closing
 * saves. ApplyEditable carries that flag to the cells, so SetRows, which creates new items, has to
 * end with it.
 */
#include "service_info.h"

#include <QCloseEvent>
#include <QFile>
#include <QHeaderView>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/program_folder.h"
#include "platform/text_codec.h"

namespace scopera {

namespace {
// These names with empty values fill the table until a file is read; the file's rows then replace
// them, names and order included.
const char* const kDesignRows[] = {"Firma", "Adres", "Telefon", "Telefon alarmowy", "Wykonawca"};
}  // namespace

TFServiceInfo::TFServiceInfo(QWidget* parent)
    : QWidget(parent, Qt::Window), VLEService(new QTableWidget(0, 2, this)) {
  setObjectName("TFServiceInfo");
  setWindowTitle("Serwis");
  VLEService->setObjectName("VLEService");
  VLEService->setHorizontalHeaderLabels({"Nazwa", QString::fromUtf8("Wartość")});
  VLEService->verticalHeader()->hide();
  VLEService->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  VLEService->horizontalHeader()->setStretchLastSection(true);
  VLEService->setSelectionMode(QAbstractItemView::SingleSelection);
  VLEService->setAlternatingRowColors(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(VLEService);
  resize(460, 230);

  TRows rows;
  for (const char* name : kDesignRows) rows.append({QString::fromUtf8(name), QString()});
  SetRows(rows);
}

QString TFServiceInfo::FilePath() {
  return LibraryDir() + "data.dsi";
}

void TFServiceInfo::SetEditable(bool editable) {
  if (!editable && editable_) {
    // A value being typed when the administrator logs out is dropped, not committed.
    VLEService->reset();
  }
  editable_ = editable;
  ApplyEditable();
}

TFServiceInfo::TRows TFServiceInfo::Rows() const {
  TRows rows;
  for (int row = 0; row < VLEService->rowCount(); ++row) {
    // A cell without an item reads as an empty string, so the row itself is still kept.
    const QTableWidgetItem* name = VLEService->item(row, 0);
    const QTableWidgetItem* value = VLEService->item(row, 1);
    rows.append({name ? name->text() : QString(), value ? value->text() : QString()});
  }
  return rows;
}

void TFServiceInfo::SetRows(const TRows& rows) {
  // Drops an open editor first, so that a half-typed value cannot land in the new rows.
  VLEService->reset();
  VLEService->setRowCount(int(rows.size()));
  for (int row = 0; row < rows.size(); ++row) {
    auto* name = new QTableWidgetItem(rows[row].first);
    // Names stay read-only whatever editable_ says; ApplyEditable touches the value column alone.
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    VLEService->setItem(row, 0, name);
    VLEService->setItem(row, 1, new QTableWidgetItem(rows[row].second));
  }
  ApplyEditable();
}

void TFServiceInfo::ApplyEditable() {
  for (int row = 0; row < VLEService->rowCount(); ++row) {
    QTableWidgetItem* value = VLEService->item(row, 1);
    if (!value) continue;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable_) flags |= Qt::ItemIsEditable;
    value->setFlags(flags);
  }
}

void TFServiceInfo::LoadFile() {
  QFile file(FilePath());
  // Without a readable file the rows already in the table stay.
  if (!file.open(QIODevice::ReadOnly)) return;
  TRows rows;
  for (QString line : FromCp1250(file.readAll()).split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    // Also skips the empty piece that split leaves after the last CR LF.
    if (line.isEmpty()) continue;
    // The value may itself hold "=" (a web address, a note); the name never does.
    const int separator = line.indexOf('=');
    // The first "=" separates: "Uwagi=a=b" gives the name "Uwagi" and the value "a=b". A line
    // without one becomes a name with an empty value.
    if (separator < 0)
      rows.append({line, QString()});
    else
      rows.append({line.left(separator), line.mid(separator + 1)});
  }
  SetRows(rows);
}

bool TFServiceInfo::SaveFile() {
  QByteArray bytes;
  for (const auto& row : Rows()) {
    QString value = row.second;
    // A pasted line break would split the row in two on the next load.
    value.replace('\r', ' ').replace('\n', ' ');
    bytes += ToCp1250(row.first + '=' + value + "\r\n");
  }
  // QSaveFile replaces the old file only on commit, which also reports an earlier failed write;
  // until then the old rows remain on disk.
  QSaveFile file(FilePath());
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(bytes);
  return file.commit();
}

void TFServiceInfo::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Restoring the minimised window is no new showing: it keeps what is being typed.
  if (!event->spontaneous()) LoadFile();
}

void TFServiceInfo::closeEvent(QCloseEvent* event) {
  if (editable_) {
    // A value still in its editor counts as typed.
    const QModelIndex index = VLEService->currentIndex();
    // Must come before reset(), which discards the editor, and before SaveFile(), which reads the
    // items and not the editor.
    if (QWidget* editor = VLEService->indexWidget(index))
      VLEService->itemDelegateForIndex(index)->setModelData(editor, VLEService->model(), index);
    VLEService->reset();
    SaveFile();
  }
  event->accept();
}

}  // namespace scopera
