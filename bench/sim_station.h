#pragma once

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <functional>
#include <memory>

#include "devices/device.h"
#include "link/controller.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/operator_prompts.h"
#include "platform/program_folder.h"
#include "shell/main_window.h"
#include "station_home.h"

namespace scopera::bench {

// The whole station, headless, polling `devices` controllers (model 23, version 31, addresses
// from 1) that kvr-sim plays on a pty, with a time-out of 300 ms and a pull delay of 20 ms.
// `configure` adds to Main.cfg before the start. Built when every controller has written a
// record, so that nothing of the start is measured. Needs KVR_SIM_PATH.
class TSimStation {
 public:
  TSimStation(const TStationHome& home, int devices,
              const std::function<void(TIniFile&)>& configure = {}) {
    const QString link = home.Path("kvr-link");
    QFile map(home.Path("Library/ports.map"));
    map.open(QIODevice::WriteOnly);
    map.write(("COM1=" + link + "\n").toUtf8());
    map.close();
    TIniFile cfg(LibraryDir() + "Main.cfg");
    cfg.WriteInteger("Communication", "PortKind", 0);
    cfg.WriteInteger("Communication", "Port", 1);
    cfg.WriteInteger("Communication", "rsTimeOut", 300);
    cfg.WriteInteger("Communication", "rsPullDelay", 20);
    if (configure) configure(cfg);
    QStringList arguments{"--pty", link, "--delay", "0"};
    QByteArray tree;
    for (int i = 1; i <= devices; ++i) {
      arguments << "--device" << QString("%1:23:31").arg(i);
      tree += QString(
                  "[%1]\r\nParent=-1\r\nName=Centrala %2\r\nAddress=%2\r\nDeviceID=23\r\n"
                  "Version=31\r\n")
                  .arg(i - 1)
                  .arg(i)
                  .toLocal8Bit();
    }
    QFile treeFile(home.Path("Library/tree.dtf"));
    treeFile.open(QIODevice::WriteOnly);
    treeFile.write(tree);
    treeFile.close();
    sim_.start(KVR_SIM_PATH, arguments);
    sim_.waitForStarted(5000);
    PumpUntil([&] { return QFileInfo::exists(link); }, 5000);
    main_ = std::make_unique<TFMain>(QStringList{});
    main_->SetPrompts(&prompts_);
    main_->RunStartup();
    main_->FinishStartup();
    PumpUntil(
        [this] {
          for (const auto& device : main_->Controller()->Devices)
            if (device->RecCount == 0) return false;
          return true;
        },
        120000);
  }
  ~TSimStation() {
    main_->close();
    main_.reset();
    sim_.kill();
    sim_.waitForFinished(2000);
  }
  TSimStation(const TSimStation&) = delete;
  TSimStation& operator=(const TSimStation&) = delete;

  TFMain& Main() { return *main_; }
  // kvr-sim's standard input takes its commands ("alarm 3 0x1").
  void Command(const QString& line) {
    sim_.write((line + "\n").toUtf8());
    sim_.waitForBytesWritten(1000);
  }

 private:
  QProcess sim_;
  TSilentPrompts prompts_;
  std::unique_ptr<TFMain> main_;
};

}  // namespace scopera::bench
