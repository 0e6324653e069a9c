#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QMenu;
class QPrinter;

namespace scopera {

class TOperatorPrompts;
class TRecordFormat;
class TRecordGrid;
class TRecordModel;

// A file of records as a table: the filters the file's format allows (device, user, period,
// "Tylko alarmy"), the rows newest first with runs folded, a line telling how far the file has
// been read, and the pop-up menu to copy and export the selected rows (or all rows the filters
// show) in the export's text form. The alarm history window, and the alarm history, event
// history and journal tabs of the administrator panel, are this view over their files.
class TRecordView : public QWidget {
  Q_OBJECT

 public:
  explicit TRecordView(std::shared_ptr<const TRecordFormat> format, QWidget* parent = nullptr);
  ~TRecordView() override;

  TRecordModel* Model() const { return model_; }
  TRecordGrid* Grid() const { return grid_; }
  void SetPrompts(TOperatorPrompts* prompts) { prompts_ = prompts; }

  // False, with the reason, when the file is there but cannot be read.
  bool OpenFile(const QString& path, QString* error = nullptr);
  void OpenBytes(const QByteArray& bytes);
  void Close();

  // The filters as the controls set them.
  void ApplyFilter();
  // Pumps events until the whole file has been read (false when it could not be).
  bool WaitComplete();

  // The export's text form: the column titles, then a line per row; each cell followed by a
  // TAB, each line by CR LF. A format whose records are lines of text (the journal) gives them
  // as written, without titles.
  QString RowsText(bool selectedOnly);
  bool ExportRows(const QString& path, bool selectedOnly, QString* error);
  // Every row the filters show as a printed line: the first cell, then " \t" and each further
  // cell; page after page.
  void Print(QPrinter& printer);

  // "Kopiuj", "Eksportuj zaznaczone...", "Eksportuj wszystkie..."
  void CopyClick();
  void ExportClick(bool selectedOnly);
  // Where an export goes; a file dialog unless set (tests set it).
  std::function<QString(const QString& suggested)> ChooseExportFile;
  QString ExportName = QStringLiteral("eksport.txt");

  QComboBox* CBDevice;
  QComboBox* CBUser;
  QCheckBox* CBFrom;
  QDateTimeEdit* DTFrom;
  QCheckBox* CBTo;
  QDateTimeEdit* DTTo;
  QCheckBox* CBOnlyAlarms;
  QLabel* LStatus;
  QMenu* PopupMenu;
  QAction* ActCopy;
  QAction* ActExportSelected;
  QAction* ActExportAll;

  static constexpr int64_t kCopyLimit = 100000;

 private:
  QString HeaderLine() const;
  QByteArray RowLine(int64_t row);  // code page 1250, with its CR LF
  void RefreshCatalogue();
  void UpdateStatus();
  void UpdateActions();
  template <typename Take>
  bool ForEachRow(bool selectedOnly, Take take);
  TOperatorPrompts& Prompts();

  TRecordModel* model_;
  TRecordGrid* grid_;
  TOperatorPrompts* prompts_ = nullptr;
  std::unique_ptr<TOperatorPrompts> ownPrompts_;
};

}  // namespace scopera
