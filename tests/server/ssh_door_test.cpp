/*
 * Checks how the door counts its connections and what it answers to a session's request, with no
 * network and no ssh process. The limits are driven directly through Admit() and Leave(). For the
 * answers, the fixture passes a request such as "play" and a token to SshDoorAnswerFor() and reads
 * the resulting text back with ParseSshDoorAnswer(), so these tests cross the text format too.
 * What the rooms reply is set by makeRoom, which a test may replace or have refuse through the
 * full flag.
 */
#include "server/ssh_door.hpp"

#include <gtest/gtest.h>

#include "server/ssh_input.hpp"
#include "support/stand_in_rooms.hpp"

namespace tolv {
namespace {

TEST(SshDoorLimits, CountsPerAddressAndInAll) {
  // Three in all, two for one address. Admit() returns an empty string when it has counted the
  // connection and the reason when it has not; a refused one takes no place.
  SshDoorLimits limits(3, 2);
  EXPECT_EQ(limits.Admit("10.0.0.1"), "");
  EXPECT_EQ(limits.Admit("10.0.0.1"), "");
  EXPECT_NE(limits.Admit("10.0.0.1").find("Too many connections from your address"),
            std::string::npos);
  EXPECT_EQ(limits.Admit("10.0.0.2"), "");
  EXPECT_NE(limits.Admit("10.0.0.3").find("full"), std::string::npos);  // 3 in all
  EXPECT_EQ(limits.Sessions(), 3);
  limits.Leave("10.0.0.1");
  limits.Leave("10.0.0.9");  // never counted: nothing changes
  EXPECT_EQ(limits.Sessions(), 2);
  EXPECT_EQ(limits.Admit("10.0.0.3"), "");
  EXPECT_NE(limits.Admit("10.0.0.1"), "");  // full in all again
  limits.Leave("10.0.0.2");
  EXPECT_EQ(limits.Admit("10.0.0.1"), "");  // its own second one again
}

constexpr const char* kPlay = "PPPPPPPPPPPPPPPPPPPPPA";
// Starts with '-', which base64url allows but which a command line would take for an option.
constexpr const char* kWatch = "-WWWWWWWWWWWWWWWWWWWWA";

struct DoorFixture : ::testing::Test {
  SshDoorConfig config;
  SshDoorRooms rooms;
  bool full = false;
  DoorFixture() {
    config.port = 2222;
    config.joinBase = "http://127.0.0.1:8080";
    config.publicBase = "https://game.example";
    // Reads full when it is called, so a test can set the flag after the fixture is built.
    rooms.makeRoom = [this](SshDoorRooms::Made& m, std::string& refusal) {
      if (full) refusal = "No room for more rooms.";
      m = {kPlay, kWatch, "SECRET"};
      return !full;
    };
    test::StandInRooms(rooms, kPlay, kWatch, "/bin/client");
  }
  // The last argument is the host name in the ssh commands shown to players. Links shown are built
  // on publicBase, while the client joins through joinBase.
  SshDoorAnswer Ask(const std::string& ask) {
    SshDoorAnswer a;
    EXPECT_TRUE(ParseSshDoorAnswer(SshDoorAnswerFor(ask, config, rooms, "game.example"), a));
    return a;
  }
};

TEST_F(DoorFixture, ANewRoomShowsItsLinksAndJoinsAsItsOwner) {
  const SshDoorAnswer a = Ask("new");
  ASSERT_TRUE(a.go);
  std::string shown;
  for (const std::string& l : a.show) shown += l + "\n";
  EXPECT_NE(shown.find("https://game.example/#play-" + std::string(kPlay)), std::string::npos);
  EXPECT_NE(shown.find("https://game.example/#watch-" + std::string(kWatch)), std::string::npos);
  EXPECT_NE(shown.find("ssh -p 2222 " + std::string(kPlay) + "@game.example"), std::string::npos);
  EXPECT_NE(shown.find("ssh -p 2222 watch-" + std::string(kWatch) + "@game.example"),
            std::string::npos);
  EXPECT_EQ(shown.find("SECRET"), std::string::npos);  // the owner's secret is not shown
  EXPECT_EQ(a.args, (std::vector<std::string>{"/bin/client", "--join=http://127.0.0.1:8080/#play-" +
                                                                 std::string(kPlay)}));
  EXPECT_EQ(a.env, std::vector<std::string>{"SECRET=SECRET"});
  EXPECT_NE(a.back.back().find("ssh -p 2222 " + std::string(kPlay) + "@game.example"),
            std::string::npos);
}

TEST_F(DoorFixture, ATokenOpensWhatItIsAndOthersAreRefused) {
  SshDoorAnswer a = Ask("play " + std::string(kPlay));
  ASSERT_TRUE(a.go);
  EXPECT_EQ(a.args[1], "--join=http://127.0.0.1:8080/#play-" + std::string(kPlay));
  // Joining with a token gives no owner's secret and no links to read first.
  EXPECT_TRUE(a.env.empty() && a.show.empty());
  a = Ask("play " + std::string(kWatch));  // a watch token given bare watches
  ASSERT_TRUE(a.go);
  EXPECT_EQ(a.args[1], "--join=http://127.0.0.1:8080/#watch-" + std::string(kWatch));
  EXPECT_NE(a.back.back().find("ssh -p 2222 watch-" + std::string(kWatch) + "@"),
            std::string::npos);
  // An unknown token, a malformed one, a missing one and an unknown request all get the same
  // refusal.
  for (const std::string bad : {"play QQQQQQQQQQQQQQQQQQQQQA", "watch x", "play", "what"}) {
    a = Ask(bad);
    EXPECT_FALSE(a.go) << bad;
    EXPECT_NE(a.refusal.find("No such room"), std::string::npos);
  }
  full = true;
  a = Ask("new");
  EXPECT_FALSE(a.go);
  EXPECT_EQ(a.refusal, "No room for more rooms.");
}

TEST_F(DoorFixture, ATokenStartingWithADashIsShownAsNoOption) {
  rooms.makeRoom = [](SshDoorRooms::Made& m, std::string&) {
    m = {kWatch, kPlay, ""};
    return true;
  };
  const SshDoorAnswer a = Ask("new");
  std::string shown;
  for (const std::string& l : a.show) shown += l + "\n";
  EXPECT_NE(shown.find("ssh -p 2222 play-" + std::string(kWatch) + "@"), std::string::npos);
}

}  // namespace
}  // namespace tolv
