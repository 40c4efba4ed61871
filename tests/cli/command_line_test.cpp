// The command line and the config check, without a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/config_file.h"
#include "shell/command_line/command_line.h"
#include "shell/command_line/config_check.h"
#include "shell/command_line/port_listing.h"
#include "tests/support/temp_dir.h"

namespace verdelo {
namespace {

using Action = CommandLine::Action;
using Lines = std::vector<std::string>;

TEST(CommandLine, OptionsQtOptionsAndMistakes) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::string error;
    bool alsoCheckConfig = false;
  };
  const Case cases[] = {
      {{}, Action::RunConsole, ""},
      {{"--help"}, Action::Help, ""},
      {{"-h"}, Action::Help, ""},
      {{"--version"}, Action::Version, ""},
      {{"--list-ports"}, Action::ListPorts, ""},
      {{"--check-config"}, Action::CheckConfig, ""},
      {{"--version", "--help"}, Action::Help, ""},
      {{"--list-ports", "--version"}, Action::ListPorts, ""},
      // Qt's options, with their values, start the console.
      {{"-platform", "offscreen"}, Action::RunConsole, ""},
      {{"-platform=offscreen", "-reverse"}, Action::RunConsole, ""},
      {{"-style", "--help"}, Action::RunConsole, ""},  // "--help" is the style's name here
      {{"--frobnicate"}, Action::Error, "unknown option '--frobnicate'"},
      {{"-x"}, Action::Error, "unknown option '-x'"},
      {{"--help", "--nope"}, Action::Error, "unknown option '--nope'"},
      {{"config.txt"}, Action::Error, "unexpected argument 'config.txt'"},
      {{"--desktop"}, Action::RunConsole, ""},
      // The two reports on the configuration go together, the listing first.
      {{"--list-ports", "--check-config"}, Action::ListPorts, "", true},
      {{"--check-config", "--desktop", "--list-ports"}, Action::ListPorts, "", true},
      {{"--check-config", "--list-ports", "--help"}, Action::Help, ""},
  };
  for (const Case& c : cases) {
    const CommandLine got = ParseCommandLine(c.arguments);
    const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.front();
    EXPECT_EQ(got.action, c.action) << shown;
    EXPECT_EQ(got.error, c.error) << shown;
    EXPECT_EQ(got.alsoCheckConfig, c.alsoCheckConfig) << shown;
  }
}

TEST(CommandLine, DesktopWorksInTheHomeFolder) {
  EXPECT_TRUE(ParseCommandLine({"--desktop", "-platform", "xcb"}).desktopFolder);
  EXPECT_FALSE(ParseCommandLine({}).desktopFolder);
  EXPECT_EQ(DesktopWorkFolder("/home/ana"), "/home/ana/Verdelo");
}

TEST(CommandLine, HelpNamesEveryOption) {
  const std::string help = HelpText();
  for (const char* option : {"--help", "--version", "--list-ports", "--check-config", "--desktop", "config.txt"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(ConfigCheck, EachKeyAsTheProgramUnderstandsIt) {
  struct Case {
    const char* line;
    const char* says;  // the end of its report line
    bool warns;
  };
  const Case cases[] = {
      {"[SCHEDULER_TIMER]500", " -> 500 ms", false},
      {"[SCHEDULER_TIMER] 500ms", " -> 500 ms", false},
      {"[SCHEDULER_TIMER]5", "a period of 5 ms is outside 10 to 2147483647 ms; 10 ms is used", true},
      {"[SCHEDULER_TIMER]99999999999999",
       "a period of more than 2147483647 ms is outside 10 to 2147483647 ms; 2147483647 ms is used", true},
      {"[SCHEDULER_TIMER]fast", "not a number; SCHEDULER_TIMER keeps 1000", true},
      {"[PULS_CHARGE_TIMER]600", " -> 600 s", false},
      {"[PULS_CHARGE_TIMER]9999999", "a period of 9999999 s is outside 10 to 2147483647 ms; 2147483647 ms is used", true},
      {"[MIN_CURRENT]-300", " -> -300", false},
      {"[MIN_CURRENT]-99999999999", "beyond the 32-bit range; -2147483648 is used", true},
      {"[COMPORT]9", " -> 9", false},
      {"[COMPORT]10", "outside 0 to 9; the list is left without a selection", true},
      {"[COMSPEED]7", "outside 0 to 2; the list is left without a selection", true},
      {"[GO_BACK]1", " -> on", false},
      {"[GO_BACK]0", " -> 0: switches nothing on", false},
      {"[GO_BACK]yes", "not a number; counts as 0 and switches nothing on", true},
      {"[NO_SPLASH_DIALOG]0", " -> present", false},
      {"[COM3]/dev/ttyUSB0", " -> COM3 opens /dev/ttyUSB0", false},
      {"[COM11]/dev/ttyUSB0", "only COM1 to COM10 exist", true},
      {"[COM2]  ", "no device given; the slot is left as discovered", true},
      {"[comport]2", "unknown key; ignored", true},
      {"[MQTT_BROKER]mqtts://hub.local:8883", " -> \"mqtts://hub.local:8883\"", false},
      {"[MQTT_BROKER]hub.local", "not mqtt://HOST:PORT or mqtts://HOST:PORT; telemetry cannot connect", true},
      {"[MQTT_NAME]front/lawn", "not a topic name (letters, digits, - and _); \"verdelo\" is used", true},
      {"[MQTT_COMMANDS]1", " -> on", false},
      // The program reads a number no further than its digits.
      {"[ALARM_TIMER]60 000", "\" 000\" after the number is ignored; read as 60 ms", true},
      {"[SCHEDULER_TIMER]0x10",
       "\"x10\" after the number is ignored; a period of 0 ms is outside 10 to 2147483647 ms; 10 ms is used", true},
      {"[VMIN_PULS_CHARGE]1e9", "\"e9\" after the number is ignored; read as 1", true},
      {"[VMIN_PULS_CHARGE]22000 mV ", " -> 22000", false},
      {"[GO_BACK]0x1", "\"x1\" after the number is ignored; read as 0: switches nothing on", true},
      // Addresses the port window would refuse to open.
      {"[COM1]tcp://", "not tcp://HOST:PORT or rfc2217://HOST:PORT with a PORT of 1 to 65535; "
                       "COM1 cannot be opened", true},
      {"[COM2]tcp://host:99999", "COM2 cannot be opened", true},
      {"[COM3]rfc2217://:", "COM3 cannot be opened", true},
      {"[COM4]tcp://[::1:5000", "COM4 cannot be opened", true},
      {"[COM5]RFC2217://[::1]:5000\t", " -> COM5 opens RFC2217://[::1]:5000", false},
  };
  for (const Case& c : cases) {
    const ConfigReport report = CheckConfigText(std::string(c.line) + "\n");
    ASSERT_EQ(report.lines.size(), 1u) << c.line;
    const std::string& line = report.lines[0];
    EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
    EXPECT_TRUE(line.size() >= std::string(c.says).size() &&
                line.compare(line.size() - std::string(c.says).size(), std::string::npos, c.says) == 0)
        << line;
    EXPECT_EQ(report.warnings, c.warns ? 1 : 0) << line;
  }
}

TEST(ConfigCheck, PeriodsCorrectedAtStartAndLinesNotRead) {
  const ConfigReport periods =
      CheckConfigText("[SCHEDULER_TIMER]99999999999999\r\n[ALARM_TIMER]0\r\n[MIN_CURRENT]5\r\n");
  ASSERT_EQ(periods.correctedPeriods.size(), 2u);
  EXPECT_EQ(periods.correctedPeriods[0].rfind("SCHEDULER_TIMER: ", 0), 0u);
  EXPECT_EQ(periods.correctedPeriods[1].rfind("ALARM_TIMER: ", 0), 0u);

  const ConfigReport noLineEnds = CheckConfigText("[SCHEDULER_TIMER]500");
  EXPECT_EQ(noLineEnds.warnings, 1);
  EXPECT_EQ(noLineEnds.lines.back(), "warning: the file has no line ends, so no line of it is read");
  const ConfigReport unterminated = CheckConfigText("[GO_BACK]1\n[GO_BACK]2");
  EXPECT_EQ(unterminated.warnings, 1);
  EXPECT_EQ(unterminated.lines.back(), "warning: the last line has no line end and is not read");
  EXPECT_EQ(CheckConfigText("[GO_BACK]1\r\n \r").warnings, 0);
  EXPECT_EQ(CheckConfigText("").warnings, 0);
}

// Whole files: a key given twice, a 0 byte, which spoils only its line, and
// an address whose credentials are not shown.
TEST(ConfigCheck, RepeatedKeysZeroBytesAndCredentials) {
  using namespace std::string_literals;
  const std::pair<std::string, Lines> cases[] = {
      {"[SCHEDULER_TIMER]500\n[SCHEDULER_TIMER]700\n",
       {"[SCHEDULER_TIMER]500 -> 500 ms", "[SCHEDULER_TIMER]700 -> 700 ms",
        "[SCHEDULER_TIMER]700 -> warning: given again; the later line wins"}},
      {"[SCHED\0ULER_TIMER]500\n[GO_BACK]1\0\n\0\n[SCHEDULER_TIMER]700\n"s,
       {"[SCHED\\x00ULER_TIMER]500 -> warning: unknown key; ignored",
        "[GO_BACK]1\\x00 -> warning: \"\\x00\" after the number is ignored; read as on",
        "[SCHEDULER_TIMER]700 -> 700 ms"}},
      {"[MQTT_BROKER]mqtt://me:s3cret@hub\n",
       {"[MQTT_BROKER]mqtt://***@hub -> warning: not mqtt://HOST:PORT or mqtts://HOST:PORT; telemetry cannot connect"}},
  };
  for (const auto& [bytes, lines] : cases) EXPECT_EQ(CheckConfigText(bytes).lines, lines) << bytes;
}

// The check reads the file as the windows do, and says when it cannot.
TEST(ConfigCheck, AFileThatCannotBeReadOrOnlyInPart) {
  const test::TempDir dir;
  const std::filesystem::path config = dir.path() / "config.txt";
  std::filesystem::create_directory(config);
  ConfigReport report = CheckConfigFile(config);
  EXPECT_EQ(report.lines.back(), "warning: the file cannot be read: it is a folder; the defaults hold");
  EXPECT_EQ(report.warnings, 1);
  std::filesystem::remove(config);
  std::ofstream(config) << "[GO_BACK]1\n" << std::string(kMaxConfigSize, '#') << "\n[SCHEDULER_TIMER]5\n";
  report = CheckConfigFile(config);
  EXPECT_EQ(report.lines, (Lines{"config file: " + config.string(), "[GO_BACK]1 -> on",
                                 "warning: the file is longer than 16 MB; only its first 16 MB are read"}));
}

TEST(PortListing, OneLinePerSlotThenTheConfigFile) {
  const std::vector<PortSlot> slots = {
      {1, "/dev/serial/by-id/usb-FTDI_FT232R-if00", "/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R-if00",
       "FTDI FT232R USB UART A50285BI", SlotSource::Discovery},
      {2, "/dev/ttyACM0", "/dev/ttyACM0", "", "", SlotSource::Key},
      {3, "tcp://garden:2000", "", "", "", SlotSource::Key},
      {10, "", "", "", "", SlotSource::None},
  };
  EXPECT_EQ(FormatPortListing(slots, "/home/u/.config/verdelo/config.txt", true),
            "COM1  /dev/serial/by-id/usb-FTDI_FT232R-if00  node /dev/ttyUSB0  FTDI FT232R USB UART A50285BI"
            "  [discovered]\n"
            "COM2  /dev/ttyACM0  -  [key]\n"
            "COM3  tcp://garden:2000  -  [key]\n"
            "COM10 -  no device  [empty]\n"
            "config file: /home/u/.config/verdelo/config.txt\n");
  EXPECT_EQ(FormatPortListing({}, "/x/config.txt", false), "config file: none (would be /x/config.txt)\n");
}

}  // namespace
}  // namespace verdelo
