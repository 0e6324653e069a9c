// The ports the communication settings offer on Linux: numbers from ports.map and the sorted
// system list, modems marked in ports.map, and a chosen port pinned in ports.map.

#include "commsetup/port_catalogue.h"

#include <gtest/gtest.h>

#include <QFile>

#include "link/port_map.h"
#include "platform/program_folder.h"
#include "support/pty_pair.h"
#include "support/temp_home.h"
#include "support/test_text.h"

namespace scopera {
namespace {

// Checks how the port catalogue turns ports.map and the system's device list into numbered
// entries, and how a chosen entry is written back. Where ports.map matters, a test writes it
// first, then loads the map and builds the catalogue from the map and a device list. Entries come
// from SerialPorts, Modems or EntryForDevice, and Pin stores one in ports.map. ResolvePortPath is
// then asked for the same number, to show that the link reaches the device the catalogue offered.
class PortCatalogue : public ::testing::Test {
 protected:
  // Flattens an entry to one text, such as "COM2=/dev/null mapped", so a single comparison covers
  // names, paths, the Mapped flag and the order.
  QStringList Names(const QList<TCommunicationPort>& ports) {
    QStringList names;
    for (const TCommunicationPort& port : ports)
      names.append(port.Name + "=" + port.DevicePath + (port.Mapped ? " mapped" : ""));
    return names;
  }

  testing::TempHome home;
  // Declared after `home`, so the default path is taken while the temporary folder is in place.
  TPortMap map{TPortMap::DefaultPath()};
};

TEST_F(PortCatalogue, NothingWithoutPorts) {  // #16
  map.Load();
  TPortCatalogue catalogue(map, {});
  QStringList warnings;
  EXPECT_TRUE(catalogue.SerialPorts().isEmpty());
  EXPECT_TRUE(catalogue.Modems(&warnings).isEmpty());
  EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(PortCatalogue, NumbersFollowPortsMapThenTheSortedList) {  // #16
  testing::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // COM1 is the pty; the system lists two ports. The first of them would be COM1 by the sorted
  // list, which ports.map gives away: it gets the first number neither rule uses (3).
  home.WriteFile("Library/ports.map",
                 ("# mine\nCOM1=" + pty.SlavePath() + "\nCOM7=/dev/gone\n").toUtf8());
  map.Load();
  // The list is passed unsorted. Sorted by path, ttyS0 comes first and would be 1, which is taken,
  // so it moves to 3; ttyUSB1 comes second and keeps 2.
  TPortCatalogue catalogue(map, {{"/dev/ttyUSB1", "FT232R"}, {"/dev/ttyS0", ""}});
  EXPECT_EQ(Names(catalogue.SerialPorts()), QStringList({"COM1=" + pty.SlavePath() + " mapped",
                                                         "COM2=/dev/ttyUSB1", "COM3=/dev/ttyS0"}))
      << "a mapped device that is not there is not offered";
  EXPECT_EQ(catalogue.SerialPorts()[1].Description, "FT232R");
  EXPECT_EQ(catalogue.SerialPorts()[1].PortName, "COM2");
  EXPECT_EQ(catalogue.SerialPorts()[1].PortNo, 2);
  // The link finds the same devices by the numbers that need no entry.
  EXPECT_EQ(ResolvePortPath(1), pty.SlavePath());
}

// Each ".modem" line gives its own entry, even when several name the same port. The five lines
// here make four modems, as COM9 has no device.
TEST_F(PortCatalogue, ModemsAreThePortsMarkedInPortsMap) {  // #16
  testing::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  home.WriteFile("Library/ports.map", ("COM4=" + pty.SlavePath() +
                                       "\nCOM4.modem=US Robotics 56K\nCOM9.modem=Nieobecny\n"
                                       "LPT1.modem=Drukarka\nCOM4.modem=Modem [USB]\nCOM4.modem=\n")
                                          .toUtf8());
  map.Load();
  TPortCatalogue catalogue(map, {});
  QStringList warnings;
  const QList<TCommunicationPort> modems = catalogue.Modems(&warnings);
  ASSERT_EQ(modems.size(), 4) << "the absent COM9 is left out";
  EXPECT_EQ(modems[0].Name, "US Robotics 56K");
  EXPECT_EQ(modems[0].PortKind, 1);
  EXPECT_EQ(modems[0].IsModem, 1);
  EXPECT_EQ(modems[0].PortNo, 4);
  EXPECT_EQ(modems[0].PortName, "COM4");
  EXPECT_EQ(modems[1].Name, "Drukarka");
  EXPECT_EQ(modems[1].PortNo, 0) << "kept, with number 0";
  // Square brackets delimit section names in an ini file, so they are replaced by round ones.
  EXPECT_EQ(modems[2].Name, "Modem (USB)") << "a name that can be a section of com.cfg";
  // The empty name in the last line is replaced by one made from the port's name.
  EXPECT_EQ(modems[3].Name, "Modem COM4");
  // LPT1 is kept but raises the only warning, while the absent COM9 is dropped without one.
  EXPECT_EQ(warnings, QStringList({"Communication with port \"LPT1\" is not supported !"}));
  EXPECT_EQ(Names(catalogue.SerialPorts()), QStringList({"COM4=" + pty.SlavePath() + " mapped"}))
      << "the modem's port stays among the serial ports";
}

TEST_F(PortCatalogue, ChosenPortIsPinnedInPortsMapKeepingTheOtherLines) {  // #16
  home.WriteFile("Library/ports.map", "# written by hand\nCOM2=/dev/null\n");
  map.Load();
  TPortCatalogue catalogue(map, {{"/dev/ttyS0", ""}});
  QList<TCommunicationPort> ports = catalogue.SerialPorts();
  ASSERT_EQ(Names(ports), QStringList({"COM1=/dev/ttyS0", "COM2=/dev/null mapped"}));
  // This entry got its number from the system list alone. Pin adds its line after the existing
  // ones, keeps the handwritten comment and sets Mapped on the entry passed in.
  ASSERT_TRUE(catalogue.Pin(ports[0]));
  EXPECT_TRUE(ports[0].Mapped);
  EXPECT_EQ(home.ReadFile("Library/ports.map"),
            QByteArray("# written by hand\nCOM2=/dev/null\nCOM1=/dev/ttyS0\n"));
  EXPECT_EQ(ResolvePortPath(1), "/dev/ttyS0");
  // This entry came from ports.map, so Pin succeeds and leaves the text unchanged.
  ASSERT_TRUE(catalogue.Pin(ports[1]));
  EXPECT_EQ(home.ReadFile("Library/ports.map"),
            QByteArray("# written by hand\nCOM2=/dev/null\nCOM1=/dev/ttyS0\n"))
      << "an entry already there is not written again";
}

TEST_F(PortCatalogue, DeviceGivenByPathGetsTheLowestFreeNumber) {  // #16
  testing::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  home.WriteFile("Library/ports.map", "COM1=/dev/null\n");
  map.Load();
  TPortCatalogue catalogue(map, {{"/dev/ttyS0", ""}, {"/dev/ttyS1", ""}});
  // 1 is mapped, 2 and 3 are the system ports' (the first shadowed by COM1, so it took 3).
  TCommunicationPort entry;
  QString problem;
  ASSERT_TRUE(catalogue.EntryForDevice(pty.SlavePath(), &entry, &problem)) << problem.toStdString();
  EXPECT_EQ(entry.PortNo, 4);
  EXPECT_EQ(entry.Name, "COM4");
  // Getting an entry does not store it; Mapped stays false until Pin has written the line.
  EXPECT_FALSE(entry.Mapped);
  ASSERT_TRUE(catalogue.Pin(entry));
  EXPECT_EQ(ResolvePortPath(4), pty.SlavePath());

  TCommunicationPort again;
  ASSERT_TRUE(catalogue.EntryForDevice("/dev/null", &again, &problem));
  EXPECT_EQ(again.PortNo, 1) << "a device already listed keeps its number";

  // Each kind of refusal has its own message: a path that exists but is no serial port, and a path
  // where nothing exists.
  const struct {
    const char* name;
    QString path;
    QString problem;
  } refused[] = {
      {"a file", home.Path("Library/ports.map"),
       QString::fromUtf8("\"%1\" nie jest portem szeregowym.").arg(home.Path("Library/ports.map"))},
      {"nothing there", "/dev/ttyNOTHERE",
       QString::fromUtf8("Nie ma urządzenia \"/dev/ttyNOTHERE\".")},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(catalogue.EntryForDevice(c.path, &again, &problem));
    EXPECT_EQ(problem, c.problem);
  }
}

TEST_F(PortCatalogue, NoNumberLeftMeansNoEntry) {  // #16
  QList<TSystemPort> many;
  // The highest number is 24, so 24 devices use up the whole range. Padding to two digits makes
  // the text order, ttyS00 to ttyS23, the same as the numeric one.
  for (int i = 0; i < 24; ++i) many.append({QString("/dev/ttyS%1").arg(i, 2, 10, QChar('0')), ""});
  map.Load();
  TPortCatalogue catalogue(map, many);
  EXPECT_EQ(catalogue.SerialPorts().size(), 24);
  TCommunicationPort entry;
  QString problem;
  // /dev/null exists, so the problem reported is the lack of a number and not a missing device.
  EXPECT_FALSE(catalogue.EntryForDevice("/dev/null", &entry, &problem));
  EXPECT_EQ(problem, QString::fromUtf8("Brak wolnego numeru portu (COM1 … COM24)."));
}

}  // namespace
}  // namespace scopera
