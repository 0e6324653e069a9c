#pragma once

#include <QString>

namespace scopera {

// The windows a device shows itself in: its tree node, its settings, chart and table windows.
// The UI implements this per device; the record only tells it what changed. Every call may
// find the window in question closed, and then does nothing.
class TDeviceViews {
 public:
  virtual ~TDeviceViews() = default;
  virtual void SetNodeText(const QString& text) = 0;
  virtual void SetSettingsCaption(const QString& caption) = 0;
  virtual void SetChartCaption(const QString& caption) = 0;
  virtual void UpdateEnabling() = 0;  // the settings window follows Connected
  virtual void DeleteTreeNode() = 0;
  virtual void CloseWindows() = 0;
  // The sample file is being checked off the window's thread (true), or that has ended.
  virtual void ShowFileCheck(bool /*running*/) {}
};

}  // namespace scopera
