// Thin wrappers over BSD sockets with 16-bit status results: 0 for success,
// the C library's error number for a failed call, -50 for a bad argument and
// -1 where no error number is available.
#pragma once

#include <netinet/in.h>

#include "support/SupportBase.h"

// Send and receive time-out of accepted and connected sockets, in seconds.
constexpr int kSocketTimeoutSeconds = 60;

OSErr SocketCreate(int* outDescriptor);
OSErr SocketClose(int descriptor);
OSErr SocketBind(int descriptor, const sockaddr_in* address);
OSErr SocketListen(int descriptor);
// Accepts one connection; with localOnly the IP time-to-live becomes 2 so that
// the connection cannot reach beyond the next router.
OSErr SocketAccept(int listener, int* outDescriptor, sockaddr_in* outPeer, bool localOnly);
OSErr SocketConnect(int descriptor, const sockaddr_in* address);
OSErr SocketGetLocalAddress(int descriptor, sockaddr_in* outAddress);
OSErr SocketGetPeerAddress(int descriptor, sockaddr_in* outAddress);
// The select() result: 1 when readable, 0 on time-out, -1 on error.
int SocketWaitReadable(int descriptor, int seconds);
// Receives up to a line feed (kept) or capacity - 1 bytes and terminates the
// text; see the implementation for the count convention.
OSErr SocketReceiveLine(int descriptor, char* buffer, uint32_t capacity, uint32_t* outCount);
OSErr SocketReceiveExactly(int descriptor, void* buffer, uint32_t length);
// Sends everything; the broken-pipe signal is never raised.
OSErr SocketSendAll(int descriptor, const void* buffer, uint32_t length, uint32_t* outSent);
// 0 when the socket is both readable and writable (or select fails); 1 otherwise.
int SocketCheckReady(int descriptor);
// A new non-blocking TCP descriptor connected to address within the time
// limit, or -1 (nothing is left open).
int SocketConnectWithin(const sockaddr_in& address, int milliseconds);
