// One page's WebSocket on one node: the node's console socket attached as a watcher, its
// screen passed to the page in at most 20 messages a second, the page's keys passed to the
// node once the page has taken the keyboard, and the sysop's shell (F5) on the pty that the
// node lends the page. A thread of its own waits on the node and wakes for nothing else. A
// page that takes nothing holds only that thread: the node goes on by its own rules (frames
// missed, let go after a minute), and the page is dropped once a write to it times out.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

constexpr int page_frame_ms = 50;                       // at most 20 messages a second
constexpr std::size_t page_pending_limit = 256 * 1024;  // then nothing more is read till sent
constexpr std::size_t page_keys_per_message = 256;

// What the relay asks of the page's side: sending one message (false once the page has
// gone), and closing the page's WebSocket.
struct page_link {
    std::function<bool(std::string_view message)> send;
    std::function<void()> close;
};

struct node_relay;

// Attaches to the node's socket at path and relays until the visit ends or goes; then the
// page is told so and closed.
node_relay* start_relay(std::string path, page_link page);
// A message from the page (web_messages.h).
void relay_from_page(node_relay& relay, std::string_view message);
// Ends the relay, without a word to the page, and waits for its thread: the page has gone.
void stop_relay(node_relay* relay);

}  // namespace platform
