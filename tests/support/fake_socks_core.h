#pragma once

#include <QByteArray>

namespace lumora::test {

// A stand-in for the Xray core's SOCKS port, in Python: run with "answer", every SOCKS5 request
// reaches a target that answers the first bytes sent with a TLS alert, as a core whose server
// carries the stream; with "close", each ends after the request, as a core whose server cannot
// be reached, saying why the way a real core does.
inline const QByteArray fakeSocksCoreScript = "import socket, sys, threading, time\n"
                                "mode = sys.argv[1]\n"
                                "def serve(c):\n"
                                "    try:\n"
                                "        c.recv(16)\n"
                                "        c.sendall(b'\\x05\\x00')\n"
                                "        c.recv(300)\n"
                                "        c.sendall(b'\\x05\\x00\\x00\\x01\\x00\\x00\\x00\\x00\\x00\\x00')\n"
                                "        if mode == 'close':\n"
                                "            print('failed to dial: connection refused', flush=True)\n"
                                "        elif c.recv(4096):\n"
                                "            c.sendall(b'\\x15\\x03\\x03\\x00\\x02\\x02\\x28')\n"
                                "    finally:\n"
                                "        c.close()\n"
                                "s = socket.socket()\n"
                                "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                                "s.bind(('127.0.0.1', 10808))\n"
                                "s.listen()\n"
                                "while True:\n"
                                "    threading.Thread(target=serve, args=(s.accept()[0],), daemon=True).start()\n";

} // namespace lumora::test
