// A UDP and a TCP port on the loopback address that no page may reach: prints
// "UDP TCP" (the port numbers) on one line, then appends to LOG-FILE one line
// for every datagram or connection that arrives, until it is killed.
// usage: velmora-e2e-listen LOG-FILE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

int Bound(int type, unsigned short& port) {
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (type == SOCK_STREAM && listen(fd, 16) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    unsigned short udpPort = 0, tcpPort = 0;
    const int udp = Bound(SOCK_DGRAM, udpPort);
    const int tcp = Bound(SOCK_STREAM, tcpPort);
    if (udp < 0 || tcp < 0) return 1;
    std::printf("%u %u\n", udpPort, tcpPort);
    std::fflush(stdout);
    pollfd fds[2] = {{udp, POLLIN, 0}, {tcp, POLLIN, 0}};
    char buffer[2048];
    for (;;) {
        if (poll(fds, 2, -1) < 0) continue;
        FILE* log = std::fopen(argv[1], "a");
        if (fds[0].revents & POLLIN) {
            const ssize_t n = recv(udp, buffer, sizeof buffer, 0);
            if (log) std::fprintf(log, "udp datagram of %zd bytes\n", n);
        }
        if (fds[1].revents & POLLIN) {
            const int client = accept(tcp, nullptr, nullptr);
            const ssize_t n = client >= 0 ? recv(client, buffer, sizeof buffer - 1, 0) : -1;
            if (log) std::fprintf(log, "tcp connection: %.*s\n", n > 0 ? int(n) : 0, buffer);
            if (client >= 0) close(client);
        }
        if (log) std::fclose(log);
    }
}
