/*
 * Pushes labelled messages into a bounded queue and compares the payloads that come out, and the
 * count of dropped ones, with what the rules of the queue predict. A full queue gives up samples
 * before states and alarms, and a newer state takes the place of a waiting one from the same
 * address. The payloads serve as labels, so an expected list shows both the order and what was
 * lost.
 */
#include "publish/publish_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace scopera {
namespace {

TMqttMessage Make(TMessageKind kind, const char* payload, int address = 1) {
  TMqttMessage m;
  m.Topic = "t";
  m.Payload = payload;
  m.Kind = kind;
  m.Address = address;
  return m;
}

// Takes until the queue is empty, so Size has to be checked before this is called.
std::vector<QByteArray> Drain(TPublishQueue& queue) {
  std::vector<QByteArray> out;
  while (auto m = queue.TakeFront()) out.push_back(m->Payload);
  return out;
}

constexpr auto kSample = TMessageKind::Sample;
constexpr auto kState = TMessageKind::State;
constexpr auto kAlarm = TMessageKind::Alarm;

TEST(PublishQueue, KeepsTheOrderOfArrival) {  // #19
  TPublishQueue queue(10);
  queue.Push(Make(kSample, "s1"));
  queue.Push(Make(kAlarm, "a1"));
  queue.Push(Make(kState, "st1"));
  queue.Push(Make(kSample, "s2"));
  EXPECT_EQ(Drain(queue), (std::vector<QByteArray>{"s1", "a1", "st1", "s2"}));
  EXPECT_EQ(queue.Dropped(), 0);
}

TEST(PublishQueue, FullQueueDropsTheOldestSamplesAndKeepsStatesAndAlarms) {  // #19
  TPublishQueue queue(4);
  queue.Push(Make(kAlarm, "a1"));
  queue.Push(Make(kSample, "s1"));
  queue.Push(Make(kState, "st1"));
  queue.Push(Make(kSample, "s2"));
  // The queue is full with a1, s1, st1, s2. The oldest message is a1, but the oldest sample, s1,
  // makes room.
  queue.Push(Make(kSample, "s3"));  // s1 goes
  queue.Push(Make(kAlarm, "a2"));   // s2 goes
  EXPECT_EQ(queue.Dropped(), 2);
  EXPECT_EQ(Drain(queue), (std::vector<QByteArray>{"a1", "st1", "s3", "a2"}));
}

TEST(PublishQueue, OnlyAlarmsLeftTheOldestAlarmGoes) {  // #19
  TPublishQueue queue(2);
  queue.Push(Make(kAlarm, "a1"));
  queue.Push(Make(kAlarm, "a2"));
  queue.Push(Make(kAlarm, "a3"));
  EXPECT_EQ(queue.Dropped(), 1);
  EXPECT_EQ(Drain(queue), (std::vector<QByteArray>{"a2", "a3"}));
}

TEST(PublishQueue, ANewerStateOfTheSameDeviceReplacesTheWaitingOne) {  // #19
  TPublishQueue queue(10);
  queue.Push(Make(kState, "dev1 old", 1));
  queue.Push(Make(kState, "dev2", 2));
  queue.Push(Make(kSample, "s1", 1));
  // Only the waiting state of address 1 is replaced, not its sample s1, and the new state goes to
  // the end instead of taking the old one's place.
  queue.Push(Make(kState, "dev1 new", 1));
  EXPECT_EQ(queue.Size(), 3);
  EXPECT_EQ(queue.Dropped(), 0) << "a replaced state is not a lost one";
  EXPECT_EQ(Drain(queue), (std::vector<QByteArray>{"dev2", "s1", "dev1 new"}));
}

TEST(PublishQueue, PutBackGoesFirstUnlessANewerStateCame) {  // #19
  TPublishQueue queue(10);
  queue.Push(Make(kSample, "s1"));
  queue.Push(Make(kState, "st1", 7));
  queue.Push(Make(kSample, "s2"));
  auto first = queue.TakeFront();
  // s1 returns ahead of st1, as if it had never been taken.
  queue.PutBackFront(*first);
  EXPECT_EQ(queue.TakeFront()->Payload, "s1");
  auto state = queue.TakeFront();
  ASSERT_EQ(state->Payload, "st1");
  queue.Push(Make(kState, "st2", 7));
  queue.PutBackFront(*state);  // st2 is newer: st1 is not sent
  EXPECT_EQ(Drain(queue), (std::vector<QByteArray>{"s2", "st2"}));
}

TEST(PublishQueue, ShrinkingTheBoundDropsAtOnce) {  // #19
  TPublishQueue queue(10);
  for (const char* p : {"s1", "s2", "s3", "s4"}) queue.Push(Make(kSample, p));
  // Four samples wait, so a bound of 2 drops s1 and s2 without waiting for the next Push.
  queue.SetCapacity(2);
  EXPECT_EQ(queue.Dropped(), 2);
  EXPECT_EQ(Drain(queue), (std::vector<QByteArray>{"s3", "s4"}));
}

}  // namespace
}  // namespace scopera
