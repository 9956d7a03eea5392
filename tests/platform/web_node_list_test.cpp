// The grid's list of the live nodes: the sockets of the run directory whose visits answer,
// in the order of their numbers, and a new list whenever the directory changes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "platform/console/web_node_list.h"

using namespace platform;

namespace {

// A socket file at path that answers while the returned descriptor is open.
int serve_at(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.data(), path.size());
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0) << path;
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
}

TEST(WebNodeList, LiveNodesAreTheSocketsThatAnswerByNumber) {
    fixtures::temp_dir dir;
    std::vector<int> open;
    for (const char* name : {"node10.sock", "node2.sock", "node2-4711.sock", "node_x.sock"})
        open.push_back(serve_at(dir.at(name)));
    ::close(serve_at(dir.at("node3.sock")));  // left by a visit that was killed
    dir.write("node4.sock", "");              // no socket
    dir.write("notes.txt", "");
    EXPECT_EQ(live_nodes(dir.path()), (std::vector<std::string>{"2", "2-4711", "10"}));
    EXPECT_EQ(live_nodes(dir.at("none")), std::vector<std::string>{});
    for (int fd : open) ::close(fd);
}

TEST(WebNodeList, LabelsGoByTheirNumberThenAsText) {
    struct order_case {
        std::string a, b;
        bool before;
    };
    const order_case cases[] = {
        {"2", "10", true},      {"10", "2", false}, {"02", "3", true}, {"3", "3-12", true},
        {"3-9", "3-12", false}, {"9", "A", false},  {"A", "B", true},  {"1", "1", false},
    };
    for (const order_case& c : cases)
        EXPECT_EQ(node_label_before(c.a, c.b), c.before) << c.a << " " << c.b;
}

TEST(WebNodeList, NewListWheneverANodeComesOrGoes) {
    fixtures::temp_dir dir;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> told;
    node_list_watch* w = start_node_list(dir.path(), [&](std::string_view json) {
        std::lock_guard<std::mutex> hold(lock);
        told.emplace_back(json);
        changed.notify_all();
        return true;
    });
    auto last_is = [&](const std::string& json) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(5),
                                [&] { return !told.empty() && told.back() == json; });
    };
    EXPECT_TRUE(last_is("{\"nodes\":[]}"));
    const int one = serve_at(dir.at("node1.sock"));
    EXPECT_TRUE(last_is("{\"nodes\":[\"1\"]}"));
    const int two = serve_at(dir.at("node2.sock"));
    EXPECT_TRUE(last_is("{\"nodes\":[\"1\",\"2\"]}"));
    ::close(one);
    ::unlink(dir.at("node1.sock").c_str());
    EXPECT_TRUE(last_is("{\"nodes\":[\"2\"]}"));
    dir.write("other", "");  // a change that changes no list tells nothing
    ::usleep(300000);
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_EQ(told.size(), 4u);
    }
    stop_node_list(w);
    ::close(two);
}

}  // namespace
