// The live nodes of the run directory, for a page's grid: the labels of the console sockets
// whose visits answer, in the order of their numbers, told again whenever the directory
// changes. The directory is watched (inotify), never looked at in turns: while nothing
// changes, nothing wakes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A visit binds its socket a moment before it answers on it: after a change the directory
// is looked at again this often, for a while.
constexpr int node_recheck_ms = 100;
constexpr int node_recheck_for_ms = 2000;

// The labels of the sockets in dir whose visits answer and are this user's.
std::vector<std::string> live_nodes(const std::string& dir);
// Whether label a comes before b: by the number it starts with, then as text.
bool node_label_before(const std::string& a, const std::string& b);

struct node_list_watch;

// Sends the live nodes now and after every change (web_messages.h's node_list_json),
// until the send fails or stop_node_list.
node_list_watch* start_node_list(std::string dir, std::function<bool(std::string_view)> send);
void stop_node_list(node_list_watch* watch);

}  // namespace platform
