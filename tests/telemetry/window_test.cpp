// The console window publishing to a broker the test starts, and taking
// commands from it: the exact frames a command sends on the line, only when
// commands are allowed and the port is open; the state from the virtual
// mower's answers; the reason for a refused login in the port window; and
// the last will of a console that is killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "console/control_ids.h"
#include "console/mower_frame.h"
#include "shell/telemetry/telemetry_bridge.h"
#include "tests/e2e/mower_process.h"
#include "tests/faults/console_window.h"
#include "tests/serial/pty_pair.h"
#include "tests/support/qt_wait.h"
#include "tests/telemetry/test_broker.h"
#include "tests/telemetry/test_subscriber.h"

namespace verdelo::test {
namespace {

constexpr int kPatienceMs = 5000;
constexpr const char* kEvent = "verdelo/garden/event";
constexpr const char* kCommand = "verdelo/garden/command";
constexpr const char* kState = "verdelo/garden/state";
constexpr const char* kAvailability = "verdelo/garden/availability";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class TelemetryWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(broker_.running()) << broker_.error();
    ASSERT_TRUE(watcher_.ok());
  }
  void TearDown() override { window_.reset(); }

  void StartConsole(const std::string& device, std::vector<std::string> extra, int pollMs = 1000000) {
    extra.insert(extra.begin(), {"[MQTT_BROKER]" + broker_.PlainUrl(), "[MQTT_NAME]garden"});
    window_ = StartConsoleWindow(dir_.path(), dir_.path() / "config.txt", device, pollMs, extra);
    ASSERT_NE(window_->telemetry(), nullptr);
  }
  bool AwaitMessage(const std::string& topic, const std::string& payload) {
    return AwaitEvents([&] { return watcher_.HasPayload(topic, payload); }, kPatienceMs);
  }
  std::string PortReason() { return PortStatusLabel(*window_)->toolTip().toStdString(); }

  TempDir dir_;
  TestBroker broker_{dir_.path()};
  TestSubscriber watcher_{broker_.plainPort()};
  MessageBoxGuard boxes_;
  std::unique_ptr<CKelvoPCDlg> window_;
};

std::vector<std::uint8_t> FramesOf(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> frames) {
  std::vector<std::uint8_t> bytes;
  for (const auto& [command, value] : frames) {
    const MowerFrame frame = BuildRequest(command, value);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  return bytes;
}

TEST_F(TelemetryWindow, CommandsSendTheirButtonsFramesOnlyWhileThePortIsOpen) {
  // A command left retained from before is refused, not carried out at start.
  watcher_.Publish(kCommand, "demo\n", true);
  ASSERT_TRUE(AwaitMessage(kCommand, "demo\n"));
  PtyPair line;
  StartConsole(line.SlavePath(), {"[MQTT_COMMANDS]1"});
  ASSERT_EQ(window_->portDialog().portOpen(), 1);
  ASSERT_TRUE(AwaitMessage(kAvailability, "online"));
  EXPECT_TRUE(AwaitMessage(kEvent, "ignored a retained command: demo"));
  RunEvents(100);
  const std::vector<std::uint8_t> demo = FramesOf({{CMD_ROBOT_MODE, kRobotModeDemo}});
  const std::vector<std::uint8_t> startup = line.Receive(64, 50);  // whatever the start-up sent
  EXPECT_TRUE(std::search(startup.begin(), startup.end(), demo.begin(), demo.end()) == startup.end());

  for (const char* payload : {"man", "key 19", "stop", "bogus", "key 18", "auto"})
    watcher_.Publish(kCommand, payload);
  const std::vector<std::uint8_t> expected =
      FramesOf({{CMD_ROBOT_MODE, kRobotModeMan}, {CMD_STOP_TO_ZERO, kStopToZeroValue}, {CMD_KEY, KEY_YES},
                {CMD_ROBOT_MODE, kRobotModeAuto}});
  std::vector<std::uint8_t> got;
  AwaitEvents(
      [&] {
        const auto more = line.Receive(expected.size() - got.size(), 0);
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= expected.size();
      },
      kPatienceMs);
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(AwaitMessage(kEvent, "command refused: \"key 19\" is not a command"));
  EXPECT_TRUE(AwaitMessage(kEvent, "command refused: \"bogus\" is not a command"));
  // The data log and the event topic say who moved the mower, and only for
  // what was carried out.
  EXPECT_TRUE(AwaitMessage(kEvent, "=> MQTT command: key 18"));
  std::ifstream logFile(dir_.path() / "Moro-log.txt");
  const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  using namespace std::string_literals;
  for (const char* word : {"man", "stop", "key 18", "auto"}) EXPECT_TRUE(Contains(log, "=> MQTT command: "s + word));
  for (const char* word : {"demo", "bogus"}) EXPECT_FALSE(Contains(log, "MQTT command: "s + word)) << word;

  // The user closes the port: a command then sends nothing and says so.
  qobject_cast<QAbstractButton*>(window_->portDialog().Control(5))->click();
  ASSERT_EQ(window_->portDialog().portOpen(), 0);
  EXPECT_TRUE(AwaitEvents([&] { return Contains(watcher_.Last(kState).value_or(""), R"("link":"closed")"); },
                          kPatienceMs));
  watcher_.Publish(kCommand, "home");
  EXPECT_TRUE(AwaitMessage(kEvent, "command not sent: \"home\" while the port is closed"));
  EXPECT_TRUE(line.Receive(1, 0).empty());
}

// Every discovery document read as Home Assistant reads it: JSON, the entity
// id proposed under its domain, and text sensors not showing "None".
TEST(TelemetryDiscovery, EveryDocumentIsJsonWithItsDefaultEntityId) {
  const auto documents = DiscoveryDocuments(MowerTopics("garden"), true, "83");
  int textSensors = 0;
  for (const RetainedMessage& message : documents) {
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(message.payload)).object();
    ASSERT_FALSE(doc.isEmpty()) << message.topic << ": " << message.payload;  // not JSON, or not an object
    const std::string domain = message.topic.substr(14, message.topic.find('/', 14) - 14);  // homeassistant/
    const std::string id = doc["unique_id"].toString().toStdString();
    EXPECT_TRUE(id.starts_with("verdelo_garden_")) << message.topic;
    EXPECT_EQ(doc["default_entity_id"].toString().toStdString(), domain + "." + id);
    EXPECT_FALSE(doc.contains("object_id")) << message.topic;
    if (domain == "sensor" && !doc.contains("unit_of_measurement") && !doc.contains("state_class")) {
      ++textSensors;
      EXPECT_TRUE(doc["value_template"].toString().endsWith("else 'unknown' }}")) << message.topic;
    }
  }
  EXPECT_EQ(textSensors, 8);
}

TEST_F(TelemetryWindow, CommandsAreNotTakenUnlessAllowed) {
  PtyPair line;
  StartConsole(line.SlavePath(), {});
  ASSERT_TRUE(AwaitMessage(kAvailability, "online"));
  line.Receive(64, 50);
  watcher_.Publish(kCommand, "man");
  watcher_.Publish(kCommand, "bogus");
  // Whatever the console would make of them comes before its next state.
  window_->telemetry()->telemetry().SetLink(LinkState::Lost);
  ASSERT_TRUE(AwaitEvents([&] { return Contains(watcher_.Last(kState).value_or(""), R"("link":"lost")"); },
                          kPatienceMs));
  RunEvents(100);
  EXPECT_TRUE(line.Receive(1, 0).empty());
  EXPECT_TRUE(watcher_.Payloads(kEvent).empty());
  for (const Received& r : watcher_.All()) {
    if (r.topic.starts_with("homeassistant/button/")) {
      EXPECT_TRUE(r.payload.empty()) << r.topic;
    }
  }
}

TEST_F(TelemetryWindow, StateAndEventsFollowTheVirtualMowersAnswers) {
  MowerProcess mower;
  std::string error;
  ASSERT_TRUE(mower.Start(VERDELO_MOWER_PATH, {}, dir_.path() / "mower-stderr.txt", error)) << error;
  StartConsole(mower.device(), {}, 20);
  auto stateHas = [&](std::initializer_list<const char*> parts) {
    const std::string state = watcher_.Last(kState).value_or("");
    return std::all_of(parts.begin(), parts.end(), [&](const char* part) { return Contains(state, part); });
  };
  EXPECT_TRUE(AwaitEvents([&] { return stateHas({R"("link":"open")"}) && !stateHas({R"("voltage":null)"}) &&
                                       !stateHas({R"("status":null)"}) && !stateHas({R"("clock":null)"}); },
                          kPatienceMs))
      << watcher_.Last(kState).value_or("no state");
  // The status the mower reported first is an event line of the data log.
  EXPECT_TRUE(AwaitEvents([&] { return !watcher_.Payloads(kEvent).empty(); }, kPatienceMs));
  const std::string firstEvent = watcher_.Payloads(kEvent).front();
  EXPECT_TRUE(Contains(firstEvent, "=> ")) << firstEvent;
  window_.reset();
  mower.Stop();
  EXPECT_TRUE(AwaitMessage(kAvailability, "offline"));
}

TEST_F(TelemetryWindow, RefusedLoginShowsInThePortWindowAndTheConsoleGoesOn) {
  const auto passwordFile = dir_.path() / "mqtt-password";
  std::ofstream(passwordFile) << "not the password\n";
  ::chmod(passwordFile.c_str(), 0644);
  PtyPair line;
  window_ = StartConsoleWindow(dir_.path(), dir_.path() / "config.txt", line.SlavePath(), 1000000,
                               {"[MQTT_BROKER]" + broker_.PasswordUrl(), std::string("[MQTT_USER]") + TestBroker::kUser,
                                "[MQTT_PASSWORD_FILE]" + passwordFile.string()});
  ASSERT_TRUE(AwaitEvents([&] { return Contains(PortReason(), "not authorised"); }, kPatienceMs)) << PortReason();
  EXPECT_TRUE(Contains(PortReason(), "can be read by other users")) << PortReason();
  EXPECT_FALSE(Contains(PortReason(), "not the password"));
  // The console works as without telemetry.
  qobject_cast<QAbstractButton*>(window_->controls().Widget(IDC_MODE_HOME))->click();
  EXPECT_EQ(line.Receive(5, 1000), FramesOf({{CMD_ROBOT_MODE, kRobotModeHome}}));

  // A password written into the address is not shown with it.
  window_.reset();
  StartConsole(line.SlavePath(), {"[MQTT_BROKER]mqtt://me:s3cret@127.0.0.1"});
  ASSERT_TRUE(AwaitEvents([&] { return Contains(PortReason(), "mqtt://***@127.0.0.1 is not"); }, kPatienceMs))
      << PortReason();
  EXPECT_FALSE(Contains(PortReason(), "s3cret"));
}

TEST_F(TelemetryWindow, KilledConsoleLeavesItsLastWill) {
  const std::filesystem::path program = dir_.path() / "verdelo";
  std::filesystem::copy_file(VERDELO_PROGRAM_PATH, program);
  WriteCrLfLines(dir_.path() / "config.txt",
                 {"[NO_SPLASH_DIALOG]", "[MQTT_BROKER]" + broker_.PlainUrl(), "[MQTT_NAME]garden"});
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int quiet = ::open("/dev/null", O_RDWR);
    if (::chdir(dir_.path().c_str()) != 0 || ::dup2(quiet, 1) < 0 || ::dup2(quiet, 2) < 0) ::_exit(126);
    ::execl(program.c_str(), "verdelo", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  const bool online = watcher_.Await([&](auto&) { return watcher_.HasPayload(kAvailability, "online"); });
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(online);
  EXPECT_TRUE(watcher_.Await([&](auto&) { return watcher_.Last(kAvailability) == "offline"; }));
}

}  // namespace
}  // namespace verdelo::test
