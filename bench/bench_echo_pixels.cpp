// Echo latency as a user sees it: starts a client binary on the X display
// in $DISPLAY (a virtual X server), types letters into it through xdotool,
// and a host on loopback sends each back. The time from the host's send to
// the first changed pixel of the echoed cell on the display is taken for
// each. Plain C++ and xcb: it measures any build of the window the same way.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Echoes = 300;
constexpr int QuietMs = 60;  // between two letters: longer than three display frames

std::int64_t NowNs() { return Clock::now().time_since_epoch().count(); }

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A host on 127.0.0.1 at an ephemeral port that sends back every letter it
// receives, alone, noting the time just before each send; the rest of what
// the client sends (its telnet answers) it drops.
class EchoHost {
public:
    EchoHost() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("echo host");
            return;
        }
        port = ntohs(address.sin_port);
        thread = std::thread([this] { Serve(); });
    }
    ~EchoHost() {
        if (client >= 0) ::shutdown(client, SHUT_RDWR);
        if (listener >= 0) ::shutdown(listener, SHUT_RDWR);
        if (thread.joinable()) thread.join();
        if (client >= 0) ::close(client);
        if (listener >= 0) ::close(listener);
    }

    // Sends bytes of its own (not timed), such as a cursor move back.
    void Send(const std::string& bytes) {
        if (client >= 0) ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    std::uint16_t port = 0;
    std::atomic<bool> connected{false};
    std::atomic<int> echoes{0};
    std::atomic<std::int64_t> lastSendNs{0};

private:
    void Serve() {
        client = ::accept(listener, nullptr, nullptr);
        if (client < 0) return;
        connected = true;
        Send("\x1b[H\x1b[2J\x1b[1;37;44m echo \x1b[m\r\n");
        char bytes[4096];
        for (;;) {
            const ssize_t n = ::recv(client, bytes, sizeof bytes, 0);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) {
                if (bytes[i] < 'a' || bytes[i] > 'z') continue;
                lastSendNs = NowNs();
                if (::send(client, bytes + i, 1, MSG_NOSIGNAL) != 1) return;
                ++echoes;
            }
        }
    }

    int listener = -1;
    int client = -1;
    std::thread thread;
};

pid_t Spawn(const std::vector<std::string>& arguments, char** environment) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environment) != 0) return -1;
    return pid;
}

int Run(const std::vector<std::string>& arguments) {
    const pid_t pid = Spawn(arguments, environ);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

class Display {
public:
    Display() {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) return;
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (atom) pidAtom = atom->atom;
        free(atom);
    }
    ~Display() { xcb_disconnect(connection); }
    bool Usable() const { return !xcb_connection_has_error(connection) && pidAtom != 0; }

    // The viewable top-level window of process `pid`, if one shows yet.
    std::optional<xcb_window_t> WindowOf(pid_t pid) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        if (!tree) return std::nullopt;
        std::optional<xcb_window_t> found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!viewable) continue;
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            if (property && xcb_get_property_value_length(property) == 4 &&
                *static_cast<const std::uint32_t*>(xcb_get_property_value(property)) == static_cast<std::uint32_t>(pid))
                found = children[i];
            free(property);
        }
        free(tree);
        return found;
    }

    Box Geometry(xcb_window_t window) {
        Box box;
        if (xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr)) {
            box = {g->x, g->y, g->width, g->height};
            free(g);
        }
        return box;
    }

    void Resize(xcb_window_t window, int width, int height) {
        const std::uint32_t values[] = {0, 0, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
        xcb_configure_window(connection, window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        xcb_flush(connection);
    }

    // The pixels of `box` of the window as the display shows them now.
    std::vector<std::uint8_t> Pixels(xcb_window_t window, const Box& box) {
        std::vector<std::uint8_t> pixels;
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(box.x),
                          static_cast<std::int16_t>(box.y), static_cast<std::uint16_t>(box.width),
                          static_cast<std::uint16_t>(box.height), ~0u),
            nullptr);
        if (!image) return pixels;
        const std::uint8_t* data = xcb_get_image_data(image);
        pixels.assign(data, data + xcb_get_image_data_length(image));
        free(image);
        return pixels;
    }

private:
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t pidAtom = 0;
};

// The smallest box around the pixels that differ between two images of a
// window `width` pixels wide (4 bytes a pixel); empty when none do.
Box ChangedBox(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after, int width) {
    int left = width, top = -1, right = -1, bottom = -1;
    const std::size_t pixels = std::min(before.size(), after.size()) / 4;
    for (std::size_t i = 0; i < pixels; ++i) {
        if (std::memcmp(&before[i * 4], &after[i * 4], 4) == 0) continue;
        const int x = static_cast<int>(i % static_cast<std::size_t>(width));
        const int y = static_cast<int>(i / static_cast<std::size_t>(width));
        left = std::min(left, x);
        right = std::max(right, x);
        if (top < 0) top = y;
        bottom = y;
    }
    if (top < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        SleepMs(5);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s CLIENT [COLSxROWS [WIDTHxHEIGHT]]\n"
                     "  CLIENT is the window's binary; DISPLAY names the X server it shows on.\n"
                     "  A size other than the default is set through a saved site (size=COLSxROWS).\n",
                     argv[0]);
        return 2;
    }
    const std::string client = argv[1];
    const std::string size = argc > 2 ? argv[2] : "80x24";
    int windowWidth = 0, windowHeight = 0;
    if (argc > 3 && std::sscanf(argv[3], "%dx%d", &windowWidth, &windowHeight) != 2) return 2;
    Display display;
    if (!display.Usable()) {
        std::fprintf(stderr, "echo pixels: no X display (DISPLAY=%s)\n", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 1;
    }
    EchoHost host;
    if (host.port == 0) return 1;

    // Settings of its own, so that none of the user's sites or pages open.
    char folderName[] = "/tmp/echo-pixels-XXXXXX";
    if (!mkdtemp(folderName)) return 1;
    const std::filesystem::path folder = folderName;
    std::filesystem::create_directories(folder / "config/zbbs");
    const std::string address = "telnet://127.0.0.1:" + std::to_string(host.port);
    std::vector<std::string> arguments = {client};
    if (size != "80x24") {
        std::ofstream(folder / "config/zbbs/sites.ini") << "[bench]\naddress=" << address << "\nsize=" << size << "\n";
        arguments.insert(arguments.end(), {"--site", "bench"});
    } else {
        arguments.push_back(address);
    }
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const std::string sub = std::string(name).substr(4);
        std::filesystem::create_directories(folder / sub);
        setenv(name, (folder / (std::string(name) == "XDG_CONFIG_HOME" ? "config" : sub)).c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const pid_t window = Spawn(arguments, environ);
    int status = 1;
    std::vector<double> latencies;
    int lost = 0;  // echoes that changed no pixel of the cell
    Box cell;
    [&] {
        if (window < 0 || !WaitFor([&] { return host.connected.load(); }, 20'000)) {
            std::fprintf(stderr, "echo pixels: the client did not connect\n");
            return;
        }
        std::optional<xcb_window_t> shown;
        WaitFor([&] { return (shown = display.WindowOf(window)).has_value(); }, 20'000);
        if (!shown) {
            std::fprintf(stderr, "echo pixels: no window of the client shows\n");
            return;
        }
        if (windowWidth > 0) display.Resize(*shown, windowWidth, windowHeight);
        SleepMs(1500);  // laid out, painted, the first screen drawn
        const Box whole = display.Geometry(*shown);
        const std::string id = std::to_string(*shown);
        // The pointer over the window: with no window manager, the keys go where it is.
        Run({"xdotool", "mousemove", "--window", id, std::to_string(whole.width / 2), std::to_string(whole.height / 2)});
        SleepMs(200);
        // The first letter, untimed, shows where the echo lands.
        const std::vector<std::uint8_t> before = display.Pixels(*shown, {0, 0, whole.width, whole.height});
        Run({"xdotool", "key", "z"});
        if (!WaitFor([&] { return host.echoes.load() == 1; }, 5'000)) {
            std::fprintf(stderr, "echo pixels: the typed letter did not reach the host\n");
            return;
        }
        SleepMs(300);
        cell = ChangedBox(before, display.Pixels(*shown, {0, 0, whole.width, whole.height}), whole.width);
        if (cell.height < 2) {
            std::fprintf(stderr, "echo pixels: the echo changed no pixel\n");
            return;
        }
        // Its lowest line is the cursor mark's, which blinks: the glyph's lines above it are watched.
        cell.height -= 1;
        for (int i = 0; i < Echoes; ++i) {
            host.Send("\x1b[2;1H");  // the next letter over the same cell
            SleepMs(QuietMs);
            const std::vector<std::uint8_t> shownBefore = display.Pixels(*shown, cell);
            const int echoesBefore = host.echoes.load();
            const char letter[2] = {static_cast<char>('a' + i % 25), 0};  // never the z before
            const pid_t typing = Spawn({"xdotool", "key", letter}, environ);
            const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
            while (host.echoes.load() == echoesBefore && Clock::now() < deadline) {
            }
            std::int64_t changedNs = 0;
            while (Clock::now() < deadline) {
                const std::vector<std::uint8_t> now = display.Pixels(*shown, cell);
                if (now != shownBefore) {
                    changedNs = NowNs();
                    break;
                }
            }
            waitpid(typing, nullptr, 0);
            if (changedNs == 0) {
                // A key the server lost, or an echo drawn elsewhere: the next one starts over.
                if (++lost > Echoes / 10) {
                    std::fprintf(stderr, "echo pixels: %d echoes changed no pixel\n", lost);
                    return;
                }
                continue;
            }
            latencies.push_back(static_cast<double>(changedNs - host.lastSendNs.load()) / 1e6);
        }
        status = 0;
    }();
    if (window > 0) {
        kill(window, SIGTERM);
        waitpid(window, nullptr, 0);
    }
    std::filesystem::remove_all(folder);
    if (status != 0) return status;
    std::printf("echo pixels: %s, cell %dx%d px at (%d,%d): from the host's send to the first changed pixel, "
                "median %.3f ms, 10th %.3f, 90th %.3f, 99th %.3f over %zu echoes (%d lost)\n",
                size.c_str(), cell.width, cell.height, cell.x, cell.y, Percentile(latencies, 0.5),
                Percentile(latencies, 0.1), Percentile(latencies, 0.9), Percentile(latencies, 0.99), latencies.size(),
                lost);
    return 0;
}
