// The telemetry's decisions without a broker: the keys, the documents, the
// commands, and the pacing on a clock the test moves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "console/control_ids.h"
#include "telemetry/commands.h"
#include "telemetry/json.h"
#include "telemetry/mower_state.h"
#include "telemetry/pacing.h"
#include "telemetry/settings.h"
#include "telemetry/topics.h"
#include "tests/support/temp_dir.h"

namespace verdelo {
namespace {

using namespace std::chrono_literals;

std::optional<TelemetrySettings> Read(const std::vector<ConfigEntry>& entries, std::string& error) {
  return ReadTelemetrySettings(entries, error);
}

TEST(TelemetrySettings, NothingWithoutABrokerAndDefaultsWithOne) {
  std::string error;
  EXPECT_FALSE(Read({{"MQTT_NAME", "garden"}, {"MQTT_COMMANDS", "1"}}, error));

  const auto plain = Read({{"MQTT_BROKER", " mqtt://hub.local:1884 "}}, error);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(plain->broker.host, "hub.local");
  EXPECT_EQ(plain->broker.port, 1884);
  EXPECT_FALSE(plain->broker.tls);
  EXPECT_EQ(plain->name, "verdelo");
  EXPECT_FALSE(plain->commands);
  EXPECT_TRUE(plain->warnings.empty());

  const auto full = Read({{"MQTT_BROKER", "mqtts://hub"}, {"MQTT_NAME", "garden"}, {"MQTT_USER", "me"},
                          {"MQTT_PASSWORD_FILE", "/p"}, {"MQTT_CA_FILE", "/ca"}, {"MQTT_INSECURE", ""},
                          {"MQTT_COMMANDS", "1"}},
                         error);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->broker.port, 8883);
  EXPECT_TRUE(full->broker.tls);
  EXPECT_EQ(full->name, "garden");
  EXPECT_EQ(full->user, "me");
  EXPECT_EQ(full->passwordFile, "/p");
  EXPECT_EQ(full->caFile, "/ca");
  EXPECT_TRUE(full->commands);
  ASSERT_EQ(full->warnings.size(), 1u);  // certificates not verified
  EXPECT_NE(full->warnings[0].find("not verified"), std::string::npos);
}

TEST(TelemetrySettings, BadAddressesAndNamesAreReported) {
  for (const char* bad : {"hub:1883", "http://hub", "mqtt://", "mqtt://hub:0", "mqtt://hub:65536",
                          "mqtt://hub:12x", "mqtt://[::1", "mqtt://user@hub", "mqtt://[hub]",
                          "mqtt://h!b", "mqtt://h\tb:1883", "mqtt://[::1%]"})
    EXPECT_FALSE(ParseBrokerAddress(bad)) << bad;
  const auto v6 = ParseBrokerAddress("mqtt://[::1]:1999");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->port, 1999);

  std::string error;
  const auto settings = Read({{"MQTT_BROKER", "tcp://hub"}, {"MQTT_NAME", "a/#"}}, error);
  ASSERT_TRUE(settings);  // still there, so the reason can be shown
  EXPECT_TRUE(settings->broker.host.empty());
  EXPECT_NE(error.find("tcp://hub"), std::string::npos);
  EXPECT_EQ(settings->name, "verdelo");
  ASSERT_EQ(settings->warnings.size(), 1u);
  EXPECT_NE(settings->warnings[0].find("a/#"), std::string::npos);

  // Credentials written into the address are never shown.
  const std::pair<const char*, const char*> shown[] = {
      {"mqtt://me:s3cret@hub:1883", "mqtt://***@hub:1883"}, {"mqtts://me:p@ss@hub/", "mqtts://***@hub/"},
      {"me:s3cret@hub", "***@hub"},  {"mqtt://hub:1883", "mqtt://hub:1883"},
      {"mqtt://hub/a@b", "mqtt://hub/a@b"}, {"mqtt://:s3cret@[::1]", "mqtt://***@[::1]"}};
  for (const auto& [written, redacted] : shown) {
    EXPECT_EQ(RedactedBrokerAddress(written), redacted);
    const auto withThem = Read({{"MQTT_BROKER", written}}, error);
    EXPECT_EQ(withThem->brokerText, redacted);
    EXPECT_EQ((error + withThem->brokerText).find("s3cret"), std::string::npos) << error;
  }
}

TEST(TelemetrySettings, PasswordFileFirstLineAndAWarningWhenOthersCanReadIt) {
  test::TempDir dir;
  const auto file = dir.path() / "password";
  std::ofstream(file) << "s3cret word\r\nsecond line\n";
  ::chmod(file.c_str(), 0600);
  std::vector<std::string> warnings;
  std::string error;
  EXPECT_EQ(ReadPasswordFile(file, warnings, error), "s3cret word");
  EXPECT_TRUE(warnings.empty());

  ::chmod(file.c_str(), 0644);
  EXPECT_EQ(ReadPasswordFile(file, warnings, error), "s3cret word");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("other users"), std::string::npos);
  EXPECT_EQ(warnings[0].find("s3cret"), std::string::npos);

  EXPECT_FALSE(ReadPasswordFile(dir.path() / "none", warnings, error));
  EXPECT_NE(error.find("none"), std::string::npos);
}

TEST(TelemetryJson, EscapesWhatJsonCannotCarryAsIs) {
  EXPECT_EQ(JsonString("a\"b\\c\nd\te\x01 \xc3\xa9"), "\"a\\\"b\\\\c\\nd\\te\\u0001 \xc3\xa9\"");
  EXPECT_EQ(JsonObject().Add("n", -5).Add("t", "x").AddNull("z").AddRaw("a", "[1]").Text(),
            R"({"n":-5,"t":"x","z":null,"a":[1]})");
  EXPECT_EQ(JsonObject().Text(), "{}");
}

TEST(TelemetryState, DocumentHasEveryValueNullUntilToldAndDerivedTexts) {
  MowerState state;
  std::string doc = state.Document();
  EXPECT_NE(doc.find(R"("voltage":null)"), std::string::npos);
  EXPECT_NE(doc.find(R"("status_text":null)"), std::string::npos);
  EXPECT_NE(doc.find(R"("link":"closed")"), std::string::npos);

  EXPECT_TRUE(state.Set(ValueId::Voltage, 25123));
  EXPECT_FALSE(state.Set(ValueId::Voltage, 25123));  // no change, nothing to publish
  EXPECT_TRUE(state.Set(ValueId::Status, 1014));
  EXPECT_TRUE(state.Set(ValueId::RobotMode, 1));
  EXPECT_TRUE(state.Set(ValueId::ClockHours, 7));
  EXPECT_TRUE(state.Set(ValueId::ClockMinutes, 5));
  EXPECT_TRUE(state.Set(ValueId::ClockSeconds, 9));
  EXPECT_TRUE(state.Set(ValueId::Current, -1200));
  EXPECT_TRUE(state.SetLink(LinkState::Lost));
  EXPECT_FALSE(state.SetLink(LinkState::Lost));
  doc = state.Document();
  for (const char* part : {R"("voltage":25123)", R"("current":-1200)", R"("status":1014)",
                           R"("status_text":"Charging")", R"("robot_mode_text":"AUTO")",
                           R"("clock":"07:05:09")", R"("link":"lost")"})
    EXPECT_NE(doc.find(part), std::string::npos) << part << " in " << doc;
  EXPECT_EQ(StatusText(4242), "Unknown status 4242");
  EXPECT_EQ(RobotModeName(2), "");
}

TEST(TelemetryCommands, TakesTheButtonWordsAndKeyCodesOnly) {
  const std::pair<const char*, int> accepted[] = {
      {"man", IDC_MODE_MAN},   {"auto", IDC_MODE_AUTO},    {"home", IDC_MODE_HOME},
      {"demo", IDC_MODE_DEMO}, {"stop", IDC_STOP_TO_ZERO}, {"key 0", IDC_KEY_0},
      {"key 1", IDC_KEY_1},    {"key 9", IDC_KEY_9},       {"key 10", IDC_KEY_A},
      {"key 13", IDC_KEY_HOME}, {"key 14", IDC_KEY_MAN_AUTO}, {"key 15", IDC_KEY_SMALL_C},
      {"key 16", IDC_KEY_UP},  {"key 17", IDC_KEY_DOWN},  {"key 18", IDC_KEY_YES},
      {" man\r\n", IDC_MODE_MAN}};
  for (const auto& [payload, button] : accepted) EXPECT_EQ(CommandButton(payload), button) << payload;
  for (const char* refused : {"", "MAN", "key", "key 19", "key -1", "key 1x", "key 01x", "reboot", "man auto",
                              "key  "})
    EXPECT_FALSE(CommandButton(refused)) << refused;
  EXPECT_EQ(AllCommands().size(), 5u + 19u);
}

TEST(TelemetryDiscovery, OneDeviceWithSensorsLinkAndButtonsOnlyWithCommands) {
  const MowerTopics topics("garden");
  EXPECT_EQ(topics.state, "verdelo/garden/state");
  EXPECT_EQ(topics.command, "verdelo/garden/command");

  const auto without = DiscoveryDocuments(topics, false, "83");
  const auto with = DiscoveryDocuments(topics, true, "83");
  ASSERT_EQ(without.size(), with.size());
  std::set<std::string> topicsSeen;
  int buttons = 0, emptied = 0;
  for (std::size_t i = 0; i < with.size(); ++i) {
    EXPECT_TRUE(topicsSeen.insert(with[i].topic).second) << "twice: " << with[i].topic;
    EXPECT_TRUE(with[i].topic.starts_with("homeassistant/")) << with[i].topic;
    EXPECT_TRUE(with[i].topic.ends_with("/config")) << with[i].topic;
    if (with[i].topic.starts_with("homeassistant/button/")) {
      ++buttons;
      EXPECT_NE(with[i].payload.find(R"("command_topic":"verdelo/garden/command")"), std::string::npos);
      if (without[i].payload.empty()) ++emptied;
    } else {
      EXPECT_EQ(with[i].payload, without[i].payload);
      EXPECT_NE(with[i].payload.find(R"("identifiers":["verdelo_garden"])"), std::string::npos);
      EXPECT_NE(with[i].payload.find(R"("availability_topic":"verdelo/garden/availability")"),
                std::string::npos);
    }
  }
  EXPECT_EQ(buttons, 24);
  EXPECT_EQ(emptied, 24);
  auto find = [&](const std::string& topic) {
    for (const RetainedMessage& doc : with)
      if (doc.topic == topic) return doc.payload;
    return std::string();
  };
  const std::string voltage = find("homeassistant/sensor/verdelo_garden/voltage/config");
  EXPECT_NE(voltage.find(R"("device_class":"voltage")"), std::string::npos);
  EXPECT_NE(voltage.find(R"("unit_of_measurement":"mV")"), std::string::npos);
  EXPECT_NE(find("homeassistant/sensor/verdelo_garden/temperature/config").find("\u00b0C"), std::string::npos);
  EXPECT_NE(find("homeassistant/binary_sensor/verdelo_garden/link/config").find("connectivity"),
            std::string::npos);
  EXPECT_NE(find("homeassistant/button/verdelo_garden/key_18/config").find(R"("payload_press":"key 18")"),
            std::string::npos);
}

TEST(TelemetryPacing, StateAtMostOncePerSecondAndRetriesBackingOffToAMinute) {
  const TelemetryClock::time_point t0{};
  StatePacer pacer;
  EXPECT_EQ(pacer.Wait(t0), 0ms);
  pacer.Published(t0);
  EXPECT_EQ(pacer.Wait(t0 + 1ms), 999ms);
  EXPECT_EQ(pacer.Wait(t0 + 999ms + 500us), 1ms);  // a wait of it reaches the due time
  EXPECT_EQ(pacer.Wait(t0 + 1s), 0ms);
  pacer.Reset();
  EXPECT_EQ(pacer.Wait(t0 + 1ms), 0ms);

  Backoff backoff = BrokerBackoff();
  std::vector<long> waits;
  for (int i = 0; i < 9; ++i) waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(backoff.Next()).count());
  EXPECT_EQ(waits, (std::vector<long>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
  backoff.Reset();
  EXPECT_EQ(backoff.Next(), 1s);
}

}  // namespace
}  // namespace verdelo
