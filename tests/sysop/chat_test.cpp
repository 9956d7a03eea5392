// The sysop's chat with the caller, and chat requests from other nodes.
#include <gtest/gtest.h>

#include <string>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/time_accounting.h"
#include "fixtures/module_state.h"
#include "fixtures/sysop_visit.h"
#include "platform/console/keyboard.h"
#include "platform/os/clock.h"
#include "support/strings.h"
#include "sysop/chat.h"
#include "term/key_input.h"
#include "term/output.h"
#include "term/visit_warnings.h"

using namespace sysop;

namespace {

const std::string chat_start = "\r\n\r\nSysop CHAT active at 12:00\r\n";
const std::string chat_end = "\r\nSysop CHAT ended at 12:00\r\n\r\n";

// Keys at the sysop's keyboard, as the terminal sends them; a lone Esc at the end is
// taken once the escape time-out has passed.
void press(std::string_view raw) {
    platform::keyboard_input(raw);
    platform::keyboard_escape_timeout();
}

class Chat : public fixtures::sysop_visit {
  protected:
    // What the caller received between the start and end messages.
    std::string typed_part(const std::string& shown) {
        EXPECT_EQ(shown.substr(0, chat_start.size()), chat_start) << shown;
        EXPECT_GE(shown.size(), chat_start.size() + chat_end.size()) << shown;
        EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), chat_end.size())), chat_end)
            << shown;
        if (shown.size() < chat_start.size() + chat_end.size()) return shown;
        return shown.substr(chat_start.size(), shown.size() - chat_start.size() - chat_end.size());
    }
};

TEST_F(Chat, WordsWrapAfterColumn68AndLinesBreakAfter78) {
    const std::string a68(68, 'a');
    struct wrap_case {
        std::string name;
        std::string keys;  // the sysop's, then Esc
        std::string shown;
    };
    const wrap_case cases[] = {
        {"long word", std::string(100, 'w'), std::string(78, 'w') + "\r\n" + std::string(22, 'w')},
        {"blank at 69", a68 + " b", a68 + " \r\nb"},
        {"blank at 68", std::string(67, 'a') + " b", std::string(67, 'a') + " \r\nb"},
        {"blank at 67", std::string(66, 'a') + " b", std::string(66, 'a') + " b"},
        {"blank at 79", std::string(78, 'a') + " b", std::string(78, 'a') + "\r\nb"},
        {"enter", "ab\rc", "ab\r\nc"},
        {"line feed alone", "a\nb", "a\r\nb"},  // a netcat caller's Enter
        {"CR LF", "a\r\nb", "a\r\nb"},
        {"backspace", "\bab\x7f\b\b", "ab\b \b\b \b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keys->type(c.keys + "\x1b");
        sysop_chat();
        EXPECT_EQ(typed_part(keys->shown()), c.shown);
    }
    EXPECT_EQ(dir.read("CALLER.LOG").substr(0, 128),
              support::pad_to("      Sysop CHAT active at 12:00", 62) + "\r\n" +
                  support::pad_to("      Sysop CHAT ended at 12:00", 62) + "\r\n");
}

TEST_F(Chat, TheSysopsEscEndsItAndTheRestWaits) {
    keys->type("z\x1bq");
    sysop_chat();
    EXPECT_EQ(typed_part(keys->shown()), "z");
    EXPECT_FALSE(term::chat_active);
    EXPECT_EQ(term::get_key(), 'q');  // the key after the sysop's Esc is still to come
}

TEST_F(Chat, AnotherF10DuringTheChatIsIgnored) {
    // F10 first, so that no key typed ahead before it is dropped by the redraw it asks for.
    press("\x1b[21~a\032b\x1b");  // Ctrl-Z shows nothing either
    sysop_chat();
    std::string shown = keys->shown();
    EXPECT_EQ(typed_part(shown), "ab");
    EXPECT_EQ(shown.find("CHAT active", chat_start.size()), std::string::npos) << shown;
    EXPECT_FALSE(term::chat_active);
}

TEST_F(Chat, TheTimeLimitDoesNotEndIt) {
    fixtures::start_visit(0);
    caller::pcbsys.display_flag = {' ', '0'};  // the chat shows on the local screen anyway
    press("hi\x1b");
    sysop_chat();
    EXPECT_EQ(typed_part(keys->shown()), "hi");
    EXPECT_FALSE(caller::end_requested);
    EXPECT_TRUE(caller::flag_on(caller::pcbsys.display_flag));
    EXPECT_EQ(caller::activity_code, '7');
    term::check_time_limit();  // once the chat is over, the time is up
    EXPECT_TRUE(caller::end_requested);
}

TEST_F(Chat, TheEndOfTheVisitEndsItWithItsMessage) {
    start_remote();
    line->hang_up();
    keys->type("ab");  // then the wait finds the caller gone
    sysop_chat();
    std::string shown = keys->shown();
    // The carrier check says why; the lost key itself is not shown.
    EXPECT_EQ(typed_part(shown), "ab\r\nCarrier Lost ...\r\n");
    EXPECT_FALSE(term::chat_active);
    EXPECT_TRUE(caller::end_requested);
}

class ChatRequest : public fixtures::sysop_visit {
  protected:
    void SetUp() override {
        sysop_visit::SetUp();
        caller::network = true;
        support::savestr(caller::node_name, "3");
        support::savestr(caller::node_status_file, dir.at("NODES.DAT"));
        caller::node_poll_seconds = 60;
        dir.write("WIKREQ", "a request display\r\n");
    }
    static std::string record(std::string_view status, std::string_view node,
                              std::string_view name) {
        return support::pad_to(status, 2) + support::pad_to(node, 2) + support::pad_to(name, 25) +
               std::string(24, ' ');
    }
    // Four nodes that ask nobody here, then node 5 asking node 3.
    std::string request_file() {
        return record("R4", "1", "TO NODE FOUR") + record("A", "2", "AVAILABLE") +
               record("R3", "  ", "EMPTY RECORD") + record("R13", "4", "TO NODE THIRTEEN") +
               record("R3", "5", "JANE ROE");
    }
};

const std::string announced =
    "(JANE ROE) on node (5) wants to CHAT with you!\a\r\na request display\r\n";

TEST_F(ChatRequest, FifthRecordAskingNodeThreeIsAnnouncedOnce) {
    dir.write("NODES.DAT", request_file());
    term::output_text("Enter the Door to open: ");
    keys->shown();
    check_chat_request();
    std::string shown = keys->shown();
    EXPECT_NE(shown.find(announced), std::string::npos) << shown;
    EXPECT_EQ(shown.find("TO NODE"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("EMPTY"), std::string::npos) << shown;
    EXPECT_EQ(term::line_count, term::line_count_aborted);  // the prompt is drawn again
    EXPECT_FALSE(chat_requests_on);
    platform::advance_test_clock(120'000);
    check_chat_request();
    EXPECT_EQ(keys->shown(), "");
}

TEST_F(ChatRequest, LookedAtOncePerPollInterval) {
    dir.write("NODES.DAT", record("A", "5", "JANE ROE"));
    check_chat_request();  // nothing for this node yet
    dir.write("NODES.DAT", request_file());
    platform::advance_test_clock(30'000);
    check_chat_request();  // 30 seconds later: the file is not looked at
    EXPECT_EQ(keys->shown(), "");
    platform::advance_test_clock(30'000);
    check_chat_request();
    EXPECT_NE(keys->shown().find(announced), std::string::npos);
}

TEST_F(ChatRequest, EveryRequestOfThePassIsShown) {
    dir.write("NODES.DAT", record("R3", "1", "FIRST") + record("3R", "2", "SECOND"));
    check_chat_request();
    std::string shown = keys->shown();
    EXPECT_NE(shown.find("(FIRST) on node (1)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("(SECOND) on node (2)"), std::string::npos) << shown;
}

TEST_F(ChatRequest, NothingWithoutANetworkOrAFile) {
    dir.write("NODES.DAT", request_file());
    caller::network = false;
    check_chat_request();
    caller::network = true;
    support::savestr(caller::node_status_file, dir.at("NO-SUCH-FILE"));
    check_chat_request();
    EXPECT_EQ(keys->shown(), "");
    EXPECT_TRUE(chat_requests_on);
}

}  // namespace
