#include "app/qt/session_bus.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "app/qt/environment.h"
#include "posix/socket_connect.h"

namespace {

using Clock = std::chrono::steady_clock;

// Larger messages than this from a bus that is only asked three small questions are not
// waited for.
constexpr uint32_t MaxMessage = 64 * 1024;

// One entry of an address list: "unix:path=/run/user/1000/bus".
struct Address {
    std::string transport;
    std::vector<std::pair<std::string, std::string>> keys;

    std::optional<std::string> Get(const std::string& key) const {
        for (const auto& [k, v] : keys)
            if (k == key) return v;
        return std::nullopt;
    }
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Values escape bytes as %XX.
std::string Unescaped(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 &&
            HexDigit(value[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(by); at != std::string::npos; at = text.find(by, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::vector<Address> ParseAddresses(const std::string& text) {
    std::vector<Address> list;
    for (const std::string& entry : Split(text, ';')) {
        const size_t colon = entry.find(':');
        if (entry.empty() || colon == std::string::npos) continue;
        Address a{entry.substr(0, colon), {}};
        for (const std::string& pair : Split(entry.substr(colon + 1), ',')) {
            const size_t equals = pair.find('=');
            if (equals != std::string::npos)
                a.keys.emplace_back(pair.substr(0, equals), Unescaped(pair.substr(equals + 1)));
        }
        list.push_back(std::move(a));
    }
    return list;
}

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, MillisecondsLeft(deadline));
        if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n == 0 || errno != EINTR) return false;
    }
}

// Descriptors for the exchange below are non-blocking: every wait is a poll with the deadline.
int NonBlocking(int fd) {
    const int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

int ConnectUnix(const std::string& path, bool abstract, Clock::time_point deadline) {
    return NonBlocking(ConnectUnixSocket(path, deadline, abstract));
}

int ConnectTcp(const std::string& host, const std::string& port, Clock::time_point deadline) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // A name would be looked up without a limit: only numeric hosts are tried.
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.empty() ? "127.0.0.1" : host.c_str(), port.c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next)
        fd = NonBlocking(ConnectSocket(a->ai_family, a->ai_addr, a->ai_addrlen, deadline));
    freeaddrinfo(found);
    return fd;
}

enum class Reach { Connected, Failed, Unknown };

Reach Connect(const Address& a, Clock::time_point deadline, int& fd) {
    if (a.transport == "unix") {
        if (auto path = a.Get("path")) {
            fd = ConnectUnix(*path, false, deadline);
        } else if (auto name = a.Get("abstract")) {
            fd = ConnectUnix(*name, true, deadline);
        } else if (a.Get("runtime") == "yes") {
            const std::string runtime = Env("XDG_RUNTIME_DIR");
            fd = ConnectUnix(runtime.empty() ? "" : runtime + "/bus", false, deadline);
        } else {
            return Reach::Unknown;
        }
    } else if (a.transport == "tcp") {
        fd = ConnectTcp(a.Get("host").value_or(""), a.Get("port").value_or("0"), deadline);
    } else {
        return Reach::Unknown;
    }
    return fd >= 0 ? Reach::Connected : Reach::Failed;
}

bool SendAll(int fd, const std::string& bytes, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        const bool later = n < 0 && (errno == EAGAIN || errno == EINTR);
        if (!later || !WaitFor(fd, POLLOUT, deadline)) return false;
    }
    return true;
}

// Exactly `count` bytes more into `into`.
bool ReceiveExactly(int fd, size_t count, std::string& into, Clock::time_point deadline) {
    const size_t goal = into.size() + count;
    char buffer[4096];
    while (into.size() < goal) {
        const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, goal - into.size()), 0);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            continue;
        }
        const bool later = n < 0 && (errno == EAGAIN || errno == EINTR);
        if (!later || !WaitFor(fd, POLLIN, deadline)) return false;  // n == 0: the peer closed
    }
    return true;
}

// The messages of the D-Bus wire protocol, little-endian, as far as three method calls and
// their replies need.
class Writer {
public:
    void Align(size_t n) {
        while (bytes.size() % n != 0) bytes += '\0';
    }
    void Byte(uint8_t v) { bytes += static_cast<char>(v); }
    void Uint32(uint32_t v) {
        Align(4);
        for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    void String(const std::string& s) {
        Uint32(static_cast<uint32_t>(s.size()));
        bytes += s;
        Byte(0);
    }
    void Signature(const std::string& s) {
        Byte(static_cast<uint8_t>(s.size()));
        bytes += s;
        Byte(0);
    }
    // A header field: (code, variant of one string-like type).
    void Field(uint8_t code, char type, const std::string& value) {
        Align(8);
        Byte(code);
        Signature(std::string(1, type));
        type == 'g' ? Signature(value) : String(value);
    }
    std::string bytes;
};

std::string MethodCall(uint32_t serial, const std::string& destination, const std::string& path,
                       const std::string& interface, const std::string& member,
                       const std::string& stringArgument) {
    Writer body;
    if (!stringArgument.empty()) body.String(stringArgument);
    Writer fields;
    fields.Field(1, 'o', path);
    fields.Field(2, 's', interface);
    fields.Field(3, 's', member);
    fields.Field(6, 's', destination);
    if (!stringArgument.empty()) fields.Field(8, 'g', "s");
    Writer m;
    m.Byte('l');
    m.Byte(1);  // a method call
    m.Byte(0);
    m.Byte(1);  // the protocol's version
    m.Uint32(static_cast<uint32_t>(body.bytes.size()));
    m.Uint32(serial);
    m.Uint32(static_cast<uint32_t>(fields.bytes.size()));
    m.bytes += fields.bytes;
    m.Align(8);
    m.bytes += body.bytes;
    return m.bytes;
}

class Reader {
public:
    Reader(const std::string& bytes, bool bigEndian) : bytes_(bytes), big_(bigEndian) {}
    bool Align(size_t n) {
        while (at_ % n != 0) ++at_;
        return at_ <= bytes_.size();
    }
    bool Byte(uint8_t& v) {
        if (at_ >= bytes_.size()) return false;
        v = static_cast<uint8_t>(bytes_[at_++]);
        return true;
    }
    bool Uint32(uint32_t& v) {
        if (!Align(4) || bytes_.size() - at_ < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            const auto b = static_cast<uint8_t>(bytes_[at_ + static_cast<size_t>(i)]);
            v |= static_cast<uint32_t>(b) << (8 * (big_ ? 3 - i : i));
        }
        at_ += 4;
        return true;
    }
    bool Skip(size_t n) {
        if (bytes_.size() - at_ < n) return false;
        at_ += n;
        return true;
    }
    bool String(std::string& s) {
        uint32_t size = 0;
        if (!Uint32(size) || bytes_.size() - at_ < size + 1ull) return false;
        s = bytes_.substr(at_, size);
        at_ += size + 1;
        return true;
    }
    bool Signature(std::string& s) {
        uint8_t size = 0;
        if (!Byte(size) || bytes_.size() - at_ < size + 1ull) return false;
        s = bytes_.substr(at_, size);
        at_ += size + 1u;
        return true;
    }
    size_t At() const { return at_; }

private:
    const std::string& bytes_;
    bool big_;
    size_t at_ = 0;
};

struct Reply {
    bool error = false;  // an error reply
    std::string body;
    bool bigEndian = false;
};

// The header fields of a message whose fields end at `end`: the serial it replies to, 0 when
// none.
bool ReplySerial(Reader& r, size_t end, uint32_t& serial) {
    serial = 0;
    while (r.At() < end) {
        uint8_t code = 0;
        if (!r.Align(8)) return false;
        std::string type;
        if (!r.Byte(code) || !r.Signature(type)) return false;
        if (type == "u") {
            uint32_t v = 0;
            if (!r.Uint32(v)) return false;
            if (code == 5) serial = v;
        } else if (type == "s" || type == "o") {
            std::string ignored;
            if (!r.String(ignored)) return false;
        } else if (type == "g") {
            std::string ignored;
            if (!r.Signature(ignored)) return false;
        } else {
            return false;  // no other type appears in a bus's replies
        }
    }
    return r.At() == end;
}

// Reads messages until the reply to `serial`: signals (NameAcquired) come between.
std::optional<Reply> AwaitReply(int fd, uint32_t serial, Clock::time_point deadline) {
    for (;;) {
        std::string m;
        if (!ReceiveExactly(fd, 16, m, deadline)) return std::nullopt;
        const bool big = m[0] == 'B';
        if (!big && m[0] != 'l') return std::nullopt;
        Reader head(m, big);
        uint8_t ignored = 0, type = 0;
        uint32_t bodySize = 0, ownSerial = 0, fieldsSize = 0;
        head.Byte(ignored);
        head.Byte(type);
        head.Skip(2);
        head.Uint32(bodySize);
        head.Uint32(ownSerial);
        head.Uint32(fieldsSize);
        if (fieldsSize > MaxMessage || bodySize > MaxMessage) return std::nullopt;
        const size_t fieldsEnd = 16 + fieldsSize;
        const size_t bodyStart = (fieldsEnd + 7) / 8 * 8;
        if (!ReceiveExactly(fd, bodyStart - 16 + bodySize, m, deadline)) return std::nullopt;
        Reader fields(m, big);
        fields.Skip(16);
        uint32_t repliesTo = 0;
        if (!ReplySerial(fields, fieldsEnd, repliesTo)) return std::nullopt;
        if ((type == 2 || type == 3) && repliesTo == serial)
            return Reply{type == 3, m.substr(bodyStart), big};
    }
}

std::optional<Reply> Call(int fd, uint32_t serial, const std::string& destination,
                          const std::string& path, const std::string& interface,
                          const std::string& member, const std::string& argument,
                          Clock::time_point deadline) {
    if (!SendAll(fd, MethodCall(serial, destination, path, interface, member, argument), deadline))
        return std::nullopt;
    return AwaitReply(fd, serial, deadline);
}

// The server's line of the authentication, without its "\r\n".
std::optional<std::string> AuthLine(int fd, Clock::time_point deadline) {
    std::string line;
    while (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) {
        if (line.size() > 512 || !ReceiveExactly(fd, 1, line, deadline)) return std::nullopt;
    }
    line.resize(line.size() - 2);
    return line;
}

enum class Session { Answers, Silent, Rejected };

// Authenticates as this user (EXTERNAL) and says Hello.
Session Greet(int fd, Clock::time_point deadline) {
    std::string uid = std::to_string(geteuid()), hex;
    for (char c : uid) {  // the digits' ASCII codes in hex
        hex += '3';
        hex += c;
    }
    if (!SendAll(fd, std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n", deadline))
        return Session::Silent;
    const std::optional<std::string> answer = AuthLine(fd, deadline);
    if (!answer) return Session::Silent;
    // Answered, but not this way: libdbus has other ways in, and the server is awake.
    if (answer->rfind("OK ", 0) != 0) return Session::Rejected;
    if (!SendAll(fd, "BEGIN\r\n", deadline)) return Session::Silent;
    const std::optional<Reply> hello = Call(fd, 1, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "Hello", "", deadline);
    return hello && !hello->error ? Session::Answers : Session::Silent;
}

// Whether a bus at one of `addresses` answers; the reached connection stays open in `fd`.
enum class Probe { Answers, Silent, Unchecked };
Probe ProbeList(const std::string& addresses, Clock::time_point deadline, int& fd) {
    fd = -1;
    bool unknown = false;
    for (const Address& a : ParseAddresses(addresses)) {
        const Reach reach = Connect(a, deadline, fd);
        if (reach == Reach::Unknown) unknown = true;
        if (reach != Reach::Connected) continue;
        const Session s = Greet(fd, deadline);
        if (s == Session::Answers) return Probe::Answers;
        close(fd);
        fd = -1;
        // A server that answered but would not let us in is awake: libdbus takes it from here.
        return s == Session::Rejected ? Probe::Unchecked : Probe::Silent;
    }
    return unknown ? Probe::Unchecked : Probe::Silent;
}

// The accessibility bus's address when org.a11y.Bus is on the session bus `fd`; empty when it
// is not; nullopt when the session bus stops answering.
std::optional<std::string> AccessibilityBus(int fd, Clock::time_point deadline) {
    const std::optional<Reply> owner =
        Call(fd, 2, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "NameHasOwner", "org.a11y.Bus", deadline);
    if (!owner || owner->error) return std::nullopt;
    uint32_t has = 0;
    Reader r(owner->body, owner->bigEndian);
    if (!r.Uint32(has)) return std::nullopt;
    if (has == 0) return std::string();
    const std::optional<Reply> address =
        Call(fd, 3, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", "", deadline);
    if (!address || address->error) return std::nullopt;
    std::string text;
    Reader a(address->body, address->bigEndian);
    if (!a.String(text)) return std::nullopt;
    return text;
}

}  // namespace

bool BusAnswers(const std::string& address, int32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int fd = -1;
    const Probe session = ProbeList(address, deadline, fd);
    if (session != Probe::Answers) return session == Probe::Unchecked;
    const std::optional<std::string> accessibility = AccessibilityBus(fd, deadline);
    close(fd);
    if (!accessibility) return false;
    if (accessibility->empty()) return true;
    const Probe a11y = ProbeList(*accessibility, deadline, fd);
    if (fd >= 0) close(fd);
    return a11y != Probe::Silent;
}

void PrepareSessionBus() {
    std::string address = Env("DBUS_SESSION_BUS_ADDRESS");
    if (address.empty()) {
        // A systemd user session's bus, which libdbus finds by itself before it would start
        // one.
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        struct stat st {};
        if (!runtime.empty() && runtime[0] == '/' && stat((runtime + "/bus").c_str(), &st) == 0 &&
            S_ISSOCK(st.st_mode))
            address = "unix:path=" + runtime + "/bus";
    }
    if (address.empty() || !BusAnswers(address, BusAnswerTimeoutMs))
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}
