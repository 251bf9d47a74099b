// The connection base: connecting and disconnecting with their events, and
// the data sets registered with a connection.

#include <gtest/gtest.h>

#include "platform/dataset/CustomConnection.h"
#include "platform/dataset/DatabaseError.h"
#include "tests/platform/dataset/DataSetTestSupport.h"

namespace nvxtest {
namespace {

class TestConnection : public ds::TCustomConnection {
public:
  // Closing has to happen here: once this destructor has finished, a virtual call from the base
  // would no longer reach DoDisconnect below, and Log would be gone.
  ~TestConnection() override { Close(); }
  std::vector<std::string> Log;
  bool Fail = false;

protected:
  void DoConnect() override {
    Log.push_back("DoConnect");
    // Thrown after the log entry but before connected_ is set, so a failed attempt is visible in
    // Log while GetConnected still answers false.
    if (Fail) throw ds::EDatabaseError("keine Verbindung");
    connected_ = true;
  }
  void DoDisconnect() override {
    Log.push_back("DoDisconnect");
    connected_ = false;
  }
  bool GetConnected() const override { return connected_; }

private:
  bool connected_ = false;
};

TEST(ConnectionTest, ConnectingRunsItsEventsAroundTheDescendantsWork) {
  TestConnection db;
  // Builds a handler that appends its own name to the same log the overrides write to, so one
  // vector shows how events and work interleave.
  auto note = [&](const char* What) { return [&db, What](ds::TCustomConnection&) { db.Log.push_back(What); }; };
  db.BeforeConnect = note("BeforeConnect");
  db.AfterConnect = note("AfterConnect");
  db.BeforeDisconnect = note("BeforeDisconnect");
  db.AfterDisconnect = note("AfterDisconnect");
  db.Open();
  // Opening an open connection does nothing: the expected log holds a single connect sequence.
  db.Open();
  EXPECT_TRUE(db.Connected());
  db.SetConnected(false);
  EXPECT_EQ((std::vector<std::string>{"BeforeConnect", "DoConnect", "AfterConnect", "BeforeDisconnect",
                                      "DoDisconnect", "AfterDisconnect"}),
            db.Log);
  db.Log.clear();
  db.Fail = true;
  EXPECT_THROW(db.Open(), ds::EDatabaseError);
  EXPECT_FALSE(db.Connected());
  // AfterConnect is missing because the exception leaves Open before that event is reached.
  EXPECT_EQ((std::vector<std::string>{"BeforeConnect", "DoConnect"}), db.Log);
}

TEST(ConnectionTest, RegisteredDataSetsHearOfConnectsAndAreDroppedWhenTheyGo) {
  TestConnection db;
  auto table = MakeNumberedTable(1);
  TMemoryDataSet first(*table);
  auto second = std::make_unique<TMemoryDataSet>(*table);
  std::vector<bool> heard;
  db.RegisterClient(first, [&](bool Connecting) { heard.push_back(Connecting); });
  db.RegisterClient(*second);
  // Registering the same data set again neither adds an entry nor removes its callback: the count
  // stays 2 and heard still gets one value per change.
  db.RegisterClient(first);
  EXPECT_EQ(2, db.DataSetCount());
  db.Open();
  db.Close();
  EXPECT_EQ((std::vector<bool>{true, false}), heard);
  // Destroying a registered data set takes it off the list without an UnRegisterClient call.
  second.reset();
  EXPECT_EQ(1, db.DataSetCount());
  EXPECT_EQ(&first, db.DataSets(0));
  db.UnRegisterClient(first);
  EXPECT_EQ(0, db.DataSetCount());
}

TEST(ConnectionTest, ConnectedSetWhileLoadingWaitsForTheEndOfLoading) {
  TestConnection db;
  db.BeginLoading();
  // During loading the request is only remembered; EndLoading carries it out.
  db.SetConnected(true);
  EXPECT_FALSE(db.Connected());
  db.EndLoading();
  EXPECT_TRUE(db.Connected());
}

} // namespace
} // namespace nvxtest
