// The host's node status file: one 53-byte record per node of a multi-node board, telling
// who is on each node and what they are doing; and the sysop's list of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "caller/host_images.h"

namespace sysop {

// Record n (from 1) belongs to node n.
struct node_rec {
    caller::field<2> status;  // 0: the status code; the digits of both name the node a
                              // chat request is addressed to
    caller::field<2> node;    // 2: the node number as text; a blank first means no node
    caller::field<25> name;   // 4: the caller on that node
    caller::field<24> city;   // 29
};
static_assert(sizeof(node_rec) == 53);
static_assert(offsetof(node_rec, node) == 2);
static_assert(offsetof(node_rec, name) == 4);
static_assert(offsetof(node_rec, city) == 29);

constexpr std::uint16_t node_buffer_records = 20;  // records per read of the file

// A record of no node: a blank where its number would be.
bool empty_node(const node_rec& rec);
// The Alt-M list of the nodes on the caller's screen; nothing without a node status file.
// Whether it was shown.
bool node_status_list();

}  // namespace sysop
