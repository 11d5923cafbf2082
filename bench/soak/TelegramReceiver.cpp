// The far end of the weight telegram's serial line for the soak run: a pseudo-terminal linked as
// COMn in a ports folder. It reads until SIGINT or SIGTERM and then writes to the result file
// how many bytes came, how many 17-byte telegrams were whole and how many bytes fitted none.
//   soak_telegram_receiver PORTS_DIR COMn RESULT_FILE
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t StopRequested = 0;

void RequestStop(int) {
    StopRequested = 1;
}

// A whole telegram: five 0x55, two 0xAA, then twice 0xD0 sign low high, then two 0x2A.
bool IsWholeTelegram(const std::uint8_t* t) {
    for (int i = 0; i < 5; ++i)
        if (t[i] != 0x55) return false;
    return t[5] == 0xAA && t[6] == 0xAA && t[7] == 0xD0 && t[11] == 0xD0 && t[8] == t[12] &&
           t[9] == t[13] && t[10] == t[14] && (t[8] == 0 || t[8] == 2) && t[15] == 0x2A &&
           t[16] == 0x2A;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PORTS_DIR COMn RESULT_FILE\n", argv[0]);
        return 2;
    }
    int master = -1;
    int slave = -1;
    char slaveName[128] = {};
    if (openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // The slave stays open here too, so that the program closing its port is no hang-up.
    const std::string link = std::string(argv[1]) + "/" + argv[2];
    unlink(link.c_str());
    if (symlink(slaveName, link.c_str()) != 0) {
        std::perror("symlink");
        return 1;
    }
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);

    std::vector<std::uint8_t> pending;
    std::uint64_t bytes = 0, whole = 0, stray = 0;
    std::array<std::uint8_t, 4096> buffer{};
    while (!StopRequested) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(master, buffer.data(), buffer.size());
        if (n <= 0) continue;
        bytes += static_cast<std::uint64_t>(n);
        pending.insert(pending.end(), buffer.begin(), buffer.begin() + n);
        std::size_t at = 0;
        while (pending.size() - at >= 17) {
            if (IsWholeTelegram(&pending[at])) {
                ++whole;
                at += 17;
            } else {
                ++stray;
                ++at;
            }
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
    }
    stray += pending.size();
    unlink(link.c_str());
    FILE* result = std::fopen(argv[3], "w");
    if (!result) return 1;
    std::fprintf(result, "telegram_bytes %llu\ntelegrams_whole %llu\ntelegram_stray_bytes %llu\n",
                 static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(whole),
                 static_cast<unsigned long long>(stray));
    std::fclose(result);
    return 0;
}
