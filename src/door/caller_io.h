// How a door's caller is reached: on standard input and output, on a socket
// the BBS handed over, or on a connection the door makes to the BBS.
#pragma once

#include <string>
#include <string_view>

#include "door/drop_file.h"

namespace appgen {

enum class CallerIo { Stdio, Socket, Connect };

// "stdio", "socket" or "connect", as the log says it.
std::string_view callerIoName(CallerIo io);

// The connection a drop file gives: its socket when it says comm type 2 with
// a handle that is an open socket and standard input is not a terminal;
// otherwise standard input and output. Some BBSes hand the door their socket
// by inheritance and yet run it on a pseudo-terminal that they feed from that
// socket themselves: a door that read the socket would steal their bytes.
CallerIo callerIoFor(const DropFile& drop, bool handleIsSocket, bool stdinIsTerminal);

// Whether `fd` is an open socket.
bool isOpenSocket(int fd);

// A TCP connection to `host` and `port`, where a BBS waits for its door,
// made within `waitMs`; -1 with the reason in `problem`.
int connectToBbs(const std::string& host, const std::string& port, int waitMs,
                 std::string& problem);

}  // namespace appgen
