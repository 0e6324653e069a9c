#pragma once

#include <QAction>
#include <QHash>
#include <QList>
#include <QWidget>

#include "commsetup/update_file.h"

class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace scopera {

class TGatewaySession;

// Page "Tworzenie plików aktualizacji": files gathered in five groups by their kind and compiled
// into one update file (".gwu") for the gateway.
class TUpdateCompilationPage : public QWidget {
  Q_OBJECT

 public:
  TUpdateCompilationPage(TGatewaySession& session, QWidget* parent = nullptr);

  // Adds the files that exist and are not empty; the folder of the first becomes the
  // remembered one. Returns how many were added.
  int AddFiles(const QStringList& paths);
  void RemoveSelected();
  // Writes the update file; false (with a message) when it could not be written.
  bool Compile(const QString& path);

  QList<TFileRec> Files() const;  // in tree order
  bool Changed() const { return changed_; }

  // The add action for the selected group (its caption is the file dialog's title), and the
  // file dialog's filter it preselects (1 HTML ... 5 all files).
  QAction* AddActionFor(const QTreeWidgetItem* item) const;
  static int FilterIndexOf(const QAction* action);

  QTreeWidget* TVFiles;
  QTreeWidgetItem* Root;
  QTreeWidgetItem* Groups[5];
  QAction* ActAddHtml;
  QAction* ActAddCgi;
  QAction* ActAddVjt;
  QAction* ActAddPictures;
  QAction* ActAddFiles;
  QAction* ActRemove;
  QAction* ActCompile;
  QPushButton* BAdd;
  QPushButton* BRemove;
  QPushButton* BCompile;

 private:
  void AddWithDialog(QAction* action);
  void CompileWithDialog();
  void ShowContextMenu(const QPoint& at);
  void UpdateTexts();
  QTreeWidgetItem* GroupOf(const QTreeWidgetItem* item) const;

  TGatewaySession& session_;
  QList<QAction*> addActions_;
  QHash<const QTreeWidgetItem*, TFileRec> files_;
  bool changed_ = false;
};

}  // namespace scopera
