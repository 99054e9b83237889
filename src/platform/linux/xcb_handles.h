#pragma once
// Owners of what libxcb hands out: a connection, disconnected when it goes; a reply, freed.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace moravin {

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

struct XcbFreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, XcbFreeReply>;

}  // namespace moravin
