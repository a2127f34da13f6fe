#pragma once
// A raw TLS connection to a server on 127.0.0.1 that sends what it is told and
// nothing more, as a slow or hostile client holds one: no certificate check, a
// blocking socket with send and receive timeouts. TLS 1.2, so that nothing
// arrives after the handshake unless the server answers or closes.

#include <openssl/ssl.h>

#include <chrono>
#include <initializer_list>
#include <string_view>

namespace testsupport {

class RawTls {
public:
    // `receiveBuffer` > 0 sets the socket's receive buffer, as a client that reads slowly has.
    explicit RawTls(int port, std::chrono::milliseconds timeout = std::chrono::seconds(5),
                    int receiveBuffer = 0);
    ~RawTls();
    RawTls(const RawTls&) = delete;
    RawTls& operator=(const RawTls&) = delete;

    bool handshakeDone() const { return _handshakeDone; }
    // The handshake is done and nothing sent or read on it has failed since.
    bool ok() const { return _ok; }
    // Sends all of `data`; false (and no longer ok) when it could not.
    bool send(std::string_view data);
    // Sends each part as a TLS record of its own, all of them in one TCP segment.
    bool sendTogether(std::initializer_list<std::string_view> parts);
    // Something to read now: an answer or the server's close.
    bool readable() const;
    // Whether the server has ended the connection (or answered on it) within `timeout`.
    bool endedWithin(std::chrono::milliseconds timeout) const;
    // One HTTP/1.1 answer: its status (0 when none came) and whether the server closes afterwards.
    int readAnswer(bool* closes = nullptr);
    // TLS records of application data received so far (read or not).
    int dataRecordsReceived() const { return _dataRecords; }

private:
    int _fd = -1;
    SSL* _ssl = nullptr;
    bool _handshakeDone = false;
    bool _ok = false;
    int _dataRecords = 0;
};

}  // namespace testsupport
